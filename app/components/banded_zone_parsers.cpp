/*
 * Turns JSON columns of a session into band lists for the chart. A wrong outer shape gives an
 * empty list, which the chart shows as its empty state, and types are tested before values are
 * read. The parsers treat a missing number differently: a speed zone without a distance is
 * dropped, while event counts and zone seconds become 0 and keep their band.
 */
#include "app/components/banded_zone_parsers.h"

#include "app/theme/kv/kv_tokens.h"
#include "platform/base/json.h"
#include "platform/base/number_format.h"

#include <QRegularExpression>
#include <map>

namespace kv {

namespace {

// A missing key, null or a number written as text all give 0.
double bandedZoneNumber(const Json& map, const char* key) {
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number()) return 0;
    return it->get<double>();
}

} // namespace

std::vector<BandedZoneDatum> speedZonesFromJson(const std::optional<Json>& json, const std::vector<QColor>& palette) {
    std::vector<BandedZoneDatum> out;
    if (!json || !json->is_object() || palette.empty()) return out;
    static const QRegularExpression zoneKey(QStringLiteral("^zone_(\\d+)$"));
    // Ordering by number puts zone_2 before zone_10, which text order would reverse. The pointers
    // refer into the caller's JSON and are used only during this call.
    std::map<qulonglong, const Json*> zones;
    for (auto it = json->begin(); it != json->end(); ++it) {
        if (!it.value().is_object()) continue;
        const auto m = zoneKey.match(QString::fromStdString(it.key()));
        if (!m.hasMatch()) continue;
        bool ok = false;
        const qulonglong number = m.captured(1).toULongLong(&ok);
        if (!ok) continue; // more digits than a number holds
        // Keys such as zone_1 and zone_01 yield the same number; the one visited later replaces
        // the other.
        zones[number] = &it.value();
    }
    size_t k = 0;
    for (const auto& [number, zone] : zones) {
        const auto d = zone->find("distance_m");
        if (d != zone->end() && d->is_number()) {
            out.push_back({QStringLiteral("Z") + QString::number(number), d->get<double>(), palette[k % palette.size()]});
        }
        // Counts skipped zones too, so colours stay with their position: if the second of three
        // zones has no distance, the third still takes the third colour. The modulo above reuses
        // the palette when there are more zones than colours.
        ++k;
    }
    return out;
}

std::vector<BandedZoneDatum> imaEventBandsFromJson(const Json& json, const QString& kind) {
    if (!json.is_object()) return {};
    const auto counts = json.find("counts");
    if (counts == json.end() || !counts->is_object()) return {};
    const auto c = counts->find(kind.toStdString());
    if (c == counts->end() || !c->is_object()) return {};
    // A kind that is present gives three bands in this order, even when some counts are missing.
    return {
        {QStringLiteral("Low"), bandedZoneNumber(*c, "low"), argb(0xFF66BB6A)},
        {QStringLiteral("Medium"), bandedZoneNumber(*c, "medium"), argb(0xFFFFCA28)},
        {QStringLiteral("High"), bandedZoneNumber(*c, "high"), argb(0xFFEF5350)},
    };
}

std::vector<BandedZoneDatum> metabolicPowerZonesFromJson(const std::optional<Json>& json) {
    std::vector<BandedZoneDatum> out;
    if (!json || !json->is_object()) return out;
    const auto zones = json->find("zones");
    if (zones == json->end() || !zones->is_array()) return out;
    static const quint32 colors[] = {0xFF66BB6A, 0xFF42A5F5, 0xFFFFCA28, 0xFFFF7043, 0xFFEF5350};
    // The list position drives both the fallback name and the colour, and skipped entries still
    // count: a second entry is "Zone 2" even if the first was not an object. From the sixth on,
    // the colours repeat.
    for (size_t i = 0; i < zones->size(); ++i) {
        const Json& z = (*zones)[i];
        if (!z.is_object()) continue;
        BandedZoneDatum band;
        const auto label = z.find("label");
        // A label that is not text is written as its JSON form, so the number 3 becomes "3".
        if (label != z.end() && !label->is_null()) {
            band.label = label->is_string() ? QString::fromStdString(label->get<std::string>()) : QString::fromStdString(label->dump());
        } else {
            band.label = QStringLiteral("Zone ") + QString::number(i + 1);
        }
        band.value = bandedZoneNumber(z, "seconds");
        const auto pct = z.find("percentage");
        // Left unset otherwise, which makes the chart compute the share from the seconds.
        if (pct != z.end() && pct->is_number()) band.percentage = pct->get<double>();
        band.color = argb(colors[i % 5]);
        const auto lo = z.find("min_wkg");
        // Limits 10 and 20 read "10–20 W/kg"; 20 without an upper limit reads "≥20 W/kg". An upper
        // limit alone gives no range text.
        if (lo != z.end() && lo->is_number()) {
            const auto hi = z.find("max_wkg");
            const QString from = toStringAsFixed(lo->get<double>(), 0);
            band.subLabel = hi != z.end() && hi->is_number()
                                ? from + QStringLiteral("\u2013") + toStringAsFixed(hi->get<double>(), 0) + QStringLiteral(" W/kg")
                                : QStringLiteral("\u2265") + from + QStringLiteral(" W/kg");
        }
        out.push_back(std::move(band));
    }
    return out;
}

} // namespace kv
