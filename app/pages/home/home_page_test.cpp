// The home page: its texts, then the page over the local backend (a coach with two teams, two
// players and a week of sessions), in the app shell for the snapshots.
#include "app/design_system/recording_navigator.h"
#include "app/pages/home/attention_cards.h"
#include "app/pages/home/calendar_strip.h"
#include "app/pages/home/dashboard_header.h"
#include "app/pages/home/desktop/macos_dashboard.h"
#include "app/pages/home/home_card.h"
#include "app/pages/home/home_page.h"
#include "app/pages/home/session_row_format.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_button.h"
#include "app/components/kv_status_view.h"
#include "app/controllers/dashboard_controller.h"
#include "app/services/dashboard_service.h"
#include "app/design_system/overlay_host.h"
#include "app/models/record_test_support.h"
#include "app/pages/shells/app_shell.h"
#include "app/utils/date_text.h"
#include "app/providers/dashboard/player_risk_provider.h"
#include "app/providers/notifications/notifications_provider.h"
#include "app/providers/teams/teams_test_support.h"
#include "app/providers/today/coach_insights_provider.h"
#include "platform/base/clock.h"
#include "platform/router/router.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace kv {
namespace {

using namespace devserver::test;

// Puts a fixed clock in place for as long as the object lives. The destructor passes null and does
// not bring back a clock set earlier, so two of these should not overlap.
class HomeClock {
public:
    explicit HomeClock(DateTime t) : clock_(std::make_shared<FixedClock>(t)) { Clock::setInstance(clock_); }
    ~HomeClock() { Clock::setInstance(nullptr); }

private:
    std::shared_ptr<FixedClock> clock_;
};

// Fills in just the keys a case leaves out, so a case lists what it is about. The default date is
// a Monday, 18:30 UTC.
CalendarSession homeSession(Json row) {
    if (!row.contains("id")) row["id"] = "s1";
    if (!row.contains("name")) row["name"] = "Session";
    if (!row.contains("date")) row["date"] = "2026-03-02T18:30:00Z";
    return calendarSessionFromMap(row);
}

TEST(HomeTexts, GreetingDateAndBell) {
    test::ScopedTimeZone zone("Europe/Berlin");
    struct Greeting {
        int hour, minute;
        std::optional<QString> name;
        const char* text;
    };
    // The times sit on the edges of the greetings: 4:59 is still evening, 5:00 is morning, 12:00
    // afternoon and 17:00 evening again. A missing name and an empty one both end in COACH.
    const Greeting greetings[] = {
        {4, 59, QStringLiteral("ann"), "GOOD EVENING, ANN"}, {5, 0, QStringLiteral("ann"), "GOOD MORNING, ANN"},
        {12, 0, std::nullopt, "GOOD AFTERNOON, COACH"},     {17, 0, QString(), "GOOD EVENING, COACH"},
    };
    for (const Greeting& g : greetings) {
        // The clock is made anew for each row and must exist before the two static builders run,
        // as they take the time from it. The rows share one day, so the date text stays the same.
        HomeClock clock(DateTime::local(2026, 3, 3, g.hour, g.minute));
        EXPECT_EQ(DashboardHeader::_buildGreeting(g.name).toStdString(), g.text);
        EXPECT_EQ(DashboardHeader::_buildDateLabel().toStdString(), "Tuesday, March 3, 2026");
    }
    // The first word keeps its case here; turning it into capitals is left to _buildGreeting().
    EXPECT_EQ(DashboardHeader::firstNameOf(QStringLiteral("ann marie")), QStringLiteral("ann"));
    EXPECT_EQ(DashboardHeader::firstNameOf(std::nullopt), std::nullopt);
    struct Bell {
        int unread;
        const char* badge;
        const char* label;
    };
    // 99 is the last count the badge shows in full and 100 the first that becomes 99+. The
    // accessible label is not shortened, so a screen reader still gets 250.
    const Bell bells[] = {{0, "", "Notifications"},          {1, "1", "Notifications, 1 unread"},
                          {99, "99", "Notifications, 99 unread"}, {100, "99+", "Notifications, 100 unread"},
                          {250, "99+", "Notifications, 250 unread"}};
    for (const Bell& b : bells) {
        EXPECT_EQ(bellBadgeText(b.unread).toStdString(), b.badge);
        EXPECT_EQ(bellAccessibleLabel(b.unread).toStdString(), b.label);
    }
}

TEST(HomeTexts, WeekAndDayLabels) {
    test::ScopedTimeZone zone("Europe/Berlin");
    struct Week {
        DateTime start;
        const char* label;
    };
    // A week within one month names the month once. One that crosses the end of a month or a year
    // names both: March 30 plus six days is April 5.
    const Week weeks[] = {{DateTime::local(2026, 3, 2), "MAR 2 — 8"},
                          {DateTime::local(2026, 3, 30), "MAR 30 — APR 5"},
                          {DateTime::local(2025, 12, 29), "DEC 29 — JAN 4"},
                          {DateTime::local(2026, 10, 19), "OCT 19 — 25"}}; // the clocks go back on the 25th
    // The label takes the first and the last day of the week, so the end is six days after the
    // start, not seven: October 19 gives the 25th.
    for (const Week& w : weeks) EXPECT_EQ(formatWeekLabel(w.start, _localDayPlus(w.start, 6)).toStdString(), w.label);
    // The noun follows the count: singular for 1, plural for 0.
    EXPECT_EQ(dayCellLabel(DateTime::local(2026, 3, 2), 1).toStdString(), "Monday Mar 2, 1 session");
    EXPECT_EQ(dayCellLabel(DateTime::local(2026, 3, 8), 0).toStdString(), "Sunday Mar 8, 0 sessions");
    {
        // The clock of the locale.
        const ScopedDisplayLocale gb(QLocale(QLocale::English, QLocale::UnitedKingdom));
        EXPECT_EQ(sessionDayTimeLabel(DateTime::local(2026, 3, 2, 18, 30)).toStdString(), "MON 18:30");
        // This locale is set while the British one is still in scope, so the newer one has to win.
        // Both end with the block, and later tests do not see them.
        const ScopedDisplayLocale us(QLocale(QLocale::English, QLocale::UnitedStates));
        // Depending on the locale data, a narrow no-break space (U+202F) stands before PM. It is
        // turned into a plain space so that both forms match.
        EXPECT_EQ(sessionDayTimeLabel(DateTime::local(2026, 3, 2, 18, 30)).replace(QChar(0x202f), QLatin1Char(' ')).toStdString(),
                  "MON 6:30 PM");
    }
}

TEST(HomeTexts, SessionRowStats) {
    struct Case {
        const char* what;
        Json row;
        const char* stats;
    };
    // The base row for the first two cases: three data rows, 5400 m in total and a top speed of
    // 12.5 m/s, which is 12.5 * 3.6 = 45.0 km/h.
    const Json completed = {{"session_status", "completed"},
                            {"session_data_aggregate", {{"aggregate", {{"count", 3}, {"sum", {{"total_distance_m", 5400.0}}}, {"max", {{"max_speed_ms", 12.5}}}}}}}};
    // A copy in which the speed alone changes, so the dash in the second case can come from
    // nothing else.
    Json tooFast = completed;
    tooFast["session_data_aggregate"]["aggregate"]["max"]["max_speed_ms"] = 12.51;
    // The expected text joins the parts with a bar. The synced count appears where 3 data rows
    // face 8 players; the first two cases give no number of players and so have no such part. An
    // empty text means that the row has no stats at all.
    const Case cases[] = {
        {"12.5 m/s is shown", completed, "5400 m|45.0 km/h"},
        {"above 12.5 m/s is not", tooFast, "5400 m|—"},
        {"three of eight synced",
         {{"session_status", "completed"}, {"session_players_aggregate", {{"aggregate", {{"count", 8}}}}},
          {"session_data_aggregate", {{"aggregate", {{"count", 3}, {"sum", {{"total_distance_m", 5400.0}}}}}}}},
         "3 synced|5400 m"},
        {"planned with one row counts as completed",
         {{"session_status", "planned"}, {"expected_duration_minutes", 60}, {"session_data_aggregate", {{"aggregate", {{"count", 1}}}}}}, ""},
        {"planned with duration and template",
         {{"session_status", "planned"}, {"expected_duration_minutes", 75}, {"session_template", {{"name", "Pressing"}}}}, "Est. 75 min|Pressing"},
        {"planned without either", {{"session_status", "planned"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sessionStats(homeSession(c.row), DistanceUnit::meters, SpeedUnit::kmh, true).join('|').toStdString(), c.stats);
    }
    // Explains the empty text of the case above: a single data row makes the session completed
    // although its stored status is planned, and so its estimate of 60 minutes is not shown.
    EXPECT_TRUE(homeSession({{"session_status", "planned"}, {"session_data_aggregate", {{"aggregate", {{"count", 1}}}}}}).isCompleted());
    EXPECT_EQ(playerCountLabel(1).toStdString(), "1 player");
    EXPECT_EQ(playerCountLabel(0).toStdString(), "0 players");
    // FOOTBALL and soccer share a name and an icon. A sport that is not known is treated like a
    // missing one, as General.
    EXPECT_EQ(sportName(QStringLiteral("FOOTBALL")).toStdString(), "Soccer");
    EXPECT_EQ(sportIcon(QStringLiteral("FOOTBALL")), sportIcon(QStringLiteral("soccer")));
    EXPECT_EQ(sportName(QStringLiteral("tennis")).toStdString(), "General");
    EXPECT_EQ(sportName(std::nullopt).toStdString(), "General");
    EXPECT_EQ(sportIcon(QStringLiteral("tennis")), sportIcon(std::nullopt));
}

TEST(HomeTexts, AttentionVerdictsReasonsAndBadges) {
    struct Verdict {
        InsightCounts counts;
        const char* title;
        KvColor tone;
    };
    // The position of a count decides the verdict. One in the first place gives red and in the
    // second amber, under the same title; counts in the last two places alone are plain insights,
    // and four zeros are all clear.
    const Verdict verdicts[] = {{{1, 0, 0, 0}, "ATTENTION REQUIRED", KvColor::red},
                                {{0, 2, 0, 0}, "ATTENTION REQUIRED", KvColor::amber},
                                {{0, 0, 2, 1}, "INSIGHTS", KvColor::inkMuted},
                                {{0, 0, 0, 0}, "ALL CLEAR", KvColor::green}};
    for (const Verdict& v : verdicts) {
        EXPECT_EQ(attentionVerdict(v.counts).title.toStdString(), v.title);
        EXPECT_EQ(attentionVerdict(v.counts).tone, v.tone);
    }
    struct Reason {
        std::optional<QString> player;
        QString title;
        const char* reason;
    };
    // The player's name is cut from the start or the end of the title, along with the word "for"
    // before it. A title that is nothing but the name stays whole, since cutting it would leave an
    // empty reason. Without a player the title is not touched.
    const Reason reasons[] = {
        {QStringLiteral("Ann Archer"), QStringLiteral("Ann Archer at elevated injury risk"), "at elevated injury risk"},
        {QStringLiteral("Ann Archer"), QStringLiteral("Insufficient recovery time for Ann Archer"), "Insufficient recovery time"},
        {QStringLiteral("Ann Archer"), QStringLiteral("Ann Archer"), "Ann Archer"},
        {std::nullopt, QStringLiteral("Squad fatigue is high"), "Squad fatigue is high"},
    };
    for (const Reason& r : reasons) {
        const CoachInsight insight{.title = r.title, .playerName = r.player};
        EXPECT_EQ(attentionReason(insight).toStdString(), r.reason);
    }
    // An acwr value in the metadata is shown with two decimals, 1.5 as 1.50. Without one the badge
    // falls back to the priority.
    EXPECT_EQ(attentionBadgeText(CoachInsight{.priority = InsightPriority::high, .metadata = Json{{"acwr", 1.5}}}).toStdString(), "1.50");
    EXPECT_EQ(attentionBadgeText(CoachInsight{.priority = InsightPriority::critical}).toStdString(), "CRIT");
}

// Today's insights the tests choose: n of them, every third team-wide.
int& homeInsightCount() {
    // homeInsights() is handed over as a plain function and can capture nothing, so the number
    // reaches it through this static. It outlives a test, which is why SetUp() resets it.
    static int n = 0;
    return n;
}
QCoro::Task<std::vector<CoachInsight>> homeInsights(Ref) {
    std::vector<CoachInsight> out;
    for (int i = 0; i < homeInsightCount(); ++i) {
        // The first insight is critical and the others medium. One critical insight is enough to
        // turn the card's verdict red.
        CoachInsight insight{.type = InsightType::injuryRisk, .priority = i == 0 ? InsightPriority::critical : InsightPriority::medium,
                             .title = QStringLiteral("Player %1 at elevated injury risk").arg(i)};
        // Out of five insights, numbers 0, 1, 3 and 4 name a player and number 2 does not. The id
        // carries the index, so a tap on number 1 can be told by p1.
        if (i % 3 != 2) {
            insight.playerId = QStringLiteral("p%1").arg(i);
            insight.playerName = QStringLiteral("Player %1").arg(i);
        } else {
            insight.title = QStringLiteral("Squad fatigue is rising");
        }
        if (i == 1) insight.metadata = Json{{"acwr", 1.62}, {"trend", "up"}};
        out.push_back(insight);
    }
    co_return out;
}

// The inbox the tests choose: none while loading, else this many unread and one read.
std::optional<int>& homeUnread() {
    static std::optional<int> n;
    return n;
}
class HomeInbox final : public NotificationsNotifier {
public:
    // Runs again after the provider is invalidated. A test that changes homeUnread() with the page
    // open has to invalidate too, or the old list stays.
    AsyncValue<List> build() override {
        if (!homeUnread()) return AsyncValue<List>::loading();
        List list;
        // The bound is inclusive, so one note more is made than asked for: note 0 is the read one.
        // With 250 unread the list holds 251 notes, and with 0 it holds a single read note.
        for (int i = 0; i <= *homeUnread(); ++i)
            list.push_back(NotificationModel::fromMap(Json{{"id", "n" + std::to_string(i)}, {"title", "Note"}, {"message", "m"},
                                                          {"read", i == 0}, {"date", "2026-03-01T10:00:00Z"},
                                                          {"notification_type", {{"value", "general"}, {"title", "General"}}}}));
        return AsyncValue<List>::data(std::move(list));
    }
};

// Sessions, teams and players come from the test backend, while today's insights and the inbox are
// replaced by the functions above and so can be set to exact numbers.
class HomePageTest : public test::TeamsBackendTest {
protected:
    void SetUp() override {
        TeamsBackendTest::SetUp();
        // Both values are static and would carry over from the test before. The overrides below
        // are put in place before a test opens a page, so the page's first read already meets
        // them.
        homeInsightCount() = 0;
        homeUnread() = 0;
        c->overrideWith(coachInsightsTodayProvider, FutureProvider<std::vector<CoachInsight>>(&homeInsights));
        c->overrideWith(notificationsProvider, NotifierProvider<NotificationsNotifier>(Lifetime::autoDispose, [] {
                            return std::unique_ptr<NotificationsNotifier>(new HomeInbox());
                        }));
    }
    void TearDown() override {
        // The page's widgets hold a reference to the container, so the windows are destroyed while
        // it still exists, before the base class tears down.
        shellWindow.reset();
        window.reset();
        TeamsBackendTest::TearDown();
    }
    // Adds a session owned by coachA and returns its id, which the tests need for routes and for
    // data rows. The date is stored in UTC, whatever zone it was given in.
    std::string addSession(const std::string& name, const DateTime& date, Json extra = Json::object()) {
        static int n = 0;
        // The counter is padded to twelve digits to fill the last group of the id: the first one
        // ends in 000000000001. Being static, it keeps counting across tests.
        const std::string id = "3f000000-0000-4000-8000-" + QStringLiteral("%1").arg(++n, 12, 10, QLatin1Char('0')).toStdString();
        Json row = {{"id", id}, {"name", name}, {"user_id", coachA}, {"date", date.toUtc().toIso8601String().toStdString()}};
        // Merged last, so a test can replace a default value as well as add a key.
        row.update(extra);
        insertRow("sessions", row);
        return id;
    }
    KvNavigator& navigation() { return nav; }
    // Each call makes a new page and stores it in page, where dash() finds it. Pointers to cards
    // of an earlier page must be fetched again afterwards.
    HomePage* openPage(int width = 1400, int height = 900) {
        page = new HomePage(*c, navigation());
        window = std::make_unique<test::PageWindow>(page, width, height);
        c->attachTo(window->window.get());
        return page;
    }
    MacOSDashboard* dash() const { return page->dashboard(); }
    // A dash is what a counter shows until its value is there. A failed load of the sessions ends
    // the wait too, since its content is no longer loading, so a test that needs rows checks for
    // them itself.
    bool loaded() {
        return test::waitUntil([&] {
            return dash()->sessionList()->content() != SessionCardContent::loading && dash()->quickActions()->value("TEAMS") != "—" &&
                   dash()->quickActions()->value("PLAYERS") != "—";
        }, 15000);
    }

    HomePage* page = nullptr;
    test::RecordingNavigator nav;
    std::unique_ptr<test::PageWindow> window;
    std::unique_ptr<QWidget> shellWindow;
    // These two refer into nav and must stay declared after it, because members are initialised in
    // the order of their declaration.
    QStringList& pushed = nav.pushed;
    QStringList& went = nav.went;
};

TEST_F(HomePageTest, ColumnsByWidthAndTheHeaderByItsOwn) {
    signInHolder(coachA);
    // 1,200 is the smallest width that still has the side panel; one pixel less below takes it
    // away.
    openPage(1200, 900);
    EXPECT_TRUE(dash()->wide());
    // In the wide layout the card belongs to the side panel and so is no descendant of the main
    // column's content.
    EXPECT_FALSE(dash()->mainScroll()->widget()->isAncestorOf(dash()->recentSessions()));
    window->window->resize(1199, 900);
    // Lets the resize and the new layout take effect before the positions are read.
    test::settle(3);
    EXPECT_FALSE(dash()->wide());
    auto* column = static_cast<QVBoxLayout*>(dash()->mainScroll()->widget()->layout());
    // The narrow column has seven items, with this card at index 5 and the stretch at index 6. The
    // attention card stays just above it, at index 4.
    EXPECT_EQ(column->indexOf(dash()->recentSessions()), column->count() - 2); // last, before the stretch
    EXPECT_EQ(column->indexOf(dash()->attention()), column->count() - 3);

    // The header goes by its own width and not by the window's, so it is tested alone. The window
    // is 48 pixels wider, and the fixed width sets the value under test: 600 is the desktop
    // layout, 599 is not.
    for (const auto& [width, desktop] : {std::pair{600, true}, std::pair{599, false}}) {
        test::Window w(width + 48, 300);
        auto* header = w.add(new DashboardHeader(*c, nav), Qt::Alignment());
        header->setFixedWidth(width);
        test::settle(2);
        EXPECT_EQ(header->desktopLayout(), desktop) << width;
    }
    // The counters have a limit of their own, 720. PLAYERS is the card that shows it: beside
    // SESSIONS at 720, below it at 719.
    for (const auto& [width, oneRow] : {std::pair{720, true}, std::pair{719, false}}) {
        test::Window w(width + 48, 400);
        auto* cards = w.add(new QuickActionCards(*c, nav), Qt::Alignment());
        cards->setFixedWidth(width);
        test::settle(2);
        EXPECT_EQ(cards->oneRow(), oneRow) << width;
        // Two rows: SESSIONS beside TEAMS, then PLAYERS beside ALERTS.
        EXPECT_EQ(cards->card("TEAMS")->y() == cards->card("SESSIONS")->y(), true);
        EXPECT_EQ(cards->card("PLAYERS")->y() == cards->card("SESSIONS")->y(), oneRow);
    }
}

TEST_F(HomePageTest, GreetsByFirstNameAndCountsTheUnread) {
    c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}, {"name", "ann marie"}}));
    signInAs(coachA);
    // Null keeps the inbox loading, so the page opens before a count is known.
    homeUnread() = std::nullopt;
    openPage();
    DashboardHeader* header = dash()->header();
    EXPECT_EQ(header->highlightedName(), QStringLiteral("ANN"));
    EXPECT_TRUE(header->greeting().endsWith(", ANN"));
    // While the count is missing the bell speaks as if there were none, whereas the ALERTS counter
    // shows a dash.
    EXPECT_EQ(header->bell()->accessibleName().toStdString(), "Notifications"); // while loading
    EXPECT_EQ(dash()->quickActions()->value("ALERTS").toStdString(), "—");
    homeUnread() = 250;
    // Changing the static tells nobody; invalidating the provider makes HomeInbox build the list
    // with the new number.
    c->invalidate(notificationsProvider);
    ASSERT_TRUE(test::waitUntil([&] { return header->unread() == 250; }, 15000));
    EXPECT_EQ(header->bell()->accessibleName().toStdString(), "Notifications, 250 unread");
    // The counter gives the number in full, unlike the badge, which stops at 99+.
    EXPECT_EQ(dash()->quickActions()->value("ALERTS").toStdString(), "250");
    // The name is gone but the user remains. The checks follow without a wait, so the header has
    // to react to the user state at once.
    c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}}));
    EXPECT_EQ(header->highlightedName(), std::nullopt);
    EXPECT_TRUE(header->greeting().endsWith(", COACH"));
    QTest::mouseClick(header->bell(), Qt::LeftButton);
    EXPECT_EQ(pushed, QStringList{"/notifications"});
}

