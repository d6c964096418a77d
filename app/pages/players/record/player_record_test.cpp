// The player record page, its sections and the sidebar handle: rules as tables, the page
// against the local backend.
#include "app/pages/players/record/macos_player_details_page.h"

#include "app/components/kv_icon_view.h"
#include "app/models/team_model.h"
#include "app/pages/players/player_summary_cards.h"
#include "app/pages/players/record/player_record_sections.h"
#include "app/pages/players/record/sidebar_resize_handle.h"
#include "app/pages/sessions/desktop/components/session_row_menu.h"
#include "app/pages/teams/teams_pages_test_support.h"
#include "app/providers/display_preferences.h"
#include "app/providers/player_performance/player_performance_provider.h"
#include "app/providers/players_provider.h"
#include "app/providers/service_providers.h"
#include "app/providers/session_data/player_analytics_providers.h"
#include "app/providers/teams/teams_provider.h"
#include "app/services/team_service.h"
#include "app/theme/kv/kv_tokens.h"

#include <QTest>
#include <tuple>

namespace kv {
namespace {

using namespace devserver::test;

// Plain functions run over tables of input and expected text, so a new rule needs only a new row.
// A failing height prints its centimetres and a failing name its text, which tells the rows apart.
TEST(RecordSections, HeightsInitialsAndRoles) {
    // Rounding happens on the total inches before they are split into feet and inches. 182.5 /
    // 2.54 = 71.85 rounds to 72, which gives 6'0"; splitting first would leave 5 feet and 11.85
    // inches, shown as 5'12". 180 cm is 70.87, rounds to 71 and gives 5'11".
    for (const auto& [cm, text] : std::vector<std::pair<double, QString>>{{180, "5'11\""}, {182.5, "6'0\""}, {152.4, "5'0\""}, {30.48, "1'0\""}})
        EXPECT_EQ(PlayerRecordText::_formatHeightFeetInches(cm), text) << cm;
    // The middle name is ignored, a single word gives one letter and not the same letter twice,
    // and the blanks around " lead trail " produce empty parts that must not count as first or
    // last.
    for (const auto& [name, initials] : std::vector<std::pair<QString, QString>>{
             {"Anna Maria Smith", "AS"}, {"solo", "S"}, {"", "?"}, {" lead trail ", "LT"}})
        EXPECT_EQ(PlayerRecordText::_getInitials(name), initials) << name.toStdString();
    // A role outside the four known ones, such as "coach", ends in the same "Player" as no role at
    // all.
    for (const auto& [role, label] : std::vector<std::pair<std::optional<QString>, QString>>{
             {"captain", "Captain"}, {"vice_captain", "Vice Captain"}, {"starter", "Starter"}, {"reserve", "Reserve"}, {"coach", "Player"},
             {std::nullopt, "Player"}})
        EXPECT_EQ(PlayerRecordText::roleLabel(role), label);
}

// Checks the static cards() without building a section, so no provider or backend is needed. The
// plain widget serves only as the context for the theme colours.
TEST(RecordSections, StatsCards) {
    QWidget context;
    PlayerModel p;
    p.weight_kg = 72.5;
    p.hmld_7d_avg = 200;
    p.total_distance_m = 12345;
    p.session_count = 4;
    p.acwr_current = 1.42;
    p.load_risk_level = QStringLiteral("ELEVATED_RISK");
    // Flattens each card to "label=value", with "|subtitle" added only when there is one, so that
    // a single list comparison covers order, text and missing subtitles.
    auto values = [&](const PlayerModel& m, MetricUnits units = {DistanceUnit::kilometers, SpeedUnit::kmh}) {
        QStringList out;
        // The HMLD average doubles as a switch here: the model with 200 gets a top speed of 8.0
        // m/s, any other gets none. Changing the 200 set above without changing this test would
        // turn the speed into a dash.
        for (const PlayerStatCard& c : MacOSPlayerStatsSection::cards(m, m.hmld_7d_avg == 200 ? std::optional(8.0) : std::nullopt, units, &context))
            out << c.label + "=" + c.value + (c.subtitle ? "|" + *c.subtitle : QString());
        return out;
    };
    // The numbers trace back to the model: 72.5 kg rounds up to 73, 8.0 m/s × 3.6 is 28.8 km/h,
    // and 200 m a day × 7 is 1400 m or 1.40 km. The risk level is shown in lower case with its
    // underscore as a blank.
    EXPECT_EQ(values(p), (QStringList{"Weight=73 kg", "Top Speed=28.8 km/h", "HMLD (7d)=1.40 km|HMLD avg × 7", "Distance (All)=12.35 km",
                                      "Sessions=4", "ACWR=1.42|elevated risk"}));
    // Every distance and the speed follow the chosen units.
    EXPECT_EQ(values(p, {DistanceUnit::meters, SpeedUnit::ms}).mid(1, 3),
              (QStringList{"Top Speed=8.0 m/s", "HMLD (7d)=1400 m|HMLD avg × 7", "Distance (All)=12345 m"}));
    // Index 5 is the ACWR card, the last of the six. The colour comes from the ratio itself and is
    // looked up on the same context widget, so both sides resolve against the same theme.
    EXPECT_EQ(MacOSPlayerStatsSection::cards(p, 8.0, {}, &context)[5].valueColor, KvRisk::colorFor(&context, 1.42));
    // The second model separates missing from zero: unset fields show a dash, while an ACWR of 0
    // is a real value and shows as 0.00. With no risk level set, its card has no subtitle.
    PlayerModel q;
    q.hmld_7d_avg = 100;
    q.acwr_current = 0;
    EXPECT_EQ(values(q), (QStringList{"Weight=—", "Top Speed=—", "HMLD (7d)=0.70 km|HMLD avg × 7", "Distance (All)=—", "Sessions=—", "ACWR=0.00"}));
    // Zero is coloured like any other ratio, so the card must test whether the value is present
    // and not whether it is non-zero.
    EXPECT_EQ(MacOSPlayerStatsSection::cards(q, std::nullopt, {}, &context)[5].valueColor, KvRisk::colorFor(&context, 0.0));
}

// Both sections take their data through the constructor, so their texts can be read at once
// without waiting on a provider.
TEST(RecordSections, InfoAndTeamSections) {
    PlayerModel school;
    school.school = QStringLiteral("Hill High");
    MacOSPlayerInfoSection one(school, false);
    // School and club share a row. With only the school set, the other half stays as an empty
    // slot, which is the "" entry.
    EXPECT_EQ(one.entries(), (QStringList{"School: Hill High", ""}));
    PlayerModel body;
    body.height_cm = 182.5;
    body.weight_kg = 72.5;
    body.id_number = QStringLiteral("X1");
    body.club = QString(); // empty: no card
    // The weight keeps its decimal here, unlike the rounded 73 kg on the stats card. The
    // conversions round: 72.5 kg is 159.8 lbs, shown as 160, and 182.5 cm shows as 183 with 6'0"
    // beside it. The empty club adds neither a card nor an empty slot.
    EXPECT_EQ(MacOSPlayerInfoSection(body, false).entries(), (QStringList{"ID Number: X1", "Height: 183 cm (6'0\")", "Weight: 72.5 kg (160 lbs)"}));
    EXPECT_FALSE(MacOSPlayerInfoSection::hasContent(PlayerModel{}));

    TeamPlayerModel m;
    m.role = QStringLiteral("vice_captain");
    // The team object exists but has no name, which is a different case from a membership without
    // a team; the section must still fall back to UNKNOWN TEAM.
    auto team = std::make_shared<TeamModel>();
    m.team = team;
    m.joined_at = DateTime::local(2024, 3, 5, 12);
    MacOSPlayerTeamSection given(PlayerModel{}, m, std::nullopt, false);
    // A given membership is shown as detail rows, and unset fields keep their row with a
    // placeholder, so the number of lines does not depend on which fields are filled.
    EXPECT_EQ(given.lines(), (QStringList{"TEAM: UNKNOWN TEAM", "JERSEY: NOT SET", "ROLE: VICE CAPTAIN", "JOINED: Mar 5, 2024", "NOTES", "No notes"}));
    // The second entry has no team id, so only the first card is clicked below. The heading counts
    // the entries and the names follow in list order.
    std::vector<PlayerTeamMembershipSummary> two(2);
    two[0].teamName = QStringLiteral("Seniors");
    two[0].teamId = QStringLiteral("t1");
    two[1].teamName = QStringLiteral("Colts");
    QStringList opened;
    MacOSPlayerTeamSection list(PlayerModel{}, std::nullopt, two, false);
    QObject::connect(&list, &MacOSPlayerTeamSection::teamOpened, [&](const QString& id) { opened << id; });
    EXPECT_EQ(list.lines(), (QStringList{"MEMBER OF 2 TEAMS", "SENIORS", "COLTS"}));
    // The section gets a size and is shown before the click, because mouseClick without a point
    // aims at the centre of the card and so depends on its geometry.
    list.resize(400, 300);
    list.show();
    EXPECT_TRUE(list.cards().front()->findChild<KvIconView*>(QStringLiteral("membershipSportIcon"))); // the sports glyph
    QTest::mouseClick(list.cards().front(), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{"t1"});
    // An empty list is treated like an absent one: both end in the line saying there is no data,
    // not in a heading that counts zero teams.
    EXPECT_EQ(MacOSPlayerTeamSection(PlayerModel{}, std::nullopt, std::vector<PlayerTeamMembershipSummary>{}, false).lines(),
              QStringList{"NO TEAM MEMBERSHIP DATA AVAILABLE"});
}

// Drives the handle with synthetic mouse events. The points are in the handle's own coordinates,
// and since nothing here moves the handle in answer to its signals, they can be read as plain
// distances.
TEST(SidebarResizeHandle, ReportsSidewaysDragsAndDoubleClicks) {
    std::vector<double> moves;
    int doubles = 0;
    QWidget host;
    host.resize(200, 300);
    // The host owns the handle through Qt's parent link and deletes it, so the test must not.
    auto* handle = new _SidebarResizeHandle(&host);
    QObject::connect(handle, &_SidebarResizeHandle::dragged, [&](double dx) { moves.push_back(dx); });
    QObject::connect(handle, &_SidebarResizeHandle::doubleClicked, [&] { ++doubles; });
    handle->setGeometry(96, 0, 8, 300);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(handle->width(), 8);
    EXPECT_EQ(handle->cursor().shape(), Qt::SplitHCursor);
    EXPECT_EQ(handle->accessibleName(), "Resize sidebar");
    EXPECT_EQ(handle->lineOpacity(), 0.0); // idle: nothing drawn
    // A vertical drag reports nothing.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(1, 100));
    // The pointer goes 120 pixels down and only 2 sideways. That small drift must not be reported,
    // or the sidebar would twitch during a vertical movement.
    QTest::mouseMove(handle, QPoint(1, 160));
    QTest::mouseMove(handle, QPoint(3, 220));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(3, 220));
    EXPECT_TRUE(moves.empty());
    // Grabbed at its edge, dragged right and out of the strip: lit throughout, each move reported.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(7, 50));
    // x = 27 is already outside the 8-pixel strip; the moves must still count, because a real drag
    // leaves the strip at once.
    QTest::mouseMove(handle, QPoint(27, 52));
    QTest::mouseMove(handle, QPoint(47, 52));
    EXPECT_TRUE(handle->isDragging());
    EXPECT_TRUE(handle->isActive());
    // Each signal carries the step since the previous position and not the distance from the
    // press: 7 to 27 and 27 to 47 give 20 and 20, not 20 and 40. A receiver therefore has to add
    // them up.
    EXPECT_EQ(moves, (std::vector<double>{20, 20}));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(47, 52));
    EXPECT_FALSE(handle->isActive());
    QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(4, 10));
    EXPECT_EQ(doubles, 1);
}

