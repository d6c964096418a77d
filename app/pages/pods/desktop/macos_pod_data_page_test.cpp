// A pod's recordings: the holder, the desktop page and the plain list against the local backend.
#include "app/pages/pods/desktop/macos_pod_data_page.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_search_input.h"
#include "app/design_system/recording_navigator.h"
#include "app/pages/pods/desktop/components/pod_look_parts.h"
#include "app/providers/auth_providers.h"
#include "app/providers/display_preferences.h"
#include "app/providers/pods/pod_recordings_provider.h"
#include "app/providers/pods/pods_provider.h"
#include "app/services/service_test_support.h"
#include "app/utils/date_text.h"
#include "platform/base/date_format.h"
#include "platform/testing/scoped_time_zone.h"
#include "app/pages/pods/desktop/pod_pages_test_support.h"

#include <QListView>
#include <QMenu>
#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;

// Builds a recording without touching the backend. The day alone decides the date order, all else
// in the start being equal, and the duration stays unset. A null player leaves the player name as
// it was constructed.
PodRecording recordingOf(const char* id, const char* name, int day, std::optional<double> metres, const char* player = nullptr) {
    PodRecording r;
    r.id = QString::fromLatin1(id);
    r.sessionId = QStringLiteral("s-") + r.id;
    r.sessionName = QString::fromLatin1(name);
    r.start = DateTime::utc(2026, 3, day, 10, 0);
    r.distanceM = metres;
    if (player) r.playerName = QString::fromLatin1(player);
    return r;
}

// Reduces a list to its ids in order, so one comparison checks both which recordings came back and
// how they were sorted.
QStringList recordingIds(const std::vector<PodRecording>& list) {
    QStringList out;
    for (const PodRecording& r : list) out << r.id;
    return out;
}

TEST(PodRecordingRules, DurationsAndDistances) {
    // Whole seconds are kept and the rest is cut: 61,500 ms is 61 s, shown as "1m 1s". Minutes
    // never roll over into hours, so 3,600,000 ms gives "60m 0s".
    const struct {
        std::optional<int64_t> ms;
        const char* text;
    } durations[] = {{61'500, "1m 1s"}, {59'000, "0m 59s"}, {3'600'000, "60m 0s"}, {std::nullopt, "\u2014"}};
    for (const auto& d : durations)
        EXPECT_EQ(podData::durationText(d.ms ? std::optional<Duration>(Duration::fromMilliseconds(*d.ms)) : std::nullopt),
                  QString::fromUtf8(d.text));
    // Metres are rounded, not cut: 1234.5 becomes 1235. In kilometres the same value is 1.2345,
    // which two decimals show as 1.23.
    EXPECT_EQ(podData::distanceText(DistanceUnit::meters, 1234.5), "1235 m");
    EXPECT_EQ(podData::distanceText(DistanceUnit::kilometers, 1234.5), "1.23 km");
    EXPECT_EQ(podData::distanceText(DistanceUnit::meters, std::nullopt), "\u2014");
}