TEST_F(HomePageTest, TheStripMarksTheWeekAndPicksDays) {
    test::ScopedTimeZone zone("Europe/Berlin");
    HomeClock clock(DateTime::local(2026, 3, 4, 12)); // a Wednesday
    signInHolder(coachA);
    // Five sessions on one day are more than a cell has dots for, which the check of cells[0]
    // needs.
    for (int i = 0; i < 5; ++i) addSession("Monday " + std::to_string(i), DateTime::local(2026, 3, 2, 8 + i));
    const std::string running =
        addSession("Running", DateTime::local(2026, 3, 3, 9), {{"session_status", "in_progress"}});
    // Running and Later are both in progress; this data row is what tells them apart.
    insertRow("session_data", {{"session_id", running}, {"player_id", playerA1}, {"total_distance_m", 4000.0}});
    addSession("Later", DateTime::local(2026, 3, 3, 11), {{"session_status", "in_progress"}});
    addSession("Planned", DateTime::local(2026, 3, 4, 9), {{"session_status", "planned"}, {"expected_duration_minutes", 60}});
    openPage();
    CalendarStrip* strip = dash()->calendar();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(strip->weekLabel().toStdString(), "MAR 2 — 8");
    const auto& cells = strip->cells();
    EXPECT_EQ(cells[0].sessions.size(), 5u);
    // The dots stop at three, while the cell keeps all five sessions and its accessible name
    // counts them.
    EXPECT_EQ(cells[0].dots.size(), 3u);
    // The dots follow the start times: Running at 9:00 has data and is green, Later at 11:00 has
    // none and is amber. The planned session on the next day is blue.
    EXPECT_EQ(cells[1].dots, (std::vector<KvColor>{KvColor::green, KvColor::amber}));
    EXPECT_EQ(cells[2].dots, std::vector<KvColor>{KvColor::blue});
    EXPECT_TRUE(cells[2].today);
    EXPECT_TRUE(cells[6].dots.empty());
    // The empty Sunday is as tall as the full Monday, so the days line up with or without dots.
    EXPECT_EQ(strip->dayCell(6)->height(), strip->dayCell(0)->height());
    EXPECT_EQ(strip->dayCell(0)->accessibleName().toStdString(), "Monday Mar 2, 5 sessions");
    // The whole week counts while no day is picked: 5 on Monday, 2 on Tuesday and 1 on Wednesday.
    EXPECT_EQ(dash()->quickActions()->value("SESSIONS").toStdString(), "8");

    // Today picked: the filled square wins over the outline; its dots turn accent.
    QTest::mouseClick(strip->dayCell(2), Qt::LeftButton);
    EXPECT_TRUE(strip->cells()[2].selected && strip->cells()[2].today);
    EXPECT_EQ(strip->cells()[2].dots, std::vector<KvColor>{KvColor::accent});
    EXPECT_EQ(dash()->sessionList()->title().toStdString(), "Wednesday, March 4, 2026");
    // With a day picked the counter follows that day, as the list does, and drops from 8 to 1.
    EXPECT_EQ(dash()->quickActions()->value("SESSIONS").toStdString(), "1");
    // An empty day, then a second tap clears it (by keyboard).
    QTest::mouseClick(strip->dayCell(5), Qt::LeftButton);
    // Saturday has no sessions. The list must say so as an empty card, with a count of 0 and not a
    // dash.
    EXPECT_EQ(dash()->sessionList()->content(), SessionCardContent::empty);
    EXPECT_EQ(dash()->sessionList()->countText().toStdString(), "0");
    EXPECT_EQ(dash()->quickActions()->value("SESSIONS").toStdString(), "0");
    // The tab reason makes this count as focus from the keyboard, after which Space must do what a
    // click does.
    strip->dayCell(5)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(strip->dayCell(5), Qt::Key_Space);
    // Choosing the picked day again clears the choice, and the list goes back to the whole week.
    EXPECT_FALSE(c->read(dashboardSelectedDayProvider).has_value());
    EXPECT_EQ(dash()->sessionList()->title().toStdString(), "THIS WEEK");

    QTest::mouseClick(strip->previousButton(), Qt::LeftButton);
    // The label can change before the sessions of the new week have arrived. Waiting for both
    // keeps the next check from meeting a card that is still loading.
    ASSERT_TRUE(test::waitUntil([&] { return strip->weekLabel() == "FEB 23 — MAR 1" && !c->read(dashboardControllerProvider).isLoading(); }, 15000));
    EXPECT_EQ(dash()->sessionList()->content(), SessionCardContent::empty);
}