// Fixture for the page tests: on top of the team pages' set-up it adds one managed player who
// captains the first team, and offers helpers to load him, open his record and find a tab's
// analytics.
class RecordPageTest : public test::TeamPagesTest {
protected:
    void SetUp() override {
        TeamPagesTest::SetUp();
        // The values are chosen to be recognisable in the page's texts: the lower-case "u16" has
        // to come out as U16, for example. The player row goes in before the membership that
        // refers to his id.
        insertRow("players", {{"id", kTama}, {"first_name", "Tama"}, {"last_name", "Ngata"}, {"coach_id", coachA}, {"is_managed", true},
                              {"preferred_sport", "rugby"}, {"position", "Lock"}, {"age_group", "u16"}, {"school", "Hill High"},
                              {"weight_kg", 91.0}, {"height_cm", 180.0}, {"date_of_birth", "2010-02-03"}});
        insertRow("team_players", {{"id", kTamaZebras}, {"team_id", teamA}, {"player_id", kTama}, {"jersey_number", "4"}, {"role", "captain"}});
    }
    // Loads the player through the providers, so rows a test wants him to have must be inserted
    // before this call. The roster is held first and the wait polls the lookup by id. It uses
    // EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
    PlayerModel tama() {
        hold(coachPlayersProvider);
        EXPECT_TRUE(test::waitUntil([&] { return c->read(playerByIdProvider(QString::fromStdString(kTama))).hasValue(); }, 15000));
        hold(playerByIdProvider(QString::fromStdString(kTama)));
        return *c->read(playerByIdProvider(QString::fromStdString(kTama))).requireValue();
    }
    MacOSPlayerDetailsPage* openRecord(PlayerRecordInput input) {
        auto* page = open(new MacOSPlayerDetailsPage(*c, std::move(input), navigation()));
        test::settle(4);
        return page;
    }
    // Gives null for a tab that has not been visited, since its body does not exist yet, and for a
    // body without analytics. Callers that dereference the result directly must have selected the
    // tab first.
    RecordAnalyticsBlock* analytics(MacOSPlayerDetailsPage* page, _DetailTab tab) {
        QWidget* body = page->tabBody(tab);
        return body ? body->findChild<RecordAnalyticsBlock*>() : nullptr;
    }
    inline static const std::string kTama = "2a000000-0000-4000-8000-0000000000f1";
    inline static const std::string kTamaZebras = "5a000000-0000-4000-8000-0000000000f1";
};

