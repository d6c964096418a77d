#pragma once

// The metrics glossary page's view state (search text, category, chosen entry) and what the
// page shows from it. Nothing here reaches the backend.

#include "app/config/metric_definition.h"
#include "app/config/metrics_glossary_service.h"
#include "platform/state/provider.h"

#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace kv {

struct MetricsGlossaryState {
    QString searchQuery{}; // as typed
    std::optional<MetricCategory> selectedCategory{};
    std::optional<QString> selectedMetricId{};

    // A given value replaces the old one, a missing one keeps it (so the entry cannot be
    // cleared here); clearCategory wins over a given category.
    MetricsGlossaryState copyWith(std::optional<QString> searchQuery = std::nullopt, std::optional<MetricCategory> selectedCategory = std::nullopt,
                                  std::optional<QString> selectedMetricId = std::nullopt, bool clearCategory = false) const;
    // Any search text (spaces count) or a category.
    bool hasFilters() const { return !searchQuery.isEmpty() || selectedCategory.has_value(); }
    bool operator==(const MetricsGlossaryState&) const = default;
};

class MetricsGlossaryNotifier : public Notifier<MetricsGlossaryState> {
public:
    MetricsGlossaryState build() override { return {}; }
    void setSearchQuery(const QString& query);
    // The chosen category again clears it.
    void setCategory(MetricCategory category);
    void selectMetric(const QString& key);
    // Back to the start, the chosen entry forgotten too.
    void clearFilters();
};

extern const NotifierProvider<MetricsGlossaryNotifier> metricsGlossaryProvider;
extern const Provider<MetricsGlossaryService*> metricsGlossaryServiceProvider;
// The entries to show: the search (catalogue order), then the category.
extern const Provider<std::vector<MetricDefinition>> filteredMetricsProvider;
extern const Provider<std::optional<MetricDefinition>> selectedMetricProvider;
// Entries per category over the whole catalogue.
extern const Provider<std::map<MetricCategory, int>> categoryCountsProvider;

std::vector<MetricDefinition> filteredMetrics(const MetricsGlossaryService& service, const MetricsGlossaryState& state);

} // namespace kv
