// The pod fleet holder: its figures and groups, and the fleet against the local backend.
#include "app/providers/admin/pod_fleet_provider.h"
#include "app/providers/auth_providers.h"
#include "app/providers/admin/admin_holder_test_support.h"

#include <set>

namespace kv {
namespace {

using namespace devserver::test;
using test::waitUntil;

// Fixed ids let the tests seed pods into an account and later compare rows and audit metadata with
// the same constants.
const std::string kPodLions = "ac000000-0000-4000-8000-0000000000a1";
const std::string kPodTigers = "ac000000-0000-4000-8000-0000000000a2";

// Without an account the pod counts as stock. An account without a name is allowed too, and makes
// the group label fall back to the account id.
FleetPod fleetPod(const char* id, std::optional<QString> account = std::nullopt, std::optional<QString> accountName = std::nullopt) {
    FleetPod p;
    p.id = QString::fromLatin1(id);
    p.name = QStringLiteral("Pod ") + p.id;
    p.accountId = std::move(account);
    p.accountName = std::move(accountName);
    return p;
}

TEST(PodFleetStateTest, BatteryAndSilenceAsTables) {
    const DateTime now = DateTime::utc(2026, 6, 30, 12);
    // The clock stands still, so a sync age in the table below is exact to the hour.
    const FixedClock clock(now);
    struct Battery {
        std::optional<int64_t> percent;
        bool low;
    };
    // The limit is inclusive: 20 is low and 21 is not. A reading of 0 is still a known one and
    // counts, while an unknown charge does not.
    for (const Battery& k : {Battery{20, true}, Battery{21, false}, Battery{0, true}, Battery{std::nullopt, false}}) {
        PodFleetState s;
        s.pods = {fleetPod("a")};
        s.pods[0].batteryPercentage = k.percent;
        // The -1 only marks an unknown charge in the failure message; the figure itself is worked
        // out from the empty optional.
        EXPECT_EQ(s.lowBattery(), k.low ? 1 : 0) << k.percent.value_or(-1);
    }
    struct Sync {
        const char* what;
        std::optional<DateTime> lastSynced;
        bool hasAccount;
        bool stale; // the pod itself
        int64_t silent; // the "Silent 60+ days" figure
    };
    // The limit is tried from both sides: 60 * 24 + 23 = 1463 hours is not yet stale, 61 * 24 =
    // 1464 hours is. The other rows separate the pod's own verdict from the page's figure, which
    // leaves out stock pods and pods that have never synced.
    const Sync cases[] = {
        {"60 days 23 hours", now.subtract(Duration::fromHours(60 * 24 + 23)), true, false, 0},
        {"61 days", now.subtract(Duration::fromHours(61 * 24)), true, true, 1},
        {"61 days in stock", now.subtract(Duration::fromHours(61 * 24)), false, true, 0},
        {"never, with an account", std::nullopt, true, true, 0}, // newly distributed, not silent
        {"never, in stock", std::nullopt, false, true, 0},
        {"yesterday", now.subtract(Duration::fromHours(24)), true, false, 0},
    };
    // One pod per state makes each figure 0 or 1, so a wrong count points straight at the case
    // named in the message.
    for (const Sync& k : cases) {
        PodFleetState s;
        s.pods = {fleetPod("a", k.hasAccount ? std::optional<QString>(QStringLiteral("acc")) : std::nullopt)};
        s.pods[0].lastSynced = k.lastSynced;
        EXPECT_EQ(s.pods[0].isStale(clock), k.stale) << k.what;
        EXPECT_EQ(s.stale(clock), k.silent) << k.what;
        EXPECT_EQ(s.undistributed(), k.hasAccount ? 0 : 1) << k.what;
    }
}

TEST(PodFleetStateTest, GroupsByLabelWithTheStockLast) {
    PodFleetState s;
    // The labels mix upper and lower case on purpose: a case-sensitive sort would put "Lions"
    // before "bears". Pods 4 and 6 belong to different accounts with the same name and still share
    // one group, because the label is the key, not the account id.
    s.pods = {fleetPod("1"),
              fleetPod("2", QStringLiteral("t1"), QStringLiteral("tigers")),
              fleetPod("3", QStringLiteral("x9")),
              fleetPod("4", QStringLiteral("l1"), QStringLiteral("Lions")),
              fleetPod("5"),
              fleetPod("6", QStringLiteral("l2"), QStringLiteral("Lions")), // another account of that name
              fleetPod("7", QStringLiteral("t1"), QStringLiteral("tigers")),
              fleetPod("8", QStringLiteral("b1"), QStringLiteral("bears"))};
    const std::vector<PodGroup> groups = s.byAccount();
    std::vector<std::pair<QString, QString>> shown; // label, pod ids in order
    for (const PodGroup& g : groups) {
        QString ids;
        // A group holds indices, not pods, so they are resolved against the same state. With
        // one-character ids the joined text shows the order inside the group: pods 4 and 6 give
        // "46".
        for (size_t i : g.pods) ids += s.pods[i].id;
        shown.emplace_back(g.label, ids);
    }
    const std::vector<std::pair<QString, QString>> expected = {
        {QStringLiteral("Account x9"), QStringLiteral("3")},
        {QStringLiteral("bears"), QStringLiteral("8")},
        {QStringLiteral("Lions"), QStringLiteral("46")},
        {QStringLiteral("tigers"), QStringLiteral("27")},
        {QStringLiteral("Undistributed"), QStringLiteral("15")},
    };
    EXPECT_EQ(shown, expected);
    // With no pods there is no group at all, not even an empty one for the stock.
    EXPECT_TRUE(PodFleetState{}.byAccount().empty());
}

class PodFleetTest : public test::AdminContainerTest {
protected:
    void SetUp() override {
        AdminContainerTest::SetUp();
        // Bob goes in before the Tigers account, whose row names him as its owner.
        insertUser(coachB, "Bob");
        insertRow("account", {{"id", kPodLions}, {"name", "Lions"}, {"owner_user_id", coachA}, {"created_at", "2025-01-02T00:00:00Z"}});
        // Tigers is a day older than Lions, which puts it last when accounts are listed newest
        // first.
        insertRow("account", {{"id", kPodTigers}, {"name", "Tigers"}, {"owner_user_id", coachB}, {"created_at", "2025-01-01T00:00:00Z"}});
        // Made last, so that a holder built from this container finds the accounts in place on its
        // first load.
        c = test::adminContainer(adminAda);
    }
    // Pods named Pod 000 …, serials KVP-000 …, created a second apart (the last newest).
    void addPods(int n, Json extra = Json::object()) {
        Json rows = Json::array();
        for (int i = 0; i < n; ++i) {
            // Numbering goes on from the earlier calls and is padded to three digits, so 7 becomes
            // "007".
            const QString num = QStringLiteral("%1").arg(podCount_ + i, 3, 10, QLatin1Char('0'));
            // The running number also gives the creation time, split into minutes and seconds: pod
            // 204 gets 00:03:24. Distinct times keep the newest-first order predictable.
            Json row = {{"name", ("Pod " + num).toStdString()},
                        {"device_serial", ("KVP-" + num).toStdString()},
                        {"created_at", QStringLiteral("2025-01-01T00:%1:%2Z").arg((podCount_ + i) / 60, 2, 10, QLatin1Char('0'))
                                           .arg((podCount_ + i) % 60, 2, 10, QLatin1Char('0')).toStdString()}};
            // Applied after the defaults, so a key in extra replaces the default of the same name.
            for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
            rows.push_back(row);
        }
        // After addPods(1) a second call starts with Pod 001, which is newer than Pod 000.
        podCount_ += n;
        // All rows travel in one mutation, so even 205 pods take a single request.
        seed("mutation($o: [pod_insert_input!]!) { insert_pod(objects: $o) { affected_rows } }", {{"o", rows}});
    }
    PodFleetNotifier& holder() { return c->notifier(podFleetProvider); }
    const PodFleetState& state() { return c->read(podFleetProvider); }
    void started() {
        (void)state();
        // Not loading is no sufficient sign, since the state may be read before its first load has
        // begun; pods or an error must have arrived too. A test therefore has to seed at least one
        // pod before calling this. A failed assertion here leaves only this helper, not the
        // calling test.
        ASSERT_TRUE(waitUntil([this] { return (!state().pods.empty() || state().error) && !state().isLoading; }, 10000));
    }
    std::string podIdNamed(const std::string& name) {
        return adminRows("pod", "id", {{"name", {{"_eq", name}}}})[0]["id"].get<std::string>();
    }
    int podCount_ = 0;
};

TEST_F(PodFleetTest, TheNewestTwoHundredAndTheFullCount) {
    addPods(205);
    started();
    EXPECT_EQ(state().totalCount, 205);
    ASSERT_EQ(state().pods.size(), 200u);
    // Numbering starts at 0, so the newest of 205 pods is Pod 204.
    EXPECT_EQ(state().pods.front().name, "Pod 204");
    // The figure covers the loaded pods only, hence 200 although 205 are in stock.
    EXPECT_EQ(state().undistributed(), 200);
}

TEST_F(PodFleetTest, TheSearchFindsPartOfASerialInAnyCaseAndAnEmptyOneListsEveryPod) {
    // The holder is the pod's coach (coach_user_id), whoever registered it (user_id).
    addPods(3, {{"account_id", kPodLions}, {"coach_user_id", coachA}, {"user_id", coachB}});
    // A pod without name and serial is listed only while there is no search text.
    insertRow("pod", {{"id", podA}, {"created_at", "2024-01-01T00:00:00Z"}});
    started();
    // Three numbered pods and the bare one.
    EXPECT_EQ(state().totalCount, 4);
    // Its creation date in 2024 puts the bare pod last, and the missing name is replaced by a
    // placeholder.
    EXPECT_EQ(state().pods.back().name, "Unnamed pod");
    // The lower-case text matches KVP-000 to KVP-002, and the pod without a serial drops out.
    run(holder().applySearch(QStringLiteral("kvp-00")));
    EXPECT_EQ(state().totalCount, 3);
    // This text sits in the middle of KVP-001, so a match on the beginning alone would not find
    // it.
    run(holder().applySearch(QStringLiteral("P-001")));
    ASSERT_EQ(state().pods.size(), 1u);
    const FleetPod& pod = state().pods[0];
    EXPECT_EQ(pod.accountName, "Lions");
    EXPECT_EQ(pod.coachName, "Alice Aliceson");
    EXPECT_EQ(pod.coachEmail, "Alice@example.com");
    run(holder().applySearch(QString()));
    EXPECT_EQ(state().pods.size(), 4u);
}

TEST_F(PodFleetTest, ADistributionIsRecordedAndReloads) {
    // Two calls, because only the first pod gets an account. The second one is newer, which leaves
    // Pod 000 at index 1.
    addPods(1, {{"account_id", kPodLions}, {"coach_user_id", coachA}});
    addPods(1);
    started();
    // A copy, since the reload replaces the list that state() refers to.
    const FleetPod moved = state().pods[1]; // Pod 000, in Lions
    ASSERT_EQ(moved.accountId, QString::fromStdString(kPodLions));
    run(holder().setDistribution(QString::fromStdString(kPodTigers), moved.coachUserId, moved));
    EXPECT_EQ(adminRow("pod", moved.id.toStdString(), "account_id coach_user_id"),
              (Json{{"account_id", kPodTigers}, {"coach_user_id", coachA}}));
    // The move leaves the creation time alone, so the pod is still at index 1 after the reload.
    EXPECT_EQ(state().pods[1].accountName, "Tigers");
    // Taken afresh, so the second change starts from the pod as it now is, in Tigers.
    const FleetPod stock = state().pods[1];
    run(holder().setDistribution(std::nullopt, std::nullopt, stock));
    EXPECT_EQ(adminRow("pod", moved.id.toStdString(), "account_id coach_user_id"), (Json{{"account_id", nullptr}, {"coach_user_id", nullptr}}));
    EXPECT_EQ(state().undistributed(), 2);

    auto audit = [this](const std::string& description) {
        return adminRows("audit_logs", "action entity_type entity_id entity_name severity metadata", {{"description", {{"_eq", description}}}});
    };
    // Polled, because the audit row may arrive after setDistribution has completed.
    ASSERT_TRUE(waitUntil([&] { return !audit("Returned Pod 000 to undistributed stock").empty(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return !audit("Distributed Pod 000 to an account").empty(); }, 10000));
    const Json out = audit("Distributed Pod 000 to an account")[0];
    EXPECT_EQ(out["action"], "update");
    EXPECT_EQ(out["entity_type"], "pod");
    EXPECT_EQ(out["entity_id"], moved.id.toStdString());
    EXPECT_EQ(out["entity_name"], "Pod 000");
    EXPECT_EQ(out["severity"], "high");
    // The "from" values match the pod as it was passed in. The coach stays the same in this move,
    // so both coach ids are equal.
    EXPECT_EQ(out["metadata"], (Json{{"from_account_id", kPodLions}, {"to_account_id", kPodTigers}, {"from_coach_user_id", coachA},
                                     {"to_coach_user_id", coachA}}));
    EXPECT_EQ(audit("Returned Pod 000 to undistributed stock")[0]["metadata"]["to_account_id"], nullptr);
}

TEST_F(PodFleetTest, ARefusedDistributionChangesAndRecordsNothing) {
    addPods(1);
    started();
    int loads = 0;
    // Counts only the step from not loading to loading, so several updates during one load count
    // once. It is attached after started(), which keeps the first load out of the count.
    ProviderSubscription sub = c->listen(podFleetProvider, [&loads](const PodFleetState* before, const PodFleetState& next) {
        if (next.isLoading && !(before && before->isLoading)) ++loads;
    });
    const FleetPod pod = state().pods[0];
    // Two ways to be refused: here the account does not exist, below the account is real but the
    // pod is not.
    EXPECT_THROW(run(holder().setDistribution(QStringLiteral("ac000000-0000-4000-8000-00000000dead"), std::nullopt, pod)), std::exception);
    FleetPod gone = pod;
    gone.id = QStringLiteral("4a000000-0000-4000-8000-00000000dead");
    EXPECT_THROW(run(holder().setDistribution(QString::fromStdString(kPodLions), std::nullopt, gone)), std::exception);
    // Gives a reload begun late the chance to show up before the count is checked.
    test::settle(10);
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(adminRow("pod", pod.id.toStdString(), "account_id")["account_id"], nullptr);
    EXPECT_TRUE(adminRows("audit_logs", "id").empty());
}

TEST_F(PodFleetTest, TheDistributionTargetsAreEveryAccount) {
    for (int i = 0; i < 60; ++i)
        insertRow("account", {{"name", "Club " + std::to_string(i)}, {"owner_user_id", coachA},
                              {"created_at", QStringLiteral("2025-02-01T00:%1:00Z").arg(i, 2, 10, QLatin1Char('0')).toStdString()}});
    const std::vector<AdminAccount> all = run(holder().loadDistributionTargets());
    // The 60 clubs added here and the two accounts from SetUp.
    ASSERT_EQ(all.size(), 62u);
    EXPECT_EQ(all.front().name, "Club 59"); // newest first, as the accounts page lists them
    EXPECT_EQ(all.back().name, "Tigers");
    EXPECT_EQ(all.back().ownerEmail, "Bob@example.com");
}

} // namespace
} // namespace kv
