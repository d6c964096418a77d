// The inbox page against the local backend, signed in through the user pool: filters and chips,
// reading and marking, the keyboard, the age texts, and its states in both themes and sizes.
#include "app/pages/notifications/desktop/macos_notifications_page.h"

#include "app/components/page_window_shots.h"
#include "app/components/components_test_window.h"
#include "app/components/kv_back_link.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_button.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_label.h"
#include "app/components/kv_status_view.h"
#include "app/pages/notifications/desktop/notification_list.h"
#include "app/pages/notifications/desktop/notification_presentation.h"
#include "app/providers/auth/auth_flow_test_support.h"
#include "app/providers/auth/user_providers.h"
#include "app/providers/auth_providers.h"
#include "app/providers/notifications/notifications_provider.h"
#include "platform/base/clock.h"

#include <QTest>
#include <cstdio>

namespace kv {
namespace {

using kv::test::waitUntil;

// The one moment the page tests count from. SetUp pins the Clock to it and seedInbox subtracts
// each record's age from it, so an age such as "5 MINUTES AGO" stays the same whenever the tests
// run.
const DateTime kInboxNow = DateTime::utc(2026, 3, 10, 12, 0);

// One notification to insert. The type must be one of the values SetUp puts in notification_type,
// and minutesAgo is turned into created_at by seedInbox.
struct InboxSeed {
    const char* type;
    const char* title;
    bool read;
    int minutesAgo;
};
// Newest first: two alerts, three sessions, a pod, an unknown type and a general one.
const InboxSeed kInboxSeed[] = {
    {"alert", "High load: Jayden Foster", false, 5},
    {"session", "Session data ready", false, 90},
    {"system", "Maintenance tonight", true, 3 * 60},
    {"pod", "Pod battery low", false, 26 * 60},
    {"session", "Return to play", true, 3 * 24 * 60},
    {"alert", "Sprint spike: Marcus Hale", true, 9 * 24 * 60},
    {"general", "Welcome to Korvane", true, 40 * 24 * 60},
    {"session", "Session planned", false, 400 * 24 * 60},
};

// The tests call signInCoach, then seedInbox if the inbox should hold records, then open, then
// listed. Seeding needs the user id that signing in yields, and the page is opened last so that
// its first load finds the rows already in place.
class InboxPageTest : public test::AuthFlowBackendTest {
protected:
    // The clock is pinned and the five type rows exist before a test signs in or seeds a
    // notification. "system" is a value here like the other four, although the presentation code
    // has no case of its own for it.
    void SetUp() override {
        AuthFlowBackendTest::SetUp();
        Clock::setInstance(std::make_shared<FixedClock>(kInboxNow));
        for (const char* type : {"general", "session", "pod", "alert", "system"}) insertRow("notification_type", {{"value", type}, {"title", type}});
    }
    // Takes things down in the reverse order of their use: the window goes while the pinned clock
    // and the base fixture are still in place, and the fixed time is withdrawn so that it does not
    // outlast the test.
    void TearDown() override {
        page = nullptr;
        window.reset();
        Clock::setInstance(nullptr);
        AuthFlowBackendTest::TearDown();
    }
    // Signs in and returns the user's id, which seedInbox writes as the owner of the rows. The
    // listener on userProvider does nothing with the values; its subscription is stored in
    // userKeep so that it lasts beyond this call.
    std::string signInCoach() {
        userKeep = container.listen(userProvider, [](const AsyncValue<UserModel>&) {});
        signInAs(QStringLiteral("inbox-page@example.com"), QStringLiteral("Nia Reed"));
        EXPECT_TRUE(waitUntil([&] { return container.read(userStateProvider).has_value(); }, 10000));
        return container.read(userStateProvider)->id.value_or(QString()).toStdString();
    }
    // Inserts the whole seed table for one user. Every message repeats the title and adds the same
    // closing words, so a search for "details of this" matches all eight records and it takes the
    // category to narrow them.
    void seedInbox(const std::string& user) {
        int i = 0;
        for (const InboxSeed& s : kInboxSeed) {
            char id[40];
            // The counter pads to twelve digits, so the first id ends in 000000000001. The 36
            // characters and the terminator fit the buffer of 40.
            std::snprintf(id, sizeof id, "9b000000-0000-4000-8000-%012d", ++i);
            ids.push_back(id);
            insertRow("notification", {{"id", id}, {"user_id", user}, {"title", s.title},
                                       {"message", std::string(s.title) + ": the details of this notification, written out in full."},
                                       {"read", s.read}, {"type", s.type},
                                       {"created_at", kInboxNow.subtract(Duration::fromMinutes(s.minutesAgo)).toIso8601String().toStdString()}});
        }
    }
    // Call it once the user is signed in and the rows are seeded. The callback handed to the page
    // counts presses of the back link instead of leaving.
    void open(int w = 1400, int h = 900) {
        page = new MacOSNotificationsPage(container, [this] { ++backs; });
        window = std::make_unique<test::PageWindow>(page, w, h);
        container.attachTo(window->window.get());
    }
    // Waits up to 15 seconds for the content to stop being loading. The list, the empty state and
    // the error state all end the wait, so a test that cares which one came must check content()
    // itself.
    bool listed() {
        return waitUntil([&] { return page->content() != MacOSNotificationsPage::Content::loading; }, 15000);
    }
    // Reads the page's filtered records rather than the painted rows, in the order in which the
    // page holds them.
    QStringList titles() const {
        QStringList out;
        for (const NotificationModel& n : page->filtered()) out << n.title;
        return out;
    }
    // An empty string means that no record is shown.
    QString shownTitle() const { return page->shownRecord() ? page->shownRecord()->title : QString(); }
    // Joins each chip's accessible name and count, as in "SESSION 3". A chip without a count would
    // read -1, which no expected text contains.
    QStringList chipTexts() const {
        QStringList out;
        for (const KvFilterChip* c : page->chips()) out << c->accessibleName() + QStringLiteral(" ") + QString::number(c->count().value_or(-1));
        return out;
    }
    // settled = false reads the page right after the click, before any reply can arrive.
    void clickRow(int row, bool settled = true) {
        // The row is counted from 0 within the filtered list. visualRect answers in viewport
        // coordinates, so the click must go to the viewport and not to the view around it.
        const QRect r = page->listView()->visualRect(page->listModel()->index(row));
        QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, r.center());
        if (settled) test::settle(2);
    }
    // <name>_1400x900_dark and so on.
    void snapshotsBothSizes(const QString& name) {
        test::settle(30, 10); // the chips finish their animations
        test::snapshotsBothSizes(*window, name);
    }

