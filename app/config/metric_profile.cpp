/*
 * Reads, writes, compares and applies the settings that adapt a metric profile. A stored row
 * becomes a MetricProfileOverride, whose patch holds just the parts to change; applyTo() lays them
 * over a profile and returns a new one, leaving the original untouched. MetricProfilePatch::diff()
 * goes the other way and extracts a patch from edited values. Errors inside nested JSON are caught
 * and rethrown on the way up, so that the reported field tells where in the row the bad value
 * sits.
 */
#include "app/config/metric_profile.h"

#include "app/models/record_support.h"
#include "platform/base/number_format.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// The limit itself counts as near. A NaN on either side is never near anything, because the
// comparison is then false.
bool near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

[[noreturn]] void wrongKind(const std::string& field, const char* expected, const Json& v) {
    throw RowFormatException(field, std::string("expected ") + expected + ", got " + row::kindName(v));
}

// An element's text form: text as it is, anything else its JSON text.
QString elementText(const Json& v) {
    return v.is_string() ? toQString(v.get_ref<const std::string&>()) : jsonText(v);
}

} // namespace

// ---- SpeedBand ----------------------------------------------------------------------------

SpeedBand SpeedBand::fromJson(const Json& map) {
    if (!map.is_object()) wrongKind("speedBand", "Map", map);
    SpeedBand b;
    b.name = row::optString(map, "name").value_or(QString());
    b.minMs = row::optDouble(map, "minMs").value_or(0.0);
    // Without a maxMs the band stays open at the top; unlike minMs it must not fall back to 0,
    // which would make the range empty.
    b.maxMs = row::optDouble(map, "maxMs");
    return b;
}

Json SpeedBand::toJson() const {
    Json j = Json::object();
    j["name"] = name;
    j["minMs"] = minMs;
    // The key is left out for an open band, so reading the JSON back gives an open band again.
    if (maxMs) j["maxMs"] = *maxMs;
    return j;
}

// With the same name, lower limits of 5.50 and 5.52 m/s match, while 5.50 and 5.54 do not. An open
// band matches only another open band, however high the other's limit is.
bool SpeedBand::equalsApprox(const SpeedBand& o) const {
    if (name != o.name || !near(minMs, o.minMs, 0.03)) return false;
    if (!maxMs || !o.maxMs) return !maxMs && !o.maxMs;
    return near(*maxMs, *o.maxMs, 0.03);
}

// Hashes the same exact fields that operator== compares. Bands that are merely equal by
// equalsApprox() can have different hashes, so that comparison must not be used for hash lookups.
std::size_t SpeedBand::hashCode() const { return rec::hashAll(name, minMs, maxMs); }

QString SpeedBand::toString() const {
    return QStringLiteral("SpeedBand(") + name + QStringLiteral(", ") + numToString(minMs) + QChar(0x2013) +
           (maxMs ? numToString(*maxMs) : QString(QChar(0x221E))) + QStringLiteral(" m/s)");
}

// ---- SpeedBandScheme ----------------------------------------------------------------------

SpeedBandScheme SpeedBandScheme::fromJson(const Json& list) {
    if (!list.is_array()) wrongKind("speedBands", "List", list);
    SpeedBandScheme s;
    s.bands.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& el = list[i];
        const std::string at = "speedBands[" + std::to_string(i) + "]";
        // Checked here as well as in SpeedBand::fromJson(), because only this loop knows the
        // index: a bad third element is reported as "speedBands[2]".
        if (!el.is_object()) wrongKind(at, "Map", el);
        try {
            s.bands.push_back(SpeedBand::fromJson(el));
        } catch (const RowFormatException& e) {
            rec::rethrowNested(at, e);
        }
    }
    return s;
}

Json SpeedBandScheme::toJson() const {
    Json j = Json::array();
    for (const auto& b : bands) j.push_back(b.toJson());
    return j;
}

SpeedBandScheme SpeedBandScheme::scaled(double factor) const {
    SpeedBandScheme s;
    s.bands.reserve(bands.size());
    for (const auto& b : bands) {
        s.bands.push_back({b.name, b.minMs * factor, b.maxMs ? std::optional<double>(*b.maxMs * factor) : std::nullopt});
    }
    return s;
}