TEST_F(HomePageTest, RowsOpenTheirSessionsAndTheCountersTheirBranches) {
    HomeClock clock(DateTime::local(2026, 3, 4, 12));
    signInHolder(coachA);
    // Taken after the clock is fixed, so that both sessions fall in the week the page shows.
    const DateTime monday = _currentMonday();
    const std::string first = addSession("First", monday.add(Duration::fromHours(9)), {{"sport", "FOOTBALL"}, {"activity", "match"}});
    addSession("Second", monday.add(Duration::fromHours(10)));
    // Built without openPage() on purpose of the next check: no wait comes between the constructor
    // and the reading of TEAMS, so the loading text is still there.
    page = new HomePage(*c, navigation());
    EXPECT_EQ(dash()->quickActions()->value("TEAMS").toStdString(), "—"); // teams still loading
    window = std::make_unique<test::PageWindow>(page, 1400, 900);
    c->attachTo(window->window.get());
    SessionListCard* list = dash()->sessionList();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(dash()->quickActions()->value("TEAMS").toStdString(), "2");
    EXPECT_EQ(dash()->quickActions()->value("PLAYERS").toStdString(), "2");
    ASSERT_EQ(list->content(), SessionCardContent::rows);
    // The list is exactly two rows high, with nothing to scroll. The height the view was built
    // with and the delegate's must agree for this.
    EXPECT_EQ(list->rows()->height(), 2 * SessionRowDelegate::rowHeight(SessionRowDelegate::Kind::week));
    // The row was stored as FOOTBALL; the tooltip shows the name that sportName() makes of it.
    EXPECT_EQ(list->model()->data(list->model()->index(0), Qt::ToolTipRole).toString().toStdString(), "Soccer");
    // An item view takes its mouse events in the viewport, and visualRect() gives viewport
    // coordinates, so the click goes there and not to the list itself.
    QTest::mouseClick(list->rows()->viewport(), Qt::LeftButton, {}, list->rows()->visualRect(list->model()->index(0)).center());
    EXPECT_EQ(pushed.value(0).toStdString(), "/sessions/details/" + first);
    // By keyboard: the list takes focus on its first row and Enter opens it.
    list->rows()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list->rows(), Qt::Key_Return);
    EXPECT_EQ(pushed.value(1).toStdString(), "/sessions/details/" + first);
    RecentSessionsCard* recent = dash()->recentSessions();
    ASSERT_EQ(recent->content(), SessionCardContent::rows);
    // The recent card puts the later session first, 10:00 before 9:00, while the week's list above
    // begins with First.
    EXPECT_EQ(recent->model()->session(0).name.toStdString(), "Second");
    QTest::mouseClick(recent->seeAll(), Qt::LeftButton);
    EXPECT_EQ(pushed.value(2).toStdString(), "/sessions");

    // TEAMS goes to its branch and ALERTS is pushed on top of the page, so the two land in
    // different records. Index 3 follows the two session pushes and SEE ALL.
    QTest::mouseClick(dash()->quickActions()->card("TEAMS"), Qt::LeftButton);
    QTest::mouseClick(dash()->quickActions()->card("ALERTS"), Qt::LeftButton);
    EXPECT_EQ(went, QStringList{"/teams"});
    EXPECT_EQ(pushed.value(3).toStdString(), "/notifications");

    // NEW SESSION opens the create-session dialog.
    QTest::mouseClick(dash()->header()->newSessionButton(), Qt::LeftButton);
    // The flow runs in a coroutine, so the dialog may appear after the click has returned. The
    // search covers the whole window and accepts a visible dialog alone.
    EXPECT_TRUE(test::waitUntil([&] {
        for (KvDialog* d : window->window->findChildren<KvDialog*>())
            if (d->isVisible()) return true;
        return false;
    }));
}

