/*
 * Drives the metric profile override panel through a test backend, from picking a team to saving,
 * resetting or clearing its override. The fixture seeds two teams and a signed-in coach, open()
 * builds the panel inside the metrics body, and choose() picks a team and waits for its load, so a
 * test calls them in that order. Results are checked on several sides: the panel's state and
 * texts, the snack bar message, and the rows left in metric_profile_overrides. Expected defaults
 * come from MetricProfileService rather than fixed numbers. One test without the fixture covers
 * the static text and rounding helpers.
 */
#include "app/pages/metrics/metric_profile_override_panel.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_button.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/profile/metrics_preferences_body.h"
#include "app/providers/auth_providers.h"
#include "app/services/metric_profile_service.h"
#include "app/services/service_support.h"
#include "app/services/service_test_support.h"
#include "platform/storage/preferences_store.h"

#include <QApplication>
#include <QSlider>
#include <QWheelEvent>
#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;

// This team has a name, sport and age group, while the next has an empty name and neither of the
// others, so the pair covers full and missing details.
const std::string kAcademy = "0b000000-0000-4000-8000-0000000000a1";
const std::string kNameless = "0b000000-0000-4000-8000-0000000000a2";

// Each test starts with fresh rows, preferences and profile cache, so an override stored by one
// test does not show up in the next.
class OverridePanelTest : public test::ServiceBackendTest {
protected:
    // The base class goes first because the rows need its backend. The teams carry coachA as their
    // coach and the same id is then set as the current user, which ties the panel's team list to
    // these rows.
    void SetUp() override {
        ServiceBackendTest::SetUp();
        insertRow("teams", {{"id", kAcademy}, {"name", "Korvane Academy U16"}, {"sport", "soccer"}, {"age_group", "U16"}, {"coach_user_id", coachA}});
        insertRow("teams", {{"id", kNameless}, {"name", ""}, {"coach_user_id", coachA}});
        prefs = std::make_shared<InMemoryPreferencesStore>();
        svc::setPreferences(prefs);
        MetricProfileService::resetCacheForTesting();
        UserModel u;
        u.id = QString::fromStdString(coachA);
        container.notifier(userStateProvider).set(u);
    }
    // Undoes the process-wide settings before the base class takes the backend down, so later
    // tests do not inherit this fixture's preferences or cached profiles.
    void TearDown() override {
        svc::setPreferences(nullptr);
        MetricProfileService::resetCacheForTesting();
        ServiceBackendTest::TearDown();
    }
    // The panel inside the metrics body, as the profile shows it.
    MetricProfileOverridePanel* open(test::Window& w) {
        // The factory writes to this local by reference, so the body has to call it before open()
        // returns; the wait below already dereferences the pointer.
        MetricProfileOverridePanel* made = nullptr;
        auto* body = w.add(new MetricsPreferencesBody(container, [&](QWidget* parent) {
            made = new MetricProfileOverridePanel(container, parent);
            return made;
        }), {});
        w.column->setStretchFactor(body, 1);
        // The dropdown pointer stays null until the team list has been built, so callers may use
        // teamDropdown() as soon as this returns.
        EXPECT_TRUE(test::waitUntil([&] { return made->teamDropdown() != nullptr; }));
        return made;
    }
    // The position in offeredTeams() doubles as the dropdown's index. A team that is not offered
    // gives -1.
    static int indexOf(MetricProfileOverridePanel* panel, const std::string& teamId) {
        const auto& teams = panel->offeredTeams();
        for (int i = 0; i < int(teams.size()); ++i)
            if (teams[size_t(i)].id == QString::fromStdString(teamId)) return i;
        return -1;
    }
    void choose(MetricProfileOverridePanel* panel, const std::string& teamId) {
        panel->teamDropdown()->choose(indexOf(panel, teamId));
        // Both conditions count: loading is also false before a load starts, and a load without a
        // result leaves no base profile. A failed ASSERT here leaves this helper, not the calling
        // test.
        ASSERT_TRUE(test::waitUntil([&] { return !panel->state().loading && panel->state().baseProfile.has_value(); }));
        test::settle(3); // the new editor's widgets are shown on the next turns of the event loop
    }
    // The panel itself (it sits below the list, out of the scrolled view) at both window sizes.
    static void snapshots(test::Window& w, MetricProfileOverridePanel* panel, const QString& name) {
        // The window keeps the last size, so the rest of the calling test runs at 1024x768. File
        // names carry the size, as in override_panel_clean_1400x900.
        for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
            w->resize(size);
            test::settle(3);
            w.snapshotBothThemes(panel, name + QStringLiteral("_%1x%2").arg(size.width()).arg(size.height()));
        }
    }
    // An empty string stands for no snack bar on show.
    static QString snack(QWidget* w) {
        KvSnackBar* bar = SnackbarMessenger::of(w)->current();
        return bar ? bar->message() : QString();
    }
    static QStringList keysOf(const MetricProfile& p) {
        QStringList keys;
        for (const auto& c : p.visibleColumns) keys << c->key;
        return keys;
    }
    // The panel keeps a reference to this container. It is a fixture member while the window is a
    // local of the test body, so it outlives the panel.
    ProviderContainer container;
    std::shared_ptr<InMemoryPreferencesStore> prefs;
};

