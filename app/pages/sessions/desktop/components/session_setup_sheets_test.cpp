// The add-players dialog and the assign-team sheet over a themed window, against the local backend.
#include "app/pages/sessions/desktop/components/add_players_sheet.h"
#include "app/pages/sessions/desktop/components/assign_team_sheet.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_button.h"
#include "app/components/text_controller.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/auth_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/services/service_test_support.h"
#include "platform/testing/test_output.h"

#include <QApplication>
#include <QTest>
#include <QVariantAnimation>

namespace kv {
namespace {

using namespace devserver::test;

// Fixed ids let the tests look up rows and tiles by id and compare selections without reading
// anything back first.
const std::string kSetupSoccer = "5e000000-0000-4000-8000-000000000001", kSetupRugby = "5e000000-0000-4000-8000-000000000002",
                  kSetupGeneric = "5e000000-0000-4000-8000-000000000003";
const std::string kSetupAnn = "5f000000-0000-4000-8000-000000000001", kSetupBen = "5f000000-0000-4000-8000-000000000002",
                  kSetupCara = "5f000000-0000-4000-8000-000000000003", kSetupDan = "5f000000-0000-4000-8000-000000000004",
                  kSetupEve = "5f000000-0000-4000-8000-000000000005";

QString setupQ(const std::string& s) { return QString::fromStdString(s); }

// Fills the backend with three teams, five players and one session, then offers helpers that open
// a sheet, wait for its content and find what is on screen. The sheets' coroutines are kept in a
// member so they can go on running while the test body clicks and waits.
class SessionSetupSheetsTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        // The sport is spelled "Soccer" here and "soccer" on the session, so matching the two has
        // to ignore case.
        insertRow("teams", {{"id", kSetupSoccer}, {"name", "Academy U16"}, {"sport", "Soccer"}, {"coach_user_id", coachA}});
        insertRow("teams", {{"id", kSetupRugby}, {"name", "Seniors"}, {"sport", "rugby"}, {"coach_user_id", coachA}});
        insertRow("teams", {{"id", kSetupGeneric}, {"name", "Generic Team"}, {"is_generic", true}});
        const std::pair<std::string, const char*> players[] = {{kSetupAnn, "Ann"}, {kSetupBen, "Ben"}, {kSetupCara, "Cara"}, {kSetupDan, "Dan"}, {kSetupEve, "Eve"}};
        for (const auto& [id, name] : players) insertRow("players", {{"id", id}, {"first_name", name}, {"last_name", "Test"}, {"coach_id", coachA}, {"is_managed", true}});
        // Dan is left out of the team on purpose of the lists: he shows up among the coach's
        // players but not among the team's members.
        for (const std::string& p : {kSetupAnn, kSetupBen, kSetupCara}) insertRow("team_players", {{"team_id", kSetupSoccer}, {"player_id", p}});
        // Eve has a membership that is switched off, which separates active members from all
        // members: the team enrols three players, not four.
        insertRow("team_players", {{"team_id", kSetupSoccer}, {"player_id", kSetupEve}, {"is_active", false}});
        session = insertRow("sessions", {{"id", "5d000000-0000-4000-8000-000000000001"}, {"name", "Match"}, {"user_id", coachA}, {"sport", "soccer"}});
        c = std::make_unique<ProviderContainer>();
        // The container's user is the same coach who owns the teams, players and session above.
        c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}}));
        window = std::make_unique<test::Window>(1400, 900);
        c->attachTo(window->get());
    }
    void TearDown() override {
        // Open routes are closed and given time to finish before the window goes. The window is
        // destroyed before the container because sheets inside it hold a reference to the
        // container.
        for (auto* r : OverlayHost::of(window->get())->routes())
            if (r && !r->isClosed()) closeRouteOf(r->content());
        test::settle(4);
        window.reset();
        c.reset();
        ServiceBackendTest::TearDown();
    }
    template <typename T>
    T* shown() const {
        // A closed sheet can still be a child of the window for a while, so finding the widget is
        // not enough; its route must be open too. Tests rely on a null result to tell that a sheet
        // has gone.
        for (auto* s : window->get()->findChildren<T*>()) {
            const OverlayRoute* r = OverlayRoute::of(s);
            if (r && !r->isClosed()) return s;
        }
        return nullptr;
    }
    QString message() const {
        KvSnackBar* bar = SnackbarMessenger::of(window->get())->current();
        return bar ? bar->message() : QString();
    }
    Json enrolled() { return adminRows("session_players", "player_id", {{"session_id", {{"_eq", session}}}}); }
    static QStringList names(const std::vector<PlayerModel>& players) {
        QStringList out;
        for (const PlayerModel& p : players) out << p.displayName();
        return out;
    }
    // Starts the sheet without waiting for its task, since the test has to act while the sheet is
    // open, and returns once candidates have loaded. A timeout is recorded by EXPECT_TRUE, as
    // ASSERT_TRUE cannot be used in a function that returns a value, so the pointer may then be
    // null.
    AddPlayersSheet* openAddPlayers() {
        spawnTask(AddPlayersSheet::show(window->get(), setupQ(session)));
        AddPlayersSheet* s = nullptr;
        EXPECT_TRUE(test::waitUntil([&] { return (s = shown<AddPlayersSheet>()) && !s->candidates().empty(); }, 15000));
        QTest::qWait(200);
        return s;
    }
    // Opens the sheet for a soccer session, leaving out the teams named in `linked`. The builder
    // captures its values by copy because it may run after this function's locals are gone.
    AssignTeamSheet* openAssignTeam(QStringList linked = {}) {
        ProviderContainer* container = c.get();
        const QString id = setupQ(session);
        spawnTask(AdaptiveSheet::show<bool>(window->get(), [container, id, linked] {
            return new AssignTeamSheet(*container, id, QStringLiteral("SOCCER"), linked, [] {});
        }));
        AssignTeamSheet* s = nullptr;
        EXPECT_TRUE(test::waitUntil([&] { return (s = shown<AssignTeamSheet>()) && !s->offeredTeams().empty(); }, 15000));
        test::settle(4);
        QTest::qWait(200);
        return s;
    }
    template <typename T>
    void spawnTask(QCoro::Task<T> t) {
        // Wraps a task of any result type in a Task<void>, so one vector can hold them all. The
        // task is passed as a parameter, not captured: parameters live in the coroutine frame,
        // while the lambda object is destroyed at the end of this statement.
        tasks.push_back([](QCoro::Task<T> task) -> QCoro::Task<void> { co_await std::move(task); }(std::move(t)));
    }
    // Waits for the confirmation dialog and presses its primary button. A failed ASSERT_TRUE
    // leaves this helper but not the test that called it.
    void confirm() {
        KvDialog* d = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (d = shown<KvDialog>()) && d->objectName() == QStringLiteral("assignTeamConfirm"); }));
        // Clicked where it rests, not on its way in.
        ASSERT_TRUE(test::waitUntil([&] {
            // The route is looked up on each poll, and a route without an animation counts as not
            // ready, so the click waits until an animation exists and has stopped.
            const OverlayRoute* route = OverlayRoute::of(d);
            const auto* enter = route ? route->findChild<QVariantAnimation*>() : nullptr;
            return enter && enter->state() == QAbstractAnimation::Stopped;
        }));
        QTest::mouseClick(d->primaryButton(), Qt::LeftButton);
    }

    std::string session;
    std::unique_ptr<ProviderContainer> c;
    std::unique_ptr<test::Window> window;
    std::vector<QCoro::Task<void>> tasks;
};

