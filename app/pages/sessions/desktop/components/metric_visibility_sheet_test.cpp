// The session's metric and view choices and the analytics density, against the local backend.
#include "app/pages/sessions/desktop/components/metric_visibility_sheet.h"
#include "app/pages/sessions/desktop/components/template_sheet_test_support.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_switch.h"
#include "app/components/metrics_visibility_list.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/auth_providers.h"
#include "app/config/metric_profiles.h"
#include "app/providers/metric_selection.h"
#include "app/providers/sessions/session_metric_profile.h"
#include "app/providers/session_data/player_analytics_providers.h"
#include "app/services/service_test_support.h"
#include "platform/testing/test_output.h"

#include <QApplication>
#include <QTest>

namespace kv {
namespace {

using devserver::test::coachA;

// The sheet over a window that is not made the active one.
class MetricVisibilitySheetTest : public test::TemplateSheetTest<MetricVisibilitySheet, void> {
protected:
    // The backend has to be up before the session row can be inserted, and the row must exist
    // before a test opens the sheet on it. The backend fixture's SetUp is called directly, and the
    // window and sign-in are done here.
    void SetUp() override {
        ServiceBackendTest::SetUp();
        session = insertRow("sessions", {{"id", "5d000000-0000-4000-8000-000000000002"}, {"name", "S"}, {"user_id", coachA}});
        openWindow();
        signInUser(coachA);
    }
    void TearDown() override {
        // The sheet refers to the container, so an open one is closed before the base class tears
        // down. A test may have closed it already, hence the check.
        if (MetricVisibilitySheet* s = shown()) closeRouteOf(s);
        TemplateSheetTest::TearDown();
    }
    MetricVisibilitySheet* open() {
        // The task is kept in the fixture because it stays pending for as long as the sheet is
        // open.
        task.emplace(showMetricVisibilitySheet(window.get(), sid(), QString::fromStdString(coachA)));
        MetricVisibilitySheet* s = nullptr;
        // EXPECT and not ASSERT, because ASSERT can be used only in functions that return void. On
        // a timeout the result is null.
        EXPECT_TRUE(test::waitUntil([&] { return (s = shown()) != nullptr; }));
        QTest::qWait(300); // the entrance
        return s;
    }
    MetricVisibilitySheet* shown() const {
        if (!window) return nullptr;
        for (auto* s : window->findChildren<MetricVisibilitySheet*>()) {
            const OverlayRoute* r = OverlayRoute::of(s);
            // A closed route may still have its sheet among the window's children, so being found
            // is not enough to count as shown.
            if (r && !r->isClosed()) return s;
        }
        return nullptr;
    }
    QString sid() const { return QString::fromStdString(session); }
    MetricKeySet chosen() { return container->read(sessionMetricSelectionProvider(sid())); }

    std::string session;
};

TEST_F(MetricVisibilitySheetTest, DialogOrSheetByWindow) {
    struct Case {
        QSize size;
        bool dialog;
    };
    // 1400 wide passes as desktop. 1000 by 700 is under 1024 wide but its shortest side of 700
    // makes it a tablet. 500 by 900 is neither, so it gets the bottom sheet.
    for (const Case c : {Case{{1400, 900}, true}, Case{{1000, 700}, true}, Case{{500, 900}, false}}) {
        window->resize(c.size);
        QCoreApplication::processEvents();
        EXPECT_EQ(metricVisibilityOpensAsDialog(window.get()), c.dialog) << c.size.width();
    }
    window->resize(1400, 900);
    MetricVisibilitySheet* sheet = open();
    // At 1400 wide the sheet is a dialog, whose width is capped at 520.
    EXPECT_LE(sheet->width(), 520);
    EXPECT_EQ(sheet->list()->countText().endsWith(QStringLiteral("OF 46 METRICS VISIBLE")), true) << sheet->list()->countText().toStdString();
    test::snapshotBothThemes(manager, window.get(), QStringLiteral("metric_visibility_sheet_1400x900"));
    window->resize(1024, 768);
    QTest::qWait(50);
    test::snapshotBothThemes(manager, window.get(), QStringLiteral("metric_visibility_sheet_1024x768"));
    // The key goes straight to the sheet, so this covers its own Escape handling and not how focus
    // gets there.
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return shown() == nullptr; }));
}

