// The team page, its roster and sessions tables and their texts, against the local backend.
#include "app/components/kv_dialog.h"
#include "app/components/kv_button.h"
#include "app/components/kv_section_card.h"
#include "app/models/player_model.h"
#include "app/pages/sessions/desktop/components/session_row_menu.h"
#include "app/pages/teams/desktop/components/team_screen_components.h"
#include "app/pages/teams/details/macos_team_details_page.h"
#include "app/pages/teams/details/macos_team_players_table.h"
#include "app/pages/teams/details/macos_team_sessions_table.h"
#include "app/pages/teams/details/team_details_table.h"
#include "app/pages/teams/details/team_details_texts.h"
#include "app/pages/teams/team_details_page.h"
#include "app/pages/teams/teams_pages_test_support.h"
#include "app/pages/teams/widgets/analytics/macos_team_analytics_panel.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/providers/teams/teams_provider.h"
#include "app/utils/domain_display.h"
#include "platform/base/uuid.h"

#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace kv {
namespace {

using namespace devserver::test;

// A clock fixed for one test.
struct PinnedClock {
    // The clock is installed for the whole process, so a test that pins it does not depend on the
    // day it runs.
    explicit PinnedClock(DateTime now) : clock(std::make_shared<FixedClock>(now)) { Clock::setInstance(clock); }
    // Removing the instance keeps the fixed time from reaching later tests. Two pinned clocks must
    // not overlap, because the first to end would remove the other's as well.
    ~PinnedClock() { Clock::setInstance(nullptr); }
    std::shared_ptr<FixedClock> clock;
};

// The name serves as membership id and as first name, so an expected order can be written as a
// list of names.
TeamPlayerModel member(const char* name, std::optional<QString> role = std::nullopt, std::optional<DateTime> joined = std::nullopt,
                       const char* position = nullptr) {
    TeamPlayerModel m;
    m.id = QString::fromUtf8(name);
    m.role = std::move(role);
    m.joined_at = joined;
    PlayerModel p = PlayerModel::fromMap(Json{{"id", name}, {"first_name", name}, {"is_managed", true}});
    // The position is set only when given, which leaves the other members with none for the
    // sorting cases.
    if (position) p.position = QString::fromUtf8(position);
    m.player = std::make_shared<const PlayerModel>(p);
    return m;
}

// A membership without a player appears as a dash, so it still takes its place in the compared
// order.
QStringList memberNames(const std::vector<TeamPlayerModel>& rows) {
    QStringList out;
    for (const TeamPlayerModel& m : rows) out << (m.player ? m.player->displayName() : QStringLiteral("-"));
    return out;
}

// The activity is stored exactly as written, including its case, which the match test below
// depends on.
SessionModel session(const char* name, std::optional<DateTime> date, const char* activity = "training") {
    SessionModel s;
    s.id = QString::fromUtf8(name);
    s.name = QString::fromUtf8(name);
    s.date = date;
    s.activity = QString::fromUtf8(activity);
    return s;
}

QStringList sessionNames(const std::vector<SessionModel>& rows) {
    QStringList out;
    for (const SessionModel& s : rows) out << s.name.value_or(QString());
    return out;
}

// Names are trimmed, and blank facts are dropped together with their separator: a sport of one
// space leaves just "CLUB". A name of blanks becomes "Untitled Team", while "--" is kept as a
// title but yields no team code.
TEST(TeamDetailsTexts, BannerFactsTitleAndTeamCode) {
    const struct {
        Json row;
        const char* facts;
        const char* title;
    } cases[] = {
        {{{"name", " Korvane Academy U16 "}, {"sport", "soccer"}, {"level", "Academy"}, {"age_group", "U16"}}, "SOCCER · ACADEMY · U16",
         "Korvane Academy U16"},
        {{{"name", "   "}, {"sport", " "}, {"level", "Club"}}, "CLUB", "Untitled Team"},
        {{{"name", "--"}}, "", "--"},
    };
    for (const auto& c : cases) {
        const TeamModel team = TeamModel::fromMap(c.row);
        EXPECT_EQ(teamBannerFacts(team), QString::fromUtf8(c.facts));
        EXPECT_EQ(teamBannerTitle(team), QString::fromUtf8(c.title));
    }
    MacOSTeamHeroBanner banner(TeamModel::fromMap({{"name", "--"}}));
    EXPECT_EQ(banner.codeText(), "—");
    // Missing counts: the tiles show "—", the tabs 0.
    EXPECT_EQ(banner.playersText(), "—");
    EXPECT_EQ(banner.sessionsText(), "—");
    // Players and Sessions count 0 when the counts are missing, whereas Analytics has no count at
    // all.
    const auto tabs = MacOSTeamDetailsPage::tabsFor(TeamModel::fromMap({{"name", "X"}}));
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(tabs[0].count, 0);
    EXPECT_EQ(tabs[1].count, 0);
    EXPECT_EQ(tabs[2].count, std::nullopt);
}

TEST(TeamDetailsTexts, RosterLabelsAgesAndOrders) {
    PinnedClock pinned(DateTime::local(2026, 6, 15, 10));
    // The expected labels fit whole-number division of the days: 8 / 7 gives 1 week, 364 / 30
    // gives 12 months and 800 / 365 gives 2 years. A date in the future keeps its minus sign.
    const struct {
        int daysAgo;
        const char* text;
    } joined[] = {{0, "TODAY"}, {1, "YESTERDAY"}, {6, "6 DAYS AGO"}, {8, "1 WEEK AGO"}, {14, "2 WEEKS AGO"}, {30, "1 MONTH AGO"},
                  {364, "12 MONTHS AGO"}, {365, "1 YEAR AGO"}, {800, "2 YEARS AGO"}, {-2, "-2 DAYS AGO"}};
    // The join time is 23:00 while the clock stands at 10:00, so the label must count calendar
    // days. One day back is only 11 hours ago and still reads YESTERDAY.
    for (const auto& j : joined)
        EXPECT_EQ(teamJoinedLabel(DateTime::local(2026, 6, 15, 23).subtract(Duration::fromDays(j.daysAgo))), QString::fromUtf8(j.text)) << j.daysAgo;
    EXPECT_EQ(teamJoinedLabel(std::nullopt), "—");
    // A birthday today counts; tomorrow's does not yet.
    EXPECT_EQ(chronologicalAgeYears(DateTime::local(2010, 6, 15)), 16);
    EXPECT_EQ(chronologicalAgeYears(DateTime::local(2010, 6, 16)), 15);
    // Only the first and last words count, so "ann  de la rey" gives AR. Extra spaces add no word,
    // one word gives one letter, and a blank name gives a question mark.
    for (const auto& [name, initials] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("Noah Bennett"), QStringLiteral("NB")}, {QStringLiteral(" ann  de la rey "), QStringLiteral("AR")},
             {QStringLiteral("Zed"), QStringLiteral("Z")}, {QStringLiteral("  "), QStringLiteral("?")}})
        EXPECT_EQ(teamPlayerInitials(name), initials);

    // The lower-case "abe" shows that case does not affect the order. Abe also has no joining date
    // and Dan no position, to show where missing values go.
    const std::vector<TeamPlayerModel> rows{
        member("Cara", QStringLiteral("vice_captain"), DateTime::local(2026, 1, 1), "Wing"),
        member("abe", QStringLiteral("starter"), std::nullopt, "prop"),
        member("Bea", QStringLiteral("captain"), DateTime::local(2026, 3, 1), "Lock"),
        member("Dan", QStringLiteral("coach"), DateTime::local(2025, 3, 1)),
    };
    // Dan has no position and comes first by position. By role the shown label decides: "coach"
    // reads Player, which puts Dan between Bea's Captain and abe's Starter. For the joining date,
    // ascending means the shortest time since joining, and descending is the exact reverse, so
    // undated abe moves from last to first.
    const struct {
        const char* key;
        bool ascending;
        const char* order;
    } sorts[] = {
        {"name", true, "abe,Bea,Cara,Dan"},
        {"name", false, "Dan,Cara,Bea,abe"},
        {"position", true, "Dan,Bea,abe,Cara"},
        {"role", true, "Bea,Dan,abe,Cara"}, // Captain, Player, Starter, Vice Captain
        {"joined", true, "Bea,Cara,Dan,abe"}, // the latest first, undated last
        {"joined", false, "abe,Dan,Cara,Bea"},
    };
    for (const auto& s : sorts)
        EXPECT_EQ(memberNames(sortTeamPlayers(rows, QString::fromUtf8(s.key), s.ascending)).join(','), QString::fromUtf8(s.order)) << s.key;
    // A role without a label of its own reads the same as a missing role.
    EXPECT_EQ(teamRoleLabel(QStringLiteral("coach")), "Player");
    EXPECT_EQ(teamRoleLabel(std::nullopt), "Player");
}

