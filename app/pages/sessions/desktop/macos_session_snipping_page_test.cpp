// The segment editor against the local backend: what the bars offer, storing for one player,
// the start of the application to everyone, trim and split, deletes, the details panel, cache
// points, Escape, and the snapshots.
#include "app/pages/sessions/desktop/macos_session_snipping_page.h"

#include "app/components/analytics/analytics_test_support.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_label_test_support.h"
#include "app/design_system/recording_navigator.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/sessions/desktop/components/snipping_panels.h"
#include "app/pages/sessions/desktop/components/snipping_timeline_chart.h"
#include "app/pages/sessions/desktop/session_page_test_support.h"
#include "app/providers/auth_providers.h"
#include "app/providers/sessions/segment_apply_provider.h"
#include "app/providers/sessions/segment_edit_provider.h"
#include "app/services/segment_processing_service.h"
#include "app/services/service_test_support.h"
#include "platform/base/task_guard.h"
#include "app/providers/display_preferences.h"
#include "platform/testing/readability.h"
#include "platform/testing/scoped_time_zone.h"

#include <optional>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <ctime>

namespace kv {
namespace {

using namespace devserver::test;

// Row ids are kept as std::string for the JSON rows, while the page's inputs and the provider keys
// take QString; this bridges the two.
QString snipText(const std::string& s) { return QString::fromStdString(s); }

// The FULL row the page under test edits, handed over as dataId; SetUp gives it a distance that no
// recording here adds up to.
const std::string kSnipRowA1 = "6b000000-0000-4000-8000-0000000007a1";
// The second player's row, which makes that player a target when segments are applied to everyone.
const std::string kSnipRowA2 = "6b000000-0000-4000-8000-0000000007a2";

// n points 100 ms apart from 09:00:00 UTC; speed cycles 0..6 m/s, 0.4 m per sample.
SharedGpsPoints snipRecording(int n) {
    // Shared rather than returned by value because the page keeps the opener's list itself, and
    // one test compares the two pointers.
    auto out = std::make_shared<std::vector<GPSDataPoint>>();
    out->reserve(size_t(n));
    const int64_t t0 = DateTime::utc(2026, 3, 3, 9).microsecondsSinceEpoch();
    // Distance is per sample, not running, so n points add up to about 0.4 * n metres. With 6001
    // points the last one lies exactly 600 s after the first, which gives round clock times in the
    // panel tests.
    for (int i = 0; i < n; ++i) {
        GPSDataPoint::Fields f;
        f.timestamp = DateTime::fromMicrosecondsSinceEpoch(t0 + int64_t(i) * 100000, true);
        f.velocity = double(i % 7);
        f.distance = 0.4;
        f.latitude = 51.5 + i * 1e-6;
        f.longitude = -0.1;
        out->emplace_back(f);
    }
    return out;
}

// start and end are percentages of the recording, not times or indexes. Without an id the segment
// counts as made in the editor; with one, deleting it asks first and goes to the backend.
SegmentModel snipStored(double start, double end, const QString& title, std::optional<QString> id = std::nullopt) {
    SegmentModel m;
    m.id = std::move(id);
    m.title = title;
    m.start = start;
    m.end = end;
    return m;
}

// Back hides the page, as leaving it would.
class SnippingNavigator : public test::RecordingNavigator {
public:
    // The base class records the call first. Hiding the page matters because its shown() goes by
    // isVisible(), so code that resumes after the close finds the page left.
    void backOr(const QString& fallback) override {
        RecordingNavigator::backOr(fallback);
        if (page) page->hide();
    }
    QWidget* page = nullptr;
};

class SnippingPageTest : public test::BackendPageTest<MacOSSessionSnippingPage, SnippingNavigator> {
protected:
    // The base fixture must be up before rows can be inserted, and the session and players come
    // before the session_data rows that name them. The 9999 m is a marker: 1000 points give about
    // 400 m, so a test that still reads 9999 knows the row was never recomputed.
    void SetUp() override {
        BackendPageTest::SetUp();
        useUtcAndPreferences();
        signInWithTeam();
        insertTuesdayTraining();
        insertRow("players", {{"id", playerA1}, {"first_name", "Ann"}, {"last_name", "Archer"}, {"coach_id", coachA}});
        insertRow("players", {{"id", playerA2}, {"first_name", "Ben"}, {"last_name", "Baker"}, {"coach_id", coachA}});
        insertRow("session_data", {{"id", kSnipRowA1}, {"session_id", sessionA}, {"player_id", playerA1}, {"full_or_drill", "FULL"},
                                   {"total_distance_m", 9999.0}});
        insertRow("session_data", {{"id", kSnipRowA2}, {"session_id", sessionA}, {"player_id", playerA2}, {"full_or_drill", "FULL"},
                                   {"total_distance_m", 1.0}});
    }
    // With the default 1000 points one percent is ten points, so a tap's segment of ten percent
    // covers about 100 samples. Tests alter the returned struct before passing it to open.
    SnippingPageInputs inputs(int n = 1000) {
        SnippingPageInputs in;
        in.sessionId = snipText(sessionA);
        in.dataId = snipText(kSnipRowA1);
        in.points = snipRecording(n);
        in.playerId = snipText(playerA1);
        in.playerMaxSpeed = 8.0;
        return in;
    }
    // Can be called repeatedly within a test: the old window goes before the new page is built,
    // and the back count restarts, so "backs == 1" speaks of the latest page alone. The navigator
    // has to be pointed at the new page too, or back would hide the wrong one.
    MacOSSessionSnippingPage* open(SnippingPageInputs in, int w = 1400, int h = 900) {
        window.reset();
        backs = 0;
        page = new MacOSSessionSnippingPage(*c, std::move(in), nav);
        nav.page = page;
        window = std::make_unique<test::PageWindow>(page, w, h);
        return page;
    }
    // An empty string means that no snackbar is up, so a wait can test for the first message
    // without a null check.
    QString snackbar() const {
        KvSnackBar* bar = SnackbarMessenger::of(window->window.get())->current();
        return bar ? bar->message() : QString();
    }
    // Finds a dialog by object name below the test window; null while it has not opened yet, which
    // the callers poll for.
    KvDialog* dialog(const char* name) const { return window->window->findChild<KvDialog*>(QString::fromLatin1(name)); }
    // A failed ASSERT leaves only this helper, not the calling test. The visibility check is
    // relative to the page, so a button that the present state hides fails here instead of
    // swallowing the click.
    void press(SnipButton* b) {
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isVisibleTo(page));
        QTest::mouseClick(b, Qt::LeftButton);
        test::settle(2);
    }
    // The dialog is opened by a coroutine and may not exist when the caller arrives, hence the
    // wait before the pointer is fetched. Yes clicks the primary button and no the secondary; the
    // casts give both branches of the conditional one type.
    void answer(const char* name, bool yes) {
        ASSERT_TRUE(test::waitUntil([&] { return dialog(name) != nullptr; }, 5000));
        KvDialog* d = dialog(name);
        QTest::mouseClick(yes ? static_cast<QWidget*>(d->primaryButton()) : static_cast<QWidget*>(d->secondaryButton()), Qt::LeftButton);
        test::settle(3);
    }
    // There is no filter on deleted_at, so a row that was deleted by marking it still comes back.
    // The delete test relies on this to read the mark.
    Json segmentsOf(const std::string& player) {
        return adminRows("session_segments", "id title start end player_id deleted_at", {{"player_id", {{"_eq", player}}}});
    }
    double rowDistance(const std::string& row) { return adminRow("session_data", row, "total_distance_m")["total_distance_m"].get<double>(); }
    void snapshots(const QString& name) {
        // The resize needs a few event loop turns to reach the layout before the picture is taken.
        // The size goes into the name so the two pictures do not collide.
        for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
            window->window->resize(size);
            test::settle(5);
            window->snapshots(name + QStringLiteral("_%1x%2").arg(size.width()).arg(size.height()));
        }
    }
};

