// The roster page: its rules as tables, and the page against the local backend.
#include "app/pages/players/roster/macos_players_page.h"

#include "app/components/kv_search_input.h"
#include "app/pages/players/roster/macos_players_table.h"
#include "app/pages/players/roster/players_page.h"
#include "app/pages/sessions/desktop/components/session_row_menu.h"
#include "app/pages/teams/desktop/components/macos_teams_sport_filter.h"
#include "app/pages/teams/desktop/components/team_screen_components.h"
#include "app/pages/teams/teams_pages_test_support.h"
#include "app/providers/players_provider.h"
#include "app/providers/teams/teams_provider.h"
#include "platform/router/router.h"
#include "platform/testing/scoped_time_zone.h"

#include <QLineEdit>
#include <QTableView>
#include <QScrollBar>
#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;

// The id is the first name and each team id is the lower-cased team name, so a test can address
// "Colts" by its id "colts" or by its name and tell which one matched. Memberships carry no id of
// their own here.
CoachPlayerListItem rosterItem(const char* first, const char* last, std::vector<const char*> teams = {}) {
    CoachPlayerListItem item;
    item.player.id = QString::fromUtf8(first);
    item.player.first_name = QString::fromUtf8(first);
    item.player.last_name = QString::fromUtf8(last);
    // The players table rows inserted below with this flag are shown under their own first and
    // last names, while the seeded players read "Unknown Player".
    item.player.is_managed = true;
    for (const char* t : teams) {
        PlayerTeamMembershipSummary m;
        m.teamId = QString::fromUtf8(t).toLower();
        m.teamName = QString::fromUtf8(t);
        item.memberships.push_back(m);
    }
    return item;
}

// Keeps the row order, so comparing the result checks both which rows are left and how they are
// sorted.
QStringList rosterNames(const std::vector<CoachPlayerListItem>& rows) {
    QStringList out;
    for (const CoachPlayerListItem& r : rows) out << r.player.displayName();
    return out;
}

TEST(RosterRules, FiltersBySearchAndTeam) {
    std::vector<CoachPlayerListItem> rows{rosterItem("Tama", "Ngata", {"Seniors", "Sevens"}), rosterItem("Ann", "Archer", {"Colts"}),
                                          rosterItem("Zed", "Zulu")};
    // Ann alone has a position, so "WING" can find her only through it, and only if case is
    // ignored. The case " wing" finds nothing, which shows that name and position are matched as
    // separate texts: joined as "Ann Archer Wing" they would contain it.
    rows[1].player.position = QStringLiteral("Wing");
    // Search and team filter must both hold: in the last case Ann passes the search but belongs to
    // Colts only, so no row is left. The team is given once by id ("colts") and once by name
    // ("Sevens").
    struct Case {
        const char* search;
        const char* team;
        QStringList expected;
    } cases[] = {
        {"", "all", {"Tama Ngata", "Ann Archer", "Zed Zulu"}},
        {"seniors", "all", {"Tama Ngata"}},
        {"iors sev", "all", {"Tama Ngata"}}, // across the end of one team name and the next
        {"WING", "all", {"Ann Archer"}},
        {" wing", "all", {}}, // not trimmed
        {"", "colts", {"Ann Archer"}},
        {"", "Sevens", {"Tama Ngata"}},
        {"ann", "seniors", {}},
    };
    // The streamed search and team name the failing case, as all cases share one expectation.
    for (const Case& c : cases)
        EXPECT_EQ(rosterNames(MacOSPlayersPage::_applyFilters(rows, QString::fromUtf8(c.search), QString::fromUtf8(c.team))), c.expected)
            << c.search << " / " << c.team;
}

