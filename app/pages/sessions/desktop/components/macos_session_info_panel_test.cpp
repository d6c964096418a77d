// The information panel of a session: chips, name and team, date and times, the teams read from
// the local backend, the quick actions and the assign-team sheet, keys, and snapshots.
#include "app/pages/sessions/desktop/components/macos_session_info_panel.h"

#include "app/components/kv_label.h"
#include "app/design_system/recording_navigator.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/team_model.h"
#include "app/pages/sessions/desktop/components/add_players_sheet.h"
#include "app/pages/sessions/desktop/components/assign_team_sheet.h"
#include "app/pages/sessions/desktop/components/brutalist_collapsible_section.h"
#include "app/pages/sessions/desktop/components/brutalist_info_row.h"
#include "app/components/kv_tile_button.h"
#include "app/pages/sessions/desktop/components/brutalist_team_item.h"
#include "app/design_system/kv_badge.h"
#include "app/providers/auth_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/services/service_test_support.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/testing/test_output.h"
#include "platform/testing/run_task.h"
#include "app/components/components_test_window.h"
#include "app/pages/sessions/desktop/session_page_test_support.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QTest>
#include <QVariantAnimation>

namespace kv {
namespace {

using namespace devserver::test;

// The side column of the page: 280 wide on the surface, the rest of the window beside it.
class InfoPanelColumn : public QWidget {
public:
    // The layout gives the panel what the margins leave: 280 minus 16 on the left and 18 on the
    // right is 246 pixels. addWidget() reparents the panel, so the column owns it from here on.
    explicit InfoPanelColumn(QWidget* panel) {
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(16, 16, 18, 16);
        h->addWidget(panel);
        setFixedWidth(280);
    }

protected:
    // The surface colour is looked up at each paint, so a repaint after a theme switch picks up
    // the new one.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), KvTokens::of(this).surface);
    }
};

// Shows a panel in a real top-level window with a theme manager of its own, starting in the dark
// theme. The panel must be built before this and is handed over to the window.
struct InfoPanelWindow {
    InfoPanelWindow(QWidget* panel, int w, int h) : window(std::make_unique<QWidget>()) {
        manager = new ThemeManager(window.get(), ThemeMode::dark);
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new InfoPanelColumn(panel));
        // The stretch takes the width beyond the fixed column, so going from 1400 to 1024 changes
        // the empty space and not the panel's width.
        row->addStretch(1);
        window->resize(w, h);
        window->show();
        // setFocus() gives a widget real focus only in the active window, and the tests below
        // press Space and Return on focused widgets.
        QApplication::setActiveWindow(window.get());
        test::settle(4);
    }
    void snapshots(const QString& name) {
        test::snapshotBothThemes(manager, window.get(), name, [] { test::settle(2); });
    }
    // Owns the column and the panel through Qt's parent chain, so a panel pointer is dead once
    // this window is gone.
    std::unique_ptr<QWidget> window;
    ThemeManager* manager;
};

// These rules are static, so they are tested without a window, a container or a backend.
TEST(InfoPanelRules, ColoursAndLabelsTheChips) {
    // "Training" is written with a capital to check that the case of the activity does not matter.
    const struct {
        QString activity;
        KvColor color;
    } activities[] = {{"match", KvColor::red}, {"Training", KvColor::amber}, {"recovery", KvColor::green}, {"trial", KvColor::blue},
                      {"scrimmage", KvColor::accent}};
    for (const auto& c : activities) EXPECT_EQ(MacOSSessionInfoPanel::accentForActivity(c.activity), c.color) << c.activity.toStdString();
    // Both spellings, "In_Progress" and "in-progress", must end in the same colour and label.
    // "postponed" shares the muted colour of "planned" but keeps its own word as the label.
    const struct {
        QString status;
        KvColor color;
        QString label;
    } statuses[] = {{"completed", KvColor::green, "COMPLETED"},     {"In_Progress", KvColor::amber, "IN PROGRESS"},
                    {"in-progress", KvColor::amber, "IN PROGRESS"}, {"cancelled", KvColor::red, "CANCELLED"},
                    {"planned", KvColor::inkMuted, "PLANNED"},      {"postponed", KvColor::inkMuted, "POSTPONED"}};
    for (const auto& c : statuses) {
        EXPECT_EQ(MacOSSessionInfoPanel::accentForStatus(c.status), c.color) << c.status.toStdString();
        EXPECT_EQ(MacOSSessionInfoPanel::statusLabel(c.status), c.label);
    }
    // The sources are filled from the weakest to the strongest and the earlier ones stay in place,
    // so each step proves precedence: 2 players give 2, 3 memberships on top give 3, and a
    // playerCount of 7 wins over both.
    TeamModel team;
    EXPECT_EQ(MacOSSessionInfoPanel::teamPlayerCount(team), 0);
    team.players = std::vector<PlayerModel>(2);
    EXPECT_EQ(MacOSSessionInfoPanel::teamPlayerCount(team), 2);
    team.teamPlayers = std::vector<TeamPlayerModel>(3);
    EXPECT_EQ(MacOSSessionInfoPanel::teamPlayerCount(team), 3);
    team.playerCount = 7;
    EXPECT_EQ(MacOSSessionInfoPanel::teamPlayerCount(team), 7);
}