TEST_F(SnippingPageTest, TheSpeedAxisFollowsTheSpeedUnit) {
    // Reads the axis from what the chart really paints. The repaint comes first so that the texts
    // belong to the current unit and not to an earlier frame.
    const auto axisTexts = [&] {
        page->chart()->repaint();
        QStringList out;
        for (const auto& t : test::paintedTexts(page->chart())) out << t.text;
        return out;
    };
    // The unit is set before the page opens to fix the starting point; the later change to m/s
    // then has to reach a page that is already open.
    test::runTask(c->notifier(speedUnitProvider).set(SpeedUnit::kmh));
    open(inputs());
    test::settle(3);
    QStringList texts = axisTexts();
    EXPECT_TRUE(texts.contains("KM/H")) << texts.join('|').toStdString();
    EXPECT_FALSE(texts.contains("M/S"));
    test::runTask(c->notifier(speedUnitProvider).set(SpeedUnit::ms));
    test::settle(3);
    texts = axisTexts();
    EXPECT_TRUE(texts.contains("M/S")) << texts.join('|').toStdString();
}

// The sidebar's summary and the segment's figures follow both display units.
TEST_F(SnippingPageTest, SidebarAndSegmentFiguresFollowTheDisplayUnits) {
    open(inputs(6001));
    page->handleChartTap(50);
    test::settle(2);
    // Picks the values that carry a unit: distance and speed from the recording's summary, then
    // distance and speed of the selected segment. The tap above selects its new segment, without
    // which the details panel would have nothing to show.
    const auto shown = [&] {
        const QStringList summary = page->sidebar()->summaryTexts(), figures = page->detailsPanel()->figureTexts();
        return QStringList{summary[2], summary[3], figures[1], figures[3]};
    };
    const QStringList metricTexts = shown();
    test::runTask(c->notifier(distanceUnitProvider).set(DistanceUnit::kilometers));
    test::runTask(c->notifier(speedUnitProvider).set(SpeedUnit::ms));
    test::settle(2);
    const QStringList other = shown();
    EXPECT_TRUE(metricTexts[0].endsWith(" m")) << metricTexts.join('|').toStdString();
    EXPECT_TRUE(metricTexts[1].endsWith(" km/h")) << metricTexts.join('|').toStdString();
    // The tap at 50 makes a segment from 50 to 60 %, which is 600 of the 6001 points: 600 * 0.4 m
    // = 240 m, and 0.24 km after the switch below.
    EXPECT_EQ(metricTexts[2], QStringLiteral("240 m"));
    EXPECT_TRUE(metricTexts[3].endsWith(" km/h"));
    EXPECT_TRUE(other[0].endsWith(" km")) << other.join('|').toStdString();
    EXPECT_TRUE(other[1].endsWith(" m/s"));
    EXPECT_EQ(other[2], QStringLiteral("0.24 km"));
    EXPECT_TRUE(other[3].endsWith(" m/s"));
}