    // Keeps the listener from signInCoach alive for the rest of the test.
    ProviderSubscription userKeep;
    std::unique_ptr<test::PageWindow> window;
    // Set by open and cleared in TearDown; the helpers above use it without a check, so open has
    // to come first.
    MacOSNotificationsPage* page = nullptr;
    std::vector<std::string> ids;
    int backs = 0;
};

TEST_F(InboxPageTest, FiltersAndChips) {
    seedInbox(signInCoach());
    open();
    ASSERT_TRUE(listed());
    EXPECT_EQ(page->content(), MacOSNotificationsPage::Content::list);
    // The first, second, fourth and eighth seeds are unread, which makes four.
    EXPECT_EQ(page->unreadLabel()->text(), "4");
    EXPECT_EQ(page->totalLabel()->text(), "UNREAD · 8 TOTAL");
    snapshotsBothSizes(QStringLiteral("inbox"));
    // One search and category with the titles expected from them. "SESSION" with all types leaves
    // out "Return to play": that record has the session type, but neither its title nor its
    // message contains the word.
    struct Case {
        const char* search;
        const char* category;
        QStringList titles;
    } cases[] = {
        {"", "all", {"High load: Jayden Foster", "Session data ready", "Maintenance tonight", "Pod battery low", "Return to play",
                     "Sprint spike: Marcus Hale", "Welcome to Korvane", "Session planned"}},
        {"", "session", {"Session data ready", "Return to play", "Session planned"}},
        {"SESSION", "all", {"Session data ready", "Session planned"}}, // title and message, any case
        {"  spike ", "alert", {"Sprint spike: Marcus Hale"}},                             // trimmed
        {"details of this", "system", {"Maintenance tonight"}},                           // the message counts too
        {"  ", "all", {"High load: Jayden Foster", "Session data ready", "Maintenance tonight", "Pod battery low", "Return to play",
                       "Sprint spike: Marcus Hale", "Welcome to Korvane", "Session planned"}},
        {"nothing like it", "all", {}},
    };
    // The cases share one page. Each sets both the search and the category, so none depends on
    // what the one before it left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.search) + "/" + c.category);
        page->setSearchText(QString::fromLatin1(c.search));
        page->setCategory(QString::fromLatin1(c.category));
        test::settle(2);
        EXPECT_EQ(titles(), c.titles);
        // Counts ignore the search and the type; equal counts keep their first occurrence.
        EXPECT_EQ(chipTexts(), QStringList({"ALL 8", "SESSION 3", "ALERT 2", "SYSTEM 1", "POD 1", "GENERAL 1"}));
        // The large number stays at four even when the filter leaves no rows, since it counts the
        // whole inbox.
        EXPECT_EQ(page->unreadLabel()->text(), "4");
        EXPECT_EQ(page->content(), c.titles.isEmpty() ? MacOSNotificationsPage::Content::empty : MacOSNotificationsPage::Content::list);
    }
    // The last case matched nothing, so the status view is still on screen here. This has to run
    // before the search is cleared below.
    EXPECT_EQ(page->statusView()->findChildren<KvLabel*>().isEmpty(), false);
    snapshotsBothSizes(QStringLiteral("inbox_no_matches"));
    // A chip click narrows to its type and shows its newest record.
    page->setSearchText(QString());
    // Chip 0 is ALL, and chip 1 is SESSION because it has the highest count.
    QTest::mouseClick(page->chips()[1], Qt::LeftButton);
    test::settle(2);
    EXPECT_EQ(page->category(), "session");
    EXPECT_EQ(shownTitle(), "Session data ready");
    EXPECT_TRUE(page->chips()[1]->isSelected());
    EXPECT_FALSE(page->chips()[0]->isSelected());
    snapshotsBothSizes(QStringLiteral("inbox_filtered"));
    // The unknown type reads as itself.
    const NotificationTypeMeta other = notificationTypeMeta(QStringLiteral("system"));
    // "system" has no branch in notificationTypeMeta and falls through to the upper-cased value in
    // muted ink.
    EXPECT_EQ(other.label, "SYSTEM");
    EXPECT_EQ(other.color, KvColor::inkMuted);
}