TEST(RosterRules, SortsByTheSixKeys) {
    // The input order differs from the result of every known key, so a sort that does nothing
    // shows up. Zoe has no team and no position, and Bob has no age group: a missing value sorts
    // first under these keys, ahead of "Alpha", "Lock" or "Senior".
    std::vector<CoachPlayerListItem> rows{rosterItem("abe", "x", {"Beta"}), rosterItem("Zoe", "y"), rosterItem("Bob", "z", {"Alpha"})};
    rows[0].player.position = QStringLiteral("Wing");
    rows[2].player.position = QStringLiteral("Lock");
    rows[0].player.age_group = QStringLiteral("U16");
    rows[1].player.age_group = QStringLiteral("Senior");
    // Last sessions sort newest first: Bob's 2 March comes before abe's 2 January, and Zoe, who
    // has none, goes to the end, unlike the missing values of the text keys.
    rows[0].lastSessionDate = DateTime::utc(2026, 1, 2);
    rows[2].lastSessionDate = DateTime::utc(2026, 3, 2);
    struct Case {
        const char* key;
        QStringList expected;
    } cases[] = {
        {"name", {"Bob z", "Zoe y", "abe x"}}, // character-code order
        {"team", {"Zoe y", "Bob z", "abe x"}},
        {"position", {"Zoe y", "Bob z", "abe x"}},
        {"age_group", {"Bob z", "Zoe y", "abe x"}},
        {"last_session", {"Bob z", "abe x", "Zoe y"}}, // no last session last
        {"other", {"abe x", "Zoe y", "Bob z"}},
    };
    // The rows are passed by value, so each case starts from the same unsorted list; the unknown
    // key "other" depends on that.
    for (const Case& c : cases) EXPECT_EQ(rosterNames(MacOSPlayersPage::_applySorting(rows, QString::fromUtf8(c.key))), c.expected) << c.key;
}

TEST(RosterRules, SortCycleLabelsInitialsDistances) {
    QStringList cycle;
    QString key = QStringLiteral("name");
    // The cycle has four keys, so five rounds are needed to see it wrap: the fifth label is NAME
    // again.
    for (int i = 0; i < 5; ++i) {
        cycle << MacOSPlayersPage::sortLabel(key);
        key = MacOSPlayersPage::_rotateSort(key);
    }
    EXPECT_EQ(cycle, (QStringList{"NAME ↓", "POSITION ↓", "LAST SESSION ↓", "AGE ↓", "NAME ↓"}));
    // "team" is a valid sorting key but is not a step of the cycle, so the control treats it like
    // an unknown key, both for the next step and for the label.
    EXPECT_EQ(MacOSPlayersPage::_rotateSort(QStringLiteral("team")), "name");
    EXPECT_EQ(MacOSPlayersPage::sortLabel(QStringLiteral("team")), "NAME ↓");

    // Middle words are skipped, letters are upper-cased, and runs of blanks count as one
    // separator: "  tama   ngata " gives "TN", not an empty first word.
    for (const auto& [name, initials] : std::vector<std::pair<QString, QString>>{
             {"Anna Maria Smith", "AS"}, {"  tama   ngata ", "TN"}, {"solo", "S"}, {"   ", "?"}, {"", "?"}})
        EXPECT_EQ(MacOSPlayersPage::_initials(name), initials) << name.toStdString();
    // The display unit decides, never the size.
    const struct {
        // Metres are rounded to whole numbers, so 999.6 reads "1000 m" and stays in metres.
        // Kilometres take two decimals even below one: 240 m reads "0.24 km". Zero and no value
        // both give the dash.
        std::optional<double> metres;
        DistanceUnit unit;
        QString text;
    } distances[] = {{999.6, DistanceUnit::meters, "1000 m"},       {1240.0, DistanceUnit::meters, "1240 m"},
                     {12400.0, DistanceUnit::meters, "12400 m"},    {240.0, DistanceUnit::kilometers, "0.24 km"},
                     {1240.0, DistanceUnit::kilometers, "1.24 km"}, {0.0, DistanceUnit::kilometers, "—"},
                     {std::nullopt, DistanceUnit::meters, "—"}};
    // A case without a distance is reported as -1, which no other case uses.
    for (const auto& k : distances) EXPECT_EQ(MacOSPlayersPage::totalDistanceText(k.metres, k.unit), k.text) << k.metres.value_or(-1);
    EXPECT_EQ(MacOSPlayersPage::playerCountText(1), "1 PLAYER");
    EXPECT_EQ(MacOSPlayersPage::playerCountText(0), "0 PLAYERS");
}