TEST(OverridePanelTexts, EntriesBandsAndSummary) {
    TeamModel named;
    named.name = QStringLiteral("Seniors");
    named.sport = QStringLiteral("rugby");
    named.age_group = QStringLiteral("U18");
    TeamModel bare;
    EXPECT_EQ(MetricProfileOverridePanel::teamEntryText(named), QStringLiteral("Seniors · rugby · U18"));
    EXPECT_EQ(MetricProfileOverridePanel::teamEntryText(bare), QStringLiteral("Unnamed"));
    EXPECT_EQ(MetricProfileOverridePanel::bandLineText({.name = QStringLiteral("Walking"), .minMs = 0, .maxMs = 2}),
              QStringLiteral("Walking: 0.00–2.00 m/s"));
    // A band without maxMs is the open top band, written with a plus sign instead of a range.
    EXPECT_EQ(MetricProfileOverridePanel::bandLineText({.name = QStringLiteral("Sprint"), .minMs = 7}), QStringLiteral("Sprint: 7.00+ m/s"));
    MetricProfile base;
    base.id = QStringLiteral("general");
    EXPECT_EQ(MetricProfileOverridePanel::summaryLineText(base, named), QStringLiteral("Profile: general  ·  Sport: rugby  ·  Age: U18"));
    // A missing sport drops its whole segment, but a missing age group is shown as Senior.
    EXPECT_EQ(MetricProfileOverridePanel::summaryLineText(base, bare), QStringLiteral("Profile: general  ·  Age: Senior"));
    // Two decimals round to twentieths: 5.5249 × 20 = 110.498 goes to 110, giving 5.5, while 5.53
    // × 20 = 110.6 goes to 111, giving 5.55. One decimal rounds to tenths, so 12.34 becomes 12.3.
    EXPECT_DOUBLE_EQ(MetricProfileOverridePanel::roundToStep(5.5249, 2), 5.5);
    EXPECT_DOUBLE_EQ(MetricProfileOverridePanel::roundToStep(5.53, 2), 5.55);
    EXPECT_DOUBLE_EQ(MetricProfileOverridePanel::roundToStep(12.34, 1), 12.3);
}