// Follows the unread count from 4 to 3 through the button and from 3 to 2 through a row click,
// then checks that clicking a read row leaves it at 2.
TEST_F(InboxPageTest, AnUnreadRowClickedIsMarkedReadAndStaysShown) {
    seedInbox(signInCoach());
    open();
    ASSERT_TRUE(listed());
    EXPECT_EQ(shownTitle(), "High load: Jayden Foster"); // the newest, shown but not read
    EXPECT_EQ(page->detail()->ageText(), "5 MINUTES AGO");
    // MARK AS READ clears the selection: the newest of the filter is shown.
    QTest::mouseClick(page->detail()->markReadButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->unread() == 3; }, 10000));
    EXPECT_EQ(shownTitle(), "High load: Jayden Foster");
    // No filter is set, so row 3 is the fourth seed. Skipping the settle lets the pill be seen
    // before the reply removes it.
    clickRow(3, false); // "Pod battery low", unread
    EXPECT_EQ(shownTitle(), "Pod battery low");
    EXPECT_TRUE(page->detail()->showsUnreadPill()); // shown at once, marked when the backend answers
    ASSERT_TRUE(waitUntil([&] { return page->unread() == 2; }, 10000));
    EXPECT_EQ(shownTitle(), "Pod battery low"); // the record, now read, stays on screen
    EXPECT_EQ(page->shownRecord()->read, true);
    EXPECT_FALSE(page->detail()->showsUnreadPill());
    EXPECT_EQ(page->unreadLabel()->text(), "2");
    // The seed is 26 hours old, which the long phrase rounds to one day.
    EXPECT_EQ(page->detail()->ageText(), "A DAY AGO");
    // A read row clicked changes nothing on the backend.
    clickRow(2);
    EXPECT_EQ(shownTitle(), "Maintenance tonight");
    // Leaves time for a mistaken update to come back. Reading the count straight after the click
    // would prove nothing.
    test::settle(20, 10);
    EXPECT_EQ(page->unread(), 2);
}

TEST_F(InboxPageTest, MarkAllReadAndItsDisabledState) {
    seedInbox(signInCoach());
    open();
    ASSERT_TRUE(listed());
    EXPECT_TRUE(page->markAllButton()->isActive());
    QTest::mouseClick(page->markAllButton(), Qt::LeftButton);
    // One click has to clear all four unread records.
    ASSERT_TRUE(waitUntil([&] { return page->unread() == 0; }, 10000));
    EXPECT_EQ(page->unreadLabel()->text(), "0");
    EXPECT_FALSE(page->markAllButton()->isActive());
    EXPECT_EQ(page->markAllButton()->cursor().shape(), Qt::ForbiddenCursor);
    // Back leaves the page.
    QTest::mouseClick(page->backLink(), Qt::LeftButton);
    // The callback given to the page in open ran exactly once.
    EXPECT_EQ(backs, 1);
}

TEST_F(InboxPageTest, ArrowsMoveThroughTheList) {
    seedInbox(signInCoach());
    open();
    ASSERT_TRUE(listed());
    page->listView()->setFocus();
    test::settle(2);
    // Nothing has been clicked, so the newest record, row 0, is the one shown and the first Down
    // moves to row 1.
    for (const char* expected : {"Session data ready", "Maintenance tonight", "Pod battery low"}) {
        QTest::keyClick(page->listView(), Qt::Key_Down);
        test::settle(1);
        EXPECT_EQ(shownTitle(), expected);
    }
    QTest::keyClick(page->listView(), Qt::Key_Up);
    test::settle(1);
    EXPECT_EQ(shownTitle(), "Maintenance tonight");
    EXPECT_EQ(page->unread(), 4); // moving reads nothing
    // Goes from "Maintenance tonight" to the unread "Pod battery low", so that the Enter below has
    // something to mark and the count can fall from 4 to 3.
    QTest::keyClick(page->listView(), Qt::Key_Down);
    QTest::keyClick(page->listView(), Qt::Key_Return); // Enter opens it as a click does
    ASSERT_TRUE(waitUntil([&] { return page->unread() == 3; }, 10000));
    EXPECT_EQ(shownTitle(), "Pod battery low");
}