// Example: Run 4.0–5.5, HSR 5.5–7.0 and an open Sprint from 7.0, set to 5.0 and 6.5, become Run
// 4.0–5.0, HSR 5.0–6.5 and Sprint from 6.5.
SpeedBandScheme SpeedBandScheme::withSpeedThresholds(double hsrMs, double sprintMs) const {
    // Finds the first band of that name in any letter case; -1 means there is none.
    const auto named = [this](const char* name) {
        for (size_t i = 0; i < bands.size(); ++i)
            if (bands[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return int(i);
        return -1;
    };
    const int hsr = named("HSR"), sprint = named("Sprint");
    // A missing Sprint band needs no test of its own: its -1 can never equal hsr + 1 once hsr is
    // at least 0. The negated comparisons also turn away NaN, which a plain "hsrMs < 0" would let
    // through.
    if (hsr < 0 || sprint != hsr + 1 || !(hsrMs >= 0) || !(sprintMs > hsrMs)) return *this;
    SpeedBandScheme s;
    for (int i = 0; i < hsr; ++i) {
        SpeedBand b = bands[size_t(i)];
        // Such a band would be left with no range of its own below the HSR band. With hsrMs at
        // 3.5, a Run band from 4.0 is dropped and the band before it then ends at 3.5.
        if (b.minMs >= hsrMs) continue;
        // This only ever lowers a limit. When hsrMs rises from 5.5 to 6.0, the last band kept
        // still ends at 5.5 here, and the step after the loop stretches it to 6.0 to close the
        // gap.
        b.maxMs = b.maxMs ? std::min(*b.maxMs, hsrMs) : hsrMs;
        s.bands.push_back(b);
    }
    // The band below the HSR band reaches up to it.
    if (!s.bands.empty()) s.bands.back().maxMs = hsrMs;
    s.bands.push_back({bands[size_t(hsr)].name, hsrMs, sprintMs});
    SpeedBand top = bands[size_t(sprint)];
    top.minMs = sprintMs;
    // A limit at or below the new start would leave the band empty, so it becomes open instead.
    if (top.maxMs && *top.maxMs <= sprintMs) top.maxMs.reset();
    s.bands.push_back(top);
    // Bands above Sprint survive only if they start beyond sprintMs. With Sprint 7.0–8.0 and a
    // further band from 8.0, a sprintMs of 8.5 opens the Sprint band and drops the other.
    for (size_t i = size_t(sprint) + 1; i < bands.size(); ++i)
        if (bands[i].minMs > sprintMs) s.bands.push_back(bands[i]);
    return s;
}

// Bands are compared by position, so the same bands in another order count as different.
bool SpeedBandScheme::equalsApprox(const SpeedBandScheme& o) const {
    if (bands.size() != o.bands.size()) return false;
    for (size_t i = 0; i < bands.size(); ++i) {
        if (!bands[i].equalsApprox(o.bands[i])) return false;
    }
    return true;
}

QString SpeedBandScheme::toString() const {
    QStringList parts;
    for (const auto& b : bands) parts << b.toString();
    return QStringLiteral("SpeedBandScheme(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// ---- IntensityBands -----------------------------------------------------------------------

IntensityBands IntensityBands::fromJson(const Json& map) {
    if (!map.is_object()) wrongKind("intensity", "Map", map);
    IntensityBands b;
    // The fallback is the default the new object already holds, so the numbers live only in the
    // struct. JSON with just a red limit of 18 gives amber 10 and red 18.
    b.amberMinHmldPerMin = row::optDouble(map, "amberMinHmldPerMin").value_or(b.amberMinHmldPerMin);
    b.redMinHmldPerMin = row::optDouble(map, "redMinHmldPerMin").value_or(b.redMinHmldPerMin);
    return b;
}

Json IntensityBands::toJson() const {
    return Json{{"amberMinHmldPerMin", amberMinHmldPerMin}, {"redMinHmldPerMin", redMinHmldPerMin}};
}

IntensityBands IntensityBands::copyWith(const IntensityBandsPatch& p) const {
    return {p.amberMinHmldPerMin.value_or(amberMinHmldPerMin), p.redMinHmldPerMin.value_or(redMinHmldPerMin)};
}

bool IntensityBands::equalsApprox(const IntensityBands& o) const {
    return near(amberMinHmldPerMin, o.amberMinHmldPerMin, 0.06) && near(redMinHmldPerMin, o.redMinHmldPerMin, 0.06);
}

QString IntensityBands::toString() const {
    return QStringLiteral("IntensityBands(amber: ") + numToString(amberMinHmldPerMin) + QStringLiteral(", red: ") +
           numToString(redMinHmldPerMin) + QLatin1Char(')');
}

// ---- MetricProfile ------------------------------------------------------------------------

MetricProfile MetricProfile::copyWith(const MetricProfileUpdate& u) const {
    // Starting from a full copy keeps every field the update does not name. An empty optional
    // means "leave as it is", so an update can replace the sport but cannot clear it.
    MetricProfile p = *this;
    if (u.id) p.id = *u.id;
    if (u.sport) p.sport = u.sport;
    if (u.highlightMetrics) p.highlightMetrics = *u.highlightMetrics;
    if (u.visibleColumns) p.visibleColumns = *u.visibleColumns;
    if (u.thresholds) p.thresholds = *u.thresholds;
    if (u.speedBands) p.speedBands = *u.speedBands;
    if (u.intensity) p.intensity = *u.intensity;
    return p;
}

MetricProfile MetricProfile::withThresholds(const MetricThresholds& t) const {
    MetricProfile p = *this;
    p.thresholds = t;
    // With any other mode the speeds given here are not used to move the bands, which stay as they
    // were. The thresholds themselves are replaced in either case.
    if (t.hsrMode == ThresholdMode::fixed && t.sprintMode == ThresholdMode::fixed)
        p.speedBands = speedBands.withSpeedThresholds(t.hsrThresholdMs, t.sprintThresholdMs);
    return p;
}

// ---- MetricProfilePatch -------------------------------------------------------------------

MetricProfilePatch MetricProfilePatch::fromJson(const Json& map) {
    if (!map.is_object()) wrongKind("overrides", "Map", map);
    MetricProfilePatch p;
    auto bands = map.find("speedBands");
    // An absent, empty or non-list value counts as no override, whereas a bad element inside a
    // filled list throws. No rethrow is needed here, as the scheme already names its field and
    // index.
    if (bands != map.end() && bands->is_array() && !bands->empty()) p.speedBands = SpeedBandScheme::fromJson(*bands);
    auto intensity = map.find("intensity");
    if (intensity != map.end() && intensity->is_object()) {
        // IntensityBands reports only its own key, so the part's name is added on the way out; the
        // thresholds below are treated the same way.
        try {
            p.intensity = IntensityBands::fromJson(*intensity);
        } catch (const RowFormatException& e) {
            rec::rethrowNested("intensity", e);
        }
    }
    auto thresholds = map.find("thresholds");
    if (thresholds != map.end() && thresholds->is_object()) {
        try {
            p.thresholds = MetricThresholds::fromJson(*thresholds);
        } catch (const RowFormatException& e) {
            rec::rethrowNested("thresholds", e);
        }
    }
    auto columns = map.find("visibleColumns");
    if (columns != map.end() && columns->is_array() && !columns->empty()) {
        QStringList keys;
        for (const auto& el : *columns) keys << elementText(el);
        p.visibleColumns = keys;
    }
    return p;
}

Json MetricProfilePatch::toJson() const {
    Json j = Json::object();
    if (speedBands) j["speedBands"] = speedBands->toJson();
    if (intensity) j["intensity"] = intensity->toJson();
    if (thresholds) j["thresholds"] = thresholds->toJson();
    // An empty list is left out, matching fromJson(), which ignores one, and isEmpty(), which does
    // not count it as a change.
    if (visibleColumns && !visibleColumns->isEmpty()) {
        Json keys = Json::array();
        for (const auto& k : *visibleColumns) keys.push_back(k);
        j["visibleColumns"] = keys;
    }
    return j;
}

bool MetricProfilePatch::isEmpty() const {
    return !speedBands && !intensity && !thresholds && (!visibleColumns || visibleColumns->isEmpty());
}

MetricProfile MetricProfilePatch::applyTo(const MetricProfile& profile) const {
    // The parts go in exactly as stored. Thresholds in a patch do not move the speed bands, as
    // they would through MetricProfile::withThresholds().
    MetricProfileUpdate u{.thresholds = thresholds, .speedBands = speedBands, .intensity = intensity};
    if (visibleColumns) {
        // Keys are resolved against all columns the profile offers, not just the visible ones, so
        // a patch can bring in a hidden column.
        QHash<QString, MetricColumnPtr> offered;
        for (const auto& c : profile.allColumns) offered.insert(c->key, c);
        MetricColumns resolved;
        for (const auto& key : *visibleColumns) {
            // A key the profile does not offer yields a null pointer and is skipped, and the rest
            // keep the patch's order: "max_speed_ms", "foo", "total_distance_m" gives speed, then
            // distance.
            if (auto c = offered.value(key)) resolved.push_back(c);
        }
        u.visibleColumns = std::move(resolved);
    }
    return profile.copyWith(u);
}

// Bands and intensity are compared with a tolerance, so a limit that moved by 0.02 m/s creates no
// override; a larger move stores the whole scheme, not the single band. Column keys are compared
// exactly and in order, so reordering alone is a change.
MetricProfilePatch MetricProfilePatch::diff(const MetricProfile& base, const IntensityBands& intensity,
                                            const SpeedBandScheme& speedBands, const QStringList& visibleColumnKeys) {
    MetricProfilePatch p;
    if (!speedBands.equalsApprox(base.speedBands)) p.speedBands = speedBands;
    if (!intensity.equalsApprox(base.intensity)) p.intensity = intensity;
    if (visibleColumnKeys != metricColumnKeys(base.visibleColumns)) p.visibleColumns = visibleColumnKeys;
    return p;
}

QString MetricProfilePatch::toString() const {
    return QStringLiteral("MetricProfilePatch(") + jsonText(toJson()) + QLatin1Char(')');
}

// ---- MetricProfileOverride ----------------------------------------------------------------

MetricProfileOverride MetricProfileOverride::fromJson(const Json& row) {
    if (!row.is_object()) wrongKind("metric_profile_overrides", "Map", row);
    MetricProfileOverride o;
    // The parameter does not get in the way of the row helpers: a name before "::" is looked up
    // among namespaces and types only.
    o.id = row::optString(row, "id");
    o.teamId = row::optString(row, "team_id");
    o.sessionId = row::optString(row, "session_id");
    o.sport = row::optString(row, "sport");
    o.ageGroup = row::optString(row, "age_group");
    auto overrides = row.find("overrides");
    if (overrides != row.end()) {
        if (overrides->is_object()) {
            o.overrides = MetricProfilePatch::fromJson(*overrides);
        } else if (overrides->is_string()) {
            const Json decoded = parseJson(std::string_view(overrides->get_ref<const std::string&>()));
            // Text that parses to something other than an object, such as "null", leaves the patch
            // empty, just like a missing key.
            if (decoded.is_object()) o.overrides = MetricProfilePatch::fromJson(decoded);
        }
    }
    o.label = row::optString(row, "label");
    o.createdAt = row::tryDateTime(row, "created_at");
    o.updatedAt = row::tryDateTime(row, "updated_at");
    return o;
}

MetricProfileOverride MetricProfileOverride::fromJsonString(const QString& text) {
    const Json j = parseJson(text);
    if (!j.is_object()) wrongKind("metric_profile_overrides", "Map", j);
    return fromJson(j);
}

Json MetricProfileOverride::toJson() const {
    Json j = Json::object();
    // The id and the timestamps appear only when set, while the keys for team, session, sport, age
    // group and label are always written. The overrides are always an object, "{}" for an empty
    // patch.
    if (id) j["id"] = *id;
    j["team_id"] = row::opt(teamId);
    j["session_id"] = row::opt(sessionId);
    j["sport"] = row::opt(sport);
    j["age_group"] = row::opt(ageGroup);
    j["overrides"] = overrides.toJson();
    j["label"] = row::opt(label);
    if (createdAt) j["created_at"] = createdAt->toIso8601String();
    if (updatedAt) j["updated_at"] = updatedAt->toIso8601String();
    return j;
}

QString MetricProfileOverride::toString() const {
    auto text = [](const std::optional<QString>& v) { return v.value_or(QStringLiteral("null")); };
    return QStringLiteral("MetricProfileOverride(team: ") + text(teamId) + QStringLiteral(", session: ") +
           text(sessionId) + QStringLiteral(", sport: ") + text(sport) + QStringLiteral(", age: ") + text(ageGroup) +
           QStringLiteral(", overrides: ") + overrides.toString() + QLatin1Char(')');
}

} // namespace kv