TEST(RosterRules, RelativeLabelsByCalendarDays) {
    // Must come before the clock and the dates, because they are built from local time and the
    // expected labels depend on where midnight falls.
    test::ScopedTimeZone zone("Pacific/Auckland");
    // Half past midnight is the telling moment: 23:50 of the day before is only 40 minutes ago and
    // must still read "YESTERDAY". For 0 days the date lies later on the same day than the clock,
    // and still reads "TODAY".
    FixedClock clock(DateTime::local(2026, 12, 16, 0, 30));
    // The cases sit on the edges of whole-number division: weeks are days / 7 (13 gives 1, 29
    // gives 4), months from 30 days are days / 30 (364 gives 12), and years from 365 days are days
    // / 365. That is why 364 days read "12 months ago" and not a year.
    for (const auto& [days, label] : std::vector<std::pair<int, QString>>{{0, "TODAY"},
                                                                          {1, "YESTERDAY"},
                                                                          {6, "6 days ago"},
                                                                          {7, "1 week ago"},
                                                                          {13, "1 week ago"},
                                                                          {29, "4 weeks ago"},
                                                                          {30, "1 month ago"},
                                                                          {364, "12 months ago"},
                                                                          {365, "1 year ago"},
                                                                          {730, "2 years ago"}}) {
        // Late in the evening: the calendar day counts, not the hours.
        const QDate d = QDate(2026, 12, 16).addDays(-days);
        EXPECT_EQ(MacOSPlayersPage::_relativeLabel(DateTime::local(d.year(), d.month(), d.day(), 23, 50), clock), label) << days;
    }
}

// Opens the roster inside its wrapper page and records the navigation with the data passed along.
// The tests insert their rows before calling openRoster, which waits for the first load only.
class RosterPageTest : public test::TeamPagesTest {
protected:
    RosterPageTest() { nav.keepsExtras = true; }
    MacOSPlayersPage* openRoster(int width = 1400, int height = 900) {
        auto* wrapper = open(new PlayersPage(*c, navigation()), width, height);
        MacOSPlayersPage* page = wrapper->page();
        // Loading may end in the table, the empty state or the error, so each test has to check
        // which one it got. This is an EXPECT because a gtest ASSERT cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(test::waitUntil([&] { return page->content() != MacOSPlayersPage::Content::loading; }, 15000));
        test::settle(3);
        return page;
    }
    // A reference, so it follows the navigator's list as pushes are added; the list is not cleared
    // between the steps of a test.
    std::vector<test::RecordingNavigator::Push>& extras = nav.extras;
};