TEST_F(RecordPageTest, TabsAreBuiltOnceAndKeepTheirFlags) {
    PlayerRecordInput input;
    input.player = tama();
    std::vector<PlayerTeamMembershipSummary> memberships(1);
    memberships[0].teamId = QString::fromStdString(teamA);
    memberships[0].teamName = QStringLiteral("Zebras");
    memberships[0].jerseyNumber = QStringLiteral("4");
    input.memberships = memberships;
    MacOSPlayerDetailsPage* page = openRecord(input);
    EXPECT_EQ(page->headerName(), "TAMA NGATA");
    EXPECT_EQ(page->profilePanel()->nameText(), "TAMA NGATA");
    // Only the end is compared, because the line starts with the age, which is worked out from the
    // date of birth and grows with the calendar.
    EXPECT_TRUE(page->profilePanel()->identityLine()->text().endsWith(QStringLiteral(" · U16 · Lock"))) << page->profilePanel()->identityLine()->text().toStdString();
    EXPECT_EQ(page->profilePanel()->contactRows(), QStringList{"SCHOOL: Hill High"});
    EXPECT_TRUE(page->fullPerformanceLink());
    // Opening the page builds OVERVIEW alone; the other bodies stay null until their first visit.
    EXPECT_EQ(page->visitedTabs(), std::set<_DetailTab>{_DetailTab::overview});
    EXPECT_FALSE(page->tabBody(_DetailTab::load));
    // No sessions: the analytics say so.
    ASSERT_TRUE(test::waitUntil([&] { return analytics(page, _DetailTab::overview)->shows() == RecordAnalyticsBlock::Shows::noSessions; }, 15000));
    EXPECT_EQ(analytics(page, _DetailTab::overview)->messages(),
              (QStringList{"No session data yet.", "Import a CSV or sync pods to see analytics."}));
    bothSizes(QStringLiteral("record_overview"));

    // Collapsing stats survives a trip to LOAD, which is built once.
    page->_toggleSection(QStringLiteral("stats"));
    EXPECT_TRUE(page->_isSectionCollapsed(QStringLiteral("stats")));
    EXPECT_FALSE(page->_isSectionCollapsed(QStringLiteral("team")));
    // Emits the tab button's own signal instead of calling _selectTab, so the connection between
    // the two is covered as well. The body must exist as soon as the signal returns.
    emit static_cast<KvButtonBase*>(page->tabButton(_DetailTab::load))->tapped();
    QWidget* load = page->tabBody(_DetailTab::load);
    ASSERT_TRUE(load);
    bothSizes(QStringLiteral("record_load"));
    page->_selectTab(_DetailTab::overview);
    page->_selectTab(_DetailTab::load);
    // Comparing the pointers proves that the body was kept and not rebuilt with equal content.
    EXPECT_EQ(page->tabBody(_DetailTab::load), load);
    page->_selectTab(_DetailTab::overview);
    EXPECT_TRUE(page->tabBody(_DetailTab::overview)->findChild<MacOSPlayerStatsSection*>()->header()->isCollapsed());

    // A playing category with no sessions: SHOW ALL LEVELS clears it.
    c->notifier(playerAnalyticsUIProvider).setPlayingCategory(QStringLiteral("U14"));
    // OVERVIEW is the selected tab at this point, so this also shows that a built but hidden tab
    // keeps following the shared playing category.
    ASSERT_TRUE(test::waitUntil([&] { return analytics(page, _DetailTab::load)->shows() == RecordAnalyticsBlock::Shows::noSessionsAtLevel; }, 15000));
    EXPECT_EQ(analytics(page, _DetailTab::load)->messages(), QStringList{"No sessions at this level."});
    page->_selectTab(_DetailTab::history);
    ASSERT_TRUE(test::waitUntil([&] { return analytics(page, _DetailTab::history)->shows() == RecordAnalyticsBlock::Shows::noSessionsAtLevel; }, 15000));
    bothSizes(QStringLiteral("record_history"));
    static_cast<KvButtonBase*>(analytics(page, _DetailTab::history)->showAllLevelsButton())->activate();
    // The button on HISTORY clears the category in the shared state and not in its own block,
    // which is why LOAD returns to its plain "no sessions" state too.
    EXPECT_FALSE(c->read(playerAnalyticsUIProvider).playingCategory);
    ASSERT_TRUE(test::waitUntil([&] { return analytics(page, _DetailTab::load)->shows() == RecordAnalyticsBlock::Shows::noSessions; }, 15000));

    // PROFILE: the membership card opens the team.
    page->_selectTab(_DetailTab::profile);
    auto* team = page->tabBody(_DetailTab::profile)->findChild<MacOSPlayerTeamSection*>();
    ASSERT_TRUE(team);
    // A single membership is listed without the "MEMBER OF" heading that two or more get.
    EXPECT_EQ(team->lines(), QStringList{"ZEBRAS"});
    bothSizes(QStringLiteral("record_profile"));
    QTest::mouseClick(team->cards().front(), Qt::LeftButton);
    EXPECT_EQ(pushed.value(0), QString::fromStdString("/teams/" + teamA));
    page->_toggleSection(QStringLiteral("team"));
    EXPECT_TRUE(team->header()->isCollapsed());
    // The stats flag set on OVERVIEW earlier is still there: flags are kept per section name on
    // the page, and toggling one leaves the others alone.
    EXPECT_TRUE(page->_isSectionCollapsed(QStringLiteral("stats")));

    // VIEW SESSIONS opens HISTORY; VIEW ANALYTICS the performance page; PLAYERS goes back.
    page->openMoreMenu()->choose(QStringLiteral("view_sessions"));
    EXPECT_EQ(page->selectedTab(), _DetailTab::history);
    page->openMoreMenu()->choose(QStringLiteral("view_analytics"));
    // Being the second pushed route, it also shows that VIEW SESSIONS pushed none and only
    // switched the tab.
    EXPECT_EQ(pushed.value(1), QString::fromStdString("/players/" + kTama + "/performance"));
    static_cast<KvButtonBase*>(page->backButton())->activate();
    EXPECT_EQ(backs, 1);
}