// Editing rules, the save of only what differs, the badge, reset, and a save set back to the
// defaults that deletes the override.
TEST_F(OverridePanelTest, EditsSaveResetAndSettingBackClearsTheOverride) {
    test::Window w(1400, 900);
    MetricProfileOverridePanel* panel = open(w);
    EXPECT_EQ(panel->hintText(), QStringLiteral("Select a team to view and edit its metric profile."));
    choose(panel, kAcademy);
    const MetricProfile base = MetricProfileService::ageScaledProfile(QStringLiteral("soccer"), QStringLiteral("U16"));
    EXPECT_EQ(panel->badgeText(), QStringLiteral("CODE DEFAULT"));
    EXPECT_EQ(panel->bandLines().size(), int(base.speedBands.bands.size()));
    // With nothing edited there is nothing to save, and with no stored override there is nothing
    // to clear, so the clear button is hidden.
    EXPECT_FALSE(panel->saveButton()->isActive());
    EXPECT_EQ(panel->clearButton()->isVisibleTo(panel), false);
    snapshots(w, panel, QStringLiteral("override_panel_clean"));

    // Cut-offs push each other apart.
    const double red = base.intensity.redMinHmldPerMin;
    // The cut-off being set is the one that yields, keeping amber at least 1 below red. If red
    // were 20, asking for amber 23 would give 19, and then asking for red 16 would give 20 again.
    panel->_setAmber(red + 3);
    EXPECT_DOUBLE_EQ(panel->state().editedIntensity->amberMinHmldPerMin, red - 1);
    panel->_setRed(red - 4);
    EXPECT_DOUBLE_EQ(panel->state().editedIntensity->redMinHmldPerMin, red);
    // A boundary clamps to its neighbours; band 0 starts at 0 and the last band stays open.
    const SpeedBandScheme drawn = *panel->state().editedBands;
    const double nextMax = *drawn.bands[1].maxMs;
    panel->_setBoundary(drawn, 0, 50);
    const SpeedBandScheme& moved = *panel->state().editedBands;
    // Asking for 50 stops one 0.05 step short of the next band's upper end; if that were 4.00, the
    // boundary would land on 3.95. The next band's minimum moves with it, so no gap or overlap
    // opens between the two.
    EXPECT_NEAR(*moved.bands[0].maxMs, nextMax - 0.05, 1e-9);
    EXPECT_NEAR(moved.bands[1].minMs, nextMax - 0.05, 1e-9);
    EXPECT_DOUBLE_EQ(moved.bands[0].minMs, 0);
    EXPECT_FALSE(moved.bands.back().maxMs.has_value());
    // A column switched off and on moves to the end.
    const QString first = keysOf(base).first();
    // Switching off removes the key and switching on appends it, so the count ends where it began
    // but the order differs. That alone is enough to put visibleColumns into the saved patch.
    QTest::mouseClick(panel->columnChip(first), Qt::LeftButton);
    EXPECT_FALSE(panel->state().editedColumnKeys.contains(first));
    QTest::mouseClick(panel->columnChip(first), Qt::LeftButton);
    EXPECT_EQ(panel->state().editedColumnKeys.last(), first);
    EXPECT_EQ(panel->columnCountText(), QStringLiteral("%1 of %2 columns shown").arg(base.visibleColumns.size()).arg(base.allColumns.size()));
    EXPECT_TRUE(panel->saveButton()->isActive());
    snapshots(w, panel, QStringLiteral("override_panel_dirty"));

    QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
    // A successful save clears dirty, whereas a failed one leaves it set and would let this wait
    // run out.
    ASSERT_TRUE(test::waitUntil([&] { return !panel->state().saving && !panel->state().dirty; }));
    EXPECT_EQ(snack(panel), QStringLiteral("Profile override saved"));
    EXPECT_EQ(panel->badgeText(), QStringLiteral("OVERRIDE ACTIVE"));
    Json rows = adminRows("metric_profile_overrides", "team_id label overrides");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["label"], "Custom — Korvane Academy U16");
    // The column may come back as JSON text or as an object, so both forms are accepted.
    const Json patch = rows[0]["overrides"].is_string() ? Json::parse(rows[0]["overrides"].get<std::string>()) : rows[0]["overrides"];
    EXPECT_TRUE(patch.contains("speedBands"));
    EXPECT_TRUE(patch.contains("intensity"));
    EXPECT_TRUE(patch.contains("visibleColumns"));
    EXPECT_TRUE(panel->clearButton()->isVisibleTo(panel));

    // Reset goes back to the stored override, not the defaults.
    panel->_setRed(red + 5);
    panel->_resetEdits();
    EXPECT_DOUBLE_EQ(panel->state().editedIntensity->redMinHmldPerMin, red);
    EXPECT_FALSE(panel->state().dirty);

    // Everything set back within the tolerances: the save deletes the override.
    panel->_setAmber(base.intensity.amberMinHmldPerMin + 0.05);
    panel->_setRed(base.intensity.redMinHmldPerMin);
    panel->_setBoundary(*panel->state().editedBands, 0, *base.speedBands.bands[0].maxMs + 0.02);
    // Since a key switched on goes to the end, all are switched off first and then added in
    // default order. Going from b, c, a this way gives a, b, c; toggling a alone could not restore
    // the order.
    for (const QString& key : keysOf(base)) panel->_toggleColumn(key, false);
    for (const QString& key : keysOf(base)) panel->_toggleColumn(key, true);
    QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
    // Amber was asked for 0.05 and the boundary 0.02 above their defaults. Such small differences
    // count as unchanged, so the patch is empty and the stored row is deleted instead of updated.
    ASSERT_TRUE(test::waitUntil([&] { return !panel->state().saving && !panel->state().dirty; }));
    EXPECT_EQ(snack(panel), QStringLiteral("No changes from defaults — override cleared"));
    EXPECT_TRUE(adminRows("metric_profile_overrides", "id").empty());
    EXPECT_EQ(panel->badgeText(), QStringLiteral("CODE DEFAULT"));
}