TEST_F(SessionSetupSheetsTest, AddPlayersOffersTeamMembersKeepsTheSelectionAndAdds) {
    insertRow("session_teams", {{"session_id", session}, {"team_id", kSetupSoccer}});
    insertRow("session_players", {{"session_id", session}, {"player_id", kSetupAnn}});
    AddPlayersSheet* sheet = openAddPlayers();
    // The team's active members not yet enrolled; the roster's Dan and the inactive Eve are not offered.
    EXPECT_EQ(names(sheet->candidates()), QStringList({"Ben Test", "Cara Test"}));
    test::snapshotBothThemes(window->manager, window->get(), QStringLiteral("add_players_sheet_1400x900"), [] { test::settle(2); });

    QTest::mouseClick(sheet->rowFor(setupQ(kSetupBen)), Qt::LeftButton);
    test::settle(2);
    // The odd casing shows that the search ignores case. Ben is hidden by the filter but must stay
    // selected.
    sheet->findChild<TextController*>()->setText(QStringLiteral("cAR"));
    test::settle(2);
    EXPECT_EQ(names(sheet->shownPlayers()), QStringList({"Cara Test"}));
    EXPECT_EQ(sheet->selection(), QStringList({setupQ(kSetupBen)}));
    // SELECT ALL takes the shown list only; the earlier choice stays.
    sheet->clearSelection();
    // Ben is chosen again while the filter still shows Cara alone, so SELECT ALL has a hidden
    // choice to preserve.
    sheet->toggle(setupQ(kSetupBen));
    sheet->selectAllShown();
    EXPECT_EQ(sheet->selection(), QStringList({setupQ(kSetupBen), setupQ(kSetupCara)}));
    test::settle(2);
    QTest::mouseClick(sheet->findChild<QWidget*>(QStringLiteral("addSelected")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return shown<AddPlayersSheet>() == nullptr; }, 15000));
    EXPECT_EQ(message(), QStringLiteral("2 players added to session"));
    // Ann was enrolled at the start, and Ben and Cara make three.
    EXPECT_EQ(enrolled().size(), 3u);
}