// A session made by an import carries the import's time as its date; its row shows when it started,
// by the locale's clock.
TEST_F(HomePageTest, RowsShowTheSessionsStartTime) {
    const ScopedDisplayLocale gb(QLocale(QLocale::English, QLocale::UnitedKingdom));
    HomeClock clock(DateTime::local(2026, 3, 4, 12));
    signInHolder(coachA);
    const DateTime monday = _currentMonday();
    // The stored date says 20:00 but the start is 17 * 60 + 10 = 1030 minutes after Monday's
    // midnight, which is 17:10. A row that used the date would show the wrong one of the two.
    addSession("Imported", monday.add(Duration::fromHours(20)),
               {{"start_time", monday.add(Duration::fromMinutes(17 * 60 + 10)).toUtc().toIso8601String().toStdString()},
                {"end_time", monday.add(Duration::fromMinutes(17 * 60 + 12)).toUtc().toIso8601String().toStdString()}});
    openPage();
    ASSERT_TRUE(loaded());
    SessionListCard* list = dash()->sessionList();
    ASSERT_EQ(list->content(), SessionCardContent::rows);
    // The accessible text joins the whole row in one string. The session names neither a sport nor
    // an activity, so General and training are the defaults.
    EXPECT_EQ(list->model()->data(list->model()->index(0), Qt::AccessibleTextRole).toString().toStdString(),
              "Imported, General, training, MON 17:10, 0 players");
}