TEST(PodRecordingRules, SearchSortAndSelection) {
    // In the loaded order: newest row first.
    const std::vector<PodRecording> loaded{recordingOf("c", "beta drill", 7, 300, "Mia Park"), recordingOf("b", "Alpha", 6, std::nullopt),
                                           recordingOf("a", "gamma", 5, 900, "Leo Stone")};
    // The recordings differ in date, name and distance, so each sort key has one right order.
    // "PARK" matches only through a player name and "AL" only through a session name, both in
    // another case than the stored text. The recording without a distance counts as 0 and so comes
    // before 300 and 900 when ascending.
    const struct {
        const char* search;
        const char* key;
        bool ascending;
        QStringList ids;
    } cases[] = {
        {"", "date", false, {"c", "b", "a"}},    {"", "date", true, {"a", "b", "c"}},      {"", "name", true, {"b", "c", "a"}},
        {"", "name", false, {"a", "c", "b"}},    {"", "distance", true, {"b", "c", "a"}},  {"", "distance", false, {"a", "c", "b"}},
        {"PARK", "date", false, {"c"}},          {"AL", "date", false, {"b"}},             {"zzz", "date", false, {}},
    };
    for (const auto& cs : cases)
        EXPECT_EQ(recordingIds(podData::visible(loaded, QString::fromLatin1(cs.search), QString::fromLatin1(cs.key), cs.ascending)), cs.ids)
            << cs.search << " " << cs.key << " " << cs.ascending;
    // Without a pick the first recording is chosen. A pick whose id is no longer in the list falls
    // back the same way, so "gone" gives "c" and not an empty result.
    EXPECT_EQ(podData::selected(loaded, std::nullopt)->id, "c");
    EXPECT_EQ(podData::selected(loaded, QStringLiteral("a"))->id, "a");
    EXPECT_EQ(podData::selected(loaded, QStringLiteral("gone"))->id, "c");
    // An empty list is the one case here with nothing to select, even though an id is picked.
    EXPECT_FALSE(podData::selected({}, QStringLiteral("a")));
    // A player, no duration and no distance: the start and the player only.
    const PodRecording plain = recordingOf("p", "Plain", 5, std::nullopt, "Mia Park");
    EXPECT_EQ(podRecordingSubtitle(plain, DistanceUnit::meters), formatDateTime(plain.start, DateForm::shortForm) + QStringLiteral(" \u00b7 Mia Park"));
}

// The subtitle writes the start in the locale's short form and clock, and the length in rounded minutes.
TEST(PodRecordingRules, SubtitleFollowsTheLocale) {
    // Fixes the zone to UTC, so that the 17:10 UTC start is also 17:10 in the text. In another
    // zone the expected hour, and perhaps the day, would differ.
    test::ScopedTimeZone tz("UTC0");
    PodRecording r = recordingOf("p", "Plain", 5, std::nullopt, "Mia Park");
    r.start = DateTime::utc(2026, 3, 5, 17, 10);
    // 599,900 ms is 9.998 minutes. Rounding gives the expected 10 min, while cutting would give 9.
    r.duration = Duration::fromMilliseconds(599'900);
    const struct {
        QLocale locale;
        const char* text;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "5 Mar 2026 17:10 \u00b7 Mia Park \u00b7 10 min"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "Mar 5, 2026 5:10 PM \u00b7 Mia Park \u00b7 10 min"},
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop, so each case formats under its own locale.
        const ScopedDisplayLocale locale(c.locale);
        // Some locale data puts a narrow no-break space (U+202F) before AM or PM. It is turned
        // into a plain space so that the expected text matches with either kind of data.
        EXPECT_EQ(podRecordingSubtitle(r, DistanceUnit::meters).replace(QChar(0x202f), QLatin1Char(' ')), QString::fromUtf8(c.text));
    }
}

TEST(PodRecordingRules, ColumnsByWidth) {
    // For macOS the widths sit on both sides of each limit: the list appears from 1024 and the
    // details from 1440. The other look is checked at wider steps: the list is hidden at 600 and
    // shown at 640, and the details come in somewhere above 1000 and by 1366.
    const struct {
        bool macOS;
        int width;
        bool list, details;
    } cases[] = {{false, 600, false, false}, {false, 640, true, false},  {false, 1000, true, false}, {false, 1366, true, true},
                 {true, 1023, false, false}, {true, 1024, true, false}, {true, 1439, true, false},  {true, 1440, true, true}};
    for (const auto& cs : cases) {
        const KvLook look = cs.macOS ? KvLook::macOS(KvTheme::dark()) : KvLook::windows(KvTheme::dark());
        EXPECT_EQ(podData::showsList(look, cs.width), cs.list) << cs.macOS << " " << cs.width;
        EXPECT_EQ(podData::showsDetails(look, cs.width), cs.details) << cs.macOS << " " << cs.width;
    }
}