TEST_F(RosterPageTest, CountsSearchesSortsAndOpensPlayers) {
    // Ann (Zebras, Ants), Ben and zac: the coach's players; the generic one is left out.
    insertRow("team_players", {{"team_id", teamAnts}, {"player_id", playerA1}, {"jersey_number", "9"}});
    // The lower-case first name puts this player last by name: in character-code order "z" comes
    // after the "U" of "Unknown Player". The cell checks below can therefore rely on index 2.
    insertRow("players", {{"first_name", "zac"}, {"last_name", "Low"}, {"coach_id", coachA}, {"position", "Wing"}, {"is_managed", true},
                          {"date_of_birth", "2010-01-01"}});
    MacOSPlayersPage* page = openRoster();
    ASSERT_EQ(page->content(), MacOSPlayersPage::Content::table);
    EXPECT_EQ(page->countText(), "3 PLAYERS");
    EXPECT_EQ(page->statusText(), "3 PLAYERS");
    // The seeded players keep their own profiles (no account here): "Unknown Player".
    EXPECT_EQ(rosterNames(page->shownPlayers()), (QStringList{"Unknown Player", "Unknown Player", "zac Low"}));
    EXPECT_EQ(page->table()->model()->rowCount(), 3);
    // A player without sessions shows a dash for the distance but a plain "0" for the session
    // count.
    EXPECT_EQ(PlayersTableModel::cellText(page->shownPlayers()[2], PlayersTableModel::distanceColumn), "—");
    EXPECT_EQ(PlayersTableModel::cellText(page->shownPlayers()[2], PlayersTableModel::sessionsColumn), "0");
    EXPECT_EQ(PlayersTableModel::cellText(page->shownPlayers()[2], PlayersTableModel::positionColumn), "WING");
    EXPECT_EQ(PlayersTableModel::cellText(page->shownPlayers()[0], PlayersTableModel::lastSessionColumn), "—");
    bothSizes(QStringLiteral("roster"));

    // The search narrows the table, not the counters; a team name matches.
    QTest::keyClicks(page->search()->editor(), QStringLiteral("ANTS"));
    ASSERT_EQ(page->shownPlayers().size(), 1u);
    EXPECT_EQ(page->shownPlayers()[0].player.id, QString::fromStdString(playerA1));
    EXPECT_EQ(page->countText(), "3 PLAYERS");
    page->setSearchText(QStringLiteral("nobody"));
    EXPECT_EQ(page->content(), MacOSPlayersPage::Content::empty);
    EXPECT_EQ(page->emptyTitle(), "NO MATCHING PLAYERS");
    EXPECT_EQ(page->statusText(), "3 PLAYERS");
    bothSizes(QStringLiteral("roster_no_match"));
    // Without clearing the search the table would stay empty, and the steps below would have no
    // rows to sort or click.
    page->setSearchText(QString());

    // SORT steps through the keys; the PLAYER header sets name.
    QStringList steps;
    // The label is read before each press, so four presses list the four keys and leave the order
    // at name again.
    for (int i = 0; i < 4; ++i) {
        steps << page->sortText();
        page->sortButton()->activate();
    }
    EXPECT_EQ(steps, (QStringList{"NAME ↓", "POSITION ↓", "LAST SESSION ↓", "AGE ↓"}));
    EXPECT_EQ(c->read(playerSortOrderProvider), "name");
    // Setting the provider directly shows that the page follows the shared sort order and not a
    // state of its button. It also moves the order away from name, so the header click below has
    // something to change.
    c->notifier(playerSortOrderProvider).set(QStringLiteral("position"));
    EXPECT_EQ(rosterNames(page->shownPlayers()).back(), "zac Low");
    QTest::mouseClick(page->table()->header()->viewport(), Qt::LeftButton, {}, QPoint(60, page->table()->header()->height() / 2));
    EXPECT_EQ(c->read(playerSortOrderProvider), "name");

    // A click opens the record with the roster entry; Enter too.
    QTest::mouseClick(page->table()->view()->viewport(), Qt::LeftButton, {}, page->table()->rowRect(0).center());
    ASSERT_EQ(extras.size(), 1u);
    EXPECT_EQ(extras[0].location, QString::fromStdString("/players/" + playerA1));
    // The pointer form of any_cast gives null for another type instead of throwing, so a wrong
    // extra fails at the assertion.
    const auto* map = std::any_cast<ExtraMap>(&extras[0].extra);
    ASSERT_TRUE(map);
    EXPECT_EQ(std::any_cast<std::vector<PlayerTeamMembershipSummary>>(map->at("memberships")).size(), 2u);
    EXPECT_EQ(std::any_cast<PlayerModel>(map->at("player")).id, QString::fromStdString(playerA1));
    QTest::keyClick(page->table()->view(), Qt::Key_Return);
    // Counts both pushes, the click's and the key's.
    EXPECT_EQ(extras.size(), 2u);
}

