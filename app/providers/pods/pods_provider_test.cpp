#include "app/providers/auth_providers.h"
#include "app/providers/pods/pods_provider.h"
#include "app/services/pod_service.h"
#include "app/services/service_test_support.h"

namespace kv {
namespace {

using namespace devserver::test;
using PodList = AsyncValue<std::vector<PodModel>>;

class PodListHolderTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        c = std::make_unique<ProviderContainer>();
    }
    void TearDown() override {
        sub.close();
        c.reset();
        ServiceBackendTest::TearDown();
    }
    void signInHolder(const std::string& user) {
        c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", user}, {"role_id", 2}}));
    }
    // Watches the list, noting every state it passes through; waits for the first load.
    PodList watch() {
        sub = c->listen(podProvider, [this](const PodList& v) { kinds.push_back(v.kind()); });
        EXPECT_TRUE(test::waitUntil([&] { return !c->read(podProvider).isLoading(); }, 15000));
        return c->read(podProvider);
    }
    std::vector<PodModel> pods() { return c->read(podProvider).requireValue(); }
    std::vector<QString> names() {
        std::vector<QString> out;
        for (const PodModel& p : pods()) out.push_back(p.name.value_or(QString()));
        return out;
    }
    std::string addPod(const std::string& name, const Json& extra = Json::object()) {
        Json row = {{"name", name}, {"user_id", coachA}, {"coach_user_id", coachA}, {"status", "active"}};
        row.update(extra);
        const Json r = server->execute("mutation($o: pod_insert_input!) { insert_pod_one(object: $o) { id } }", {{"o", row}});
        EXPECT_FALSE(r.contains("errors")) << r.dump();
        return r["data"]["insert_pod_one"]["id"].get<std::string>();
    }
    pods::PodNotifier& notifier() { return c->notifier(podProvider); }

    std::unique_ptr<ProviderContainer> c;
    ProviderSubscription sub;
    std::vector<PodList::Kind> kinds;
};

TEST_F(PodListHolderTest, WithoutAUserTheListIsEmptyAndACreateFails) {
    addPod("Pod 01");
    const PodList first = watch();
    ASSERT_TRUE(first.hasValue());
    EXPECT_TRUE(pods().empty());

    EXPECT_FALSE(run(notifier().createPod(QStringLiteral("SER-1"), QStringLiteral("Pod 02"))));
    ASSERT_TRUE(c->read(podProvider).hasError());
    EXPECT_EQ(c->read(podProvider).errorText(), "User not authenticated");
    EXPECT_EQ(adminRows("pod", "id").size(), 1u);
}

TEST_F(PodListHolderTest, RefreshKeepsTheListOnViewAndReloadShowsLoading) {
    addPod("Pod 02");
    addPod("Pod 01");
    addPod("Theirs", {{"user_id", coachB}, {"coach_user_id", coachB}});
    signInHolder(coachA);
    watch();
    EXPECT_EQ(names(), (std::vector<QString>{"Pod 01", "Pod 02"}));

    addPod("Pod 03");
    kinds.clear();
    run(notifier().refresh());
    EXPECT_EQ(kinds, std::vector<PodList::Kind>{PodList::Kind::data});
    EXPECT_EQ(pods().size(), 3u);

    kinds.clear();
    run(notifier().reloadData());
    EXPECT_EQ(kinds, (std::vector<PodList::Kind>{PodList::Kind::loading, PodList::Kind::data}));

    // A backend failure replaces the list with the error; a reload brings it back.
    signInHolder("not-a-uuid");
    run(notifier().refresh());
    ASSERT_TRUE(c->read(podProvider).hasError());
    EXPECT_FALSE(c->read(podProvider).hasValue());
    signInHolder(coachA);
    run(notifier().reloadData());
    EXPECT_EQ(pods().size(), 3u);
}