// The stored override is read back on a new panel; arrows move a slider by one step; the nameless
// team's summary card reads TEAM; the second of two quick choices wins.
TEST_F(OverridePanelTest, StoredOverrideKeysAndQuickChoices) {
    // A partial override: it names the intensity cut-offs alone, leaving bands and columns to the
    // built-in profile.
    insertRow("metric_profile_overrides", {{"team_id", kAcademy}, {"sport", "soccer"}, {"overrides", {{"intensity", {{"amberMinHmldPerMin", 9.0}, {"redMinHmldPerMin", 21.0}}}}}});
    test::Window w(1400, 900);
    MetricProfileOverridePanel* panel = open(w);
    QStringList entries;
    for (const std::string& id : {kAcademy, kNameless}) {
        panel->teamDropdown()->setValue(indexOf(panel, id));
        entries << panel->teamDropdown()->shownText();
    }
    panel->teamDropdown()->setValue(std::nullopt);
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Korvane Academy U16 · soccer · U16"), QStringLiteral("Unnamed")}));

    // Two choices before the first load ends: the second team's values stay.
    panel->teamDropdown()->choose(indexOf(panel, kAcademy));
    panel->teamDropdown()->choose(indexOf(panel, kNameless));
    ASSERT_TRUE(test::waitUntil([&] { return !panel->state().loading && panel->state().baseProfile.has_value(); }));
    // Extra turns of the event loop give the first team's late result a chance to arrive, so the
    // checks below would notice if it replaced the second team's values. The nameless team has no
    // override row, so a loaded one could only be the academy's.
    test::settle(5);
    EXPECT_EQ(panel->state().selectedTeam->id, QString::fromStdString(kNameless));
    EXPECT_FALSE(panel->state().loadedOverride.has_value());
    EXPECT_EQ(panel->badgeText(), QStringLiteral("CODE DEFAULT"));

    choose(panel, kAcademy);
    EXPECT_EQ(panel->badgeText(), QStringLiteral("OVERRIDE ACTIVE"));
    EXPECT_DOUBLE_EQ(panel->state().editedIntensity->redMinHmldPerMin, 21.0);
    QSlider* amber = panel->amberSlider();
    // The wheel over an unfocused slider scrolls the page instead of moving it.
    QWheelEvent wheel(QPointF(10, 5), amber->mapToGlobal(QPointF(10, 5)), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // One wheel notch down is sent straight to the slider before it has focus, so the amber value
    // must stay at 9.0 and the panel must not become dirty.
    QApplication::sendEvent(amber, &wheel);
    EXPECT_DOUBLE_EQ(panel->state().editedIntensity->amberMinHmldPerMin, 9.0);
    EXPECT_FALSE(panel->state().dirty);
    amber->setFocus();
    // With focus, one arrow press moves the intensity slider by its 0.1 step, from 9.0 to 9.1, and
    // counts as an edit.
    QTest::keyClick(amber, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(panel->state().editedIntensity->amberMinHmldPerMin, 9.1);
    EXPECT_TRUE(panel->state().dirty);

    // CLEAR OVERRIDE asks first: Cancel keeps the row, Clear removes it and shows the defaults.
    auto confirmDialog = [&]() -> KvDialog* {
        // The dialog is found by object name, and the result is null if it does not appear in
        // time, which is why callers check the pointer before clicking its buttons.
        KvDialog* d = nullptr;
        EXPECT_TRUE(test::waitUntil([&] { return (d = w->findChild<KvDialog*>(QStringLiteral("confirmClearProfileOverride"))) != nullptr; }));
        test::settle(5, 10);
        return d;
    };
    QTest::mouseClick(panel->clearButton(), Qt::LeftButton);
    KvDialog* confirm = confirmDialog();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->shownTitle(), QStringLiteral("CLEAR PROFILE OVERRIDE?"));
    QTest::mouseClick(confirm->secondaryButton(), Qt::LeftButton);
    // Leaves time for a delete to reach the table if Cancel had started one, and for the first
    // dialog to go before the next lookup by the same name.
    test::settle(10, 10);
    EXPECT_EQ(adminRows("metric_profile_overrides", "id").size(), 1u);
    QTest::mouseClick(panel->clearButton(), Qt::LeftButton);
    confirm = confirmDialog();
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm->primaryButton(), Qt::LeftButton);
    // The row disappears from the table before the panel has handled the reply, so the wait also
    // covers saving; the message and values below are set by then.
    ASSERT_TRUE(test::waitUntil([&] { return adminRows("metric_profile_overrides", "id").empty() && !panel->state().saving; }));
    EXPECT_EQ(snack(panel), QStringLiteral("Override cleared — using code defaults"));
    EXPECT_FALSE(panel->clearButton()->isVisibleTo(panel));
    const MetricProfile base = MetricProfileService::ageScaledProfile(QStringLiteral("soccer"), QStringLiteral("U16"));
    EXPECT_DOUBLE_EQ(panel->state().editedIntensity->redMinHmldPerMin, base.intensity.redMinHmldPerMin);
}

