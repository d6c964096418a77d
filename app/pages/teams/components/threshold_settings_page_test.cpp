// The threshold editor: the slider mapping, presets and "Custom", the automatic preset, save and
// revert against the local backend, a failed load, and snapshots.
#include "app/components/kv_filter_chip.h"
#include "app/pages/teams/components/threshold_settings_page.h"
#include "app/pages/teams/teams_pages_test_support.h"
#include "app/pages/teams/widgets/analytics/team_analytics_texts.h"
#include "app/components/kv_button.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_label.h"
#include "app/design_system/overlay_host.h"
#include "app/providers/display_preferences.h"
#include "app/providers/service_providers.h"
#include "app/services/metric_threshold_service.h"
#include "app/providers/teams/teams_provider.h"
#include "app/models/load_management/metric_threshold_presets.h"
#include "app/services/service_support.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QWheelEvent>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace kv {
namespace {

using namespace devserver::test;
using Page = ThresholdSettingsPage;

// Both mappings work in tenths of the shown unit. The range is the stored limit times the factor
// times ten, so 3 to 12 m/s at factor 3.6 becomes 108 to 432, and 0.5 to 5 becomes 18 to 180.
TEST(ThresholdSliderMapping, TenthsOfTheDisplayUnit) {
    const struct {
        double min, max, factor;
        int low, high;
    } ranges[] = {{3, 12, 1, 30, 120}, {3, 12, 3.6, 108, 432}, {0.5, 5, 3.6, 18, 180}, {15, 35, 1, 150, 350}};
    for (const auto& r : ranges) {
        const Page::SliderRange got = Page::sliderRange(r.min, r.max, r.factor);
        EXPECT_EQ(got.min, r.low);
        EXPECT_EQ(got.max, r.high);
    }
    // A stored value is scaled, rounded and then held inside the range. 4.4 at factor 3.6 is
    // 15.84, or thumb 158, and 13 would be 130 but stops at 120.
    const struct {
        double stored, factor;
        int thumb;
    } thumbs[] = {{4.4, 1, 44}, {4.4, 3.6, 158}, {2.5, 1, 30} /* U6 sprint: below the range, at its start */, {13, 1, 120}};
    for (const auto& t : thumbs) EXPECT_EQ(Page::sliderPosition(t.stored, 3, 12, t.factor), t.thumb) << t.stored << "×" << t.factor;
    // The way back rounds to tenths of the stored unit, so neighbouring positions can store the
    // same number. 158, 159 and 160 tenths of km/h are 4.39, 4.42 and 4.44 m/s, all stored as 4.4,
    // while 162 is exactly 4.5.
    const struct {
        int tenths;
        double factor, stored;
    } moves[] = {{158, 3.6, 4.4}, {159, 3.6, 4.4}, {160, 3.6, 4.4}, {162, 3.6, 4.5}, {45, 1, 4.5}, {108, 3.6, 3.0}};
    for (const auto& m : moves) EXPECT_DOUBLE_EQ(Page::storedFromSlider(m.tenths, m.factor), m.stored) << m.tenths;
}

// Fixture for the page against the local backend. It adds a session linked to the team, so a page
// can be opened for the team alone or for that session, where saving writes an override row.
class ThresholdPageTest : public test::TeamPagesTest {
protected:
    // The base set-up runs first because the rows and the preferences use the store and ids it
    // provides.
    void SetUp() override {
        TeamPagesTest::SetUp();
        svc::setPreferences(store);
        insertRow("sessions", {{"id", sessionA}, {"name", "S"}, {"user_id", coachA}});
        insertRow("session_teams", {{"session_id", sessionA}, {"team_id", teamA}});
    }
    // The preferences store stays installed while the base tears down, and is only taken away
    // afterwards.
    void TearDown() override {
        TeamPagesTest::TearDown();
        svc::setPreferences(nullptr);
    }
    // Opens the page and returns once it has left the loading state, which may mean data or error,
    // so callers check which one they got. The callback appends to the caller's vector through a
    // raw pointer, so that vector must outlive the page. Without a vector the callback stays
    // empty.
    Page* openPage(bool session, std::vector<MetricThresholds>* saved = nullptr, bool withTeam = true) {
        Page::Saved onSaved;
        if (saved) onSaved = [saved](const MetricThresholds& t) { saved->push_back(t); };
        auto* page = new Page(*c, withTeam ? std::optional<QString>(tq(teamA)) : std::nullopt,
                              session ? std::optional<QString>(tq(sessionA)) : std::nullopt, std::move(onSaved));
        open(page, 500, 700);
        // An expectation rather than an assertion, since the fatal form cannot be used in a
        // function that returns a value. After a timeout the test goes on with a page that is
        // still loading.
        EXPECT_TRUE(test::waitUntil([&] { return page->shown() != Page::Shown::loading; }, 15000));
        test::settle(3);
        return page;
    }
    static QString tq(const std::string& s) { return QString::fromStdString(s); }
    // Filters on the session id, so a row written by storeTeamRow, which has no session unless the
    // caller adds one, is not counted.
    Json overrideRows() { return adminRows("metric_thresholds", "id session_id team_id sprint_threshold_ms age_group_preset", {{"session_id", {{"_eq", sessionA}}}}); }
    // Starts from a sprint speed of 5.5 and lets the given columns replace or extend it. Passing a
    // sprint_threshold_ms of 4.4 stores 4.4, and passing only a preset name keeps 5.5.
    void storeTeamRow(const Json& extra) {
        Json r{{"team_id", teamA}, {"sprint_threshold_ms", 5.5}};
        for (auto& [k, v] : extra.items()) r[k] = v;
        insertRow("metric_thresholds", r);
    }
    void setTeamAgeGroup(const char* group) {
        seed("mutation($id: uuid!, $g: String) { update_teams_by_pk(pk_columns: {id: $id}, _set: {age_group: $g}) { id } }",
             {{"id", teamA}, {"g", group}});
    }
    // The team held, as the team pages hold it.
    void holdTeam() {
        hold(teamProvider(tq(teamA)));
        settled(teamProvider(tq(teamA)));
    }
};

TEST_F(ThresholdPageTest, PresetsCustomAndTheSliders) {
    // The unit is fixed before the page opens, because the value texts checked below depend on it.
    test::runTask(c->notifier(speedUnitProvider).set(SpeedUnit::ms));
    Page* page = openPage(false);
    ASSERT_EQ(page->shown(), Page::Shown::data);
    // Nothing stored: the built-in set, which carries the senior preset's values.
    EXPECT_EQ(page->presetText(), "Senior");
    EXPECT_EQ(page->presetLabel(), "Senior / Adult");
    EXPECT_FALSE(page->hasChanges());
    EXPECT_FALSE(page->saveButton()->isEnabled());
    EXPECT_FALSE(page->resetButton()->isEnabled());
    EXPECT_EQ(page->valueText("Sprint"), "4.4 m/s");
    EXPECT_EQ(page->presetBox()->count(), 18);

    // U6: every value from the preset; its sprint speed sits below the slider and shows as it is.
    page->presetBox()->setCurrentIndex(0);
    emit page->presetBox()->activated(0);
    const MetricThresholds u6 = *MetricThresholdPresets::getPresetByAgeGroup("U6");
    EXPECT_EQ(page->presetText(), "U6");
    EXPECT_EQ(page->presetLabel(), *u6.label);
    EXPECT_EQ(page->valueText("Sprint"), "2.5 m/s");
    // 2.5 m/s would be position 25, but the slider starts at 30. The thumb rests there without
    // writing 3.0 back into the thresholds, as the value text above shows.
    EXPECT_EQ(page->row("Sprint")->slider()->value(), 30);
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_TRUE(page->resetButton()->isEnabled());
    EXPECT_EQ(page->thresholds().teamId, tq(teamA));

    // "Custom" in the list does nothing.
    page->choosePreset("Custom");
    EXPECT_EQ(page->presetText(), "U6");

    // In km/h the slider moves in tenths of km/h and stores tenths of m/s.
    test::runTask(c->notifier(speedUnitProvider).set(SpeedUnit::kmh));
    test::settle(2);
    // The stored 2.5 m/s has not changed, only its display: 2.5 times 3.6 is 9.0.
    EXPECT_EQ(page->valueText("Sprint"), "9.0 km/h");
    // 162 tenths are 16.2 km/h, and divided by 3.6 that is 4.5 m/s. This no longer agrees with U6,
    // so the preset turns to "Custom".
    page->row("Sprint")->slider()->setValue(162);
    EXPECT_DOUBLE_EQ(page->thresholds().sprintThresholdMs, 4.5);
    EXPECT_EQ(page->valueText("Sprint"), "16.2 km/h");
    EXPECT_EQ(page->presetText(), "Custom");
    EXPECT_EQ(page->presetLabel(), "Custom");

    // The percentage mode: its own range and note; both values kept.
    QTest::mouseClick(page->row("High Speed Running")->percentChip(), Qt::LeftButton);
    EXPECT_EQ(page->thresholds().hsrMode, ThresholdMode::percentOfMax);
    // Percentages use tenths as well, so 1000 stands for 100 %.
    EXPECT_EQ(page->row("High Speed Running")->slider()->maximum(), 1000);
    // 625 is stored as 62.5. The value text keeps the decimal, while the note rounds it to 63.
    page->row("High Speed Running")->slider()->setValue(625);
    EXPECT_DOUBLE_EQ(page->thresholds().hsrPercentOfMax, 62.5);
    EXPECT_EQ(page->valueText("High Speed Running"), "62.5 %");
    EXPECT_EQ(page->row("High Speed Running")->noteText(),
              "Calculated as 63% of each player's recorded max speed. Falls back to fixed value if no max speed on record.");

    // Reset: the defaults as the senior set.
    QTest::mouseClick(page->resetButton(), Qt::LeftButton);
    EXPECT_EQ(page->presetText(), "Senior");
    EXPECT_EQ(page->presetLabel(), "Senior / Adult");
    EXPECT_EQ(page->thresholds().hsrMode, ThresholdMode::fixed);
    // Back to m/s before the snapshots, so that they are taken in the unit the test began with.
    test::runTask(c->notifier(speedUnitProvider).set(SpeedUnit::ms));
    bothSizes(QStringLiteral("threshold_settings_page"));
}

// The team's age group may fill the page only when no row is stored, and it then counts as an
// unsaved change. A stored preset name is kept, even "Custom", and even "U14" on a row whose
// sprint speed is the 5.5 from storeTeamRow.
TEST_F(ThresholdPageTest, TheAutomaticPresetOnlyFillsASetWithoutOne) {
    setTeamAgeGroup("U12");
    const struct {
        const char* name;
        Json stored; // the team's row; null: none
        const char* shown;
        bool changed;
    } cases[] = {
        {"nothing stored: the team's age group", nullptr, "U12", true},
        {"stored Custom is kept", {{"age_group_preset", "Custom"}, {"label", "Custom"}}, "Custom", false},
        {"stored Senior is kept", {{"age_group_preset", "Senior"}, {"label", "Senior / Adult"}}, "Senior", false},
        {"stored U14 is kept", {{"age_group_preset", "U14"}}, "U14", false},
    };
    for (const auto& k : cases) {
        // Each case starts clean: no rows, no cached thresholds for the team and an empty
        // preferences store. Otherwise the page could show what an earlier case left behind.
        seed("mutation { delete_metric_thresholds(where: {}) { affected_rows } }");
        c->read(metricThresholdServiceProvider)->clearCache(tq(teamA));
        svc::setPreferences(std::make_shared<InMemoryPreferencesStore>());
        if (!k.stored.is_null()) storeTeamRow(k.stored);
        // The team is loaded before the page opens, so its age group is there when the page looks
        // for a preset.
        holdTeam();
        Page* page = openPage(false);
        // Extra turns of the event loop give an automatic preset time to arrive. Without them the
        // cases that expect none could pass too early.
        test::settle(4);
        EXPECT_EQ(page->presetText(), k.shown) << k.name;
        EXPECT_EQ(page->hasChanges(), k.changed) << k.name;
        EXPECT_EQ(page->saveButton()->isEnabled(), k.changed) << k.name;
        // Lets go of the subscriptions, then the window with its page, and then runs the
        // container's pending disposals, so the next case builds its providers anew. The page
        // pointer must not be used after this.
        subs.clear();
        window.reset();
        c->flushDisposals();
    }
}

TEST_F(ThresholdPageTest, SaveAndRevertASessionOverride) {
    std::vector<MetricThresholds> saved;
    Page* page = openPage(true, &saved);
    ASSERT_EQ(page->shown(), Page::Shown::data);
    EXPECT_FALSE(page->overrideCardShown());
    page->choosePreset("U16");
    // Three steps change the stored value in either unit. In m/s they add 0.3. In km/h one or two
    // steps may round back to the same tenth, as 158 and 160 both give 4.4, but 161 gives 4.5.
    page->row("Sprint")->slider()->setValue(page->row("Sprint")->slider()->value() + 3);
    EXPECT_EQ(page->presetText(), "Custom");
    // Kept from the working copy before the save, to compare with both the reported thresholds and
    // the page opened again.
    const double sprint = page->thresholds().sprintThresholdMs;
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    // Saving runs asynchronously, so the callback is the sign that it is done. The rows are read
    // only after that.
    ASSERT_TRUE(test::waitUntil([&] { return !saved.empty(); }, 15000));
    EXPECT_DOUBLE_EQ(saved[0].sprintThresholdMs, sprint);
    const Json rows = overrideRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["team_id"], teamA);
    EXPECT_EQ(rows[0]["age_group_preset"], "Custom");
    EXPECT_TRUE(waitNoDialog());

