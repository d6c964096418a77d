/*
 * Serves a read-only metric catalogue through one shared instance. Text search, key lookup and
 * category filter each scan the list from metrics() linearly, so results keep glossary order, and
 * they hand back copies rather than references into it.
 */
#include "app/config/metrics_glossary_service.h"

#include <algorithm>

namespace kv {

MetricsGlossaryService& MetricsGlossaryService::instance() {
    static MetricsGlossaryService service;
    return service;
}

const std::vector<MetricDefinition>& MetricsGlossaryService::metrics() const {
    // Built on the first call only; later calls return the same vector, so the reference stays
    // usable between calls.
    static const std::vector<MetricDefinition> catalogue = buildMetricsGlossary();
    return catalogue;
}

std::vector<MetricDefinition> MetricsGlossaryService::search(const QString& query) const {
    if (query.isEmpty()) return metrics();
    // Only the query is lowered, so matching relies on searchableText() being lower-case already.
    const QString needle = query.toLower();
    std::vector<MetricDefinition> out;
    for (const auto& m : metrics())
        if (m.searchableText().contains(needle)) out.push_back(m);
    return out;
}

std::optional<MetricDefinition> MetricsGlossaryService::getById(const QString& id) const {
    const auto& all = metrics();
    const auto it = std::find_if(all.begin(), all.end(), [&](const MetricDefinition& m) { return m.key == id; });
    if (it == all.end()) return std::nullopt;
    return *it;
}

std::vector<MetricDefinition> MetricsGlossaryService::getByCategory(MetricCategory category) const {
    std::vector<MetricDefinition> out;
    for (const auto& m : metrics())
        if (m.category == category) out.push_back(m);
    return out;
}

} // namespace kv