TEST_F(MetricVisibilitySheetTest, ChoicesAreStoredAndAFailedStoreReverts) {
    MetricVisibilitySheet* sheet = open();
    ASSERT_TRUE(test::waitUntil([&] { return sheet->list()->switchFor(QStringLiteral("total_distance_m")) != nullptr; }));
    // The test does not assume whether the column starts on; it checks that one click inverts it.
    const bool wasOn = chosen().contains(QStringLiteral("total_distance_m"));
    QTest::mouseClick(sheet->list()->switchFor(QStringLiteral("total_distance_m")), Qt::LeftButton);
    // Checked without waiting: the holder changes during the click, before the row reaches the
    // backend.
    EXPECT_NE(chosen().contains(QStringLiteral("total_distance_m")), wasOn);
    ASSERT_TRUE(test::waitUntil([&] { return !adminRows("session_metric_selection", "session_id").empty(); }))
        << "the choice is stored";

    // A view switch with no stored value shows on; turning it off stores false.
    KvSwitch* heat = sheet->viewSwitch(QStringLiteral("heatmap"));
    ASSERT_NE(heat, nullptr);
    EXPECT_TRUE(heat->isChecked());
    QTest::mouseClick(heat, Qt::LeftButton);
    // The wait is for exactly one heatmap row holding false, so a duplicate row or a stored true
    // would time out.
    ASSERT_TRUE(test::waitUntil([&] {
        const Json rows = adminRows("session_metric_visibility", "is_visible", {{"metric_key", {{"_eq", "heatmap"}}}});
        return rows.size() == 1 && rows[0]["is_visible"] == false;
    }));
    EXPECT_FALSE(heat->isChecked());

    // The backend gone: the changed set goes back, with a message.
    const MetricKeySet before = chosen();
    server->stop();
    QTest::mouseClick(sheet->list()->switchFor(QStringLiteral("max_speed_ms")), Qt::LeftButton);
    // The new choice is visible at first even though it can no longer be stored; the wait below
    // then sees it put back. Its limit is 15 seconds, as the store has to fail first.
    EXPECT_NE(chosen(), before);
    ASSERT_TRUE(test::waitUntil([&] { return chosen() == before; }, 15000));
    EXPECT_TRUE(snack().startsWith(QStringLiteral("Could not save")));
}

// Before any choice the list shows the columns the table shows (the sport profile's), and the
// first switch changes only that one column of them.
TEST_F(MetricVisibilitySheetTest, BeforeAnyChoiceTheListFollowsTheTableAndTheFirstSwitchStartsFromIt) {
    // Replaces the fixture's session before open() reads it through sid(), so the sheet opens on a
    // rugby session.
    session = insertRow("sessions", {{"id", "5d000000-0000-4000-8000-000000000003"}, {"name", "Rugby"}, {"user_id", coachA}, {"sport", "rugby"}});
    const MetricProfile* rugby = sportMetricProfiles().find(QStringLiteral("rugby"));
    ASSERT_NE(rugby, nullptr);
    const MetricKeySet profileKeys(metricColumnKeys(rugby->visibleColumns));
    ASSERT_NE(profileKeys, defaultVisibleMetricKeys()); // else the case shows nothing
    // The subscription is held to the end of the test, so the provider stays in use while the
    // session's sport loads and its columns settle on the profile.
    auto shownSub = container->listen(sessionShownMetricKeysProvider(sid()), [](const MetricKeySet&) {});
    // Turns the keys into a set, so the comparisons below ignore their order.
    const auto asSet = [](const MetricKeySet& k) { return QSet<QString>(k.keys().begin(), k.keys().end()); };
    ASSERT_TRUE(test::waitUntil([&] { return asSet(container->read(sessionShownMetricKeysProvider(sid()))) == asSet(profileKeys); }));
    MetricVisibilitySheet* sheet = open();
    const MetricKeySet all = allMetricKeys();
    // Goes through the whole catalogue, so a column wrongly shown as on fails just as a missing
    // one does.
    for (const QString& key : all.keys()) EXPECT_EQ(sheet->list()->isOn(key), profileKeys.contains(key)) << key.toStdString();

    // This key belongs to the profile and is therefore on, so the click removes it.
    const QString first = profileKeys.keys().front();
    QTest::mouseClick(sheet->list()->switchFor(first), Qt::LeftButton);
    MetricKeySet expected = profileKeys;
    expected.remove(first);
    EXPECT_EQ(asSet(container->read(sessionShownMetricKeysProvider(sid()))), asSet(expected));
    EXPECT_FALSE(sheet->list()->isOn(first));
    // The stored row must hold the whole remaining set: for a profile of n columns that is n - 1
    // keys, not just the one that was switched.
    ASSERT_TRUE(test::waitUntil([&] {
        const Json rows = adminRows("session_metric_selection", "visible_keys");
        return !rows.empty() && rows[0]["visible_keys"].size() == static_cast<size_t>(expected.size());
    }));
}

TEST_F(MetricVisibilitySheetTest, DensityToggle) {
    auto* toggle = new AnalyticsDensityToggle(*container, window.get());
    toggle->move(40, 40);
    // No layout manages the toggle here, so it has to be given its size by hand.
    toggle->resize(toggle->sizeHint());
    toggle->show();
    // Stops the test before it indexes the list; entry 1 is ADVANCED.
    ASSERT_EQ(toggle->segments().size(), 2);
    QTest::mouseClick(toggle->segments()[1], Qt::LeftButton);
    // The tap spawns the change as a task, so the new density is waited for.
    ASSERT_TRUE(test::waitUntil([&] { return container->read(playerAnalyticsUIProvider).density == AnalyticsDensity::advanced; }));
    // The change has replaced both buttons, so segments() is asked again below; a pointer kept
    // from before the first click would be to a discarded one.
    test::settle(2);
    // Tapping the chosen segment changes nothing.
    QTest::mouseClick(toggle->segments()[1], Qt::LeftButton);
    test::settle(2);
    EXPECT_EQ(container->read(playerAnalyticsUIProvider).density, AnalyticsDensity::advanced);
    test::snapshotBothThemes(manager, toggle, QStringLiteral("analytics_density_toggle"));
}

} // namespace
} // namespace kv