// Runs the panel against the local backend with a signed-in coach, two teams and two sessions.
// Each test adds the session_teams rows it needs and then calls open(), because the panel starts
// reading its teams as soon as it is built.
class SessionInfoPanelTest : public test::BackendPageTest<MacOSSessionInfoPanel, test::RecordingNavigator, InfoPanelWindow> {
protected:
    void SetUp() override {
        BackendPageTest::SetUp();
        signInWithTeam();
        insertRow("teams", {{"id", teamB}, {"name", "Owls"}, {"coach_user_id", coachA}});
        // Both players join teamA and none joins teamB, which is where the "Hawks 2" and "Owls 0"
        // of the tests come from. A player is inserted before the membership that refers to it.
        for (const std::string& p : {playerA1, playerA2}) {
            insertRow("players", {{"id", p}, {"first_name", "P"}, {"coach_id", coachA}});
            insertRow("team_players", {{"team_id", teamA}, {"player_id", p}});
        }
        insertRow("sessions", {{"id", sessionA}, {"name", "Tuesday Training"}, {"user_id", coachA}, {"sport", "rugby"}});
        insertRow("sessions", {{"id", sessionB}, {"name", "Lonely"}, {"user_id", coachA}});
    }
    // The session model supplies the chips, name and times, while the id selects the context from
    // which the teams are read. The two are passed separately, so a test for another session has
    // to change both.
    MacOSSessionInfoPanel* open(SessionModel session, const std::string& id = sessionA, int w = 1400, int h = 900) {
        panel = new MacOSSessionInfoPanel(*c, std::move(session), QString::fromStdString(id), nav);
        // Taken before the window exists: its constructor lets events run, and the team read could
        // be finished by then, so "loading" would be missed.
        firstTeamsState = panel->teamsState();
        window = std::make_unique<InfoPanelWindow>(panel, w, h);
        return panel;
    }
    // "teams" is also the state of a loaded context without any linked team, so this works for the
    // plain session too.
    bool waitForTeams() {
        return test::waitUntil([&] { return panel->teamsState() == "teams"; }, 15000);
    }
    // Joins each row as label=value, for example "DATE=Not set", so that one list comparison
    // checks the texts, their order and that no further row is there.
    QStringList rowTexts() const {
        QStringList out;
        for (auto* r : panel->section("DATE & TIME")->findChildren<BrutalistInfoRow*>()) out << r->label() + "=" + r->value();
        return out;
    }
    QStringList actionLabels() const {
        QStringList out;
        for (auto* b : panel->quickActions()) out << b->title();
        return out;
    }
    // Searches from the window and not from the panel, so a sheet is found wherever it is parented
    // inside the window. Only a visible one counts, so null means that no such sheet is on screen.
    template <typename W>
    W* shown() const {
        for (W* w : window->window->findChildren<W*>())
            if (w->isVisible()) return w;
        return nullptr;
    }

    // Another name for the base class's page pointer: what open() assigns here is what the base
    // sees.
    MacOSSessionInfoPanel*& panel = page;
    QString firstTeamsState;
};