// Player Stats' top speed is the best over his session rows, as the personal bests read it; the
// speed stored on the player's own row (here faster than any session) does not count.
TEST_F(RecordPageTest, PlayerStatsTopSpeedIsThePersonalBestOverHisRows) {
    // The faster session is the older one, so taking the latest row would give 7.5 m/s and fail.
    // Each session row goes in before the data row that names it.
    for (const auto& [session, day, speed] : std::vector<std::tuple<std::string, std::string, double>>{
             {"9c000000-0000-4000-8000-0000000000f1", "2026-12-11", 8.0}, {"9c000000-0000-4000-8000-0000000000f2", "2026-12-16", 7.5}}) {
        insertRow("sessions", {{"id", session}, {"name", "Pressing"}, {"user_id", coachA}, {"date", day + "T10:00:00Z"}});
        insertRow("session_data", {{"session_id", session}, {"player_id", kTama}, {"max_speed_ms", speed}, {"total_distance_m", 5000}});
    }
    PlayerModel player = tama();
    // Set only on the local copy. If the section used it, 8.2 m/s would show as 29.5 km/h instead
    // of the expected 28.8.
    player.personal_max_speed_ms = 8.2;
    test::runTask(c->notifier(speedUnitProvider).set(SpeedUnit::kmh));
    auto* stats = open(new MacOSPlayerStatsSection(*c, player, false));
    const auto topSpeed = [&] { return stats->shownCards().at(1).value; };
    // The card shows a dash until the rows arrive, so leaving the dash is the sign that loading
    // has finished.
    ASSERT_TRUE(test::waitUntil([&] { return topSpeed() != QStringLiteral("—"); }, 15000));
    EXPECT_EQ(topSpeed(), QStringLiteral("28.8 km/h"));
    EXPECT_EQ(personalBestTopSpeed(*c, player.id.value_or(QString())), 8.0);
}