TEST(TeamDetailsTexts, SessionDatesDurationsAndOrders) {
    PinnedClock pinned(DateTime::local(2025, 3, 26, 12)); // a Wednesday
    // Friday the 21st, five days back, still shows its weekday although it lies in the previous
    // week. Seven days away in either direction, the 19th and April 2, the full date is shown.
    const struct {
        DateTime date;
        const char* text;
    } dates[] = {{DateTime::local(2025, 3, 26, 7), "TODAY"},          {DateTime::local(2025, 3, 25, 23), "YESTERDAY"},
                 {DateTime::local(2025, 3, 27), "THURSDAY"},          {DateTime::local(2025, 3, 21), "FRIDAY"},
                 {DateTime::local(2025, 3, 19), "MAR 19, 2025"},      {DateTime::local(2025, 4, 2), "APR 2, 2025"},
                 {DateTime::local(2025, 3, 5), "MAR 5, 2025"}};
    for (const auto& d : dates) EXPECT_EQ(teamSessionDateText(d.date), QString::fromUtf8(d.text));
    EXPECT_EQ(teamSessionDateText(std::nullopt), "—");

    SessionModel s;
    const DateTime start = DateTime::local(2025, 3, 1, 17);
    // A planned duration above zero wins over the times, so 75 beats 5400 seconds. Zero counts as
    // not set and falls back to the times: 5400 s is 90 minutes. Seconds are rounded, so 30 gives
    // 1m, 599 gives 10m, and 29 rounds to nothing and shows a dash, as does an end before the
    // start.
    const struct {
        std::optional<int64_t> expected;
        std::optional<int> seconds;
        const char* text;
    } durations[] = {{75, 5400, "75m"}, {0, 5400, "90m"}, {std::nullopt, 30, "1m"}, {std::nullopt, 29, "—"}, {0, 599, "10m"}, {0, std::nullopt, "—"}, {std::nullopt, -600, "—"}};
    for (const auto& d : durations) {
        // One session is reused for all cases, so the three fields are set on every pass and
        // nothing carries over from the case before.
        s.expected_duration_minutes = d.expected;
        s.start_time = start;
        s.end_time = d.seconds ? std::optional<DateTime>(start.add(Duration::fromSeconds(*d.seconds))) : std::nullopt;
        EXPECT_EQ(teamSessionDurationText(s), QString::fromUtf8(d.text));
    }

    const std::vector<SessionModel> rows{session("b old", DateTime::local(2025, 1, 1)), session("A new", DateTime::local(2025, 3, 1), "match"),
                                         session("c undated", std::nullopt), session("d cup", DateTime::local(2025, 2, 1), "Match")};
    EXPECT_TRUE(teamSessionIsMatch(rows[1]));
    EXPECT_FALSE(teamSessionIsMatch(rows[3])); // "Match" counts as training
    // By type, MATCH comes before TRAINING, so "A new" leads. "d cup" stays with the trainings
    // because its activity is spelled "Match".
    const struct {
        const char* key;
        bool ascending;
        const char* order;
    } sorts[] = {
        {"date", false, "c undated,A new,d cup,b old"}, // the start: undated first, then the newest
        {"date", true, "b old,d cup,A new,c undated"},
        {"name", true, "A new,b old,c undated,d cup"},
        {"type", true, "A new,b old,c undated,d cup"},
    };
    for (const auto& o : sorts)
        EXPECT_EQ(sessionNames(sortTeamSessions(rows, QString::fromUtf8(o.key), o.ascending)).join(','), QString::fromUtf8(o.order)) << o.key;
}