TEST_F(SessionSetupSheetsTest, AddPlayersFallsBackToTheRoster) {
    // No team is linked to the session here, so the candidates come from the coach's players: five
    // less the enrolled Ann. Eve is offered this time, because her inactive team membership plays
    // no part.
    insertRow("session_players", {{"session_id", session}, {"player_id", kSetupAnn}});
    AddPlayersSheet* sheet = openAddPlayers();
    EXPECT_EQ(names(sheet->candidates()), QStringList({"Ben Test", "Cara Test", "Dan Test", "Eve Test"}));
    window->widget->resize(1024, 768);
    test::settle(4);
    test::snapshotBothThemes(window->manager, window->get(), QStringLiteral("add_players_sheet_roster_1024x768"), [] { test::settle(2); });
    sheet->toggle(setupQ(kSetupDan));
    test::settle(2);
    // Awaits the add step directly instead of clicking the button; the sheet must close by itself
    // afterwards.
    run(AddPlayersSheet::addSelectedPlayers(sheet));
    ASSERT_TRUE(test::waitUntil([&] { return shown<AddPlayersSheet>() == nullptr; }, 15000));
    EXPECT_EQ(message(), QStringLiteral("1 player added to session"));
}

// Checks the static rules on models built in memory, without opening a sheet.
TEST_F(SessionSetupSheetsTest, AssignTeamRules) {
    TeamModel soccer, rugby, generic;
    soccer.sport = QStringLiteral("Soccer");
    rugby.sport = QStringLiteral("RUGBY");
    generic.is_generic = true;
    const std::vector<TeamModel> teams{soccer, rugby, generic};
    // Without a sport nothing is filtered out, so all three teams remain.
    EXPECT_EQ(AssignTeamSheet::filterTeamsBySport(teams, std::nullopt).size(), 3u);
    const std::vector<TeamModel> forRugby = AssignTeamSheet::filterTeamsBySport(teams, QStringLiteral("rugby"));
    // "rugby" keeps the team spelled "RUGBY" and the generic team, which has no sport and passes
    // the filter anyway; soccer drops out.
    ASSERT_EQ(forRugby.size(), 2u);
    EXPECT_EQ(forRugby[0].sport, "RUGBY");
    EXPECT_TRUE(forRugby[1].isGeneric());
    EXPECT_FALSE(AssignTeamSheet::shouldGateOnEmptyRoster(generic));
    // A count of 1 must give the singular "player", while the generic team gets its own text even
    // with 0 players.
    EXPECT_EQ(AssignTeamSheet::buildConfirmationContent(soccer, 1), "This will add the team and enroll all 1 player.");
    EXPECT_EQ(AssignTeamSheet::buildConfirmationContent(generic, 0),
              "Assign the Generic Team to this session? You can add players individually.");
}