// A session with every part of the panel filled in. The start and end times lie 95 minutes apart
// while the expected duration is 75, so a duration worked out from the times would show up as a
// wrong row.
SessionModel infoPanelFullSession() {
    SessionModel s;
    s.id = QString::fromStdString(sessionA);
    s.name = QStringLiteral("Tuesday Training");
    s.activity = QStringLiteral("Training");
    // The spaces are deliberate: the chip must read "RUGBY" without them, while the assign-team
    // sheet must receive the value untouched.
    s.sport = QStringLiteral(" rugby ");
    s.session_status = QStringLiteral("Completed");
    s.date = DateTime::local(2026, 3, 3, 9, 30);
    s.start_time = DateTime::local(2026, 3, 3, 9, 30);
    s.end_time = DateTime::local(2026, 3, 3, 11, 5);
    s.expected_duration_minutes = 75;
    s.session_drills = std::vector<SessionDrillModel>(1);
    SessionTeamModel row;
    // The team line under the name is checked against this embedded team, whereas the teams
    // section is filled from the backend's session_teams rows.
    row.team = std::make_shared<const TeamModel>(TeamModel::fromMap(Json{{"id", teamA}, {"name", "Hawks"}}));
    s.session_teams = std::vector<SessionTeamModel>{row};
    return s;
}

TEST_F(SessionInfoPanelTest, ShowsTheSessionAndItsLinkedTeams) {
    insertRow("session_teams", {{"session_id", sessionA}, {"team_id", teamA}});
    // The late added_at keeps Owls behind Hawks in the expected order; the third team further down
    // gets a still later one.
    insertRow("session_teams", {{"session_id", sessionA}, {"team_id", teamB}, {"added_at", "2030-01-01T00:00:00Z"}});
    open(infoPanelFullSession());
    QStringList chips;
    for (KvBadge* chip : panel->chips()) chips << chip->text();
    EXPECT_EQ(chips, QStringList({"TRAINING", "RUGBY", "COMPLETED"}));
    EXPECT_EQ(panel->chips()[0]->role(), KvColor::amber);
    EXPECT_EQ(panel->chips()[1]->role(), std::nullopt); // the sport is neutral
    EXPECT_EQ(panel->chips()[1]->tone(), KvBadgeTone::neutral);
    EXPECT_EQ(panel->chips()[2]->role(), KvColor::green);
    EXPECT_EQ(panel->nameLabel()->text(), "Tuesday Training");
    ASSERT_NE(panel->teamLabel(), nullptr);
    EXPECT_EQ(panel->teamLabel()->text(), "HAWKS");
    EXPECT_EQ(rowTexts(),
              QStringList({"DATE=Tuesday, March 3, 2026", "START TIME=9:30 AM", "END TIME=11:05 AM", "EXPECTED DURATION=75 min"}));
    // Stored as "Completed", not "completed": the session is not taken as finished.
    EXPECT_EQ(actionLabels(), QStringList({"START TRACKING", "ADD PLAYERS", "COMPARE SESSIONS"}));
    EXPECT_TRUE(panel->quickActions()[0]->property("primary").toBool());
    QTest::mouseClick(panel->quickActions()[0], Qt::LeftButton);
    EXPECT_EQ(pushed, QStringList({"/sessions/details/" + QString::fromStdString(sessionA)}));

    // The state was already set when the constructor returned, before any answer could arrive.
    EXPECT_EQ(firstTeamsState, "loading");
    ASSERT_TRUE(waitForTeams());
    test::settle(4);
    BrutalistCollapsibleSection* teams = panel->section("TEAMS");
    ASSERT_NE(teams, nullptr);
    EXPECT_EQ(teams->count(), 2);
    QStringList items;
    for (auto* item : teams->findChildren<BrutalistTeamItem*>()) items << item->teamName() + " " + QString::number(item->playerCount());
    EXPECT_EQ(items, QStringList({"Hawks 2", "Owls 0"}));
    ASSERT_NE(teams->findChild<KvLabel*>("teamsTotal"), nullptr);
    // This sums players, 2 from Hawks and 0 from Owls. The section's count() above is the number
    // of teams, which is also 2 here.
    EXPECT_EQ(teams->findChild<KvLabel*>("teamsTotal")->text(), "2 TOTAL PLAYERS");
    window->snapshots("session_info_panel_1400");
    window->window->resize(1024, 768);
    test::settle(4);
    window->snapshots("session_info_panel_1024");

    // Folded by the coach, the teams stay folded when the context reloads with a new team.
    QTest::mouseClick(teams->header(), Qt::LeftButton);
    EXPECT_FALSE(teams->isExpanded());
    // The empty name is there to check the fallback text "Unnamed Team" at the end of this test.
    insertRow("teams", {{"id", teamGeneric}, {"name", ""}, {"coach_user_id", coachA}});
    insertRow("session_teams", {{"session_id", sessionA}, {"team_id", teamGeneric}, {"added_at", "2031-01-01T00:00:00Z"}});
    // The rows went straight into the backend, so the panel learns of them only when its watched
    // context is invalidated and read again.
    c->invalidate(sessionContextProvider(QString::fromStdString(sessionA)));
    // The section is looked up by title at each poll because a reload may replace it; the earlier
    // teams pointer must not be used any more. The null check covers a moment without a section.
    ASSERT_TRUE(test::waitUntil([&] { return panel->section("TEAMS") && panel->section("TEAMS")->count() == 3; }, 15000));
    EXPECT_FALSE(panel->section("TEAMS")->isExpanded());
    panel->section("TEAMS")->header()->setFocus(Qt::TabFocusReason);
    // Space on the focused header must toggle the fold just as the click did.
    QTest::keyClick(panel->section("TEAMS")->header(), Qt::Key_Space);
    EXPECT_TRUE(panel->section("TEAMS")->isExpanded());
    EXPECT_NE(panel->section("TEAMS")->findChild<BrutalistTeamItem*>("teamItem:Unnamed Team"), nullptr);
}