// The fixture opens real pages against seeded rows. Its helpers write to the backend directly, so
// a test can change data without the page knowing.
class TeamDetailsTest : public test::TeamPagesTest {
protected:
    // The base setup has to run first, because the rows updated and referred to below are not
    // inserted here.
    void SetUp() override {
        TeamPagesTest::SetUp();
        // Zebras: Ann (captain, jersey 7) and Ben; a team with no members; a generic-flagged team.
        adminUpdate("team_players", memberA1, {{"role", "captain"}});
        for (const std::string& p : {playerA1, playerA2}) adminUpdate("players", p, {{"is_managed", true}});
        insertRow("team_players", {{"id", memberA2}, {"team_id", teamA}, {"player_id", playerA2}});
        insertRow("teams", {{"id", teamFlagged}, {"name", "Flagged"}, {"is_generic", true}, {"coach_user_id", coachA}});
    }
    // Changes one row by its key. GraphQL takes values as variables but not names, so the table
    // name is joined into the text: "players" gives update_players_by_pk and players_set_input.
    void adminUpdate(const std::string& table, const std::string& id, const Json& set) {
        const std::string field = "update_" + table + "_by_pk";
        seed("mutation($id: uuid!, $s: " + table + "_set_input!) { " + field + "(pk_columns: {id: $id}, _set: $s) { id } }",
             {{"id", id}, {"s", set}});
    }
    // A session belongs to a team through a second row in session_teams; without it the team's
    // list would not find the session. The date counts back from the system clock, so 1 is shown
    // as YESTERDAY.
    std::string sessionOf(const std::string& team, const char* name, int daysAgo) {
        const DateTime date = DateTime::nowFromSystem().subtract(Duration::fromDays(daysAgo));
        const std::string id = insertRow("sessions", {{"id", uuidV4().toStdString()}, {"name", name}, {"user_id", coachA},
                                                      {"date", date.toUtc().toIso8601String().toStdString()}, {"activity", "training"}});
        insertRow("session_teams", {{"session_id", id}, {"team_id", team}});
        return id;
    }
    // Returns once loading has ended, whether with the team, not found or an error, so callers
    // check shown() themselves. If the wait runs out the test is marked as failed, but the page is
    // still returned.
    MacOSTeamDetailsPage* openPage(const std::string& team, int width = 1400, int height = 900) {
        auto* wrapper = open(new TeamDetailsPage(*c, QString::fromStdString(team), navigation()), width, height);
        MacOSTeamDetailsPage* page = wrapper->page();
        EXPECT_TRUE(test::waitUntil([&] { return page->shown() != MacOSTeamDetailsPage::Shown::loading; }, 15000));
        test::settle(4);
        return page;
    }
    KvLabel* label(QWidget* root, const char* name) { return root->findChild<KvLabel*>(QString::fromUtf8(name)); }
    // Fixed ids let the tests read these rows back without looking them up first.
    inline static const std::string memberA2 = "5a000000-0000-4000-8000-0000000000a2";
    inline static const std::string teamFlagged = "1f000000-0000-4000-8000-0000000000ff";
};