// At 1024 the shell's sidebar leaves the roster 824 wide; with more rows than fit, the vertical
// scroll bar shows and the columns are laid out beside it: the last one ends left of the bar.
TEST_F(RosterPageTest, AtTheNarrowWidthTheLastColumnEndsLeftOfTheScrollBar) {
    // Sixteen rows are meant to overflow the 768 pixel height; the visibility assertion below
    // guards that, as the column check means nothing without the bar.
    for (int i = 0; i < 16; ++i)
        insertRow("players", {{"first_name", "Player " + std::to_string(i)}, {"coach_id", coachA}, {"position", "Wing"}, {"is_managed", true}});
    MacOSPlayersPage* page = openRoster(1024, 768);
    for (int width : {824, 1200}) {
        SCOPED_TRACE(width);
        // Pins the page itself, so that the roster gets exactly this width whatever its layout
        // would ask for.
        page->setFixedWidth(width);
        page->window()->resize(width, 768);
        test::settle(4);
        ASSERT_EQ(page->content(), MacOSPlayersPage::Content::table);
        QTableView* view = page->table()->view();
        QScrollBar* bar = view->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        const int last = page->table()->header()->count() - 1;
        // The right edge of the last column in the header's viewport: its left position plus its
        // width.
        const int end = page->table()->header()->sectionViewportPosition(last) + page->table()->header()->sectionSize(last);
        // Both in the view's coordinates.
        const int barLeft = bar->mapTo(view, QPoint(0, 0)).x();
        // mapTo needs an ancestor as its target, and both the bar and the viewport lie inside the
        // view, so the two x values can be compared.
        EXPECT_LE(view->viewport()->mapTo(view, QPoint(end, 0)).x(), barLeft);
        EXPECT_LE(end, view->viewport()->width());
        // The last column is the row's chevron: its box keeps its width.
        EXPECT_GE(page->table()->header()->sectionSize(last), 32);
    }
    // setFixedWidth set both the minimum and the maximum, so both must be released before the page
    // can be resized again.
    page->setMinimumWidth(0);
    page->setMaximumWidth(QWIDGETSIZE_MAX);
    bothSizes(QStringLiteral("roster_scrolling"));
}

TEST_F(RosterPageTest, RowMenuOffersTeamsAndEditing) {
    insertRow("team_players", {{"team_id", teamAnts}, {"player_id", playerA1}});
    MacOSPlayersPage* page = openRoster();
    ASSERT_EQ(page->shownPlayers().size(), 2u);
    SessionRowMenu* menu = page->openContextMenu(page->shownPlayers()[0], QPoint(300, 300));
    EXPECT_EQ(menu->labels(), (QStringList{"VIEW DETAILS", "EDIT PLAYER", "VIEW TEAMS (2)", "REMOVE"}));
    // With several teams the entry opens the first membership's team.
    menu->choose(QStringLiteral("view_team"));
    ASSERT_EQ(pushed.size(), 1);
    EXPECT_EQ(pushed[0], QString::fromStdString("/teams/" + page->shownPlayers()[0].memberships.front().teamId.toStdString()));
    menu = page->openContextMenu(page->shownPlayers()[1], QPoint(300, 300));
    // This player was given no membership, so the teams entry is left out; REMOVE is offered all
    // the same.
    EXPECT_EQ(menu->labels(), (QStringList{"VIEW DETAILS", "EDIT PLAYER", "REMOVE"}));
    menu->choose(QStringLiteral("edit"));
    // The team page pushed above is not in this list, so the edit push is the first entry.
    ASSERT_EQ(extras.size(), 1u);
    EXPECT_EQ(extras[0].location, "/edit/player");
    const auto* map = std::any_cast<ExtraMap>(&extras[0].extra);
    ASSERT_TRUE(map);
    // Editing passes a single entry, unlike opening a player, which hands over the memberships as
    // well.
    EXPECT_EQ(map->size(), 1u);
}

