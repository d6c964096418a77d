/*
 * Builds the metrics list from three small groups and drives it as a page would: it reads the
 * count, clears the visible set from outside, clicks one switch and checks the signal it gets
 * back. At the end the list takes a new visible set and is drawn in snapshots.
 */
#include "app/components/components_test_window.h"
#include "app/components/kv_label.h"
#include "app/components/metrics_visibility_list.h"
#include "app/config/metric_profiles.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv;
using kv::test::Window;

TEST(MetricsVisibilityList, CountsListedKeysAndReportsToggles) {
    Window w(700, 900);
    KeyedList<QStringList> groups;
    groups.insert(QStringLiteral("DISTANCE"), {QStringLiteral("total_distance_m"), QStringLiteral("hsr_distance_m")});
    groups.insert(QStringLiteral("EMPTY"), {});
    groups.insert(QStringLiteral("OTHER"), {QStringLiteral("not_in_catalogue"), QStringLiteral("jump_count")});
    // Four keys are listed (two, none and two). Of the two visible keys, "unlisted" is in no group
    // and adds to neither number, so the text reads 1 of 4.
    auto* list = w.add(new MetricsVisibilityList(groups, {QStringLiteral("hsr_distance_m"), QStringLiteral("unlisted")}), {});
    w.finish();
    EXPECT_EQ(list->countText(), QStringLiteral("1 OF 4 METRICS VISIBLE"));
    list->setVisibleKeys({});
    QCoreApplication::processEvents();
    EXPECT_EQ(list->findChild<KvLabel*>(QStringLiteral("metricsCount"))->text(), QStringLiteral("0 OF 4 METRICS VISIBLE"));
    EXPECT_FALSE(list->isOn(QStringLiteral("total_distance_m")));
    bool emptyGroupShown = false, unknownLabel = false;
    for (auto* l : list->findChildren<KvLabel*>()) {
        if (!l->isVisible()) continue;
        emptyGroupShown = emptyGroupShown || l->text() == QLatin1String("EMPTY");
        unknownLabel = unknownLabel || l->text() == QLatin1String("not_in_catalogue");
    }
    EXPECT_FALSE(emptyGroupShown);
    EXPECT_TRUE(unknownLabel);
    // The sports line is built just for keys that have sports, so for this key the lookup by
    // object name must find nothing.
    EXPECT_EQ(list->findChild<KvLabel*>(QStringLiteral("sports:not_in_catalogue")), nullptr);
    QSignalSpy toggled(list, &MetricsVisibilityList::toggled);
    QTest::mouseClick(list->switchFor(QStringLiteral("jump_count")), Qt::LeftButton);
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_EQ(toggled[0][0].toString(), QStringLiteral("jump_count"));
    list->setVisibleKeys({QStringLiteral("total_distance_m")});
    QCoreApplication::processEvents();
    w.snapshotBothSizes(QStringLiteral("metrics_visibility_list"));
}