TEST_F(TeamDetailsTest, PageStates) {
    // No id: the "Invalid Team" page, nothing loaded.
    const int before = requests();
    auto* invalid = open(new TeamDetailsPage(*c, std::nullopt, navigation()));
    EXPECT_EQ(invalid->page(), nullptr);
    EXPECT_NE(invalid->findChild<KvButtonBase*>(QStringLiteral("invalidTeamBack")), nullptr);
    // An unchanged request count proves that the page without an id asked the backend for nothing.
    EXPECT_EQ(requests(), before);
    window->snapshots(QStringLiteral("team_details_invalid_1400x900"));

    // Loading first, then the team.
    auto* wrapper = open(new TeamDetailsPage(*c, QString::fromStdString(teamA), navigation()));
    {
        // This page is for another team and is examined before events are processed, so no
        // finished load can have replaced its first state. The block destroys it before the main
        // page is waited for.
        MacOSTeamDetailsPage fresh(*c, QString::fromStdString(teamAnts), navigation());
        EXPECT_EQ(fresh.shown(), MacOSTeamDetailsPage::Shown::loading);
        EXPECT_EQ(fresh.stateView()->objectName(), "teamLoading");
    }
    ASSERT_TRUE(test::waitUntil([&] { return wrapper->page()->shown() == MacOSTeamDetailsPage::Shown::team; }, 15000));
    MacOSTeamDetailsPage* page = wrapper->page();
    EXPECT_EQ(page->banner()->titleText(), "Zebras");
    EXPECT_EQ(page->banner()->factsText(), "RUGBY");
    EXPECT_EQ(page->banner()->codeText(), "ZEB");
    EXPECT_EQ(page->banner()->playersText(), "2");
    EXPECT_EQ(page->tabBar()->tabTexts(), QStringList({"PLAYERS 2", "SESSIONS 0", "ANALYTICS"}));
    ASSERT_NE(page->toolbar()->editButton(), nullptr);
    // TEAMS goes back.
    page->toolbar()->crumb()->activate();
    EXPECT_EQ(backs, 1);

    // Not found; the generic flag hides EDIT.
    MacOSTeamDetailsPage* missing = openPage(teamB);
    EXPECT_EQ(missing->shown(), MacOSTeamDetailsPage::Shown::notFound);
    EXPECT_EQ(label(missing->stateView(), "teamListTitle")->text(), "TEAM NOT FOUND");
    bothSizes(QStringLiteral("team_details_not_found"));
    MacOSTeamDetailsPage* flagged = openPage(teamFlagged);
    ASSERT_EQ(flagged->shown(), MacOSTeamDetailsPage::Shown::team);
    EXPECT_EQ(flagged->toolbar()->editButton(), nullptr);

    // A failed load: GO BACK and RETRY.
    signOut();
    // Opening a team while signed out makes the load itself fail, which must be told apart from a
    // load that finds no team.
    MacOSTeamDetailsPage* failed = openPage(teamA);
    ASSERT_EQ(failed->shown(), MacOSTeamDetailsPage::Shown::error);
    EXPECT_EQ(label(failed->stateView(), "teamListTitle")->text(), "UNABLE TO LOAD TEAM");
    bothSizes(QStringLiteral("team_details_error"));
    // The TEAMS crumb has already raised this counter, so it starts again for GO BACK.
    backs = 0;
    // GO BACK is recognised by its secondary style. The loop stops after the first match, so
    // exactly one step back is counted.
    for (KvButton* b : failed->stateView()->findChildren<KvButton*>()) {
        if (b->style() != KvButtonStyle::secondary) continue;
        b->activate(); // GO BACK
        break;
    }
    EXPECT_EQ(backs, 1);
    signInAs(coachA);
    // The same page has to recover: with the coach signed in again, RETRY takes it from the error
    // to the team without being reopened.
    failed->stateView()->findChild<KvButton*>(QStringLiteral("RETRY"))->activate();
    ASSERT_TRUE(test::waitUntil([&] { return failed->shown() == MacOSTeamDetailsPage::Shown::team; }, 15000));
}