TEST_F(SnippingPageTest, TheBarsOfferWhatTheStateAllows) {
    struct Case {
        const char* name;
        std::function<void(SnippingPageInputs&)> setup;
        std::function<void(MacOSSessionSnippingPage*)> edit;
        QStringList buttons;
    };
    // The button lists are compared whole and in order, so an extra button fails as well as a
    // missing one. TRIM needs one segment, a player and split mode off; without a player neither
    // it nor "Apply to Everyone" is offered.
    const Case cases[] = {
        {"empty list", {}, {}, {"Cancel", "Save Full Session"}},
        {"one segment", {}, [](auto* p) { p->handleChartTap(10); }, {"Cancel", "TRIM", "Apply to Player", "Apply to Everyone"}},
        {"two segments, all players", [](auto& in) { in.applyToAll = true; },
         [](auto* p) {
             p->handleChartTap(10);
             p->handleChartTap(50);
         },
         {"Cancel", "Apply to All Players"}},
        {"no player", [](auto& in) { in.playerId.reset(); }, [](auto* p) { p->handleChartTap(10); }, {"Cancel", "Apply to Player"}},
        {"split mode without a marker", {},
         [](auto* p) {
             p->handleChartTap(10);
             p->toggleSplitMode();
         },
         {"Cancel", "Apply to Player", "Apply to Everyone"}},
        {"split marker set", {},
         [](auto* p) {
             // Split mode changes what a tap means: this one places the marker at 40 % and adds no
             // segment. With the marker set, the split buttons take the place of "Save Full
             // Session".
             p->toggleSplitMode();
             p->handleChartTap(40);
         },
         {"Cancel", "KEEP LEFT", "KEEP RIGHT", "APPLY SPLIT"}},
        {"chart-cache points", [](auto& in) {
             // Asking for all players as well shows that thinned points win over applyToAll: only
             // "Apply to Player" is left.
             in.pointsFromChartCache = true;
             in.applyToAll = true;
         },
         [](auto* p) { p->handleChartTap(10); }, {"Cancel", "Apply to Player"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Setup has to run before open, since the inputs are moved into the page; edit needs the
        // finished page.
        SnippingPageInputs in = inputs();
        if (k.setup) k.setup(in);
        open(std::move(in));
        if (k.edit) k.edit(page);
        test::settle(2);
        EXPECT_EQ(page->bottomBar()->shownButtons(), k.buttons);
        // Compares two booleans, so it checks both directions: the note is there for chart cache
        // points and empty in the other cases.
        EXPECT_EQ(page->bottomBar()->noteText().isEmpty(), !page->inputs().pointsFromChartCache);
    }
}

TEST_F(SnippingPageTest, StoringForOnePlayerReplacesItsSegmentsAndRewritesTheRow) {
    // Inserted without an id, so it need not match the "x-1" the page is given below. If storing
    // left this row in place, the final count for the player would be three, not two.
    insertRow("session_segments", {{"session_id", sessionA}, {"player_id", playerA1}, {"title", "Old A"}, {"start", 0}, {"end", 30}});
    insertRow("session_segments", {{"session_id", sessionA}, {"player_id", playerA2}, {"title", "Ben's"}, {"start", 0}, {"end", 30}});
    SnippingPageInputs in = inputs();
    // Copied before the inputs are moved away; it is needed for the pointer comparison.
    const SharedGpsPoints points = in.points;
    in.existingSegments = std::vector<SegmentModel>{snipStored(0, 30, QStringLiteral("Old A"), QStringLiteral("x-1"))};
    open(std::move(in));
    // The page holds the opener's list itself, never a copy.
    EXPECT_EQ(page->inputs().points.get(), points.get());
    EXPECT_EQ(page->sidebar()->countText(), QStringLiteral("1/8"));
    page->handleChartTap(50);
    ASSERT_EQ(page->editor().segments.size(), 2u);
    press(page->bottomBar()->button(QStringLiteral("Apply to Player")));
    ASSERT_TRUE(test::waitUntil([&] { return backs == 1; }, 15000));
    EXPECT_EQ(snackbar(), QStringLiteral("Saved 2 segments with metrics"));
    const Json mine = segmentsOf(playerA1);
    ASSERT_EQ(mine.size(), 2u);
    QStringList titles;
    for (const Json& s : mine) titles << QString::fromStdString(s["title"].get<std::string>());
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Old A", "Segment 2"}));
    // The other player's segment is in the same session, so this shows that the replacement is
    // limited to session and player, not to the session alone.
    EXPECT_EQ(segmentsOf(playerA2).size(), 1u);
    // The row is recomputed in place from the covered samples only.
    std::vector<SegmentModel> covered = {snipStored(0, 30, "a"), snipStored(50, 60, "b")};
    // The expected count comes from the service's own index selection, so the test does not repeat
    // its rounding at the edges. The two windows cover about 400 of 1000 points, giving roughly
    // 160 m; an uncut recording would give about 400 m and fail. The tolerance is two samples.
    const size_t kept = SegmentProcessingService::segmentPointIndexes(1000, covered).size();
    EXPECT_LT(kept, 1000u);
    EXPECT_NEAR(rowDistance(kSnipRowA1), 0.4 * double(kept - 1), 0.4 * 2);
    EXPECT_EQ(adminRows("session_data", "id", {{"player_id", {{"_eq", playerA1}}}}).size(), 1u);
}

TEST_F(SnippingPageTest, ChartCachePointsStoreSegmentsOnly) {
    SnippingPageInputs in = inputs();
    in.pointsFromChartCache = true;
    open(std::move(in));
    EXPECT_FALSE(page->canCalculateMetrics());
    EXPECT_EQ(page->bottomBar()->noteText(), MacOSSessionSnippingPage::kCacheNote);
    // No full-session figures from thinned points either.
    EXPECT_EQ(page->bottomBar()->shownButtons(), QStringList{"Cancel"});
    page->handleChartTap(20);
    press(page->bottomBar()->button(QStringLiteral("Apply to Player")));
    ASSERT_TRUE(test::waitUntil([&] { return backs == 1; }, 15000));
    // The text lacks the "with metrics" that the same button reports for a full recording, and the
    // untouched 9999 m below confirms that the row was left alone.
    EXPECT_EQ(snackbar(), QStringLiteral("Saved 1 segments"));
    EXPECT_EQ(segmentsOf(playerA1).size(), 1u);
    EXPECT_DOUBLE_EQ(rowDistance(kSnipRowA1), 9999.0);
}

TEST_F(SnippingPageTest, ApplyToEveryoneClosesWhileThePlayersGoOn) {
    SnippingPageInputs in = inputs();
    in.applyToAll = true;
    open(std::move(in));
    page->handleChartTap(10);
    page->handleChartTap(60);
    // Held until the end of the test, so the provider still has a listener once the editor and its
    // own subscriptions are gone.
    auto sub = c->listen(segmentApplyProvider, [](const SegmentApplyStates&) {});
    press(page->bottomBar()->button(QStringLiteral("Apply to All Players")));
    ASSERT_TRUE(test::waitUntil([&] { return backs == 1; }, 15000));
    EXPECT_EQ(snackbar(), QStringLiteral("Applying segments to other players in the background\u2026"));
    // The other player's progress goes on after the editor has gone.
    window.reset();
    page = nullptr;
    // The key is checked before at(), which throws on a missing entry. The wait ends on whatever
    // status follows processing, so a failed run shows up at once in the next check instead of as
    // a timeout.
    ASSERT_TRUE(test::waitUntil([&] {
        const SegmentApplyStates s = c->read(segmentApplyProvider);
        return s.count(snipText(playerA2)) && s.at(snipText(playerA2)).status != SegmentApplyStatus::processing;
    }, 15000));
    EXPECT_EQ(c->read(segmentApplyProvider).at(snipText(playerA2)).status, SegmentApplyStatus::completed);
    // The reference player's segments are the session's now.
    EXPECT_EQ(segmentsOf(playerA1).size(), 2u);
}

TEST_F(SnippingPageTest, LeavingWhileTheStoreWaitsSendsNothing) {
    // The backend holds every request back; the coach leaves while the store waits.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Cancel", [&] { press(page->bottomBar()->button(QStringLiteral("Cancel"))); }},
        {"Escape", [&] {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(page, &escape);
         }},
        {"back", [] {}}, // the page is simply gone
    };
    for (const auto& [way, leave] : ways) {
        SCOPED_TRACE(way);
        open(inputs());
        page->handleChartTap(10);
        // The gate closes after the page is set up and before the click, so the store cannot slip
        // through. Waiting for a held request then proves that the job had really started when the
        // coach leaves.
        gate->hold();
        press(page->bottomBar()->button(QStringLiteral("Apply to Player")));
        ASSERT_TRUE(test::waitUntil([&] { return gate->held() > 0; }, 5000));
        EXPECT_TRUE(page->processing());
        leave();
        window.reset();
        page = nullptr;
        // Released only after the page is destroyed: the held request now gets its answer, and a
        // job that ignored the cancel would go on to write.
        gate->release();
        // The provider's state returning to 0 is taken as the end of the job. Checking the rows
        // earlier could pass merely because a write had not happened yet.
        ASSERT_TRUE(test::waitUntil([&] { return c->read(segmentEditProvider) == 0; }, 15000));
        test::settle(5);
        EXPECT_TRUE(segmentsOf(playerA1).empty());
        EXPECT_DOUBLE_EQ(rowDistance(kSnipRowA1), 9999.0);
    }
}

TEST_F(SnippingPageTest, AWriteWithoutAnswerEndsInAnErrorWithinTheTimeLimit) {
    struct Case {
        const char* button;
        int segments;
        QString error;
    };
    const Case cases[] = {
        {"Apply to Player", 1, QStringLiteral("Error saving segments: ")},
        {"Save Full Session", 0, QStringLiteral("Error saving session")},
    };
    // Cut to 300 ms so that the limit is what ends the job: the gate stays closed until after the
    // error, and the 3 s bound below leaves room for a slow machine.
    c->notifier(segmentEditProvider).setTimeLimit(std::chrono::milliseconds(300));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.button);
        open(inputs());
        // The number of taps decides which button exists: "Save Full Session" is offered for an
        // empty list, "Apply to Player" needs a segment.
        for (int i = 0; i < k.segments; ++i) page->handleChartTap(10 + 30 * i);
        gate->hold();
        QElapsedTimer clock;
        clock.start();
        press(page->bottomBar()->button(QString::fromLatin1(k.button)));
        ASSERT_TRUE(test::waitUntil([&] { return !page->processing(); }, 5000));
        EXPECT_LT(clock.elapsed(), 3000);
        // Only the start is compared, because the segment error goes on with the text of its
        // cause.
        EXPECT_TRUE(snackbar().startsWith(k.error)) << snackbar().toStdString();
        // The editor stays open with its segments, and nothing more goes out.
        EXPECT_EQ(backs, 0);
        EXPECT_EQ(int(page->editor().segments.size()), k.segments);
        // Opening the gate after the error lets the held request finish, so the checks below would
        // catch a write that arrives late.
        gate->release();
        ASSERT_TRUE(test::waitUntil([&] { return c->read(segmentEditProvider) == 0; }, 15000));
        EXPECT_TRUE(segmentsOf(playerA1).empty());
        EXPECT_DOUBLE_EQ(rowDistance(kSnipRowA1), 9999.0);
    }
}