// A save that cannot reach the backend keeps the edits, stays dirty and says so.
TEST_F(OverridePanelTest, FailedSaveKeepsTheEdits) {
    // The stored override shows a single column, so switching on max_speed_ms below is a real
    // change to save.
    insertRow("metric_profile_overrides", {{"team_id", kAcademy}, {"overrides", {{"visibleColumns", {"total_distance_m"}}}}});
    test::Window w(1400, 900);
    MetricProfileOverridePanel* panel = open(w);
    choose(panel, kAcademy);
    EXPECT_TRUE(panel->clearButton()->isVisibleTo(panel));
    panel->_toggleColumn(QStringLiteral("max_speed_ms"), true);
    // Stopping the server after the load has finished makes the save the step that fails.
    server->stop();
    QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
    // The wait cannot include dirty as the other tests do, because a failed save leaves it set.
    ASSERT_TRUE(test::waitUntil([&] { return !panel->state().saving; }));
    EXPECT_TRUE(panel->state().dirty);
    EXPECT_TRUE(panel->state().editedColumnKeys.contains(QStringLiteral("max_speed_ms")));
    // The failure text may vary, so the test asks for some message that is not the success one.
    EXPECT_FALSE(snack(panel).isEmpty());
    EXPECT_NE(snack(panel), QStringLiteral("Profile override saved"));
}

} // namespace
} // namespace kv