TEST_F(TeamDetailsTest, TabsBuildTheirBodiesWhenSelected) {
    sessionOf(teamA, "Tuesday drills", 1);
    MacOSTeamDetailsPage* page = openPage(teamA);
    ASSERT_EQ(page->shown(), MacOSTeamDetailsPage::Shown::team);
    EXPECT_EQ(page->selectedTab(), MacOSTeamDetailsPage::playersTab);
    ASSERT_NE(page->playersTable(), nullptr);
    // Only the selected tab has a body, so the accessors of the other tabs return null.
    EXPECT_EQ(page->sessionsTable(), nullptr);
    bothSizes(QStringLiteral("team_details_players"));

    // A click on SESSIONS loads the list; the tab's holder goes when the tab is left.
    QTest::mouseClick(page->tabBar(), Qt::LeftButton, {}, page->tabBar()->tabRect(1).center());
    // The tables are fetched from the page again after each change of tab, because leaving a tab
    // destroys its body and a kept pointer would dangle.
    ASSERT_NE(page->sessionsTable(), nullptr);
    EXPECT_EQ(page->playersTable(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return page->sessionsTable()->shown() == MacOSTeamSessionsTable::Shown::rows; }, 15000));
    EXPECT_EQ(page->sessionsTable()->rowTexts(0).first(), "Tuesday drills");
    bothSizes(QStringLiteral("team_details_sessions"));
    // Added while the loaded list shows one session. Finding two after coming back proves that the
    // list is loaded anew and not kept.
    sessionOf(teamA, "Thursday match play", 0);
    page->selectTab(MacOSTeamDetailsPage::analyticsTab);
    ASSERT_NE(page->analyticsPanel(), nullptr);
    EXPECT_EQ(page->analyticsPanel()->days(), 30);
    // Moves the range off its starting value, so that finding 30 days later shows the panel was
    // built again.
    page->analyticsPanel()->setDays(0);
    // The result is not checked: the wait only lets the panel leave its loading state before the
    // snapshot, whichever state follows.
    test::waitUntil([&] { return page->analyticsPanel()->shown() != MacOSTeamAnalyticsPanel::Shown::loading; }, 15000);
    bothSizes(QStringLiteral("team_details_analytics"));
    // Back on Sessions: the list again (with the new session); back on Analytics: 30 days again.
    QTest::keyClick(page->tabBar(), Qt::Key_Left);
    ASSERT_EQ(page->selectedTab(), MacOSTeamDetailsPage::sessionsTab);
    ASSERT_TRUE(test::waitUntil([&] { return page->sessionsTable()->rows().size() == 2; }, 15000));
    page->selectTab(MacOSTeamDetailsPage::analyticsTab);
    EXPECT_EQ(page->analyticsPanel()->days(), 30);
}