TEST_F(SessionInfoPanelTest, ShowsOnlyWhatAPlainSessionHas) {
    // Built by copyWith: GCC 12 sees the optional's assignment as reading it uninitialised.
    const SessionModel s = SessionModel().copyWith({.id = QString::fromStdString(sessionB)});
    open(s, sessionB, 1024, 768);
    QStringList chips;
    for (KvBadge* chip : panel->chips()) chips << chip->text();
    EXPECT_EQ(chips, QStringList({"PLANNED"}));
    EXPECT_EQ(panel->chips()[0]->role(), KvColor::inkMuted);
    EXPECT_EQ(panel->nameLabel()->text(), "Untitled Session");
    EXPECT_EQ(panel->teamLabel(), nullptr);
    // A missing date or start time is shown as "Not set", but a missing end time or expected
    // duration drops its row.
    EXPECT_EQ(rowTexts(), QStringList({"DATE=Not set", "START TIME=Not set"}));
    EXPECT_EQ(actionLabels(), QStringList({"ADD PLAYERS", "COMPARE SESSIONS"}));
    ASSERT_TRUE(waitForTeams());
    test::settle(4);
    // No linked team is a loaded state and not an error: the section stays, with a placeholder and
    // its ASSIGN button.
    EXPECT_EQ(panel->section("TEAMS")->count(), 0);
    EXPECT_NE(panel->section("TEAMS")->findChild<QWidget*>("noTeamsPlaceholder"), nullptr);
    window->snapshots("session_info_panel_plain_1024");

    // ASSIGN opens the sheet with no linked team and leaves the section open.
    ASSERT_NE(panel->section("TEAMS")->actionButton(), nullptr);
    QTest::mouseClick(panel->section("TEAMS")->actionButton(), Qt::LeftButton);
    // The linked teams are read before the sheet opens, so it cannot be expected right after the
    // click.
    ASSERT_TRUE(test::waitUntil([&] { return shown<AssignTeamSheet>() != nullptr; }, 15000));
    EXPECT_TRUE(panel->section("TEAMS")->isExpanded());
    EXPECT_EQ(shown<AssignTeamSheet>()->sessionId(), QString::fromStdString(sessionB));
    EXPECT_TRUE(shown<AssignTeamSheet>()->linkedTeamIds().isEmpty());
}

