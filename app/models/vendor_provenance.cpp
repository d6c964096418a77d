/*
 * Extracts the figures another vendor reported from a session row's detailed metrics and prepares
 * them for display. forSessionData checks the provider and the raw object, passes each raw value
 * through displayText, drops what has no label or text, and sorts the rest. The result is a
 * self-contained copy that no longer depends on the row.
 */
#include "app/models/vendor_provenance.h"

#include "app/models/session_data_model.h"
#include "platform/base/number_format.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace kv {

QString VendorMetric::toString() const {
    return QStringLiteral("VendorMetric(label: ") + label + QStringLiteral(", value: ") + value + QLatin1Char(')');
}

std::optional<QString> VendorProvenance::displayText(const Json& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_number_integer()) return numToString((long long)value.get<int64_t>());
    if (value.is_number_unsigned()) return QString::number(value.get<uint64_t>());
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Whole numbers lose their fraction, so 5230.0 becomes "5230". The limit also keeps the
        // cast within range; 1e16 is past it and prints as "10000000000000000.0".
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) return numToString((long long)d);
        return numToString(d);
    }
    // Strings are used without quotes; booleans, lists and objects appear as JSON text, such as
    // "[1,2]".
    const QString text = (value.is_string() ? toQString(value.get_ref<const std::string&>()) : jsonText(value)).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

std::optional<VendorProvenance> VendorProvenance::forSessionData(const SessionDataModel& row) {
    if (!row.detailed_metrics || !row.detailed_metrics->is_object()) return std::nullopt;
    const Json& dm = *row.detailed_metrics;
    auto provider = dm.find("provider");
    auto raw = dm.find("raw");
    // The end check must come first, because the iterator may not be dereferenced otherwise.
    if (provider == dm.end() || !provider->is_string() || provider->get_ref<const std::string&>().empty())
        return std::nullopt;
    if (raw == dm.end() || !raw->is_object()) return std::nullopt;

    std::vector<VendorMetric> metrics;
    for (auto it = raw->begin(); it != raw->end(); ++it) {
        const QString label = toQString(it.key()).trimmed();
        if (label.isEmpty()) continue;
        auto text = displayText(it.value());
        if (!text) continue;
        metrics.push_back({label, *text});
    }
    if (metrics.empty()) return std::nullopt;
    // Labels can coincide after trimming, as "A" and " A " do. Both are kept, and the stable sort
    // leaves them in their order within raw.
    std::stable_sort(metrics.begin(), metrics.end(),
                     [](const VendorMetric& a, const VendorMetric& b) { return a.label < b.label; });
    return VendorProvenance{toQString(provider->get_ref<const std::string&>()), std::move(metrics)};
}

QString VendorProvenance::providerLabel() const {
    // Case is ignored only for matching; an unknown provider is returned with its original
    // spelling.
    const QString lower = provider.toLower();
    if (lower == QLatin1String("catapult")) return QStringLiteral("Catapult");
    if (lower == QLatin1String("playertek")) return QStringLiteral("PlayerTek");
    if (lower == QLatin1String("statsports")) return QStringLiteral("STATSports");
    return provider;
}

QString VendorProvenance::toString() const {
    QStringList parts;
    for (const auto& m : metrics) parts << m.toString();
    return QStringLiteral("VendorProvenance(provider: ") + provider + QStringLiteral(", metrics: [") +
           parts.join(QStringLiteral(", ")) + QStringLiteral("])");
}

} // namespace kv