TEST_F(RosterPageTest, RemovalStopsAtTheFirstFailureAndRefreshesBothTeams) {
    insertRow("team_players", {{"id", "5a000000-0000-4000-8000-0000000000a2"}, {"team_id", teamAnts}, {"player_id", playerA2}});
    MacOSPlayersPage* page = openRoster();
    ASSERT_EQ(page->shownPlayers().size(), 2u);
    hold(teamProvider(QString::fromStdString(teamA)));
    hold(teamProvider(QString::fromStdString(teamAnts)));
    // The team must have finished its first load, or a loading state seen after the removal could
    // not be told from it.
    ASSERT_TRUE(test::waitUntil([&] { return c->read(teamProvider(QString::fromStdString(teamAnts))).hasValue(); }));

    // Ann's first membership ends; the second was removed meanwhile and fails.
    CoachPlayerListItem ann = page->shownPlayers()[0];
    PlayerTeamMembershipSummary gone;
    gone.teamId = QString::fromStdString(teamAnts);
    gone.teamName = QStringLiteral("Ants");
    // No row has this id, so ending this membership fails. It stands second, after the real one,
    // because memberships are ended in order.
    gone.id = QStringLiteral("5a000000-0000-4000-8000-0000000000ff");
    ann.memberships.push_back(gone);
    ASSERT_EQ(ann.memberships.size(), 2u);
    // The removal runs on its own up to the dialog and waits there, so the dialog must be up
    // before its button signal is emitted.
    spawn(page->confirmRemovePlayer(ann), "test.remove");
    ASSERT_TRUE(waitDialog());
    emit dialog()->primaryPressed();
    ASSERT_TRUE(test::waitUntil([&] { return snack().startsWith(QStringLiteral("Could not remove player: ")); }, 10000)) << snack().toStdString();
    // The first membership stays ended although the second failed: nothing is rolled back. Ending
    // clears the flag and keeps the row.
    EXPECT_FALSE(adminRow("team_players", memberA1, "is_active")["is_active"].get<bool>());
    EXPECT_TRUE(c->read(teamProvider(QString::fromStdString(teamAnts))).isLoading() ||
                test::waitUntil([&] { return c->read(teamProvider(QString::fromStdString(teamAnts))).hasValue(); }));
    // The roster reloads without Ann's team.
    ASSERT_TRUE(test::waitUntil([&] { return page->shownPlayers().size() == 2 && page->shownPlayers()[0].memberships.empty(); }, 10000));
    // Clears the failure message, so the next wait can only be met by the new one.
    hideSnack();

    // Ben's one membership ends.
    spawn(page->removeFromTeams(page->shownPlayers()[1]), "test.remove");
    EXPECT_TRUE(waitSnack(QStringLiteral("Unknown Player removed from your teams")));
}

TEST_F(RosterPageTest, EmptyAndFailedRosters) {
    signInHolder(coachB);
    // Coach B's only player is Cid.
    MacOSPlayersPage* page = openRoster();
    EXPECT_EQ(page->countText(), "1 PLAYER");
    EXPECT_EQ(page->statusText(), "1 PLAYER");
    // Matches no team by id or name. An empty result of the team filter has its own title, apart
    // from the one for a search without matches.
    c->notifier(playerTeamFilterProvider).set(QStringLiteral("nobody's team"));
    EXPECT_EQ(page->emptyTitle(), "NO PLAYERS IN TEAM");
    // Back to "all", so that the next empty state comes from a roster without players and not from
    // the filter.
    c->notifier(playerTeamFilterProvider).set(QStringLiteral("all"));
    // Switches the account while the page is open; the roster has to load again, hence the wait,
    // whereas the filter change above shows at once.
    signInHolder(adminAda);
    ASSERT_TRUE(test::waitUntil([&] { return page->emptyTitle() == "NO PLAYERS"; }, 10000));
    EXPECT_EQ(page->countText(), "0 PLAYERS");
    bothSizes(QStringLiteral("roster_empty"));
    auto* goTeams = page->body()->findChild<KvButton*>(QStringLiteral("GO TO TEAMS"));
    ASSERT_TRUE(goTeams);
    goTeams->activate();
    // QList's value() gives an empty string when nothing was pushed, so the test fails here
    // instead of reading past the end.
    EXPECT_EQ(pushed.value(0), "/teams");
    // Being signed out counts as a failed load, not as an empty roster.
    signOutHolder();
    ASSERT_TRUE(test::waitUntil([&] { return page->content() == MacOSPlayersPage::Content::error; }, 10000));
}

} // namespace
} // namespace kv
