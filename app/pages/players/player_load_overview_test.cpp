// The player load panel on the local backend: its sections with and without rows, the units and
// colours of the load cards, the readiness card, the ACWR trend's scale, the return-to-play
// entry, and the tracker page it opens and reloads after.
#include "app/pages/players/player_load_overview.h"

#include "app/components/acwr_ring.h"
#include "app/components/brutalist_back_button.h"
#include "app/components/components_test_window.h"
#include "app/components/kv_line_chart.h"
#include "app/components/return_to_play/rtp_parts.h"
#include "app/components/return_to_play/rtp_status_components.h"
#include "app/design_system/kv_page_route.h"
#include "app/design_system/overlay_host.h"
#include "app/models/display_units.h"
#include "app/pages/load_management/load_recommendations_card.h"
#include "app/pages/load_management/load_trends_chart.h"
#include "app/pages/return_to_play/return_to_play_tracker_page.h"
#include "app/pages/return_to_play/sheets/rtp_clearance_sheet.h"
#include "app/pages/return_to_play/sheets/rtp_load_sheet.h"
#include "app/pages/return_to_play/sheets/rtp_note_sheet.h"
#include "app/pages/return_to_play/sheets/rtp_progress_sheet.h"
#include "app/providers/display_preferences.h"
#include "app/providers/player_performance/player_load_test_support.h"
#include "app/providers/player_performance/player_sessions_provider.h"
#include "app/providers/player_performance/player_stats_provider.h"
#include "app/models/load_management/load_test_support.h"
#include "app/services/return_to_play_service.h"
#include "devserver/demo_data.h"
#include "platform/testing/run_task.h"
#include "platform/testing/widget_actions.h"

#include <QScrollArea>
#include <QTest>
#include <QAbstractAxis>
#include <QChartView>