TEST_F(RecordPageTest, AfterEditTheHeaderShowsTheReloadedRecord) {
    PlayerRecordInput input;
    input.player = tama();
    TeamPlayerModel membership;
    membership.id = QString::fromStdString(kTamaZebras);
    membership.team_id = QString::fromStdString(teamA);
    membership.role = QStringLiteral("captain");
    input.teamPlayer = membership;
    MacOSPlayerDetailsPage* page = openRecord(input);
    // The page takes its team from the membership it was opened through, and the edit dialog is
    // later handed the same id.
    EXPECT_EQ(page->pageTeamId(), QString::fromStdString(teamA));
    EXPECT_EQ(page->pageSport(), "rugby");
    std::optional<QString> editedTeam;
    MacOSPlayerDetailsPage::Dialogs dialogs;
    ProviderContainer* container = c.get();
    // Replaces the dialog with a direct write through the team service. The update is awaited, so
    // the new name is stored by the time the task ends and the page reloads. The captures live in
    // the lambda object and not in the coroutine, so the callable the page keeps must outlive the
    // call.
    dialogs.editPlayer = [container, &editedTeam](QPointer<QWidget>, PlayerRecordInput in, std::optional<QString> teamId,
                                                  std::optional<QString>) -> QCoro::Task<void> {
        editedTeam = teamId;
        ManagedPlayerUpdate update;
        update.lastName = QStringLiteral("Ngata-Smith");
        co_await container->read(teamServiceProvider)->updateManagedPlayer(*in.player.id, std::nullopt, update);
    };
    int teamsOpened = 0;
    dialogs.manageTeams = [&teamsOpened](QPointer<QWidget>, QString) -> QCoro::Task<void> {
        ++teamsOpened;
        co_return;
    };
    page->setDialogs(dialogs);
    page->_selectTab(_DetailTab::profile);
    spawn(page->_openEditPlayer(), "test.edit");
    ASSERT_TRUE(test::waitUntil([&] { return page->headerName() == "TAMA NGATA-SMITH"; }, 15000)) << page->headerName().toStdString();
    EXPECT_EQ(editedTeam, QString::fromStdString(teamA));
    EXPECT_EQ(page->profilePanel()->nameText(), "TAMA NGATA-SMITH");
    // The reload must not throw the user back to OVERVIEW.
    EXPECT_EQ(page->selectedTab(), _DetailTab::profile);
    spawn(page->_openManageTeams(), "test.teams");
    EXPECT_TRUE(test::waitUntil([&] { return teamsOpened == 1; }));

    // Refresh with a team reloads the team; without one it completes at once.
    hold(teamProvider(QString::fromStdString(teamA)));
    ASSERT_TRUE(test::waitUntil([&] { return c->read(teamProvider(QString::fromStdString(teamA))).hasValue(); }));
    // Emptied after the team has loaded, so whatever is recorded below was caused by the refresh.
    kinds.clear();
    test::runTask(page->_onRefresh());
    EXPECT_FALSE(kinds.empty());
}