TEST_F(HomePageTest, AFailedLoadShowsRetryWhichLoadsAgain) {
    openPage(1100, 900); // signed out: the controller fails without a value
    SessionListCard* list = dash()->sessionList();
    ASSERT_TRUE(test::waitUntil([&] { return list->content() == SessionCardContent::error; }, 15000));
    // Checked without a further wait: one failed load has to show in both cards together.
    EXPECT_EQ(dash()->recentSessions()->content(), SessionCardContent::error);
    // The cause of the failure is removed before the button is pressed, so the second load can
    // succeed and has a row to bring.
    signInHolder(coachA);
    addSession("Back", _currentMonday().add(Duration::fromHours(9)));
    QTest::mouseClick(list->errorView()->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return list->content() == SessionCardContent::rows; }, 15000));
    EXPECT_EQ(list->model()->session(0).name.toStdString(), "Back");
}

TEST_F(HomePageTest, TheAttentionCardOpensOnTodaysInsights) {
    struct Case {
        int insights;
        size_t rows;
        const char* toggle;
        size_t rowsExpanded;
    };
    // Three rows show at first and at most eight after SHOW MORE. Of 5 insights 2 are hidden; of
    // 12 the label counts 9, yet just eight rows appear; 3 fit and need no toggle.
    const Case cases[] = {{5, 3, "SHOW 2 MORE ▾", 5}, {12, 3, "SHOW 9 MORE ▾", 8}, {3, 3, "", 3}};
    signInHolder(coachA);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.insights);
        homeInsightCount() = k.insights;
        // The previous page is destroyed before the provider is invalidated, so the load that
        // follows belongs to the new page and its number.
        window.reset();
        c->invalidate(coachInsightsTodayProvider);
        openPage();
        AttentionCollapsedCard* card = dash()->attention();
        ASSERT_TRUE(test::waitUntil([&] { return card->total() == k.insights; }, 15000));
        EXPECT_EQ(card->verdict().title.toStdString(), "ATTENTION REQUIRED");
        // Insight 0 is critical in all three cases, so the tone does not change with the number.
        EXPECT_EQ(card->verdict().tone, KvColor::red);
        EXPECT_FALSE(card->expanded());
        card->header()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(card->header(), Qt::Key_Return);
        // Brings the opening to its end at once, so the checks need not wait for the animation.
        card->finishAnimation();
        EXPECT_TRUE(card->expanded());
        AttentionRequiredCard* list = card->list();
        EXPECT_EQ(list->rows().size(), k.rows);
        EXPECT_EQ(list->toggleText().toStdString(), k.toggle);
        // With three insights there is no toggle to press, and the row clicks below are skipped
        // along with it.
        if (!list->toggle()) continue;
        QTest::mouseClick(list->toggle(), Qt::LeftButton);
        EXPECT_EQ(list->rows().size(), k.rowsExpanded);
        EXPECT_EQ(list->toggleText().toStdString(), "SHOW LESS ▴");
        // The record is shared by the cases; without clearing it, the comparison below would also
        // see the push of the case before.
        pushed.clear();
        QTest::mouseClick(list->rows()[2], Qt::LeftButton); // team-wide: nothing
        QTest::mouseClick(list->rows()[1], Qt::LeftButton);
        // Row 2 has no player id and adds nothing, so the single entry comes from row 1.
        EXPECT_EQ(pushed, QStringList{"/players/p1"});
    }
    // None: all clear and the header does not open.
    homeInsightCount() = 0;
    window.reset();
    c->invalidate(coachInsightsTodayProvider);
    openPage();
    // A total of 0 would not prove that the load has finished, so the wait asks the provider
    // itself for a value.
    ASSERT_TRUE(test::waitUntil([&] { return c->read(coachInsightsTodayProvider).hasValue(); }, 15000));
    EXPECT_EQ(dash()->attention()->verdict().title.toStdString(), "ALL CLEAR");
    QTest::mouseClick(dash()->attention()->header(), Qt::LeftButton);
    EXPECT_FALSE(dash()->attention()->expanded());
}