    // Opened again: the override in force, with its card; revert removes it.
    subs.clear();
    window.reset();
    c->flushDisposals();
    // The same vector is passed again, so a save reported by the reopened page or its revert would
    // raise the count above one.
    page = openPage(true, &saved);
    EXPECT_TRUE(page->overrideCardShown());
    EXPECT_EQ(page->presetText(), "Custom");
    EXPECT_DOUBLE_EQ(page->thresholds().sprintThresholdMs, sprint);
    bothSizes(QStringLiteral("threshold_settings_page_override"));
    QTest::mouseClick(page->revertButton(), Qt::LeftButton);
    // Revert asks first, and the row is removed only after the primary button of this dialog.
    ASSERT_TRUE(waitDialog());
    EXPECT_EQ(dialog()->shownTitle(), "REVERT TO TEAM DEFAULTS?");
    QTest::mouseClick(dialog()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitSnack("Reverted to team defaults"));
    EXPECT_TRUE(overrideRows().empty());
    EXPECT_EQ(saved.size(), 1u); // the revert reports no save
}

// When a row has no preset name or is marked "Custom", its values decide what is shown. A full
// match gives the preset's name, so senior values marked "Custom" open as "Senior". Without a
// match the row's own label is shown, or "Custom" if it has none. Recognising a preset is not an
// edit, so nothing counts as changed.
TEST_F(ThresholdPageTest, OpensOnThePresetItsValuesMatch) {
    const struct {
        const char* name;
        Json stored; // the team's row
        const char* shown;
    } cases[] = {
        {"U14 values without a preset", {{"sprint_threshold_ms", 3.5}, {"hsr_threshold_ms", 2.0}, {"activity_threshold_ms", 1.2},
                                         {"jog_run_boundary_ms", 1.6}, {"high_accel_ms2", 2.5}, {"high_decel_ms2", 2.5},
                                         {"accel_zone2_ms2", 2.0}, {"accel_zone3_ms2", 3.0}, {"hmld_wkg", 22.0},
                                         {"power_play_velocity_ms", 2.8}, {"power_play_accel_ms2", 0.85}, {"impact_decel_ms2", 2.25},
                                         {"impact_threshold_g", 4.5}}, "U14"},
        {"senior values marked Custom", {{"sprint_threshold_ms", 4.4}, {"age_group_preset", "Custom"}, {"label", "Custom"}}, "Senior"},
        {"values of no preset", {{"sprint_threshold_ms", 5.5}}, "Custom"},
        {"a sport's own values", {{"sprint_threshold_ms", 7.0}, {"hsr_threshold_ms", 5.5}, {"activity_threshold_ms", 2.0},
                                  {"jog_run_boundary_ms", 4.0}, {"label", "Soccer (Senior)"}}, "Soccer (Senior)"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        seed("mutation { delete_metric_thresholds(where: {}) { affected_rows } }");
        c->read(metricThresholdServiceProvider)->clearCache(tq(teamA));
        svc::setPreferences(std::make_shared<InMemoryPreferencesStore>());
        storeTeamRow(k.stored);
        Page* page = openPage(false);
        EXPECT_EQ(page->presetText(), k.shown);
        EXPECT_FALSE(page->hasChanges());
        subs.clear();
        window.reset();
        c->flushDisposals();
    }
}

TEST_F(ThresholdPageTest, InItsDialogTheWheelPassesByAndClosingAsksBeforeDroppingEdits) {
    // An empty widget gives the test a window for the dialog route to open over.
    open(new QWidget);
    // Shows the page as a dialog route and returns it with the route's pending result. The
    // QPointer turns null when the page is deleted, which is how the test later sees that the
    // dialog has really gone.
    const auto show = [&] {
        auto* page = new Page(*c, tq(teamA), tq(sessionA), {});
        RouteStyle style;
        style.kind = RouteStyle::Kind::dialog;
        style.maxWidth = 500;
        style.maxHeight = 700;
        auto shown = showRoute<bool>(window->window.get(), new OverlayRoute(page, style));
        EXPECT_TRUE(test::waitUntil([&] { return page->shown() == Page::Shown::data; }, 15000));
        test::settle(3);
        return std::pair{QPointer<Page>(page), std::move(shown)};
    };
    auto [page, shown] = show();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->titleLabel()->text(), "Session Thresholds");
    EXPECT_TRUE(page->titleLabel()->isVisible());
    EXPECT_TRUE(page->closeButton()->isVisible());
    EXPECT_EQ(page->closeButton()->accessibleName(), "Close");

    // The wheel over a slider without the focus leaves its value; with the focus it moves it.
    QSlider* slider = page->row("Sprint")->slider();
    const int before = slider->value();
    // Sends one wheel notch, an angle delta of 120, straight to the slider, so the outcome depends
    // on the slider's focus and not on where the real pointer is.
    const auto wheel = [&] {
        QWheelEvent e(QPointF(10, 5), slider->mapToGlobal(QPointF(10, 5)), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &e);
    };
    wheel();
    EXPECT_EQ(slider->value(), before);
    EXPECT_FALSE(page->hasChanges());
    slider->setFocus();
    wheel();
    EXPECT_NE(slider->value(), before);
    EXPECT_TRUE(page->hasChanges());

    // With edits, Escape and the close control ask: keep editing stays, discard closes.
    QTest::keyClick(slider, Qt::Key_Escape);
    ASSERT_TRUE(waitDialog());
    EXPECT_EQ(dialog()->objectName(), "confirmDiscardThresholds");
    QTest::mouseClick(dialog()->secondaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitNoDialog());
    test::settle(3);
    // The page must have survived the first question with its edits, or the close button below
    // would have nothing to ask about.
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->hasChanges());
    QTest::mouseClick(page->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitDialog());
    QTest::mouseClick(dialog()->primaryButton(), Qt::LeftButton);
    // Discarding closes the route without a result, so the awaited value is empty rather than
    // false.
    EXPECT_EQ(test::runTask(std::move(shown)), std::nullopt);
    EXPECT_TRUE(test::waitUntil([&] { return !page; }));
    EXPECT_TRUE(overrideRows().empty());

    // Without edits Escape closes it at once.
    auto [again, second] = show();
    ASSERT_TRUE(again);
    // The key goes to whichever widget has the focus after opening, as a real key press would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(test::runTask(std::move(second)), std::nullopt);
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(ThresholdPageTest, AFailedLoadShowsRetryAndNeverSavesOverWhatItDidNotLoad) {
    // Signed out before the page opens, so its first load fails.
    signOut();
    Page* page = openPage(true);
    EXPECT_EQ(page->shown(), Page::Shown::error);
    EXPECT_TRUE(page->retryButton()->isVisible());
    // Checks the button's visibility relative to the page, so the answer does not depend on
    // whether the window itself is showing.
    EXPECT_FALSE(page->saveButton()->isVisibleTo(page));
    bothSizes(QStringLiteral("threshold_settings_page_error"));
    signInHolder(coachA);
    QTest::mouseClick(page->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return page->shown() == Page::Shown::data; }, 15000));
    // Neither the failed load nor the retry may leave an override row behind.
    EXPECT_TRUE(overrideRows().empty());
}

TEST_F(ThresholdPageTest, AFailedSaveKeepsTheEditsAndSaysWhy) {
    std::vector<MetricThresholds> saved;
    // Opened for the session without a team, the one place where the page gets no team id.
    Page* page = openPage(true, &saved, false);
    page->choosePreset("U14");
    // The edit is made while signed in and the session ends just before the save, so it is the
    // save that fails and not the load.
    signOut();
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return snack().startsWith("Failed to save thresholds: "); }, 15000)) << snack().toStdString();
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(page->hasChanges());
    EXPECT_FALSE(page->isSaving());
    // The page moves to its error state although the edits are kept. The retry below loads again
    // and must not replace them with what it loads.
    EXPECT_EQ(page->shown(), Page::Shown::error);
    signInHolder(coachA);
    QTest::mouseClick(page->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return page->shown() == Page::Shown::data; }, 15000));
    EXPECT_EQ(page->presetText(), "U14"); // the kept working copy, still changed
    EXPECT_TRUE(page->saveButton()->isEnabled());
}

} // namespace
} // namespace kv