TEST_F(TeamDetailsTest, RosterRowsSortAndOpenThePlayer) {
    // Only Ben gets a position and a birth date. Ann keeps neither and shows how empty cells read:
    // nothing for the position and a dash for the age.
    adminUpdate("players", playerA2, {{"position", "Prop"}, {"date_of_birth", "2000-01-01"}});
    MacOSTeamDetailsPage* page = openPage(teamA);
    MacOSTeamPlayersTable* roster = page->playersTable();
    ASSERT_NE(roster, nullptr);
    // The joined column is left out, since this test does not set its date.
    EXPECT_EQ(roster->rowTexts(0).mid(0, 4), QStringList({"Ann Archer #7", "", "—", "CAPTAIN"}));
    EXPECT_EQ(roster->rowTexts(1)[1], "PROP");
    // Ben's age rises with the calendar, so the expected value is calculated instead of written
    // down.
    EXPECT_EQ(roster->rowTexts(1)[2], QString::number(*chronologicalAgeYears(DateTime::local(2000, 1, 1))));
    EXPECT_EQ(roster->rowTexts(1)[3], "PLAYER");
    // ROLE by a header click; again flips; another key starts ascending.
    QTableView* view = roster->table()->view();
    const QRect role = roster->table()->headerRect(3);
    // headerRect() is measured from the table, while the click goes to the header's viewport, so
    // the header's own x is subtracted. The point lies 20 inside the ROLE column.
    QTest::mouseClick(roster->table()->header()->viewport(), Qt::LeftButton, {}, QPoint(role.left() + 20 - roster->table()->header()->x(), 17));
    EXPECT_EQ(roster->sortKey(), "role");
    EXPECT_TRUE(roster->ascending());
    EXPECT_EQ(memberNames(roster->rows()), QStringList({"Ann Archer", "Ben Baker"}));
    roster->sortBy(QStringLiteral("role"));
    EXPECT_FALSE(roster->ascending());
    // Descending by label puts PLAYER before CAPTAIN, so the two rows change places.
    EXPECT_EQ(memberNames(roster->rows()), QStringList({"Ben Baker", "Ann Archer"}));
    roster->sortBy(QStringLiteral("name"));
    EXPECT_TRUE(roster->ascending());
    // A click opens the player; the menu's items in order.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, roster->table()->rowRect(0).center());
    // The list holds exactly one route, which also shows that the clicks on the header opened
    // nothing.
    EXPECT_EQ(pushed, QStringList({QStringLiteral("/players/") + QString::fromStdString(playerA1)}));
    SessionRowMenu* menu = roster->openMenu(1, view->viewport()->mapToGlobal(roster->table()->rowRect(1).center()));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->labels(), QStringList({"VIEW DETAILS", "EDIT PLAYER", "REMOVE FROM TEAM"}));
    EXPECT_TRUE(menu->entry(QStringLiteral("remove"))->destructive);
    menu->close();
}

