#pragma once

#include "app/config/metric_definition.h"

#include <QString>
#include <optional>
#include <vector>

namespace kv {

// The built-in glossary of session metrics: one entry per metric key the session analytics show,
// compiled into the program. One instance for the whole run; every operation is synchronous.
class MetricsGlossaryService {
public:
    static MetricsGlossaryService& instance();

    // The whole catalogue in glossary order (53 entries).
    const std::vector<MetricDefinition>& metrics() const;
    // Entries whose searchable text contains the lower-cased query (not trimmed); the whole
    // catalogue for an empty query.
    std::vector<MetricDefinition> search(const QString& query) const;
    // The entry of a metric key (exact, case-sensitive), or none.
    std::optional<MetricDefinition> getById(const QString& id) const;
    std::vector<MetricDefinition> getByCategory(MetricCategory category) const;

private:
    MetricsGlossaryService() = default;
};

// The catalogue's seven groups concatenated (metrics_glossary_entries.cpp).
std::vector<MetricDefinition> buildMetricsGlossary();

} // namespace kv