// Fills the local backend with one pod, its players, sessions and recordings, and records
// navigation instead of performing it. Tests call seed() first, then open a page or listen to the
// recordings holder, and wait for the load to finish before checking anything.
class PodRecordingsTest : public test::PodPagesTest {
protected:
    static constexpr const char* kPod = "9f000000-0000-4000-8000-000000000006";
    // The session's length is what lies between start and end, as no duration is stored. A
    // deletion time marks the session as deleted while its row stays in the table.
    void session(const char* id, const char* name, const char* start, const char* end, const char* deleted = nullptr) {
        Json row = {{"id", id}, {"name", name}, {"user_id", coachA}, {"date", start}, {"start_time", start}, {"end_time", end}};
        if (deleted) row["deleted_at"] = deleted;
        insertRow("sessions", row);
    }
    // Links a player and the pod to a session. Without a distance the column is left out
    // altogether, which the pages must show as a dash and not as 0.
    void row(const char* id, const char* sessionId, const std::string& player, const char* created, std::optional<double> metres) {
        Json r = {{"id", id}, {"session_id", sessionId}, {"player_id", player}, {"pod_id", kPod}, {"created_at", created}};
        if (metres) r["total_distance_m"] = *metres;
        insertRow("session_data", r);
    }
    // KV-POD-06 with three recordings of three sessions (and one of a deleted session).
    void seed() {
        insertRow("pod", {{"id", kPod}, {"name", "KV-POD-06"}, {"linked", true}, {"user_id", coachA}, {"coach_user_id", coachA},
                          {"status", "active"}, {"battery_percentage", 100}});
        // insertRow hands back the id of the new row, which the recordings below use as their
        // player.
        const std::string mia = insertRow("players", {{"id", "5d000000-0000-4000-8000-000000000001"}, {"first_name", "Mia"}, {"last_name", "Park"}, {"coach_id", coachA}});
        const std::string leo = insertRow("players", {{"id", "5d000000-0000-4000-8000-000000000002"}, {"first_name", "Leo"}, {"last_name", "Stone"}, {"coach_id", coachA}});
        // The lengths repeat the values of the duration rules: 61.5 s, 59 s and a full hour,
        // expected later as "1m 1s", "0m 59s" and "60m 0s".
        session("5b000000-0000-4000-8000-000000000001", "U16 Speed & Finishing", "2026-03-07T17:00:00Z", "2026-03-07T17:01:01.500Z");
        session("5b000000-0000-4000-8000-000000000002", "Academy Match", "2026-03-06T15:00:00Z", "2026-03-06T15:00:59Z");
        session("5b000000-0000-4000-8000-000000000003", "Recovery", "2026-03-05T09:00:00Z", "2026-03-05T10:00:00Z");
        // This deleted session is the latest of the four. If its recording were not filtered out,
        // it would come first in the list and become the default preview.
        session("5b000000-0000-4000-8000-000000000004", "Gone", "2026-03-08T09:00:00Z", "2026-03-08T10:00:00Z", "2026-03-09T09:00:00Z");
        row("5c000000-0000-4000-8000-000000000001", "5b000000-0000-4000-8000-000000000001", mia, "2026-03-07T18:00:00Z", 4210);
        row("5c000000-0000-4000-8000-000000000002", "5b000000-0000-4000-8000-000000000002", leo, "2026-03-06T16:00:00Z", std::nullopt);
        row("5c000000-0000-4000-8000-000000000003", "5b000000-0000-4000-8000-000000000003", mia, "2026-03-05T11:00:00Z", 1500);
        row("5c000000-0000-4000-8000-000000000004", "5b000000-0000-4000-8000-000000000004", leo, "2026-03-08T11:00:00Z", 100);
        // The subscription is stored outside this method, so the pod list stays watched after
        // seed() returns.
        keep = c->listen(podProvider, [](const auto&) {});
    }
    KvNavigator& navigation() { return nav; }

    test::RecordingNavigator nav;
    // These two references bind to members of the navigator, so it has to be declared before them.
    QStringList& pushed = nav.pushed;
    QStringList& went = nav.went;
};