TEST_F(TeamDetailsTest, RemoveEndsTheMembershipAndRefusesThePlayerIdFallback) {
    MacOSTeamDetailsPage* page = openPage(teamA);
    MacOSTeamPlayersTable* roster = page->playersTable();
    // The menu is opened by a direct call, and choose() then stands in for a click on its item.
    SessionRowMenu* menu = roster->openMenu(0, roster->mapToGlobal(QPoint(100, 100)));
    menu->choose(QStringLiteral("remove"));
    ASSERT_TRUE(waitDialog());
    EXPECT_EQ(dialog()->shownTitle(), "REMOVE PLAYER?");
    EXPECT_EQ(dialog()->options().width, 420);
    window->snapshots(QStringLiteral("team_remove_player_1400x900"), dialog());
    dialog()->primaryButton()->activate();
    ASSERT_TRUE(waitSnack(QStringLiteral("Ann Archer removed from team")));
    EXPECT_EQ(snackType(), SnackbarType::success);
    // Removal keeps the membership row and only clears its active flag.
    EXPECT_EQ(adminRow("team_players", memberA1, "is_active")["is_active"], false);
    // The roster shrinks because the team is loaded again, so the row goes some time after the
    // message, and the tab's count follows.
    ASSERT_TRUE(test::waitUntil([&] { return roster->rows().size() == 1; }, 10000));
    EXPECT_EQ(page->tabBar()->tabTexts().first(), "PLAYERS 1");
    // The success message is cleared so that the text read further down can only come from the
    // failing removal.
    hideSnack();

    // A team known only by its players list: the id passed is the player's, the removal fails.
    TeamModel players = TeamModel::fromMap({{"id", teamAnts}, {"name", "Ants"}});
    // The team carries players but no memberships. The roster then makes its rows from the players
    // and uses each player's id as the membership id.
    players.players = std::vector<PlayerModel>{PlayerModel::fromMap({{"id", playerA2}, {"first_name", "Ben"}, {"last_name", "Baker"},
                                                                     {"is_managed", true}})};
    auto* loose = new MacOSTeamPlayersTable(*c, players, QString::fromStdString(teamAnts), navigation());
    open(loose);
    ASSERT_EQ(loose->rows().size(), 1u);
    EXPECT_EQ(loose->rows()[0].id, QString::fromStdString(playerA2));
    EXPECT_EQ(loose->rowTexts(0)[3], "PLAYER");
    EXPECT_EQ(loose->rowTexts(0)[4], "—");
    // Runs the removal without its dialog. No membership has the player's id, so the backend finds
    // nothing to end and the failure must be reported.
    test::runTask(loose->removeMembership(loose->rows()[0]));
    EXPECT_TRUE(snack().startsWith(QStringLiteral("Failed to remove player: "))) << snack().toStdString();
    // Ben's real membership in the other team must not have been touched by the failed attempt.
    EXPECT_EQ(adminRow("team_players", memberA2, "is_active")["is_active"], true);
}

TEST_F(TeamDetailsTest, EmptyRosterInvitesAndAddPlayerReloadsTheTeamOnReturn) {
    MacOSTeamDetailsPage* page = openPage(teamAnts);
    ASSERT_TRUE(page->playersTable()->showsEmptyView());
    bothSizes(QStringLiteral("team_details_empty_roster"));
    page->playersTable()->findChild<KvButton*>(QStringLiteral("ADD PLAYER"))->activate();
    EXPECT_EQ(pushed, QStringList({QStringLiteral("/teams/") + QString::fromStdString(teamAnts) + QStringLiteral("/add-player")}));
    // The add-player page covers this one; a player joins; back here the team loads again.
    window->window->hide();
    // Written straight to the backend while the window is hidden, so the page can learn of it only
    // by loading again when shown.
    insertRow("team_players", {{"team_id", teamAnts}, {"player_id", playerA2}});
    window->window->show();
    ASSERT_TRUE(test::waitUntil([&] { return !page->playersTable()->showsEmptyView(); }, 10000));
    EXPECT_EQ(page->tabBar()->tabTexts().first(), "PLAYERS 1");
    EXPECT_EQ(page->findChild<KvSectionCard*>(QStringLiteral("teamPlayersCard"))->countText(), "1");
}

