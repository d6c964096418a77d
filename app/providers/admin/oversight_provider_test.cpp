// The oversight holders and their services against the local backend.
#include "app/services/session_oversight_service.h"
#include "app/services/team_oversight_service.h"
#include "app/providers/admin/session_oversight_provider.h"
#include "app/services/client_source.h"
#include "app/providers/admin/team_oversight_provider.h"
#include "app/services/service_test_support.h"
#include "platform/base/timer_source.h"
#include "platform/testing/scoped_time_zone.h"

#include <QTest>

#include <cstdlib>
#include <ctime>

namespace kv {
namespace {

using namespace devserver::test;
using test::waitUntil;

// Builds a UUID-shaped id from a one-digit prefix, which completes the first group of eight, and a
// counter padded to twelve digits. For example, oversightId(5, 7) gives
// "50000000-0000-4000-8000-000000000007". A prefix of two digits would make the first group too
// long.
std::string oversightId(int prefix, int i) {
    return QString::number(prefix).toStdString() + "0000000-0000-4000-8000-" + QStringLiteral("%1").arg(i, 12, 10, QLatin1Char('0')).toStdString();
}

// The real service, holding back the reply for one search text until released.
class HeldTeamService final : public TeamOversightService {
public:
    HeldTeamService() : TeamOversightService(ClientSource(&svc::signedInClient)) {}
    // Whether to hold is settled before the request goes out. Two empty optionals compare equal,
    // so heldText must be set before a call without search text, or that call is held as well.
    QCoro::Task<TeamOversightPage> getAllTeams(int offset, std::optional<QString> search) override {
        const bool hold = search == heldText;
        // The reply is fetched first and held afterwards, so the page is a real one and only its
        // delivery is late.
        TeamOversightPage page = co_await TeamOversightService::getAllTeams(offset, search);
        while (hold && !released) co_await TimerSource::instance().sleep(Duration::fromMilliseconds(10));
        // Lets a test prove that the late reply did arrive, rather than that it was still on its
        // way.
        if (hold) ++heldDone;
        co_return page;
    }
    std::optional<QString> heldText;
    bool released = false;
    int heldDone = 0;
};

class OversightTest : public test::AdminContainerTest {
protected:
    void SetUp() override {
        AdminContainerTest::SetUp();
        c = std::make_unique<ProviderContainer>();
    }
    // Member destructors run only after TearDown, so without these resets both subscriptions would
    // still be live during the base teardown.
    void TearDown() override {
        teamsWatch = {};
        sessionsWatch = {};
        AdminContainerTest::TearDown();
    }
    // A missing name or sport is written as an explicit null, which keeps it apart from an empty
    // string.
    void addTeam(const std::string& id, std::optional<std::string> name, std::optional<std::string> sport) {
        Json o = {{"id", id}, {"coach_user_id", coachA}};
        o["name"] = name ? Json(*name) : Json(nullptr);
        o["sport"] = sport ? Json(*sport) : Json(nullptr);
        insertRow("teams", o);
    }
    // The id and the owner are set last and replace whatever the caller put under those keys.
    void addSession(const std::string& id, Json fields) {
        fields["id"] = id;
        fields["user_id"] = coachA;
        insertRow("sessions", fields);
    }
    const TeamOversightState& teams() { return c->read(teamOversightProvider); }
    const SessionOversightState& sessions() { return c->read(sessionOversightProvider); }
    void watchTeams() {
        teamsWatch = c->listen(teamOversightProvider, [](const TeamOversightState&) {});
        // Being idle is not enough: the count must be above zero or an error present. A test must
        // therefore insert at least one team before calling this, or the wait runs out and fails.
        ASSERT_TRUE(waitUntil([this] { return !teams().isLoading && (teams().totalCount > 0 || teams().error); }, 10000));
    }
    void watchSessions() {
        sessionsWatch = c->listen(sessionOversightProvider, [](const SessionOversightState&) {});
        ASSERT_TRUE(waitUntil([this] { return !sessions().isLoading && (sessions().totalCount > 0 || sessions().error); }, 10000));
    }
    // A null name reads "(none)" while an empty one stays empty, and the order is that of the
    // state.
    std::vector<QString> teamNames() {
        std::vector<QString> out;
        for (const TeamModel& t : teams().teams) out.push_back(t.name.value_or(QStringLiteral("(none)")));
        return out;
    }
    ProviderSubscription teamsWatch, sessionsWatch;
};

TEST_F(OversightTest, FortyOneTeamsMakeThreePagesOfTwentyTwentyAndOne) {
    // The names run from "Team 0" to "Team 40"; the search further down relies on just two of them
    // containing "Team 4".
    for (int i = 0; i < 41; ++i) addTeam(oversightId(5, i), "Team " + std::to_string(i), "rugby");
    watchTeams();
    TeamOversight& holder = c->notifier(teamOversightProvider);
    struct Step {
        int page;
        size_t rows;
        bool next;
    };
    EXPECT_EQ(teams().totalCount, 41);
    EXPECT_EQ(teams().pageCount(), 3);
    // Each pass checks the page it stands on and then asks for the next. The third pass does so
    // from the last page, which is the request the check after the loop is about.
    for (const Step& k : {Step{0, 20, true}, Step{1, 20, true}, Step{2, 1, false}}) {
        SCOPED_TRACE(k.page);
        EXPECT_EQ(teams().currentPage, k.page);
        EXPECT_EQ(teams().teams.size(), k.rows);
        EXPECT_EQ(teams().hasNextPage(), k.next);
        run(holder.nextPage());
    }
    EXPECT_EQ(teams().currentPage, 2); // no page after the last
    run(holder.search(QStringLiteral("Team 4")));
    EXPECT_EQ(teams().currentPage, 0); // a new search starts on the first page
    EXPECT_EQ(teams().totalCount, 2); // "Team 4" and "Team 40"
    // On the first page a step back must leave the page number at 0 and not go below it.
    run(holder.previousPage());
    EXPECT_EQ(teams().currentPage, 0);
}

TEST_F(OversightTest, AnEmptySearchListsEveryTeamAndSessionAndAPatternIsAPattern) {
    addTeam(teamA, "Lions", "rugby");
    addTeam(teamB, "", std::nullopt); // an empty name, no sport
    addSession(sessionA, {{"name", "Morning"}, {"sport", "rugby"}, {"activity", "training"}});
    // Only the id and the owner are filled in, so this row shows that null columns do not drop a
    // session from an unfiltered list.
    addSession(sessionB, Json::object()); // no name, sport or activity
    watchTeams();
    EXPECT_EQ(teams().totalCount, 2);
    EXPECT_EQ(teamNames().size(), 2u);
    watchSessions();
    EXPECT_EQ(sessions().totalCount, 2);
    TeamOversight& holder = c->notifier(teamOversightProvider);
    // The text goes as typed: "_" stands for any one character, "%" for any run.
    struct Case {
        const char* text;
        int64_t total;
    };
    // "l_ons" and "L%s" both match "Lions" whatever the case, and "RUGBY" is found through the
    // sport. The leading blank in " lions" is not trimmed and so matches nothing, and the empty
    // text brings both teams back.
    for (const Case& k : {Case{"l_ons", 1}, Case{"L%s", 1}, Case{"RUGBY", 1}, Case{" lions", 0}, Case{"", 2}}) {
        run(holder.search(QString::fromUtf8(k.text)));
        EXPECT_EQ(teams().totalCount, k.total) << k.text;
        EXPECT_EQ(teams().searchQuery, QString::fromUtf8(k.text));
    }
}

TEST_F(OversightTest, AnEarlierSlowerReplyIsDropped) {
    addTeam(teamA, "Lions", "rugby");
    addTeam(teamB, "Leopards", "soccer");
    addTeam(teamGeneric, "Tigers", "rugby");
    auto service = std::make_shared<HeldTeamService>();
    // The comparison is exact, so the first load and the search for "Li" pass through without
    // being held.
    service->heldText = QStringLiteral("L");
    // Must come before watchTeams(), which builds the holder and starts its first load.
    c->overrideWith(teamOversightServiceProvider, Provider<std::shared_ptr<TeamOversightService>>([service](Ref&) -> std::shared_ptr<TeamOversightService> { return service; }));
    watchTeams();
    TeamOversight& holder = c->notifier(teamOversightProvider);
    // A QCoro task starts running as soon as it is called, so both searches are under way, in this
    // order, before either is awaited.
    QCoro::Task<void> first = holder.search(QStringLiteral("L"));
    QCoro::Task<void> second = holder.search(QStringLiteral("Li"));
    run(std::move(second));
    // The first search is still held here, yet the state is idle: only the newest search decides
    // it.
    EXPECT_FALSE(teams().isLoading);
    EXPECT_EQ(teamNames(), std::vector<QString>{QStringLiteral("Lions")});
    // The reply for "L" holds both "Lions" and "Leopards". Had it been applied, the second team
    // would show up in the names checked below.
    service->released = true;
    run(std::move(first));
    EXPECT_EQ(service->heldDone, 1);
    EXPECT_EQ(teamNames(), std::vector<QString>{QStringLiteral("Lions")});
    EXPECT_EQ(teams().searchQuery, "Li");
}

TEST_F(OversightTest, TheSessionsWindowIsFixedWhenTheHolderIsBuilt) {
    addSession(sessionA, {{"name", "Morning"}, {"sport", "rugby"}, {"session_intensity", "amber"}});
    // Older than the window: not listed.
    addSession(oversightId(6, 1), {{"name", "Old"}});
    // The row is inserted first and then moved back to 2020, far outside the window.
    seed("mutation($id: uuid!) { update_sessions_by_pk(pk_columns: {id: $id}, _set: {created_at: \"2020-01-01T00:00:00Z\"}) { id } }",
         {{"id", oversightId(6, 1)}});
    watchSessions();
    // A copy, since the checks below compare this window with later states.
    const SessionOversightState first = sessions();
    EXPECT_EQ(first.totalCount, 1);
    // 2592000 seconds are 30 days of 86400 seconds, here in microseconds. The product does not fit
    // in 32 bits, hence int64_t.
    EXPECT_EQ(first.endDate.microsecondsSinceEpoch() - first.startDate.microsecondsSinceEpoch(), int64_t(2592000) * 1000000);
    // Leaves a gap so that the next session is created after the window's end.
    QTest::qWait(5);
    addSession(sessionB, {{"name", "Evening"}});
    run(c->notifier(sessionOversightProvider).search(QString()));
    EXPECT_EQ(sessions().totalCount, 1); // created after the window's end
    EXPECT_EQ(sessions().endDate, first.endDate);
    // A refresh moves the window on to now and keeps the search.
    run(c->notifier(sessionOversightProvider).search(QStringLiteral("Even")));
    // "Evening" matches the text, so the zero comes from the window alone.
    EXPECT_EQ(sessions().totalCount, 0);
    run(c->notifier(sessionOversightProvider).refresh());
    EXPECT_EQ(sessions().totalCount, 1);
    EXPECT_EQ(sessions().searchQuery, "Even");
    EXPECT_TRUE(sessions().endDate.isAfter(first.endDate));
    // Built again, the window ends now.
    sessionsWatch = {};
    // With its subscription gone the holder is given time to be dropped. Watching again builds a
    // new one without the search text, so "Morning" and "Evening" are both listed and the 2020 row
    // is not.
    test::settle(5);
    watchSessions();
    EXPECT_EQ(sessions().totalCount, 2);
}

TEST_F(OversightTest, TheWindowIsAnInstantWhateverTheZone) {
    // West of UTC a window written as local time without a zone would end hours ago.
    test::ScopedTimeZone zone("America/Los_Angeles");
    addSession(sessionA, {{"name", "Just now"}});
    watchSessions();
    // A row created a moment ago lies right at the end of the window, so an end shifted back by
    // hours would lose it.
    EXPECT_EQ(sessions().totalCount, 1);
}

TEST_F(OversightTest, AFailedLoadKeepsTheSearchForRetry) {
    addTeam(teamA, "Lions", "rugby");
    watchTeams();
    TeamOversight& holder = c->notifier(teamOversightProvider);
    // With a coach's token the next load is refused, which gives a failure without stopping the
    // backend.
    auth->token = QString::fromStdString(tokenFor(coachA));
    run(holder.search(QStringLiteral("Li")));
    ASSERT_TRUE(teams().error);
    EXPECT_FALSE(teams().isLoading);
    EXPECT_EQ(teams().searchQuery, "Li");
    signInAsAdmin();
    // Takes no text: the retry works from the search kept in the state, and its success clears the
    // error.
    run(holder.loadTeams());
    EXPECT_FALSE(teams().error);
    EXPECT_EQ(teams().totalCount, 1);
}

TEST_F(OversightTest, ACoachIsRefusedBothLists) {
    addTeam(teamA, "Lions", "rugby");
    auth->token = QString::fromStdString(tokenFor(coachA));
    // The services are called directly, without a holder, so the text checked is that of the
    // failure itself.
    TeamOversightService teamsService(ClientSource(&svc::signedInClient));
    SessionOversightService sessionsService(ClientSource(&svc::signedInClient));
    EXPECT_NE(test::failureText(teamsService.getAllTeams(0, std::nullopt)).find("not in allowed roles"), std::string::npos);
    const DateTime now = DateTime::nowFromSystem();
    EXPECT_NE(test::failureText(sessionsService.getAllSessions(0, QStringLiteral("x"), now.subtract(Duration::fromDays(30)), now))
                  .find("not in allowed roles"),
              std::string::npos);
}

} // namespace
} // namespace kv
