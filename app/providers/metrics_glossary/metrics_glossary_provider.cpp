/*
 * Keeps the glossary page's view state and derives what the page shows from it. The notifier's
 * setters build a complete new state, mostly through copyWith, and pass it to setState. The
 * filtered list and the chosen entry watch that state together with the service, so they follow
 * each change, while the category counts watch the service alone.
 */
#include "app/providers/metrics_glossary/metrics_glossary_provider.h"

#include <algorithm>

namespace kv {

MetricsGlossaryState MetricsGlossaryState::copyWith(std::optional<QString> query, std::optional<MetricCategory> category,
                                                    std::optional<QString> metricId, bool clearCategory) const {
    MetricsGlossaryState next = *this;
    if (query) next.searchQuery = *query;
    if (clearCategory) next.selectedCategory.reset();
    else if (category) next.selectedCategory = category;
    if (metricId) next.selectedMetricId = metricId;
    return next;
}

void MetricsGlossaryNotifier::setSearchQuery(const QString& query) { setState(state().copyWith(query)); }

void MetricsGlossaryNotifier::setCategory(MetricCategory category) {
    // Clearing needs the separate flag, because an empty category argument means "keep". Choosing
    // load twice sets it first, then finds it equal and clears it.
    if (state().selectedCategory == category) setState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, true));
    else setState(state().copyWith(std::nullopt, category));
}

void MetricsGlossaryNotifier::selectMetric(const QString& key) { setState(state().copyWith(std::nullopt, std::nullopt, key)); }

void MetricsGlossaryNotifier::clearFilters() { setState({}); }

const NotifierProvider<MetricsGlossaryNotifier> metricsGlossaryProvider;

// Hands out a plain pointer to the shared instance, so whoever reads it must not delete it.
const Provider<MetricsGlossaryService*> metricsGlossaryServiceProvider([](Ref&) { return &MetricsGlossaryService::instance(); });

std::vector<MetricDefinition> filteredMetrics(const MetricsGlossaryService& service, const MetricsGlossaryState& state) {
    // The list is this function's own copy, so erasing from it leaves the service's catalogue
    // whole, and the remaining entries keep their order.
    std::vector<MetricDefinition> list = state.searchQuery.isEmpty() ? service.metrics() : service.search(state.searchQuery);
    if (state.selectedCategory)
        std::erase_if(list, [&](const MetricDefinition& m) { return m.category != *state.selectedCategory; });
    return list;
}

const Provider<std::vector<MetricDefinition>> filteredMetricsProvider([](Ref& ref) {
    return filteredMetrics(*ref.watch(metricsGlossaryServiceProvider), ref.watch(metricsGlossaryProvider));
});

const Provider<std::optional<MetricDefinition>> selectedMetricProvider([](Ref& ref) -> std::optional<MetricDefinition> {
    MetricsGlossaryService* service = ref.watch(metricsGlossaryServiceProvider);
    const MetricsGlossaryState state = ref.watch(metricsGlossaryProvider);
    if (!state.selectedMetricId) return std::nullopt;
    // Looks the id up in the service and not in the filtered list, so an entry hidden by the
    // search or category stays chosen.
    return service->getById(*state.selectedMetricId);
});

const Provider<std::map<MetricCategory, int>> categoryCountsProvider([](Ref& ref) {
    std::map<MetricCategory, int> counts;
    // Starts every listed category at zero, so one without entries still appears in the map.
    for (MetricCategory c : {MetricCategory::distance, MetricCategory::speed, MetricCategory::acceleration, MetricCategory::intensity,
                             MetricCategory::load, MetricCategory::quality})
        counts[c] = 0;
    for (const MetricDefinition& m : ref.watch(metricsGlossaryServiceProvider)->metrics()) ++counts[m.category];
    return counts;
});

} // namespace kv
