/*
 * Runs the glossary providers in a container and checks how search text, category and chosen entry
 * act on the derived lists. One notifier is driven through a sequence of steps in which each step
 * builds on the state left by the previous one, so their order matters. The second test checks
 * copyWith on a plain state without any container.
 */
#include "app/providers/metrics_glossary/metrics_glossary_provider.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Reduces entries to their keys, so that comparing two results checks both the content and the
// order.
QStringList keysOf(const std::vector<MetricDefinition>& list) {
    QStringList out;
    for (const MetricDefinition& m : list) out << m.key;
    return out;
}

TEST(MetricsGlossaryState, FiltersCategoriesAndTheChosenEntry) {
    ProviderContainer c;
    auto sub = c.listen(filteredMetricsProvider, [](const std::vector<MetricDefinition>&) {});
    auto counts = c.listen(categoryCountsProvider, [](const std::map<MetricCategory, int>&) {});
    auto chosen = c.listen(selectedMetricProvider, [](const std::optional<MetricDefinition>&) {});
    auto& n = c.notifier(metricsGlossaryProvider);
    // The totals add up to the unfiltered list: 18 + 3 + 7 + 14 + 8 + 3 = 53.
    const std::map<MetricCategory, int> totals = {{MetricCategory::distance, 18}, {MetricCategory::speed, 3}, {MetricCategory::acceleration, 7},
                                                  {MetricCategory::intensity, 14}, {MetricCategory::load, 8}, {MetricCategory::quality, 3}};
    EXPECT_EQ(c.read(filteredMetricsProvider).size(), 53u);
    EXPECT_EQ(c.read(categoryCountsProvider), totals);

    // The search text is not trimmed: one space is a filter that matches entries, six spaces are a
    // filter that matches none, and only the empty text is no filter at all.
    const struct {
        const char* query;
        bool filters;
        bool empty;
    } cases[] = {{" ", true, false}, {"      ", true, true}, {"hsr_distance_m", true, true}, {"", false, false}};
    for (const auto& q : cases) {
        n.setSearchQuery(QString::fromLatin1(q.query));
        EXPECT_EQ(c.read(metricsGlossaryProvider).hasFilters(), q.filters) << q.query;
        EXPECT_EQ(c.read(filteredMetricsProvider).empty(), q.empty) << q.query;
    }
    n.setSearchQuery(QStringLiteral("HMLD"));
    // Remembers the upper-case result; the lower-case search must give the same keys in the same
    // order, and the later category steps come back to it.
    const QStringList upper = keysOf(c.read(filteredMetricsProvider));
    n.setSearchQuery(QStringLiteral("hmld"));
    EXPECT_EQ(keysOf(c.read(filteredMetricsProvider)), upper);
    EXPECT_FALSE(upper.isEmpty());

    // A category without matches: an empty list, the counts unchanged.
    n.setCategory(MetricCategory::quality);
    // No quality entry matches "hmld", and the counts must not move, since they cover the whole
    // catalogue.
    EXPECT_TRUE(c.read(filteredMetricsProvider).empty());
    EXPECT_EQ(c.read(categoryCountsProvider), totals);
    n.setCategory(MetricCategory::quality); // the same again clears it
    EXPECT_FALSE(c.read(metricsGlossaryProvider).selectedCategory.has_value());
    EXPECT_EQ(keysOf(c.read(filteredMetricsProvider)), upper);

    // Any id can be selected; an unknown one shows up as no entry when it is looked up.
    n.selectMetric(QStringLiteral("no_such_metric"));
    EXPECT_FALSE(c.read(selectedMetricProvider).has_value());
    n.selectMetric(QStringLiteral("total_distance_m"));
    n.setSearchQuery(QStringLiteral("nothing matches this"));
    ASSERT_TRUE(c.read(selectedMetricProvider).has_value()); // a hidden entry stays chosen
    EXPECT_EQ(c.read(selectedMetricProvider)->key, QStringLiteral("total_distance_m"));
    n.clearFilters();
    EXPECT_EQ(c.read(metricsGlossaryProvider), MetricsGlossaryState{});
    EXPECT_FALSE(c.read(selectedMetricProvider).has_value());
}

TEST(MetricsGlossaryState, CopyWithKeepsWhatIsLeftOut) {
    MetricsGlossaryState s{QStringLiteral("a"), MetricCategory::load, QStringLiteral("k")};
    EXPECT_EQ(s.copyWith(), s);
    // With both a new category and the clear flag given, the result is no category, neither speed
    // nor the old load.
    EXPECT_EQ(s.copyWith(std::nullopt, MetricCategory::speed, std::nullopt, true).selectedCategory, std::nullopt);
    EXPECT_EQ(s.copyWith(QStringLiteral("b")).selectedMetricId, QStringLiteral("k"));
}

} // namespace
} // namespace kv