// Opened by id (as after ADD PLAYER) the page has no memberships; after TEAMS it lists the ones
// the reloaded roster gives.
TEST_F(RecordPageTest, AfterTeamsAPageOpenedByIdListsTheMemberships) {
    PlayerRecordInput input;
    input.player = tama();
    MacOSPlayerDetailsPage* page = openRecord(input);
    page->_selectTab(_DetailTab::profile);
    // Looks the section up afresh on each call, because the reload may replace it and a kept
    // pointer could dangle.
    auto team = [&] { return page->tabBody(_DetailTab::profile)->findChild<MacOSPlayerTeamSection*>(); };
    ASSERT_TRUE(team());
    EXPECT_EQ(team()->lines(), QStringList{"NO TEAM MEMBERSHIP DATA AVAILABLE"});
    MacOSPlayerDetailsPage::Dialogs dialogs;
    dialogs.manageTeams = [this](QPointer<QWidget>, QString playerId) -> QCoro::Task<void> {
        insertRow("team_players", {{"team_id", teamAnts}, {"player_id", playerId.toStdString()}});
        co_return;
    };
    page->setDialogs(dialogs);
    spawn(page->_openManageTeams(), "test.teams");
    // Three lines are the heading and two team names: the membership from the fixture and the one
    // the dialog just added.
    ASSERT_TRUE(test::waitUntil([&] { return team() && team()->lines().size() == 3; }, 15000)) << team()->lines().join('|').toStdString();
    QStringList lines = team()->lines();
    EXPECT_EQ(lines.takeFirst(), "MEMBER OF 2 TEAMS");
    // The order in which the roster returns the teams is not part of the rule, so the names are
    // sorted before comparing.
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"ANTS", "ZEBRAS"}));
    EXPECT_EQ(page->selectedTab(), _DetailTab::profile);
}