TEST_F(SnippingPageTest, TrimAndSplitKeepTheirWindows) {
    // The end is exclusive, so 10 to 20 % of 1000 points is 100 up to but not including 200, and 0
    // to 100 % keeps them all.
    EXPECT_EQ(MacOSSessionSnippingPage::trimRange(1000, 10, 20), (std::pair<int64_t, int64_t>{100, 200}));
    EXPECT_EQ(MacOSSessionSnippingPage::trimRange(1000, 0, 100), (std::pair<int64_t, int64_t>{0, 1000}));
    // 25 % of 10 is 2.5, rounded up to 3. At 0 and 100 % the result is held to 1 and 9, so both
    // halves keep at least one point; with a single point no such index exists.
    EXPECT_EQ(MacOSSessionSnippingPage::splitIndex(10, 25), 3);
    EXPECT_EQ(MacOSSessionSnippingPage::splitIndex(10, 0), 1);
    EXPECT_EQ(MacOSSessionSnippingPage::splitIndex(10, 100), 9);
    EXPECT_FALSE(MacOSSessionSnippingPage::splitIndex(1, 50));
    EXPECT_EQ(MacOSSessionSnippingPage::saveErrorText(QString(200, QLatin1Char('x'))),
              QStringLiteral("Error saving segments: ") + QString(120, QLatin1Char('x')) + QStringLiteral("..."));

    // A trim closed with Cancel changes nothing; with "Trim" the row is the window's 100 points.
    open(inputs());
    page->handleChartTap(10);
    press(page->bottomBar()->button(QStringLiteral("TRIM")));
    answer("snippingConfirm", false);
    EXPECT_EQ(backs, 0);
    EXPECT_DOUBLE_EQ(rowDistance(kSnipRowA1), 9999.0);
    // The second press works only if cancelling gave the editor back in its former state, with its
    // segment and the TRIM button.
    press(page->bottomBar()->button(QStringLiteral("TRIM")));
    answer("snippingConfirm", true);
    ASSERT_TRUE(test::waitUntil([&] { return backs == 1; }, 20000));
    EXPECT_EQ(snackbar(), QStringLiteral("Session trimmed successfully"));
    // The 100 kept points have 99 steps between them: 99 * 0.4 m = 39.6 m.
    EXPECT_NEAR(rowDistance(kSnipRowA1), 0.4 * 99, 0.4 * 2);

    // Split of one point fails and leaves the editor open.
    open(inputs(1));
    page->toggleSplitMode();
    page->handleChartTap(50);
    press(page->bottomBar()->button(QStringLiteral("APPLY SPLIT")));
    answer("snippingConfirm", true);
    // processing() is also false before the work begins, so the wait needs the message too. The
    // window is new, so a message from the trim cannot satisfy it.
    ASSERT_TRUE(test::waitUntil([&] { return !page->processing() && !snackbar().isEmpty(); }, 15000));
    EXPECT_EQ(snackbar(), QStringLiteral("Error applying split"));
    EXPECT_EQ(backs, 0);

    // Split keeping the right half of 1,000 points at 25 %: 750 points.
    open(inputs());
    page->toggleSplitMode();
    page->handleChartTap(25);
    press(page->bottomBar()->button(QStringLiteral("KEEP RIGHT")));
    EXPECT_EQ(page->editor().keptHalf, QStringLiteral("right"));
    press(page->bottomBar()->button(QStringLiteral("APPLY SPLIT")));
    answer("snippingConfirm", true);
    ASSERT_TRUE(test::waitUntil([&] { return backs == 1; }, 20000));
    // The split index is 250, so the right half is points 250 to 999: 750 points, 749 steps, 299.6
    // m. Keeping the left half would give about 99.6 m.
    EXPECT_NEAR(rowDistance(kSnipRowA1), 0.4 * 749, 0.4 * 2);
}