namespace kv {
namespace {

using Entry = PlayerLoadOverview::RtpEntry;

// Sets only the three load figures, in the order ratio, acute, chronic, and leaves the other
// fields at their defaults. The arguments are all doubles, so a swapped pair would compile without
// a warning.
PlayerPerformance perf(double acwr, double acute, double chronic) {
    PlayerPerformance p;
    p.acwr = acwr;
    p.acuteLoad = acute;
    p.chronicLoad = chronic;
    return p;
}

// Opens the panel in a test window for one player at a time. A test sets currentId before it calls
// open(), because open() ends in settled(), and settled() polls the providers of currentId, not
// those of the id given to the panel.
class PlayerLoadOverviewTest : public test::PlayerLoadBackendTest {
protected:
    // The base set-up comes first because the sign-in and the window work on what it prepares.
    void SetUp() override {
        PlayerLoadBackendTest::SetUp();
        signInHolder(devserver::test::coachA);
        window = std::make_unique<test::Window>();
    }
    // Undoes the set-up in reverse. Routes close first, then the window goes with the panels in
    // it, and the base comes last, since the panels were built on the container c that the base
    // supplies.
    void TearDown() override {
        for (OverlayRoute* r : window->get()->findChildren<OverlayRoute*>()) closeRouteOf(r->content());
        // Runs the event loop for a moment so that the closing routes can finish while their
        // window still exists.
        QTest::qWait(50);
        window.reset();
        PlayerLoadBackendTest::TearDown();
    }
    // The window owns the panel once it is in the column, so the returned pointer must not be used
    // after the window is reset. The parameter perf hides the helper of that name inside this
    // method; callers still reach the helper.
    PlayerLoadOverview* open(const std::string& id, PlayerPerformance perf = {}, const char* name = "Lucas Turner") {
        overview = new PlayerLoadOverview(*c, q(id), QString::fromLatin1(name), std::move(perf));
        window->column->addWidget(overview, 1);
        overview->show();
        settled();
        return overview;
    }
    // Until every holder of the panel has its data or error.
    void settled() {
        // A provider that ends in an error also counts as settled, since only isLoading is asked.
        // The check is an EXPECT, so running out of the 30 seconds marks the test failed but lets
        // it go on.
        EXPECT_TRUE(test::waitUntil(
            [&] {
                return !c->read(playerLoadMetricsProvider(idOf())).isLoading() && !c->read(playerRTPProgressionProvider(idOf())).isLoading() &&
                       !c->read(playerACWRHistoryProvider(idOf())).isLoading() &&
                       !c->read(playerSessionsProvider(PlayerSessionsKey{84, idOf()})).isLoading() &&
                       !c->read(playerSessionsProvider(PlayerSessionsKey{28, idOf()})).isLoading();
            },
            30000));
        // The providers may be ready before the widgets have heard of it; this delivers what is
        // queued so that the getters read the rebuilt panel.
        QCoreApplication::processEvents();
    }
    QString idOf() const { return currentId; }
    // Inserts a plan row with a fixed injury. The flag sets both is_active and the stage: true
    // gives partialTraining and false gives monitoring, so the two columns agree. The history,
    // notes and loads start as empty arrays.
    std::string plan(const std::string& playerId, bool active) {
        return insertId("return_to_play", {{"player_id", playerId},       {"injury_type", "Ankle sprain"}, {"injury_date", "2025-01-10"},
                                           {"current_stage", active ? "partialTraining" : "monitoring"},
                                           {"is_active", active},        {"injury_description", "Rolled ankle"},
                                           {"stage_started_at", "2025-02-01T10:00:00Z"},  {"stage_history", Json::array()},
                                           {"notes", Json::array()},     {"load_data", Json::array()}});
    }
    // The assertion leaves only this method when the widget is null. The test is then marked
    // failed, nothing is dereferenced, and the caller carries on with its next line.
    void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        test::click(w);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<test::Window> window;
    // Points to the panel opened last and does not own it; a test that opens a second one deletes
    // the first itself.
    PlayerLoadOverview* overview = nullptr;
    QString currentId;
};

TEST(PlayerLoadOverviewRules, CardColoursReadinessAndTheTrendScale) {
    // Each row holds a percentage with its fatigue and its recovery colour. The scales run in
    // opposite directions: 80 is red as fatigue and green as recovery. Neighbouring rows bracket
    // the limits, so fatigue turns red somewhere above 75 and at the latest at 80, and recovery
    // leaves red above 10 and at the latest at 25.
    const std::tuple<double, KvColor, KvColor> values[] = {{80, KvColor::red, KvColor::green},  {75, KvColor::amber, KvColor::green},
                                                           {60, KvColor::amber, KvColor::amber}, {25, KvColor::green, KvColor::amber},
                                                           {10, KvColor::green, KvColor::red}};
    for (const auto& [v, fatigue, recovery] : values) {
        EXPECT_EQ(PlayerLoadOverview::fatigueColor(v), fatigue) << v;
        EXPECT_EQ(PlayerLoadOverview::recoveryColor(v), recovery) << v;
    }
    struct Readiness {
        const char* value;
        const char* label;
        KvColor color;
    };
    // "MODERATE" and "FATIGUED", what the assessment gives, read as their cards, not "Unknown".
    const Readiness readiness[] = {{"READY", "Ready", KvColor::green},
                                   {"MODERATE", "Moderate Caution", KvColor::amber},
                                   {"MODERATE_CAUTION", "Moderate Caution", KvColor::amber},
                                   {"FATIGUED", "High Fatigue", KvColor::amber},
                                   {"HIGH_FATIGUE", "High Fatigue", KvColor::amber},
                                   {"AT_RISK", "At Risk", KvColor::red},
                                   {"POOR_RECOVERY", "Poor Recovery", KvColor::red},
                                   {"INSUFFICIENT_DATA", "Insufficient Data", KvColor::inkSubtle},
                                   {"UNKNOWN", "Unknown", KvColor::inkSubtle},
                                   {"", "Unknown", KvColor::inkSubtle}};
    for (const Readiness& r : readiness) {
        EXPECT_EQ(PlayerLoadOverview::readinessLook(r.value).label, QString::fromLatin1(r.label)) << r.value;
        EXPECT_EQ(PlayerLoadOverview::readinessLook(r.value).color, r.color) << r.value;
    }
    const DateTime d = DateTime::utc(2025, 3, 1);
    // The highest point sets the scale, not the last one, and the top is a half step with some
    // headroom. A peak of 1.739 still fits under 2.0, but 1.8 is given 2.5 although it is itself
    // below 2.0.
    EXPECT_EQ(PlayerLoadOverview::acwrTrendMaxY({{d, 1.739}, {d, 0.4}}), 2.0);
    EXPECT_EQ(PlayerLoadOverview::acwrTrendMaxY({{d, 1.8}}), 2.5);
    // Without points there is no peak to measure, and the axis still gets the usable range up to
    // 2.0.
    EXPECT_EQ(PlayerLoadOverview::acwrTrendMaxY({}), 2.0);
}

TEST_F(PlayerLoadOverviewTest, APlayerWithoutRows) {
    const std::string id = player("Nia");
    currentId = q(id);
    open(id, perf(0, 0, 0));
    // The list is compared whole, so the trend's note must be the only one. The weekly chart and
    // the recommendation leave no note behind; they are absent, and their getters return null.
    EXPECT_EQ(overview->notes(), QStringList{"ACWR trend needs a few more sessions."});
    EXPECT_EQ(overview->trendsChart(), nullptr);
    EXPECT_EQ(overview->recommendationCard(), nullptr);
    EXPECT_EQ(overview->loadCardTitles(), (QStringList{"Acute Load", "Chronic Load", "Fatigue Index", "Recovery"}));
    // The two loads print the zeros passed in through perf. With no rows fatigue reads 0 and
    // recovery 100, a rested player, so both cards are green below instead of showing a missing
    // value.
    EXPECT_EQ(overview->loadCardValues(), (QStringList{"0 m", "0 m", "0 %", "100 %"}));
    // The colours follow the order of the titles, so index 2 is the fatigue card and index 3 the
    // recovery card.
    EXPECT_EQ(overview->loadCardColors()[2], KvColor::green);
    EXPECT_EQ(overview->loadCardColors()[3], KvColor::green);
    EXPECT_EQ(overview->readinessText(), QStringLiteral("Unknown"));
    EXPECT_EQ(overview->recommendationText(), QStringLiteral("No session data available"));
    EXPECT_EQ(overview->rtpEntry(), Entry::start);
}

TEST_F(PlayerLoadOverviewTest, UnitsTheRingsPlaceAndAPlayersRows) {
    // Pins the local zone, so that the day and week a row falls in do not depend on the machine
    // that runs the test.
    test::ScopedTimeZone tz("UTC");
    const std::string id = player("Ola");
    currentId = q(id);
    // Writes twelve rows whose session argument runs from 5 to 797 in steps of 72. The first
    // distance climbs from 800 to 1240 while the second stays at 90, which gives the trend enough
    // rows to be drawn.
    for (int i = 0; i < 12; ++i) row(session(24.0 * 3 * i + 5), id, {{"hmld_distance_m", 800 + 40 * i}, {"explosive_distance_m", 90}});
    open(id, perf(1.1, 12345.6, 9876.5));
    // Metres are rounded to whole numbers, so 12345.6 reads 12346. Only the first two cards are
    // compared, as the other two are percentages and have no distance unit.
    EXPECT_EQ(overview->loadCardValues().mid(0, 2), (QStringList{"12346 m", "9877 m"}));
    // Changes the preference while the panel is open. The cards have to follow it without a new
    // performance being passed in: 12345.6 m becomes 12.35 km and 9876.5 m becomes 9.88 km.
    test::runTask(c->notifier(distanceUnitProvider).set(DistanceUnit::kilometers), 10000);
    QCoreApplication::processEvents();
    EXPECT_EQ(overview->loadCardValues().mid(0, 2), (QStringList{"12.35 km", "9.88 km"}));
    // With rows: the ACWR trend with its three dashed lines, the weekly chart, the recommendation.
    ASSERT_NE(overview->acwrChart(), nullptr);
    EXPECT_EQ(overview->acwrChart()->spec().references.size(), 3u);
    EXPECT_GE(overview->acwrChart()->spec().maxY, 2.0);
    // Comparing the remainder with exactly 0.0 works because multiples of 0.5 have an exact binary
    // form; a step such as 0.1 would need a tolerance.
    EXPECT_EQ(std::fmod(overview->acwrChart()->spec().maxY, 0.5), 0.0);
    // Its scale reads in full in a narrow sidebar, never cut to "…".
    for (QAbstractAxis* axis : overview->acwrChart()->findChild<QChartView*>()->chart()->axes()) EXPECT_FALSE(axis->truncateLabels());
    ASSERT_NE(overview->trendsChart(), nullptr);
    EXPECT_EQ(overview->trendsChart()->shown(), LoadTrendsChart::Shown::chart);
    ASSERT_NE(overview->recommendationCard(), nullptr);
    EXPECT_FALSE(overview->recommendationCard()->titleText().isEmpty());
    // The ring beside the cards, and above them under 600 px.
    overview->setFixedWidth(900);
    // The place of the ring changes when the resize is handled, so the events must run before
    // ringAbove() is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(overview->ringAbove());
    overview->setFixedWidth(560);
    QCoreApplication::processEvents();
    EXPECT_TRUE(overview->ringAbove());
}

TEST_F(PlayerLoadOverviewTest, TheReturnToPlayEntryByPlan) {
    const std::string done = player("Ben"), active = player("Lucas");
    // Ben has a plan on record, but a finished one. His entry must look like that of a player who
    // never had a plan, so a row alone is not enough to make it active.
    plan(done, false);
    plan(active, true);
    currentId = q(done);
    open(done);
    EXPECT_EQ(overview->rtpEntry(), Entry::start);
    // Removes the first panel from the window before the second goes into the same column; open()
    // then overwrites the pointer.
    delete overview;
    currentId = q(active);
    open(active);
    EXPECT_EQ(overview->rtpEntry(), Entry::active);
    // Checks only that a percentage is shown, so the test does not depend on how progress is
    // worked out from the stage.
    EXPECT_TRUE(overview->findChild<KvLabel*>(QStringLiteral("rtpProgress"))->text().endsWith(QLatin1Char('%')));
    EXPECT_EQ(overview->findChild<KvLabel*>(QStringLiteral("rtpInjuryType"))->text(), QStringLiteral("Ankle sprain"));
}

TEST_F(PlayerLoadOverviewTest, StartingAPlanFromTheStartButtonAndClosingByEscape) {
    const std::string id = player("Mia");
    currentId = q(id);
    open(id);
    ASSERT_EQ(overview->rtpEntry(), Entry::start);
    click(overview->rtpButton());
    ReturnToPlayTrackerPage* page = nullptr;
    // The condition stores the page it finds. The page can exist while it is still loading, so
    // both parts are needed, and the first keeps the second from being called on null.
    ASSERT_TRUE(test::waitUntil([&] { return (page = window->get()->findChild<ReturnToPlayTrackerPage*>()) && page->shown() != ReturnToPlayTrackerPage::Shown::loading; }, 30000));
    EXPECT_EQ(page->shown(), ReturnToPlayTrackerPage::Shown::empty);
    // The tracker must sit in a page route, since the Escape key below is sent to that route and
    // not to the page.
    EXPECT_NE(pageRouteOf(page), nullptr);
    // A plan started on the page shows in the entry once the page is closed by Escape.
    test::runTask(ReturnToPlayTrackerPage::confirm(QPointer<ReturnToPlayTrackerPage>(page), ReturnToPlayTrackerPage::Action::start,
                                                   QStringLiteral("Knee"), QStringLiteral("Twisted"), std::nullopt, 0),
                  30000);
    // The plan was started through confirm() directly, without the sheet. The open page has to
    // move from empty to plan by itself; the steps after this depend on it, hence an ASSERT.
    ASSERT_EQ(page->shown(), ReturnToPlayTrackerPage::Shown::plan);
    QTest::keyClick(pageRouteOf(page), Qt::Key_Escape);
    // Closing and reloading are waited for apart. The count shows that the panel noticed exactly
    // one close, and the entry turns active only later, when its data has been fetched again.
    ASSERT_TRUE(test::waitUntil([&] { return overview->trackerCloses() == 1; }, 10000));
    ASSERT_TRUE(test::waitUntil([&] { return overview->rtpEntry() == Entry::active; }, 30000));
    EXPECT_EQ(overview->findChild<KvLabel*>(QStringLiteral("rtpInjuryType"))->text(), QStringLiteral("Knee"));
}

// Lucas Turner of the demo data: View RTP Progress, clearance, progress, a note and a load
// through the sheets, and back: the entry reloads with the new stage.
class DemoLucasTest : public PlayerLoadOverviewTest {};

TEST_F(DemoLucasTest, ViewProgressClearProgressAnnotateAndBack) {
    ASSERT_TRUE(devserver::seedDemoData(*server));
    // Takes the place of the coach signed in by the set-up, and comes after the seeding that
    // supplies the demo data. The stored note is checked against this id at the end.
    signInHolder(devserver::demoCoachId);
    const std::string lucas = "de040000-0000-4000-8000-000000000006";
    currentId = q(lucas);
    open(lucas, perf(0.9, 3900, 4200));
    ASSERT_EQ(overview->rtpEntry(), Entry::active);
    EXPECT_EQ(overview->findChild<RTPStatusBadge*>()->text().contains(QStringLiteral("Partial")), true)
        << overview->findChild<RTPStatusBadge*>()->text().toStdString();
    click(overview->rtpButton());
    ReturnToPlayTrackerPage* page = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (page = window->get()->findChild<ReturnToPlayTrackerPage*>()) && page->shown() == ReturnToPlayTrackerPage::Shown::plan; }, 30000));
    // More than one widget may carry the same object name, so the first one visible within the
    // page is taken. If none is, the null goes to click(), which reports it.
    auto visible = [&](const char* name) -> QWidget* {
        for (QWidget* w : page->findChildren<QWidget*>(QString::fromLatin1(name)))
            if (w->isVisibleTo(page)) return w;
        return nullptr;
    };
    // Finds the sheet that is open now. A closed sheet may stay in the widget tree for a while, so
    // its route is asked too; otherwise the next step could pick up the previous sheet.
    auto sheetOf = [&]() -> RtpSheetFrame* {
        for (auto* s : window->get()->findChildren<RtpSheetFrame*>()) {
            const OverlayRoute* r = OverlayRoute::of(s);
            if (s->isVisible() && r && !r->isClosed()) return s;
        }
        return nullptr;
    };
    // Presses the sheet's button and waits until no sheet is open before the next step begins. The
    // sheet may be gone by then, so s is not touched after the click.
    auto confirm = [&](RtpSheetFrame* s) {
        ASSERT_NE(s, nullptr);
        QTest::mouseClick(s->confirmButton(), Qt::LeftButton, {}, s->confirmButton()->rect().center());
        EXPECT_TRUE(test::waitUntil([&] { return sheetOf() == nullptr; }, 30000));
        QCoreApplication::processEvents();
    };
    // The argument is a null pointer that only carries the sheet's type, from which the cast below
    // is built. A sheet of another type casts to null, and the wait goes on.
    auto waitFor = [&](auto* type) {
        using S = std::remove_pointer_t<decltype(type)>;
        S* s = nullptr;
        EXPECT_TRUE(test::waitUntil([&] { return (s = qobject_cast<S*>(sheetOf())) != nullptr; }));
        QTest::qWait(280);
        return s;
    };
    QTest::qWait(150);
    click(visible("rtpGrantClearance"));
    auto* clearance = waitFor(static_cast<RTPClearanceSheet*>(nullptr));
    clearance->notesField()->setText(QStringLiteral("Cleared for contact"));
    confirm(clearance);
    // The card is looked up again after the clearance rather than kept from before, because the
    // page may have rebuilt it.
    click(page->findChild<RTPStageCard*>()->progressButton());
    auto* progress = waitFor(static_cast<RTPProgressSheet*>(nullptr));
    progress->notesField()->setText(QStringLiteral("No pain in drills"));
    confirm(progress);
    click(visible("rtpQuickNote"));
    auto* note = waitFor(static_cast<RTPNoteSheet*>(nullptr));
    note->noteField()->setText(QStringLiteral("Full pace without pain"));
    confirm(note);
    click(visible("rtpQuickLoad"));
    auto* load = waitFor(static_cast<RTPLoadSheet*>(nullptr));
    load->distanceField()->setText(QStringLiteral("5200"));
    confirm(load);
    // Reads the plan back through a new service, so the checks below concern what the server
    // stored and not what the page holds in memory.
    const auto stored = test::runTask(ReturnToPlayService(ClientSource(&svc::signedInClient)).getProgression(q(lucas)), 30000);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->currentStage, RTPStage::fullTraining);
    // The counts are totals for the plan: one load is entered here and two are stored. A change to
    // this player's demo rows can therefore change the numbers expected here.
    EXPECT_EQ(stored->notes.size(), 2u);
    EXPECT_EQ(stored->notes.back().authorId, QString::fromLatin1(devserver::demoCoachId));
    EXPECT_EQ(stored->loadData.size(), 2u);
    // The page's back control closes it; the entry reloads.
    click(visible("pageBack"));
    ASSERT_TRUE(test::waitUntil([&] { return overview->trackerCloses() == 1; }, 10000));
    // The badge is searched for on each poll and may be missing for a moment, since the reload can
    // replace it; a pointer taken earlier could be dangling.
    ASSERT_TRUE(test::waitUntil([&] {
        auto* b = overview->findChild<RTPStatusBadge*>();
        return b && b->text().contains(QStringLiteral("Full"));
    }, 30000));
}

TEST_F(PlayerLoadOverviewTest, Snapshots) {
    test::ScopedTimeZone tz("UTC");
    const std::string id = player("Ola");
    currentId = q(id);
    plan(id, true);
    // The remainders make the values rise and fall in a fixed pattern, 700 to 940 and 80 to 90, so
    // the charts have a shape and come out the same on each run.
    for (int i = 0; i < 16; ++i)
        row(session(24.0 * 3 * i + 5), id, {{"hmld_distance_m", 700 + 60 * (i % 5)}, {"explosive_distance_m", 80 + 5 * (i % 3)}});
    window->column->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    // Built by hand instead of through open(), because the panel goes into a scroll area that
    // takes ownership of it. The member is still set, and currentId was set above, which settled()
    // needs.
    overview = new PlayerLoadOverview(*c, q(id), QStringLiteral("Ola"), perf(1.18, 5400, 4600));
    scroll->setWidget(overview);
    window->column->addWidget(scroll, 1);
    settled();
    window->snapshotBothSizes(QStringLiteral("player_load_overview"));
}

} // namespace
} // namespace kv
