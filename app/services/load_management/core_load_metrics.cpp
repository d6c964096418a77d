/*
 * Turns a player's session rows into load figures: acute and chronic sums, their ratios, a
 * recovery score, a fatigue index and a short load trend. The vector overloads wrap their rows in
 * pointer views and hand over to the `LoadRowRefs` overloads, which do the work. `acwrFigures` is
 * the core: the JSON form, the recovery score and the fatigue index all read its combined ratio.
 * Nothing is kept between calls, and the rows are not changed. The trend goes by row position, so
 * it needs rows ordered newest first, while the ratios go by date and accept any order.
 */
#include "app/services/load_management/core_load_metrics.h"

#include "app/models/acwr_risk.h"
#include "app/models/speed_limits.h"
#include "platform/base/clock.h"
#include "platform/base/json.h"

#include <algorithm>

namespace kv {

namespace {

DateTime localNow() { return Clock::instance().now().toLocal(); }

double clamp100(double v) { return std::clamp(v, 0.0, 100.0); }

// Whole hours from `from` to `to`, truncated, never negative.
int64_t wholeHoursSince(const DateTime& from, const DateTime& to) {
    return std::max<int64_t>(0, to.difference(from).inHours());
}

// Gives 0 when there is no ratio to compute, so callers see "unknown" as the lowest load.
double combinedAt(LoadRowRefs rows, const DateTime& at) {
    return CoreLoadMetrics::acwrFigures(rows, at).combinedAcwr;
}

} // namespace

// The pointers borrow from `rows`, so the vector must outlive them and must not grow meanwhile.
std::vector<const SessionDataModel*> loadRowRefs(const std::vector<SessionDataModel>& rows) {
    std::vector<const SessionDataModel*> refs;
    refs.reserve(rows.size());
    for (const auto& r : rows) refs.push_back(&r);
    return refs;
}

std::optional<DateTime> loadRowDate(const SessionDataModel& row) {
    return row.session_date ? row.session_date : row.created_at;
}

Json AcwrFigures::toMap() const {
    Json m = Json::object();
    m["hmld_acwr"] = hmldAcwr;
    m["explosive_acwr"] = explosiveAcwr;
    m["combined_acwr"] = combinedAcwr;
    m["risk_level"] = riskLevel;
    m["acute_hmld"] = acuteHmld;
    m["chronic_hmld"] = chronicHmld;
    m["acute_explosive"] = acuteExplosive;
    m["chronic_explosive"] = chronicExplosive;
    m["acute_hie"] = acuteHie;
    m["chronic_hie"] = chronicHie;
    m["sessions_7d"] = sessions7d;
    m["sessions_28d"] = sessions28d;
    return m;
}

Json CoreLoadMetrics::emptyACWR() { return AcwrFigures{}.toMap(); }

QString CoreLoadMetrics::riskLevelOf(double combined) { return AcwrRisk::levelOf(combined); }

Json CoreLoadMetrics::calculateEnhancedACWR(const std::vector<SessionDataModel>& rows, std::optional<DateTime> asOf) {
    const auto refs = loadRowRefs(rows);
    return calculateEnhancedACWR(LoadRowRefs(refs), asOf);
}

Json CoreLoadMetrics::calculateEnhancedACWR(LoadRowRefs rows, std::optional<DateTime> asOf) {
    return acwrFigures(rows, asOf).toMap();
}

AcwrFigures CoreLoadMetrics::acwrFigures(LoadRowRefs rows, std::optional<DateTime> asOf) {
    AcwrFigures f;
    if (rows.empty()) return f;
    const DateTime end = asOf ? *asOf : localNow();
    // Both windows end at `end`. A row exactly on a boundary is inside, because only strictly
    // earlier or later dates are rejected.
    const DateTime acuteStart = end.subtract(Duration::fromSeconds(kAcuteSeconds));
    const DateTime chronicStart = end.subtract(Duration::fromSeconds(kChronicSeconds));

    double aH = 0, cH = 0, aE = 0, cE = 0, aI = 0, cI = 0;
    int64_t n7 = 0, n28 = 0;
    bool reachesBack = false;
    for (const SessionDataModel* r : rows) {
        if (!_isPlausibleForLoad(*r)) continue;
        const auto d = loadRowDate(*r);
        if (!d || d->isBefore(chronicStart) || d->isAfter(end)) continue;
        // A missing measure adds 0 here, but the row still counts as a session.
        const double h = r->hmld_distance_m.value_or(0.0);
        const double e = r->explosive_distance_m.value_or(0.0);
        const double i = double(r->hie_count.value_or(0));
        ++n28;
        cH += h;
        cE += e;
        cI += i;
        // The chronic sums above already include this row, so the acute week is part of both
        // windows.
        if (d->isBefore(acuteStart)) {
            reachesBack = true;
            continue;
        }
        ++n7;
        aH += h;
        aE += e;
        aI += i;
    }
    if (n28 == 0) return f;

    f.acuteHmld = aH;
    // Dividing by 4 turns the chronic sum into a weekly average comparable with the acute sum:
    // 1000 m this week and 3000 m earlier give 4000 / 4 = 1000, a ratio of 1.0.
    f.chronicHmld = cH / 4;
    f.acuteHie = aI;
    f.chronicHie = cI / 4;
    f.sessions7d = n7;
    f.sessions28d = n28;
    // Without a row older than the acute week the ratios stay 0 and the risk unknown.
    if (!reachesBack) return f;
    const double chronicE = cE / 4;
    f.hmldAcwr = f.chronicHmld > 0 ? aH / f.chronicHmld : 0.0;
    f.explosiveAcwr = chronicE > 0 ? aE / chronicE : 0.0;
    // With ratios 1.2 and 0.8 this gives 0.84 + 0.24 = 1.08. Without explosive load the HMLD ratio
    // stands alone, rather than being scaled down to 70%.
    f.combinedAcwr = chronicE > 0 ? 0.7 * f.hmldAcwr + 0.3 * f.explosiveAcwr : f.hmldAcwr;
    f.riskLevel = riskLevelOf(f.combinedAcwr);
    // Unlike the HMLD and HIE loads, these two are filled in only when the ratios are.
    f.acuteExplosive = aE;
    f.chronicExplosive = chronicE;
    return f;
}

// Absent values pass, and so do values exactly at a limit. 86400 seconds is one full day.
bool CoreLoadMetrics::_isPlausibleForLoad(const SessionDataModel& row) {
    if (row.max_speed_ms && *row.max_speed_ms > kMaxPlausibleSpeedMs) return false;
    if (row.time_on_pitch_seconds && *row.time_on_pitch_seconds > 86400) return false;
    return true;
}

double CoreLoadMetrics::calculateRecoveryScore(const std::vector<SessionDataModel>& rows,
                                               std::optional<DateTime> lastSessionDate) {
    const auto refs = loadRowRefs(rows);
    return calculateRecoveryScoreAt(refs, lastSessionDate, localNow());
}

double CoreLoadMetrics::calculateRecoveryScoreAt(LoadRowRefs rows, std::optional<DateTime> last, DateTime at) {
    if (rows.empty()) return 100.0;
    double timePart = 0;
    // Up to 40 points for rest, full after 72 hours: 36 hours gives 20. No known last session
    // gives none.
    if (last) timePart = std::min(double(wholeHoursSince(*last, at)) / 72.0, 1.0) * 40.0;
    const double trend = calculateLoadTrend(rows);
    // Only a rising trend costs points: 0.5 leaves 25, and 3.0 or more leaves none.
    const double trendPart = trend > 0 ? std::max(0.0, 30.0 - 10.0 * trend) : 30.0;
    const double acwr = combinedAt(rows, at);
    double acwrPart;
    if (acwr >= AcwrRisk::kLowLoadBelow && acwr <= AcwrRisk::kElevatedAbove) acwrPart = 30.0;
    else if (acwr > AcwrRisk::kElevatedAbove) acwrPart = std::max(0.0, 30.0 - 20.0 * (acwr - AcwrRisk::kElevatedAbove));
    else acwrPart = acwr / AcwrRisk::kLowLoadBelow * 30.0;
    return clamp100(timePart + trendPart + acwrPart);
}

double CoreLoadMetrics::calculateFatigueIndex(const std::vector<SessionDataModel>& rows,
                                              std::optional<DateTime> lastSessionDate) {
    const auto refs = loadRowRefs(rows);
    return calculateFatigueIndexAt(refs, lastSessionDate, localNow());
}

double CoreLoadMetrics::calculateFatigueIndexAt(LoadRowRefs rows, std::optional<DateTime> last, DateTime at) {
    if (rows.empty()) return 0.0;
    const double acwr = combinedAt(rows, at);
    // An excess of 0.35 over the limit gives 25 points. This part has no cap of its own; the final
    // clamp bounds the total.
    const double acwrPart = acwr > AcwrRisk::kElevatedAbove ? (acwr - AcwrRisk::kElevatedAbove) / 0.7 * 50.0 : 0.0;

    const DateTime recentStart = at.subtract(Duration::fromHours(72));
    int red = 0;
    for (const SessionDataModel* r : rows) {
        // An undated row is taken as happening at `at`, so it counts as recent.
        const DateTime d = loadRowDate(*r).value_or(at);
        if (d.isAfter(recentStart) && r->session_intensity && *r->session_intensity == QLatin1String("RED")) ++red;
    }
    // Three RED sessions reach the full 30 points; two give 20.
    const double intensityPart = std::min(red / 3.0, 1.0) * 30.0;

    double recencyPart = 0;
    if (last) {
        const int64_t hours = wholeHoursSince(*last, at);
        // Fades to nothing over 48 hours: 12 hours after the session gives 36 / 48 * 20 = 15.
        if (hours < 48) recencyPart = double(48 - hours) / 48.0 * 20.0;
    }
    return clamp100(acwrPart + intensityPart + recencyPart);
}

double CoreLoadMetrics::calculateLoadTrend(const std::vector<SessionDataModel>& rows) {
    const auto refs = loadRowRefs(rows);
    return calculateLoadTrend(LoadRowRefs(refs));
}

// Compares the average of the first three rows with that of the next three: 600 against 400 gives
// 0.5. With two or three rows the second slice is empty and averages 0, so the trend is 0.
double CoreLoadMetrics::calculateLoadTrend(LoadRowRefs rows) {
    if (rows.size() < 2) return 0.0;
    const size_t recentEnd = std::min<size_t>(3, rows.size());
    const size_t previousEnd = std::min<size_t>(6, rows.size());
    const double recent = calculateAverageHMLD(rows.subspan(0, recentEnd));
    const double previous = calculateAverageHMLD(rows.subspan(recentEnd, previousEnd - recentEnd));
    if (previous == 0.0) return 0.0;
    return (recent - previous) / previous;
}

double CoreLoadMetrics::calculateAverageHMLD(const std::vector<SessionDataModel>& rows) {
    const auto refs = loadRowRefs(rows);
    return calculateAverageHMLD(LoadRowRefs(refs));
}

double CoreLoadMetrics::calculateAverageHMLD(LoadRowRefs rows) {
    double sum = 0;
    int64_t n = 0;
    for (const SessionDataModel* r : rows) {
        // Rows without a value are left out of the divisor too, so they don't pull the average
        // down.
        if (!r->hmld_distance_m) continue;
        sum += *r->hmld_distance_m;
        ++n;
    }
    return n == 0 ? 0.0 : sum / double(n);
}

} // namespace kv
