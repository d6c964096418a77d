/*
 * Reads benchmark rows strictly and turns their values into text for display and editing.
 * PeerBenchmarkRow::fromGraphql checks a row's shape before it fills any field, so a bad row
 * throws and leaves nothing half-read. Display text and edit-field text are produced separately,
 * and parsePeerBenchmarkValue takes typed text back to a number.
 */
#include "app/models/peer_benchmark_row.h"

#include "platform/base/json.h"
#include "platform/base/number_format.h"

#include <cmath>
#include <stdexcept>

namespace kv {

namespace {

void benchRequireText(const Json& r, const char* key) {
    auto it = r.find(key);
    if (it == r.end() || !it->is_string())
        throw std::invalid_argument(std::string("position_age_benchmarks.") + key + " is not text");
}

// A missing key and a null both pass; only a present value of another type throws.
void benchRequireNumberOrNull(const Json& r, const char* key) {
    auto it = r.find(key);
    if (it != r.end() && !it->is_null() && !it->is_number())
        throw std::invalid_argument(std::string("position_age_benchmarks.") + key + " is not a number");
}

// Blank text counts as no value, so scopeLabel can test mere presence. Text that is not blank
// comes back untrimmed.
std::optional<QString> benchNonEmpty(const Json& r, const char* key) {
    std::optional<QString> v = row::optString(r, key);
    if (v && v->trimmed().isEmpty()) return std::nullopt;
    return v;
}

} // namespace

PeerBenchmarkRow PeerBenchmarkRow::fromGraphql(const Json& r) {
    if (!r.is_object()) throw std::invalid_argument("position_age_benchmarks row is not an object");
    // Sport and category are checked although the row does not keep them, so a row lacking either
    // is still refused.
    for (const char* key : {"id", "sport", "category", "metric_key"}) benchRequireText(r, key);
    benchRequireNumberOrNull(r, "competition_year");
    benchRequireNumberOrNull(r, "sample_size");
    (void)row::optDateTime(r, "computed_at");
    PeerBenchmarkRow b;
    b.id = row::reqString(r, "id");
    // Going through double accepts a year sent as 2024 or as 2024.0; any fraction is cut off, not
    // rounded.
    if (auto y = r.find("competition_year"); y != r.end() && y->is_number()) b.competitionYear = int(std::trunc(y->get<double>()));
    b.positionGroup = benchNonEmpty(r, "position_group");
    b.position = benchNonEmpty(r, "position");
    b.metricKey = row::reqString(r, "metric_key");
    b.mean = row::optDouble(r, "mean");
    b.p50 = row::optDouble(r, "p50");
    b.p90 = row::optDouble(r, "p90");
    b.source = row::optString(r, "source").value_or(QString());
    return b;
}

QString PeerBenchmarkRow::yearLabel() const { return competitionYear ? QString::number(*competitionYear) : QStringLiteral("Default"); }

QString PeerBenchmarkRow::scopeLabel() const {
    if (position) return *position;
    if (positionGroup) return *positionGroup;
    return QStringLiteral("Global");
}

const std::vector<std::pair<QString, QString>>& peerBenchmarkMetrics() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<std::pair<QString, QString>> metrics = {
        {QStringLiteral("max_speed_ms"), QStringLiteral("Top speed")},
        {QStringLiteral("distance_per_min"), QStringLiteral("Distance / min")},
        {QStringLiteral("total_distance_m"), QStringLiteral("Distance / session")},
        {QStringLiteral("load_score"), QStringLiteral("Load")},
        {QStringLiteral("hmld_distance_m"), QStringLiteral("HMLD / session")},
        {QStringLiteral("hsr_distance_m"), QStringLiteral("HSR / session")},
        {QStringLiteral("sprint_distance_m"), QStringLiteral("Sprint / session")},
        {QStringLiteral("accelerations_3ms"), QStringLiteral("Accelerations")},
    };
    return metrics;
}

QString peerBenchmarkMetricLabel(const QString& key) {
    for (const auto& [k, label] : peerBenchmarkMetrics())
        if (k == key) return label;
    return key;
}

QString peerBenchmarkValueText(std::optional<double> value) {
    if (!value) return QStringLiteral("—");
    // The finite test comes first because infinity equals its own truncation and must not reach
    // the integer cast. So 12.0 gives "12", while 7.5 goes on to the one-decimal form.
    if (std::isfinite(*value) && *value == std::trunc(*value)) return QString::number(int64_t(*value));
    return toStringAsFixed(*value, 1);
}

std::optional<double> parsePeerBenchmarkValue(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString peerBenchmarkFieldText(std::optional<double> value) {
    if (!value) return QString();
    return numToString(*value);
}

} // namespace kv