// No rows are seeded, so the same page passes from the empty inbox to the search without matches
// and then to the failed load.
TEST_F(InboxPageTest, EmptyAndErrorStates) {
    signInCoach();
    open(1024, 768);
    ASSERT_TRUE(listed());
    EXPECT_EQ(page->content(), MacOSNotificationsPage::Content::empty);
    EXPECT_FALSE(page->markAllButton()->isActive());
    // Looks the labels up again on each call, because the status view changes its texts between
    // the states checked below.
    auto statusText = [&] {
        QStringList out;
        for (KvLabel* l : page->statusView()->findChildren<KvLabel*>()) out << l->text();
        return out.join('|');
    };
    EXPECT_TRUE(statusText().contains("NO NOTIFICATIONS")) << statusText().toStdString();
    snapshotsBothSizes(QStringLiteral("inbox_empty"));
    page->setSearchText(QStringLiteral("  ")); // blanks filter nothing, yet the inbox says NO MATCHES
    test::settle(2);
    EXPECT_TRUE(statusText().contains("NO MATCHES")) << statusText().toStdString();
    // With the backend stopped, the reload that follows cannot succeed, which is what brings up
    // the error state.
    server->stop();
    test::runTask(container.notifier(notificationsProvider).reloadData());
    test::settle(2);
    EXPECT_EQ(page->content(), MacOSNotificationsPage::Content::error);
    EXPECT_TRUE(statusText().contains("UNABLE TO LOAD NOTIFICATIONS")) << statusText().toStdString();
    ASSERT_NE(page->statusView()->retryButton(), nullptr);
    snapshotsBothSizes(QStringLiteral("inbox_error"));
}

// Needs no backend and no pinned Clock, as both functions take now as an argument. The pairs show
// where the two differ: the short text truncates and the long one rounds, so 90 seconds give "1m"
// but "2 MINUTES AGO".
TEST(InboxAges, ShortAndLongTimesOnAPinnedClock) {
    const DateTime now = DateTime::utc(2026, 3, 10, 12, 0);
    struct Case {
        // Negative values put the date after now.
        int64_t secondsAgo;
        const char* shortText;
        const char* longText;
    } cases[] = {
        {-600, "NOW", "A MOMENT AGO"}, // the future
        {0, "NOW", "A MOMENT AGO"},
        {44, "NOW", "A MOMENT AGO"},
        {59, "NOW", "A MINUTE AGO"},
        {60, "1m", "A MINUTE AGO"},
        {89, "1m", "A MINUTE AGO"},
        {90, "1m", "2 MINUTES AGO"},
        {5 * 60, "5m", "5 MINUTES AGO"},
        {44 * 60 + 29, "44m", "44 MINUTES AGO"},
        {45 * 60, "45m", "ABOUT AN HOUR AGO"},
        {59 * 60 + 59, "59m", "ABOUT AN HOUR AGO"},
        {90 * 60, "1h", "2 HOURS AGO"},
        {150 * 60, "2h", "3 HOURS AGO"}, // 2.5 rounds away from zero
        {23 * 3600, "23h", "23 HOURS AGO"},
        {24 * 3600, "1d", "A DAY AGO"},
        {6 * 86400, "6d", "6 DAYS AGO"},
        {7 * 86400, "1w", "7 DAYS AGO"},
        {29 * 86400, "4w", "29 DAYS AGO"},
        {30 * 86400, "1mo", "ABOUT A MONTH AGO"},
        {75 * 86400, "2mo", "3 MONTHS AGO"}, // 2.5 months
        {364 * 86400, "12mo", "12 MONTHS AGO"},
        {365 * 86400, "1y", "ABOUT A YEAR AGO"},
        {912 * 86400, "2y", "2 YEARS AGO"},
        {913 * 86400, "2y", "3 YEARS AGO"}, // 2.501 years
    };
    for (const Case& c : cases) {
        // Names the failing row by its seconds, since the loop runs all cases through the same two
        // checks.
        SCOPED_TRACE(c.secondsAgo);
        const DateTime at = now.subtract(Duration::fromSeconds(c.secondsAgo));
        EXPECT_EQ(shortTimeAgo(at, now), c.shortText);
        EXPECT_EQ(longTimeAgo(at, now), c.longText);
    }
}

} // namespace
} // namespace kv