TEST_F(PodRecordingsTest, HolderLoadsNewestFirstAndIsDroppedWhenUnwatched) {
    seed();
    // The listener has to stay open while the load runs, since a holder nobody watches is dropped,
    // as the end of this test shows.
    auto sub = c->listen(podRecordingsProvider(QString::fromLatin1(kPod)), [](const auto&) {});
    ASSERT_TRUE(test::waitUntil([&] { return !c->read(podRecordingsProvider(QString::fromLatin1(kPod))).isLoading(); }, 15000));
    const std::vector<PodRecording> list = c->read(podRecordingsProvider(QString::fromLatin1(kPod))).requireValue();
    // Four recordings were inserted, but the one of the deleted session must not arrive.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].sessionName, "U16 Speed & Finishing");
    EXPECT_EQ(list[0].playerName, "Mia Park");
    EXPECT_EQ(list[2].sessionName, "Recovery");
    // Closes the listener this test opened, then lets the event loop run so that the holder can be
    // dropped before the next read.
    sub.close();
    test::settle(2);
    // Dropped: the next read loads afresh.
    EXPECT_TRUE(c->read(podRecordingsProvider(QString::fromLatin1(kPod))).isLoading());
}

TEST_F(PodRecordingsTest, PageListsPicksSearchesSortsAndOpens) {
    seed();
    // Sets the unit before the page opens, because the distance texts below are written in metres.
    run(c->notifier(distanceUnitProvider).set(DistanceUnit::meters));
    // The id is passed with a leading colon, which the page must strip: podId() below is the bare
    // id.
    auto* page = open(new MacOSPodDataPage(*c, QStringLiteral(":") + QString::fromLatin1(kPod), navigation()));
    EXPECT_EQ(page->podId(), QString::fromLatin1(kPod));
    ASSERT_TRUE(test::waitUntil([&] { return page->content() == MacOSPodDataPage::Content::recordings; }, 15000));
    test::settle(3);
    EXPECT_EQ(page->titleText(), "Pod Data - KV-POD-06");
    EXPECT_EQ(page->countText(), "3 recordings");
    // No pick: the newest row.
    EXPECT_EQ(page->previewTitle(), "U16 Speed & Finishing");
    EXPECT_EQ(page->statValue(QStringLiteral("Duration")), "1m 1s");
    EXPECT_EQ(page->statValue(QStringLiteral("Distance")), "4210 m");
    EXPECT_EQ(page->detailValue(QStringLiteral("Player")), "Mia Park");
    EXPECT_TRUE(page->showsListPanel());
    EXPECT_TRUE(page->showsDetailsPanel());
    bothSizes(QStringLiteral("pod_data"));
    // Sets a known width again after the snapshots, wide enough for the list that is clicked next.
    window->window->resize(1400, 900);
    test::settle(3);

    // A click picks; Open Session opens the picked session.
    QListView* list = page->list();
    // Row 1 is the second newest recording under the default order, date descending. The click
    // goes to the viewport because visualRect() is given in viewport coordinates and that widget
    // receives the view's mouse events.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    EXPECT_EQ(page->previewTitle(), "Academy Match");
    EXPECT_EQ(page->statValue(QStringLiteral("Duration")), "0m 59s");
    EXPECT_EQ(page->statValue(QStringLiteral("Distance")), "\u2014");
    page->openSession();
    // The route carries the id of the session, not that of the picked recording.
    EXPECT_EQ(pushed, QStringList{"/sessions/details/5b000000-0000-4000-8000-000000000002"});
    // A search that hides the pick keeps it in the preview.
    page->searchInput()->editor()->setFocus();
    // The typed text matches the player of two recordings. The picked one belongs to the other
    // player, so it leaves the list but not the preview.
    QTest::keyClicks(page->searchInput()->editor(), QStringLiteral("mia"));
    EXPECT_EQ(page->searchText(), "mia");
    EXPECT_EQ(page->countText(), "2 recordings");
    EXPECT_EQ(page->previewTitle(), "Academy Match");
    page->setSearchText(QStringLiteral("zzz"));
    EXPECT_EQ(page->countText(), "0 recordings");
    page->setSearchText(QString());

    // Distance ascending puts the row without one first; the menu keeps the direction.
    page->setSort(QStringLiteral("distance"), true);
    EXPECT_EQ(page->visibleRecordings().front().sessionName, "Academy Match");
    page->sortButton()->activate();
    QMenu* menu = nullptr;
    // The menu is looked up as a child of the button and polled for, since it need not exist as
    // soon as activate() returns.
    ASSERT_TRUE(test::waitUntil([&] { return (menu = page->sortButton()->findChild<QMenu*>()) != nullptr; }));
    ASSERT_EQ(menu->actions().size(), 3);
    menu->actions()[1]->trigger();
    menu->close();
    EXPECT_EQ(page->sortKey(), "name");
    EXPECT_TRUE(page->ascending());
    // A click on the arrow part of the button turns the direction around and leaves the key alone.
    // By name descending, "U16…" now comes before "Recovery" and "Academy Match".
    QTest::mouseClick(page->sortButton(), Qt::LeftButton, {}, page->sortButton()->arrowRect().center());
    EXPECT_FALSE(page->ascending());
    EXPECT_EQ(page->visibleRecordings().front().sessionName, "U16 Speed & Finishing");

    // Kilometres follow the unit holder.
    run(c->notifier(distanceUnitProvider).set(DistanceUnit::kilometers));
    test::settle(2);
    // The pick is still the recording without a distance, so the dash must stay whatever the unit
    // is.
    EXPECT_EQ(page->detailValue(QStringLiteral("Distance")), "\u2014");
    page->pick(QStringLiteral("5c000000-0000-4000-8000-000000000003"));
    // 1500 m is 1.5 km, padded to two decimals.
    EXPECT_EQ(page->detailValue(QStringLiteral("Distance")), "1.50 km");
    EXPECT_EQ(page->statValue(QStringLiteral("Duration")), "60m 0s");
    run(c->notifier(distanceUnitProvider).set(DistanceUnit::meters));

    // Windows look: 1000 wide shows list and preview, 600 the preview alone.
    window->window->resize(1000, 768);
    test::settle(3);
    EXPECT_TRUE(page->showsListPanel());
    EXPECT_FALSE(page->showsDetailsPanel());
    window->window->resize(600, 768);
    test::settle(3);
    EXPECT_FALSE(page->showsListPanel());
}