TEST_F(TeamDetailsTest, SessionsMenuDuplicateAndADeleteThatOutlivesItsTab) {
    // The id is kept to read the row's deletion mark later.
    const std::string drills = sessionOf(teamA, "Drills", 2);
    sessionOf(teamA, "Match day", 1);
    MacOSTeamDetailsPage* page = openPage(teamA);
    page->selectTab(MacOSTeamDetailsPage::sessionsTab);
    MacOSTeamSessionsTable* list = page->sessionsTable();
    ASSERT_TRUE(test::waitUntil([&] { return list->shown() == MacOSTeamSessionsTable::Shown::rows; }, 15000));
    // The starting order is by date with the newest first, so "Drills" is row 1 in the steps
    // below.
    EXPECT_EQ(sessionNames(list->rows()), QStringList({"Match day", "Drills"}));
    EXPECT_EQ(list->rowTexts(0)[2], "YESTERDAY");
    SessionRowMenu* menu = list->openMenu(1, list->mapToGlobal(QPoint(100, 100)));
    EXPECT_EQ(menu->labels(), QStringList({"VIEW DETAILS", "DUPLICATE", "DELETE"}));
    menu->choose(QStringLiteral("duplicate"));
    EXPECT_EQ(pushed.last(), "/sessions/create-session");
    // The test's navigator records only the path, so the map passed along is built again here and
    // checked by itself.
    const auto extra = list->createSessionExtra(list->rows()[1]);
    EXPECT_EQ(std::any_cast<QString>(extra.at(QStringLiteral("teamId"))), QString::fromStdString(teamA));
    // The map carries the sport as stored, not in the capitals of the banner. The casts also fix
    // the types that the create page must expect.
    EXPECT_EQ(std::any_cast<QString>(extra.at(QStringLiteral("sport"))), "rugby");
    EXPECT_EQ(std::any_cast<SessionModel>(extra.at(QStringLiteral("duplicateFrom"))).name, "Drills");

    // The confirmation, then the tab changes while the deletion waits: it still ends.
    menu = list->openMenu(1, list->mapToGlobal(QPoint(100, 100)));
    menu->choose(QStringLiteral("delete"));
    ASSERT_TRUE(waitDialog());
    EXPECT_EQ(dialog()->shownTitle(), "DELETE SESSION?");
    window->snapshots(QStringLiteral("team_delete_session_1400x900"), dialog());
    // The secondary button declines, so the row must still have no deletion time.
    dialog()->secondaryButton()->activate();
    ASSERT_TRUE(waitNoDialog());
    EXPECT_TRUE(adminRow("sessions", drills, "deleted_at")["deleted_at"].is_null());
    // The task is started directly with the window as its host, and the session is copied into it.
    // Changing the tab next destroys the table while the request is still running.
    spawn(MacOSTeamSessionsTable::deleteSession(c.get(), QPointer<QWidget>(window->window.get()), QString::fromStdString(teamA), list->rows()[1]),
          "test.delete");
    page->selectTab(MacOSTeamDetailsPage::playersTab);
    ASSERT_TRUE(waitSnack(QStringLiteral("Deleted \"Drills\"")));
    EXPECT_EQ(snackType(), SnackbarType::success);
    // A deleted session keeps its row and gets a deletion time, and the reopened list leaves it
    // out.
    EXPECT_FALSE(adminRow("sessions", drills, "deleted_at")["deleted_at"].is_null());
    page->selectTab(MacOSTeamDetailsPage::sessionsTab);
    ASSERT_TRUE(test::waitUntil([&] { return page->sessionsTable()->shown() == MacOSTeamSessionsTable::Shown::rows; }, 15000));
    EXPECT_EQ(sessionNames(page->sessionsTable()->rows()), QStringList({"Match day"}));
}

TEST_F(TeamDetailsTest, SessionsLoadingErrorAndEmptyViews) {
    MacOSTeamDetailsPage* page = openPage(teamAnts);
    page->selectTab(MacOSTeamDetailsPage::sessionsTab);
    // Checked straight after the tab is selected, before any answer can have been processed.
    EXPECT_EQ(page->sessionsTable()->shown(), MacOSTeamSessionsTable::Shown::loading);
    ASSERT_TRUE(test::waitUntil([&] { return page->sessionsTable()->shown() == MacOSTeamSessionsTable::Shown::empty; }, 15000));
    page->sessionsTable()->findChild<KvButton*>(QStringLiteral("NEW SESSION"))->activate();
    EXPECT_EQ(pushed.last(), "/sessions/create-session");
    signOut();
    // RETRY sits in the error view, which the constructor builds in advance, so it can be found
    // while the empty view is showing. Its refresh fails because the coach is signed out, and that
    // brings up the error view.
    page->sessionsTable()->findChild<KvButton*>(QStringLiteral("RETRY"))->activate();
    ASSERT_TRUE(test::waitUntil([&] { return page->sessionsTable()->shown() == MacOSTeamSessionsTable::Shown::error; }, 15000));
}

} // namespace
} // namespace kv