TEST_F(SessionSetupSheetsTest, AssignTeamGatesEmptyTeamsAndARetryLinksOnce) {
    AssignTeamSheet* sheet = openAssignTeam();
    QStringList offered;
    for (const TeamModel& t : sheet->offeredTeams()) offered << t.name.value_or(QString());
    // The sheet was opened for "SOCCER" and the stored sport is "Soccer", so the rugby team alone
    // is missing.
    EXPECT_EQ(offered, QStringList({"Academy U16", "Generic Team"}));
    test::snapshotBothThemes(window->manager, window->get(), QStringLiteral("assign_team_sheet_1400x900"), [] { test::settle(2); });

    // A failed first try (signed out): the sheet stays open with its teams and says why.
    signOut();
    QTest::mouseClick(sheet->tileFor(setupQ(kSetupSoccer)), Qt::LeftButton);
    confirm();
    // Both conditions are needed: before the attempt starts the sheet is not busy either, and the
    // message is what shows that the attempt has ended.
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->isBusy() && message().size() > 0; }, 15000));
    EXPECT_NE(shown<AssignTeamSheet>(), nullptr);
    EXPECT_FALSE(sheet->offeredTeams().empty());
    closeRouteOf(sheet);
    signInAs(coachA);
    // The old sheet must be gone before another is opened below, or shown() could return the wrong
    // one.
    ASSERT_TRUE(test::waitUntil([&] { return shown<AssignTeamSheet>() == nullptr; }));
    // The retry, twice: one link, and the count is of the players enrolled (the inactive one is not).
    EXPECT_EQ(run(assignTeamToSession(c.get(), setupQ(session), setupQ(kSetupSoccer), setupQ(coachA))), 3);
    // The second call finds the link and the enrolments in place: it still returns 3, and the row
    // counts below stay at 1 and 3.
    EXPECT_EQ(run(assignTeamToSession(c.get(), setupQ(session), setupQ(kSetupSoccer), setupQ(coachA))), 3);
    EXPECT_EQ(adminRows("session_teams", "id", {{"session_id", {{"_eq", session}}}}).size(), 1u);
    EXPECT_EQ(enrolled().size(), 3u);

    // With the team linked, only the generic team is left.
    sheet = openAssignTeam({setupQ(kSetupSoccer)});
    EXPECT_EQ(sheet->offeredTeams().size(), 1u);
}

TEST_F(SessionSetupSheetsTest, AssignTeamRefusesATeamWithoutPlayers) {
    // Removes all memberships but keeps the teams, so the soccer team is still offered and can be
    // clicked.
    seed("mutation { delete_team_players(where: {}) { affected_rows } }");
    AssignTeamSheet* sheet = openAssignTeam();
    QTest::mouseClick(sheet->tileFor(setupQ(kSetupSoccer)), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return message() == QStringLiteral("This team has no players to enroll"); }));
    // Checked after the message has arrived, when the refusal is known to have happened. No
    // confirmation may appear, and the query below has no filter, so it would catch a link to any
    // session.
    EXPECT_EQ(shown<KvDialog>(), nullptr);
    EXPECT_TRUE(adminRows("session_teams", "id").empty());
}

} // namespace
} // namespace kv