TEST_F(SessionInfoPanelTest, QuickActionsNavigateAndOpenTheSheets) {
    insertRow("session_teams", {{"session_id", sessionA}, {"team_id", teamB}});
    SessionModel s = infoPanelFullSession();
    // Lower case matters here: "completed" brings VIEW SUMMARY, where the "Completed" of the first
    // test still offered START TRACKING.
    s.session_status = QStringLiteral("completed");
    s.session_drills.reset();
    s.session_match_periods = std::vector<SessionMatchPeriodModel>(2);
    open(s);
    // The actions come from the session model alone, so they can be checked without waiting for
    // the teams.
    EXPECT_EQ(actionLabels(), QStringList({"VIEW SUMMARY", "ADD PLAYERS", "COMPARE SESSIONS"}));
    // VIEW SUMMARY opens this session's details once more, on top.
    QTest::mouseClick(panel->quickActions()[0], Qt::LeftButton);
    panel->quickActions()[2]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(panel->quickActions()[2], Qt::Key_Return);
    const QString id = QString::fromStdString(sessionA);
    // One list checks both routes and their order: the mouse click on the first action, then
    // Return on the third, with this session as the only id to compare.
    EXPECT_EQ(pushed, QStringList({"/sessions/details/" + id, "/sessions/compare?ids=" + id}));

    QTest::mouseClick(panel->quickActions()[1], Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return shown<AddPlayersSheet>() != nullptr; }, 5000));
    EXPECT_EQ(shown<AddPlayersSheet>()->sessionId(), id);
    QTest::mouseClick(shown<AddPlayersSheet>()->findChild<QWidget*>("cancelAddPlayers"), Qt::LeftButton);
    // Waits until the sheet is gone, so that the next part starts from the bare panel.
    ASSERT_TRUE(test::waitUntil([&] { return shown<AddPlayersSheet>() == nullptr; }, 5000));

    // The ASSIGN button is used unchecked below, so the teams section has to be loaded first.
    ASSERT_TRUE(waitForTeams());
    QTest::mouseClick(panel->section("TEAMS")->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return shown<AssignTeamSheet>() != nullptr; }, 15000));
    // The session model carries Hawks, the backend links only Owls. Finding Owls alone proves that
    // the ids come from the backend and not from the model.
    EXPECT_EQ(shown<AssignTeamSheet>()->linkedTeamIds(), QStringList({QString::fromStdString(teamB)}));
    EXPECT_EQ(shown<AssignTeamSheet>()->sport(), " rugby ");
}

TEST_F(SessionInfoPanelTest, ReportsAFailedTeamReadAndHidesAFailedContext) {
    open(infoPanelFullSession());
    // The context must load while the coach is still signed in, or there would be no section and
    // no button to click after signing out.
    ASSERT_TRUE(waitForTeams());
    signOut();
    QTest::mouseClick(panel->section("TEAMS")->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return SnackbarMessenger::of(panel)->current() != nullptr; }, 15000));
    // Only the start is compared, since the rest is the text of whatever error came back.
    EXPECT_TRUE(SnackbarMessenger::of(panel)->current()->message().startsWith("Failed to load team data: "))
        << SnackbarMessenger::of(panel)->current()->message().toStdString();
    EXPECT_EQ(SnackbarMessenger::of(panel)->current()->type(), SnackbarType::error);
    EXPECT_EQ(shown<AssignTeamSheet>(), nullptr);

    // A context that cannot be loaded leaves no teams section.
    c->invalidate(sessionContextProvider(QString::fromStdString(sessionA)));
    // Still signed out, so this second read of the context fails as well.
    ASSERT_TRUE(test::waitUntil([&] { return panel->teamsState() == "error"; }, 15000));
    test::settle(4);
    EXPECT_EQ(panel->section("TEAMS"), nullptr);
    // The failure takes away the teams section only; the parts built from the session model stay.
    EXPECT_NE(panel->section("QUICK ACTIONS"), nullptr);
}

} // namespace
} // namespace kv