TEST_F(SnippingPageTest, DeletingAStoredSegmentIsConfirmedAndReported) {
    const std::string stored = "5c000000-0000-4000-8000-0000000007c1";
    insertRow("session_segments", {{"id", stored}, {"session_id", sessionA}, {"player_id", playerA1}, {"title", "Stored"}, {"start", 0}, {"end", 30}});
    SnippingPageInputs in = inputs();
    // Both segments carry an id, but only the first has a row in the backend. The second is there
    // for the delete that must be refused.
    in.existingSegments = std::vector<SegmentModel>{snipStored(0, 30, QStringLiteral("Stored"), snipText(stored)),
                                                    snipStored(40, 50, QStringLiteral("Gone"), QStringLiteral("5c000000-0000-4000-8000-0000000007c9"))};
    open(std::move(in));
    // Selecting the later segment makes the index shift visible: when index 0 goes, the same
    // segment has to be selected as index 0.
    page->selectFromSidebar(1);
    // Cancel keeps it.
    spawn(page->deleteSegment(0), "test");
    answer("snippingConfirm", false);
    EXPECT_EQ(page->editor().segments.size(), 2u);
    // Delete removes it at once, sends it, and says so when it is done; the selection follows.
    spawn(page->deleteSegment(0), "test");
    answer("snippingConfirm", true);
    // Checked before waiting for the backend, since the list and the selection change as soon as
    // the dialog is confirmed.
    EXPECT_EQ(page->editor().selected, 0);
    ASSERT_TRUE(test::waitUntil([&] { return snackbar() == QStringLiteral("Segment deleted"); }, 15000));
    // The stored row is marked with a time and not removed, so it can still be read here.
    EXPECT_FALSE(segmentsOf(playerA1)[0]["deleted_at"].is_null());
    ASSERT_EQ(page->editor().segments.size(), 1u);
    // A delete the backend refuses puts the segment back and says so.
    spawn(page->deleteSegment(0), "test");
    answer("snippingConfirm", true);
    // The size is 1 before the removal as well as after the restore, so it cannot tell the two
    // apart. The changed message shows that the refusal has arrived.
    ASSERT_TRUE(test::waitUntil([&] { return page->editor().segments.size() == 1 && snackbar() != QStringLiteral("Segment deleted"); }, 15000));
    EXPECT_EQ(page->editor().segments[0].title, QStringLiteral("Gone"));
    EXPECT_EQ(page->editor().selected, 0);
    EXPECT_FALSE(snackbar().isEmpty());
    // A segment made here goes without a question.
    page->handleChartTap(80);
    spawn(page->deleteSegment(1), "test");
    test::settle(3);
    EXPECT_EQ(dialog("snippingConfirm"), nullptr);
    EXPECT_EQ(page->editor().segments.size(), 1u);
}