// A session split into drills: each drill's row shows the drill's name, start and length, not the
// whole session's; the full-session row keeps the session's.
TEST_F(PodRecordingsTest, DrillRowsShowTheDrillsNameAndLength) {
    seed();
    const char* const pressing = "5b000000-0000-4000-8000-000000000005";
    session(pressing, "U16 Pressing Patterns", "2026-03-09T17:00:00Z", "2026-03-09T18:15:00Z");
    const std::string mia = "5d000000-0000-4000-8000-000000000001";
    // The drills follow each other without a gap and fill the session: 15 + 30 + 30 = 75 minutes.
    // A drill row that wrongly took the session's length would therefore show 75.
    const struct {
        const char* drill; // none: the full-session row
        const char* from;
        const char* to;
        const char* title;
        int minutes;
    } cases[] = {
        {nullptr, "2026-03-09T17:00:00Z", "2026-03-09T18:15:00Z", "U16 Pressing Patterns", 75},
        {"Warm-up", "2026-03-09T17:00:00Z", "2026-03-09T17:15:00Z", "Warm-up \u00b7 U16 Pressing Patterns", 15},
        {"Pressing drill", "2026-03-09T17:15:00Z", "2026-03-09T17:45:00Z", "Pressing drill \u00b7 U16 Pressing Patterns", 30},
        {"Small-sided game", "2026-03-09T17:45:00Z", "2026-03-09T18:15:00Z", "Small-sided game \u00b7 U16 Pressing Patterns", 30},
    };
    int n = 0;
    for (const auto& cs : cases) {
        // The counter makes the ids, distances and creation times distinct. It is appended as a
        // single digit, so this pattern holds for up to nine cases. The full-session row takes 1,
        // which leaves 2 to 4 for the drills.
        ++n;
        Json row = {{"session_id", pressing}, {"player_id", mia}, {"pod_id", kPod}, {"total_distance_m", 1000 * n},
                    {"created_at", "2026-03-09T19:0" + std::to_string(n) + ":00Z"}};
        if (cs.drill) {
            const std::string drill = "5e000000-0000-4000-8000-00000000000" + std::to_string(n);
            insertRow("session_drills", {{"id", drill}, {"session_id", pressing}, {"name", cs.drill}, {"order_index", n},
                                         {"started_at", cs.from}, {"completed_at", cs.to}});
            // Only this link makes a recording a drill's. The full-session row goes in without it
            // and keeps the session's name and times.
            row["drill_id"] = drill;
        }
        insertRow("session_data", row);
    }
    auto sub = c->listen(podRecordingsProvider(QString::fromLatin1(kPod)), [](const auto&) {});
    ASSERT_TRUE(test::waitUntil([&] { return !c->read(podRecordingsProvider(QString::fromLatin1(kPod))).isLoading(); }, 15000));
    const std::vector<PodRecording> list = c->read(podRecordingsProvider(QString::fromLatin1(kPod))).requireValue();
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.title);
        // Rows are found by title, so the check does not depend on their order. The seeded
        // recordings are in the same list.
        const auto it = std::find_if(list.begin(), list.end(), [&](const PodRecording& r) { return r.title() == QString::fromUtf8(cs.title); });
        ASSERT_NE(it, list.end());
        // The session name stays the whole session's even for a drill; only title() puts the
        // drill's name in front.
        EXPECT_EQ(it->sessionName, "U16 Pressing Patterns");
        EXPECT_EQ(it->start, DateTime::parse(QString::fromLatin1(cs.from)).toLocal());
        ASSERT_TRUE(it->duration.has_value());
        // Compared in microseconds so that nothing is lost to rounding: 15 minutes are
        // 900,000,000.
        EXPECT_EQ(it->duration->inMicroseconds(), int64_t(cs.minutes) * 60'000'000);
    }

    // The page shows the drill's name and length.
    auto* page = open(new MacOSPodDataPage(*c, QStringLiteral(":") + QString::fromLatin1(kPod), navigation()));
    ASSERT_TRUE(test::waitUntil([&] { return page->content() == MacOSPodDataPage::Content::recordings; }, 15000));
    test::settle(3);
    // The text occurs only in a drill's name, so the search has to cover that as well as the
    // session and the player.
    page->setSearchText(QStringLiteral("warm-up"));
    EXPECT_EQ(page->countText(), "1 recording");
    EXPECT_EQ(page->visibleRecordings().front().title(), QString::fromUtf8(cases[1].title));
    page->pick(page->visibleRecordings().front().id);
    EXPECT_EQ(page->previewTitle(), QString::fromUtf8(cases[1].title));
    // The drill's own 15 minutes, not the 75 of its session.
    EXPECT_EQ(page->statValue(QStringLiteral("Duration")), "15m 0s");
}