TEST_F(RecordPageTest, ARecordWithoutIdAndTheLoaderPage) {
    PlayerRecordInput input;
    input.player.first_name = QStringLiteral("No");
    input.player.last_name = QStringLiteral("Id");
    input.player.is_managed = true;
    MacOSPlayerDetailsPage* page = openRecord(input);
    // The performance link, the comparison card and the analytics all need a player id, so a
    // record without one leaves them out instead of showing them empty.
    EXPECT_FALSE(page->fullPerformanceLink());
    EXPECT_FALSE(page->tabBody(_DetailTab::overview)->findChild<PlayerComparisonCard*>());
    EXPECT_FALSE(page->tabBody(_DetailTab::overview)->findChild<RecordAnalyticsBlock*>());
    test::runTask(page->_onRefresh()); // no team: done at once
    window.reset();

    // By id: loading, then the record with the loader's membership.
    TeamPlayerModel membership;
    membership.jersey_number = QStringLiteral("4");
    auto* loader = open(new PlayerDetailsPageWrapper(*c, QString::fromStdString(kTama), membership, navigation()));
    ASSERT_TRUE(test::waitUntil([&] { return loader->shows() == PlayerDetailsPageWrapper::Shows::record; }, 15000));
    // The membership handed to the loader arrives unchanged, and no list is looked up beside it;
    // the list is filled only when no membership was given, as the next case shows.
    EXPECT_EQ(loader->page()->input().teamPlayer, membership);
    EXPECT_FALSE(loader->page()->input().memberships);
    window.reset();

    // By id without a membership (as after ADD PLAYER): the roster's memberships.
    auto* bare = open(new PlayerDetailsPageWrapper(*c, QString::fromStdString(kTama), std::nullopt, navigation()));
    ASSERT_TRUE(test::waitUntil([&] { return bare->shows() == PlayerDetailsPageWrapper::Shows::record; }, 15000));
    ASSERT_TRUE(bare->page()->input().memberships);
    // Asserted rather than expected, because front() on an empty list would be undefined.
    ASSERT_EQ(bare->page()->input().memberships->size(), 1u);
    EXPECT_EQ(bare->page()->input().memberships->front().teamName, "Zebras");
    window.reset();

    // An unknown id: "Player not found" and Go to Players.
    auto* missing = open(new PlayerDetailsPageWrapper(*c, QStringLiteral("2a000000-0000-4000-8000-00000000dead"), std::nullopt, navigation()));
    // The id is well formed but belongs to no row, so this covers a lookup that finds nothing, not
    // one that fails on its input.
    ASSERT_TRUE(test::waitUntil([&] { return missing->shows() == PlayerDetailsPageWrapper::Shows::notFound; }, 15000));
    EXPECT_EQ(missing->title(), "Player Not Found");
    bothSizes(QStringLiteral("record_not_found"));
    static_cast<KvButtonBase*>(missing->actionButton())->activate();
    EXPECT_EQ(went.value(0), "/players");
}

} // namespace
} // namespace kv