TEST_F(SnippingPageTest, DetailsPanelTimesAndFigures) {
    open(inputs(6001)); // 09:00:00 to 09:10:00
    EXPECT_FALSE(page->detailsPanel()->isVisible());
    page->handleChartTap(50);
    test::settle(2);
    SnippingDetailsPanel* d = page->detailsPanel();
    ASSERT_TRUE(d->isVisible());
    EXPECT_EQ(d->titleText(), QStringLiteral("Segment 1"));
    // Half of the 600 s is 09:05:00, and the segment's ten percent is one minute.
    EXPECT_EQ(d->startField()->text(), QStringLiteral("09:05:00"));
    EXPECT_EQ(d->endField()->text(), QStringLiteral("09:06:00"));
    EXPECT_EQ(d->figureTexts()[0], QStringLiteral("50% - 60%"));
    EXPECT_EQ(d->figureTexts()[4], QStringLiteral("600"));
    EXPECT_EQ(d->figureTexts()[1], QStringLiteral("240 m"));
    struct Case {
        bool start;
        const char* text;
        QString error;
    };
    // The rows run in order on the same segment, 09:05 to 09:06. A refused entry leaves it
    // unchanged, which the next row counts on: 09:06:30 lies past the end and 09:04:00 before the
    // start. The last two rows are accepted and move it to 09:02 through 09:10.
    const Case cases[] = {
        {true, "09:5", SnippingDetailsPanel::kInvalidText},
        {true, "09:06:30", SnippingDetailsPanel::kBeforeEndText},
        {false, "09:04:00", SnippingDetailsPanel::kAfterStartText},
        {false, "25:61:00", SnippingDetailsPanel::kInvalidText},
        {true, "09:02:00", QString()},
        {false, "09:20:00", QString()}, // after the last point: the end
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        QLineEdit* field = k.start ? d->startField() : d->endField();
        field->setFocus();
        // Selected so that the typed text replaces the old time; Return is what submits it.
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(k.text));
        QTest::keyClick(field, Qt::Key_Return);
        test::settle(1);
        EXPECT_EQ(k.start ? d->startError() : d->endError(), k.error);
    }
    // 09:02:00 is 120 s in, which is point 1200 at ten points a second. The percentage is taken of
    // the 6001 points, so it is just under 20.
    EXPECT_NEAR(page->editor().segments[0].start, 1200.0 / 6001 * 100, 1e-9);
    EXPECT_DOUBLE_EQ(page->editor().segments[0].end, 100);
    EXPECT_EQ(d->endField()->text(), QStringLiteral("09:10:00"));
    // A drag on the chart refreshes the fields; the name field names the segment.
    page->handleSegmentDrag(0, -100, page->chart()->area().width());
    EXPECT_NE(d->startField()->text(), QStringLiteral("09:02:00"));
    d->nameField()->setFocus();
    QTest::keyClicks(d->nameField(), QStringLiteral("Press"));
    QTest::keyClick(d->nameField(), Qt::Key_Return);
    EXPECT_EQ(page->editor().segments[0].title, QStringLiteral("Press"));
    EXPECT_EQ(page->sidebar()->model()->data(page->sidebar()->model()->index(0), SnippingSegmentListModel::nameRole).toString(),
              QStringLiteral("Press"));
    // Escape leaves the page on the key-down only.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(page, &escape);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(page, &repeat);
    EXPECT_EQ(backs, 1);
}

