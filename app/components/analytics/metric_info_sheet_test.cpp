/*
 * These tests check the metric sheet both through its public opener, where the routes of a test
 * window show what was opened or closed, and as a directly built widget for entries the glossary
 * need not contain. Widgets are found by the object names the sheet gives them. Closing and
 * replacing a sheet take time, so those checks wait on a condition instead of reading the routes
 * at once.
 */
#include "app/components/analytics/analytics_parts.h"
#include "app/components/analytics/analytics_test_support.h"
#include "app/components/analytics/metric_info_sheet.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_label.h"
#include "app/config/metrics_glossary_service.h"

#include <QTest>
#include <gtest/gtest.h>

namespace kv {
namespace {

using test::AnalyticsWindow;

// The marker keeps a missing label from being dereferenced and makes the failed comparison
// readable.
QString sheetText(const QWidget* root, const QString& name) {
    auto* l = root->findChild<KvLabel*>(name);
    return l ? l->text() : QStringLiteral("<none>");
}

// Counts by name prefix because the badge class is local to the sheet's source file and cannot be
// searched for by type here.
int sheetBadges(const QWidget* sheet) {
    int n = 0;
    for (const QWidget* w : sheet->findChildren<QWidget*>())
        if (w->objectName().startsWith(QStringLiteral("badge:"))) ++n;
    return n;
}

// An entry that takes the sparse side of the optional parts: equal short and full texts, related
// keys that are unknown, and no abbreviation, unit or typical range set.
MetricDefinition sheetEntry() {
    MetricDefinition d;
    d.key = QStringLiteral("made_up");
    d.name = QStringLiteral("Made Up");
    d.category = MetricCategory::load;
    d.complexity = MetricComplexity::advanced;
    d.shortDescription = QStringLiteral("Said once.");
    d.description = QStringLiteral("Said once.");
    d.whyItMatters = QStringLiteral("It matters.");
    d.howToInterpret = QStringLiteral("Read it so.");
    d.relatedMetrics = {QStringLiteral("no_such_key"), QStringLiteral("nor_this")};
    return d;
}

TEST(MetricInfoSheet, AnUnknownKeyOpensNothing) {
    AnalyticsWindow w;
    MetricInfoSheet::show(w.window.get(), QStringLiteral("no_such_key"));
    // Differs from the valid key of the next test only in its capitals, so the lookup has to
    // respect case.
    MetricInfoSheet::show(w.window.get(), QStringLiteral("Total_Distance_M"));
    EXPECT_TRUE(w.routes().isEmpty());
}

TEST(MetricInfoSheet, ShowsTheEntryOfTheGlossary) {
    AnalyticsWindow w;
    MetricInfoSheet::show(w.window.get(), QStringLiteral("total_distance_m"));
    ASSERT_EQ(w.routes().size(), 1);
    auto* sheet = w.routes()[0]->findChild<MetricInfoSheet*>();
    ASSERT_NE(sheet, nullptr);
    const MetricDefinition d = *MetricsGlossaryService::instance().getById(QStringLiteral("total_distance_m"));
    EXPECT_EQ(sheetText(sheet, QStringLiteral("sheetName")), d.name);
    EXPECT_EQ(sheetText(sheet, QStringLiteral("sheetLead")), d.shortDescription);
    // Category, complexity and unit.
    EXPECT_EQ(sheetBadges(sheet), 3);
    EXPECT_NE(sheet->findChild<QWidget*>(QStringLiteral("badge:Unit: ") + d.unit), nullptr);
    EXPECT_EQ(sheetText(sheet, QStringLiteral("rangeMin")), QStringLiteral("0.0 m"));
    // One decimal is kept even for whole numbers, and thousands are not grouped.
    EXPECT_EQ(sheetText(sheet, QStringLiteral("rangeMax")), QStringLiteral("15000.0 m"));
    EXPECT_TRUE(sheet->findChild<TypicalRangeSection*>()->hasBar());
    EXPECT_FALSE(sheet->relatedKeys().isEmpty());
    EXPECT_EQ(sheetText(sheet, QStringLiteral("relatedTitle")), QStringLiteral("Related Metrics"));

    auto* close = sheet->findChild<KvButtonBase*>(QStringLiteral("sheetClose"));
    EXPECT_EQ(close->toolTip(), QStringLiteral("Close"));
    close->activate();
    // The route may outlive the activation for a while, so its removal is awaited.
    ASSERT_TRUE(test::waitUntil([&] { return w.routes().isEmpty(); }));
}

TEST(MetricInfoSheet, EdgesOfAnEntry) {
    AnalyticsWindow w;
    // Built on the stack without a route; the window serves only as its context.
    MetricInfoSheet sheet(sheetEntry(), w.window.get());
    EXPECT_EQ(sheet.findChild<KvLabel*>(QStringLiteral("sheetDescription")), nullptr); // equal texts shown once
    EXPECT_EQ(sheet.findChild<KvLabel*>(QStringLiteral("sheetAbbreviation")), nullptr);
    EXPECT_EQ(sheetBadges(&sheet), 2); // no unit
    EXPECT_NE(sheet.findChild<QWidget*>(QStringLiteral("badge:Advanced")), nullptr);
    // Both keys of the entry are unknown to the glossary, so the filtered list is empty and the
    // heading goes with it.
    EXPECT_TRUE(sheet.relatedKeys().isEmpty());
    EXPECT_EQ(sheet.findChild<KvLabel*>(QStringLiteral("relatedTitle")), nullptr);
    EXPECT_EQ(sheet.findChild<TypicalRangeSection*>(), nullptr);
    EXPECT_EQ(MetricInfoSheet::complexityColor(MetricComplexity::intermediate), QColor(0xFF, 0xCA, 0x28));

    // With a maximum alone there is no bar, and the given label and unit are used for that end.
    TypicalRangeSection maxOnly({.max = 12, .highLabel = QStringLiteral("High")}, QStringLiteral("km/h"), analyticsColor(KvColor::blue));
    EXPECT_FALSE(maxOnly.hasBar());
    EXPECT_EQ(maxOnly.findChild<KvLabel*>(QStringLiteral("rangeMin")), nullptr);
    EXPECT_EQ(sheetText(&maxOnly, QStringLiteral("rangeMax")), QStringLiteral("12.0 km/h"));
}

TEST(MetricInfoSheet, ARelatedChipReplacesTheSheet) {
    AnalyticsWindow w;
    MetricInfoSheet::show(w.window.get(), QStringLiteral("total_distance_m"));
    ASSERT_EQ(w.routes().size(), 1);
    auto* sheet = w.routes()[0]->findChild<MetricInfoSheet*>();
    // Needs an entry with at least one related key that the glossary knows; the list holds only
    // such keys.
    const QString next = sheet->relatedKeys().front();
    auto* chip = sheet->findChild<KvButtonBase*>(QStringLiteral("related:") + next);
    ASSERT_NE(chip, nullptr);
    const MetricDefinition d = *MetricsGlossaryService::instance().getById(next);
    EXPECT_EQ(chip->accessibleName(), d.abbreviation.value_or(d.name));
    // The chip is worked from the keyboard, which covers focus and the Return key as well as the
    // tap handler.
    chip->setFocus(Qt::TabFocusReason);
    QTest::keyClick(chip, Qt::Key_Return);
    // Between the closing and the delayed opening there may be the old sheet, or none at all. The
    // condition therefore asks for a single route, then for a sheet in it, and only then compares
    // the key, so an in-between state just means waiting on.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto routes = w.routes();
        return routes.size() == 1 && routes[0]->findChild<MetricInfoSheet*>() &&
               routes[0]->findChild<MetricInfoSheet*>()->definition().key == next;
    }));
    EXPECT_EQ(w.routes().size(), 1);
}

} // namespace
} // namespace kv