TEST_F(PodRecordingsTest, BothRetryPathsAndAnUnknownPod) {
    seed();
    // No seeded pod has this id. That is no error: the page still reaches its recordings state,
    // with an empty list, a fallback name in the title and no preview title.
    auto* page = open(new MacOSPodDataPage(*c, QStringLiteral("9f000000-0000-4000-8000-0000000000ff"), navigation()));
    ASSERT_TRUE(test::waitUntil([&] { return page->content() == MacOSPodDataPage::Content::recordings; }, 15000));
    EXPECT_EQ(page->titleText(), "Pod Data - Unknown Pod");
    EXPECT_EQ(page->countText(), "0 recordings");
    EXPECT_EQ(page->previewTitle(), "");
    window->window->resize(1400, 900);
    test::settle(3);
    window->snapshots(QStringLiteral("pod_data_empty_1400x900"));

    // The recordings fail: Retry invalidates them.
    signOut();
    page->retry();
    ASSERT_TRUE(test::waitUntil([&] { return page->content() == MacOSPodDataPage::Content::recordingsError; }, 15000));
    EXPECT_FALSE(page->errorText().isEmpty());
    bothSizes(QStringLiteral("pod_data_error"));
    signInAs(coachA);
    page->retry();
    ASSERT_TRUE(test::waitUntil([&] { return page->content() == MacOSPodDataPage::Content::recordings; }, 15000));

    // The pod list fails: Retry reloads it.
    signOut();
    // Now the pod list itself is reloaded while signed out. Its error takes the place of the
    // recordings that were on show.
    run(c->notifier(podProvider).reloadData());
    ASSERT_TRUE(test::waitUntil([&] { return page->content() == MacOSPodDataPage::Content::podsError; }, 15000));
    signInAs(coachA);
    // The same retry() serves both failures. Here it has to bring back the pod list before the
    // page can show recordings again.
    page->retry();
    ASSERT_TRUE(test::waitUntil([&] { return page->content() == MacOSPodDataPage::Content::recordings; }, 15000));
    EXPECT_EQ(page->titleText(), "Pod Data - Unknown Pod");
}