TEST_F(SnippingPageTest, RenameDialogAndSidebarClicks) {
    open(inputs());
    page->handleChartTap(10);
    page->handleChartTap(40);
    page->selectFromSidebar(0); // the segment at 40 was selected by its tap
    EXPECT_EQ(page->editor().selected, 0);
    QListView* list = page->sidebar()->list();
    const QRect row = list->visualRect(page->sidebar()->model()->index(1));
    // The first click on the row selects it and the second, on the same spot, clears the
    // selection.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center() - QPoint(60, 0));
    EXPECT_EQ(page->editor().selected, 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center() - QPoint(60, 0));
    EXPECT_FALSE(page->editor().selected);
    // The pencil opens the name dialog; Save with blanks keeps them, with nothing clears the name.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, SnippingSegmentDelegate::renameRect(row).center().toPoint());
    ASSERT_TRUE(test::waitUntil([&] { return dialog("segmentNameDialog") != nullptr; }, 5000));
    auto* field = dialog("segmentNameDialog")->findChild<QLineEdit*>(QStringLiteral("segmentNameField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Enter segment name"));
    // Blanks are not trimmed: the title becomes two spaces. Only an empty field, tried below,
    // resets the title to none.
    QTest::keyClicks(field, QStringLiteral("  "));
    QTest::keyClick(field, Qt::Key_Return);
    test::settle(3);
    EXPECT_EQ(page->editor().segments[1].title, QStringLiteral("  "));
    spawn(page->editSegmentName(1), "test");
    ASSERT_TRUE(test::waitUntil([&] { return dialog("segmentNameDialog") != nullptr; }, 5000));
    // Looked up again because the first field belonged to the dialog that has closed.
    field = dialog("segmentNameDialog")->findChild<QLineEdit*>(QStringLiteral("segmentNameField"));
    field->clear();
    answer("segmentNameDialog", true);
    EXPECT_FALSE(page->editor().segments[1].title);
    // Clear All asks, then empties the list without sending anything.
    press(page->toolbar()->clearAllButton());
    answer("snippingConfirm", true);
    EXPECT_TRUE(page->editor().segments.empty());
    EXPECT_FALSE(page->toolbar()->clearAllButton()->isVisibleTo(page));
    EXPECT_EQ(page->sidebar()->countText(), QStringLiteral("0/8"));
}