TEST_F(HomePageTest, SnapshotsInTheAppShell) {
    // The zone and the clock are fixed because the greeting, the date and the marked day are all
    // part of the pictures.
    test::ScopedTimeZone zone("Europe/Berlin");
    HomeClock clock(DateTime::local(2026, 3, 4, 9));
    c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}, {"name", "Demo"}}));
    signInAs(coachA);
    homeInsightCount() = 5;
    // The sessions cover the different looks of a row: one with data, one in progress without
    // data, one planned with an estimate, and one of February 26, before the week on show.
    const std::string done = addSession("U16 vs Eastgate Athletic", DateTime::local(2026, 3, 2, 11), {{"sport", "soccer"}, {"activity", "match"}});
    insertRow("session_data", {{"session_id", done}, {"player_id", playerA1}, {"total_distance_m", 6120.0}, {"max_speed_ms", 8.4}});
    insertRow("session_players", {{"session_id", done}, {"player_id", playerA1}});
    addSession("Seniors Team Run", DateTime::local(2026, 3, 3, 18, 30), {{"sport", "rugby"}, {"session_status", "in_progress"}});
    addSession("U16 Pressing Patterns", DateTime::local(2026, 3, 5, 17), {{"sport", "soccer"}, {"session_status", "planned"}, {"expected_duration_minutes", 75}});
    addSession("Seniors Lineout & Defence", DateTime::local(2026, 2, 26, 18, 30), {{"sport", "rugby"}, {"session_status", "completed"}});

    GoRouter router(RouterConfig{});
    StatefulShellRoute route;
    page = new HomePage(*c, navigation());
    // From here on nav is the shell and hides the fixture's recording navigator of the same name;
    // navigation() still returns the recording one.
    NavigationShell nav(router, &route, 0, page);
    shellWindow = std::make_unique<QWidget>();
    auto* manager = new ThemeManager(shellWindow.get(), ThemeMode::dark);
    (new QVBoxLayout(shellWindow.get()))->setContentsMargins(0, 0, 0, 0);
    shellWindow->layout()->addWidget(new AppShell(*c, nav));
    c->attachTo(shellWindow.get());
    shellWindow->resize(1400, 900);
    shellWindow->show();
    ASSERT_TRUE(loaded());
    // The insights load apart from the sessions, so they need a wait of their own before the card
    // can be opened.
    ASSERT_TRUE(test::waitUntil([&] { return dash()->attention()->total() == 5; }, 15000));
    QTest::mouseClick(dash()->attention()->header(), Qt::LeftButton);
    dash()->attention()->finishAnimation();
    // 1,024 pixels is below the limit of 1,200, so the second round shows the single column.
    for (QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
        shellWindow->resize(size);
        test::settle(4);
        test::snapshotBothThemes(manager, shellWindow.get(), QStringLiteral("home_page_%1x%2").arg(size.width()).arg(size.height()),
                                 [] { test::settle(2); });
        // The lower half: the attention list open.
        dash()->mainScroll()->verticalScrollBar()->setValue(dash()->mainScroll()->verticalScrollBar()->maximum());
        test::settle(2);
        test::snapshotBothThemes(manager, shellWindow.get(), QStringLiteral("home_page_attention_%1x%2").arg(size.width()).arg(size.height()),
                                 [] { test::settle(2); });
        // Without this the first picture of the next size would start scrolled down.
        dash()->mainScroll()->verticalScrollBar()->setValue(0);
    }
}

} // namespace
} // namespace kv
