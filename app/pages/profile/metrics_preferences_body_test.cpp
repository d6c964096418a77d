/*
 * Checks the metrics page body against a test backend, from the stored preferred sports to the
 * rows that its switches and chips write. The tests read the count label for what the user sees
 * and the database rows for what was stored. Loads and saves finish later, so those are awaited,
 * while the count after a click is checked at once. The figures are 46 metrics in the full
 * catalogue, 41 for netball and 11 visible by default.
 */
#include "app/pages/profile/metrics_preferences_body.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_label.h"
#include "app/components/metrics_visibility_list.h"
#include "app/providers/auth_providers.h"
#include "app/providers/metric_selection.h"
#include "app/providers/preferred_sports_provider.h"
#include "app/services/service_test_support.h"

#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;

// Sets a user whose id is coachA before each test, after the base class has prepared its part. The
// stored rows are inserted for the same id, so the providers and the database speak of one user.
class MetricsPreferencesBodyTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        UserModel u;
        u.id = QString::fromStdString(coachA);
        container.notifier(userStateProvider).set(u);
    }
    // The bulk chips are found by object name, "bulk:" followed by the label, so a changed label
    // breaks the lookup.
    static KvFilterChip* chip(QWidget* root, const QString& label) { return root->findChild<KvFilterChip*>(QStringLiteral("bulk:") + label); }
    static QString countOf(MetricsPreferencesBody* body) {
        return body->list()->findChild<KvLabel*>(QStringLiteral("metricsCount"))->text();
    }
    ProviderContainer container;
};

// The sport-specific group follows the preferred sports, and every switch and chip reaches the
// user's stored choice.
TEST_F(MetricsPreferencesBodyTest, ListFollowsPreferredSportsAndStoresTheChoice) {
    // The row goes in before the body is built, so the first load of the sports already finds it.
    insertRow("user_preferred_sports", {{"user_id", coachA}, {"sport_value", "netball"}});
    test::Window w(1400, 900);
    auto* body = w.add(new MetricsPreferencesBody(container), {});
    w.column->setStretchFactor(body, 1);
    // While the sports load the whole sport-specific group shows; then it is cut to netball's.
    ASSERT_TRUE(test::waitUntil([&] { return countOf(body).endsWith(QStringLiteral("OF 41 METRICS VISIBLE")); })) << countOf(body).toStdString();
    EXPECT_NE(body->list()->switchFor(QStringLiteral("jump_count")), nullptr);
    EXPECT_EQ(countOf(body), QStringLiteral("11 OF 41 METRICS VISIBLE"));

    // jump_count belongs to netball's list and is off by default, so one key press takes the count
    // from 11 to 12.
    QWidget* sw = body->list()->switchFor(QStringLiteral("jump_count"));
    sw->setFocus();
    QTest::keyClick(sw, Qt::Key_Space);
    ASSERT_TRUE(test::waitUntil([&] { return !adminRows("user_metric_preferences", "visible_keys").empty(); }));
    EXPECT_TRUE(body->list()->isOn(QStringLiteral("jump_count")));
    EXPECT_TRUE(sw->hasFocus()); // the row stayed, so keyboard use goes on
    EXPECT_EQ(countOf(body), QStringLiteral("12 OF 41 METRICS VISIBLE"));
    w.snapshotBothSizes(QStringLiteral("metrics_preferences_body"));

    QTest::mouseClick(chip(body, QStringLiteral("DESELECT ALL")), Qt::LeftButton);
    EXPECT_EQ(countOf(body), QStringLiteral("0 OF 41 METRICS VISIBLE"));
    QTest::mouseClick(chip(body, QStringLiteral("SELECT ALL")), Qt::LeftButton);
    EXPECT_EQ(countOf(body), QStringLiteral("41 OF 41 METRICS VISIBLE"));
    // Select all stores 46 keys although 41 are listed: the 5 metrics hidden by the sports filter
    // are switched on too.
    ASSERT_TRUE(test::waitUntil([&] {
        const Json rows = adminRows("user_metric_preferences", "visible_keys");
        return !rows.empty() && rows[0]["visible_keys"].size() == 46u;
    }));
    QTest::mouseClick(chip(body, QStringLiteral("RESET TO DEFAULT")), Qt::LeftButton);
    EXPECT_EQ(countOf(body), QStringLiteral("11 OF 41 METRICS VISIBLE"));
    // A reset leaves no stored row at all, rather than a row that spells out the 11 defaults.
    ASSERT_TRUE(test::waitUntil([&] { return adminRows("user_metric_preferences", "user_id").empty(); }));
}

// Without preferred sports (none stored, or the load failed) the whole catalogue is listed, and
// the team editor sits below the list.
TEST_F(MetricsPreferencesBodyTest, NoPreferredSportsListsEverythingAndThePanelFollows) {
    test::Window w(1024, 768);
    auto* body = w.add(new MetricsPreferencesBody(container, [](QWidget* parent) {
        auto* panel = new QWidget(parent);
        panel->setObjectName(QStringLiteral("teamPanel"));
        panel->setFixedHeight(40);
        return panel;
    }), {});
    w.column->setStretchFactor(body, 1);
    ASSERT_TRUE(test::waitUntil([&] { return container.read(preferredSportsProvider).hasValue(); }));
    // Lets pending events run before the list is measured and counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(countOf(body), QStringLiteral("11 OF 46 METRICS VISIBLE"));
    QWidget* panel = body->findChild<QWidget*>(QStringLiteral("teamPanel"));
    ASSERT_NE(panel, nullptr);
    // bottom() is the last row inside the list, hence the extra 1. With the list at y 16 and 500
    // high, bottom() is 515 and the panel starts at 544: 544 - 515 - 1 = 28.
    EXPECT_EQ(panel->mapTo(body, QPoint()).y() - body->list()->geometry().bottom() - 1, 28);

    signOut(); // the next load fails: no sports, the whole group stays
    container.invalidate(preferredSportsProvider);
    ASSERT_TRUE(test::waitUntil([&] { return container.read(preferredSportsProvider).hasError(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(countOf(body), QStringLiteral("11 OF 46 METRICS VISIBLE"));
}

} // namespace
} // namespace kv