TEST_F(SnippingPageTest, Snapshots) {
    SessionModel session;
    session.id = snipText(sessionA);
    session.activity = QStringLiteral("training");
    SnippingPageInputs in = inputs(36000);
    in.session = session;
    open(in);
    // The last of 36000 points lies at 3599.9 s, shown as 59m 59s. The distance is 36000 * 0.4 m,
    // and the top speed of 6 m/s is 21.6 km/h.
    EXPECT_EQ(page->sidebar()->summaryTexts(), (QStringList{"36000 pts", "59m 59s", "14400 m", "21.6 km/h"}));
    snapshots(QStringLiteral("snipping_empty"));
    const char* names[] = {"Warm-up", "Rondo", "Press", "Build-up", "Transition", "Set pieces", "Small-sided game", "Cool-down"};
    std::vector<SegmentModel> named;
    // Starts lie 12.5 % apart and each segment is 10 % wide, so the last ends at 97.5 % and a gap
    // of 2.5 % stays between neighbours.
    for (int i = 0; i < 8; ++i) named.push_back(snipStored(i * 12.5, i * 12.5 + 10, QString::fromLatin1(names[i])));
    // in is copied into each page, not moved, so the same recording and session serve the
    // following pictures.
    in.existingSegments = named;
    open(in);
    EXPECT_EQ(page->sidebar()->countText(), QStringLiteral("8/8"));
    // Eight is the limit in the count text, so the add button is gone.
    EXPECT_FALSE(page->sidebar()->addButton()->isVisibleTo(page));
    snapshots(QStringLiteral("snipping_eight"));
    page->selectFromSidebar(2);
    test::settle(2);
    snapshots(QStringLiteral("snipping_selected"));
    in.existingSegments = std::vector<SegmentModel>{named[1], named[4]};
    open(in);
    page->toggleSplitMode();
    // The marker falls inside the segment from 50 to 60 %, so the picture shows both drawn over
    // each other.
    page->handleChartTap(55);
    snapshots(QStringLiteral("snipping_split"));
}

} // namespace
} // namespace kv