TEST_F(PodListHolderTest, ChangesWaitForTheRefreshedListExceptUnlink) {
    signInHolder(coachA);
    watch();

    // Created with the coach as user and coach, unlinked, "active" by default.
    std::optional<PodModel> created = run(notifier().createPod(QStringLiteral("SER-7"), QStringLiteral("Pod 07"),
                                                               QStringLiteral("2.1")));
    ASSERT_TRUE(created && created->id);
    ASSERT_EQ(pods().size(), 1u); // already in the list when the create returns
    EXPECT_EQ(pods()[0].status, "active");
    EXPECT_EQ(pods()[0].firmwareVersion, "2.1");
    EXPECT_EQ(pods()[0].coachUserId, QString::fromStdString(coachA));
    EXPECT_FALSE(pods()[0].linked);
    const QString id = *created->id;

    // A name alone changes the name alone.
    PodFieldsUpdate rename;
    rename.name = QStringLiteral("Pod 7b");
    ASSERT_TRUE(run(notifier().updatePod(id, rename)));
    EXPECT_EQ(pods()[0].name, "Pod 7b");
    EXPECT_EQ(pods()[0].deviceSerial, "SER-7");
    EXPECT_EQ(pods()[0].firmwareVersion, "2.1");

    // Every field given: written, the ones given empty cleared.
    PodFieldsUpdate all{.name = QStringLiteral("Pod 08"),
                        .deviceSerial = QStringLiteral("SER-8"),
                        .firmwareVersion = std::optional<QString>(),
                        .gpsModuleType = QStringLiteral("ublox"),
                        .status = QStringLiteral("maintenance"),
                        .location = std::optional<QString>()};
    ASSERT_TRUE(run(notifier().updatePod(id, all)));
    const PodModel edited = pods()[0];
    EXPECT_EQ(edited.name, "Pod 08");
    EXPECT_EQ(edited.deviceSerial, "SER-8");
    EXPECT_FALSE(edited.firmwareVersion);
    EXPECT_EQ(edited.gpsModuleType, "ublox");
    EXPECT_EQ(edited.status, "maintenance");
    EXPECT_FALSE(edited.location);

    EXPECT_TRUE(run(notifier().checkDeviceSerialExists(QStringLiteral("SER-8"))));
    EXPECT_FALSE(run(notifier().checkDeviceSerialExists(QStringLiteral("SER-7"))));

    // Unlink returns before its refresh: the list shows the user until the refresh lands (on a
    // busy machine it may land before the call's loop ends), then loses it.
    run(notifier().unlinkPod(id));
    if (const auto shown = pods()[0].userId) {
        EXPECT_EQ(*shown, QString::fromStdString(coachA));
    }
    EXPECT_TRUE(adminRow("pod", id.toStdString(), "user_id")["user_id"].is_null());
    EXPECT_TRUE(test::waitUntil([&] { return c->read(podProvider).hasValue() && !pods()[0].userId; }, 15000));
    EXPECT_EQ(pods()[0].coachUserId, QString::fromStdString(coachA));

    // A failed update puts the holder into the error state.
    EXPECT_FALSE(run(notifier().updatePod(QStringLiteral("9f000000-0000-4000-8000-000000000000"), rename)));
    EXPECT_TRUE(c->read(podProvider).hasError());
}

TEST_F(PodListHolderTest, UnreachableBackendAndADroppedHolder) {
    signInHolder(coachA);
    addPod("Pod 01");
    watch();
    kinds.clear();

    // The last watcher goes while a create is under way: the pod is created, the holder is
    // dropped and nothing of the holder is touched or raised.
    auto& n = notifier();
    QCoro::Task<std::optional<PodModel>> create = n.createPod(std::nullopt, QStringLiteral("Pod 02"));
    sub.close();
    c->flushDisposals();
    EXPECT_FALSE(c->exists(podProvider));
    std::optional<PodModel> created = run(std::move(create));
    EXPECT_TRUE(created && created->name == "Pod 02");
    EXPECT_FALSE(c->exists(podProvider));
    EXPECT_TRUE(kinds.empty());

    // No backend: the serial check answers false.
    watch();
    F::setConfiguration(Json{{"dev", {{"graphqlEndpoint", "http://127.0.0.1:9/v1/graphql"}}}});
    Graph::clearClient();
    EXPECT_FALSE(test::runTask(notifier().checkDeviceSerialExists(QStringLiteral("SER-1")), 30000));
    EXPECT_TRUE(c->read(podProvider).hasValue());
}

} // namespace
} // namespace kv