TEST_F(PodRecordingsTest, PlainListCardsAndStates) {
    seed();
    // Without an id there is nothing to load, so the message is the only text and no waiting is
    // needed.
    auto* none = open(new PodDataPage(*c, std::nullopt, navigation()));
    EXPECT_EQ(none->shownTexts(), QStringList{"Pod not found."});
    window.reset();
    auto* page = open(new PodDataPage(*c, QString::fromLatin1(kPod), navigation()));
    // Each card gives two texts, a title and a subtitle, so three recordings make six. Card n has
    // its title at 2n and its subtitle at 2n + 1, counting from 0.
    ASSERT_TRUE(test::waitUntil([&] { return page->shownTexts().size() == 6; }, 15000));
    const DateTime start = DateTime::parse(QStringLiteral("2026-03-06T15:00:00Z")).toLocal();
    // A player, no distance: the start, the player and the minutes only.
    EXPECT_EQ(page->shownTexts()[2], "Academy Match");
    // The session lasted 59 s, which rounds to 1 min. The missing distance leaves no trailing
    // separator.
    EXPECT_EQ(page->shownTexts()[3], formatDateTime(start, DateForm::shortForm) + QStringLiteral(" \u00b7 Leo Stone \u00b7 1 min"));
    // The row counts in the loaded order, so 0 is the newest recording.
    page->openRecording(0);
    EXPECT_EQ(pushed, QStringList{"/sessions/details/5b000000-0000-4000-8000-000000000001"});
    bothSizes(QStringLiteral("pod_data_plain"));
    signOut();
    page->retry();
    // value(0) gives an empty string while the list has no texts, so the polling can pass through
    // that state without an out-of-range access.
    ASSERT_TRUE(test::waitUntil([&] { return page->shownTexts().value(0) == "Could not load pod data"; }, 15000));
    EXPECT_EQ(page->shownTexts().size(), 2);
    // The failed page goes away before signing in again, so the empty state below comes from a
    // newly opened one.
    window.reset();
    signInAs(coachA);
    auto* empty = open(new PodDataPage(*c, QStringLiteral("9f000000-0000-4000-8000-0000000000ff"), navigation()));
    ASSERT_TRUE(test::waitUntil([&] { return !empty->shownTexts().isEmpty(); }, 15000));
    EXPECT_EQ(empty->shownTexts(), (QStringList{"No recordings yet", "Sessions this pod records appear here once synced."}));
}

} // namespace
} // namespace kv
