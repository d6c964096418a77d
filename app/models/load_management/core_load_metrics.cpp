/*
 * Turns a player's session rows into load figures: acute and chronic sums with their ratios, a
 * load trend, and recovery and fatigue scores. The overloads taking a vector build a list of
 * pointers and pass it on, so the calculations exist once, on LoadRowRefs. Both scores take their
 * ratio from enhancedACWR at the same instant they use for hours since the last session. Row order
 * does not affect the ratios, but calculateLoadTrend depends on it.
 */
#include "app/models/load_management/core_load_metrics.h"

#include "app/models/acwr_risk.h"
#include "app/models/speed_limits.h"
#include "platform/base/clock.h"

#include <algorithm>

namespace kv {

namespace {

DateTime localNow() { return Clock::instance().now().toLocal(); }

double clamp100(double v) { return std::clamp(v, 0.0, 100.0); }

// Whole hours from `from` to `to`, truncated, never negative.
int64_t wholeHoursSince(const DateTime& from, const DateTime& to) {
    return std::max<int64_t>(0, to.difference(from).inHours());
}

double combinedAt(LoadRowRefs rows, const DateTime& at) {
    return CoreLoadMetrics::enhancedACWR(rows, at).combinedAcwr;
}

} // namespace

// The pointers lead into `rows`, so the vector must outlive the result and must not be resized
// meanwhile.
std::vector<const SessionDataModel*> loadRowRefs(const std::vector<SessionDataModel>& rows) {
    std::vector<const SessionDataModel*> refs;
    refs.reserve(rows.size());
    for (const auto& r : rows) refs.push_back(&r);
    return refs;
}

std::optional<DateTime> loadRowDate(const SessionDataModel& row) {
    return row.session_date ? row.session_date : row.created_at;
}

Json EnhancedAcwr::toMap() const {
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

Json CoreLoadMetrics::emptyACWR() { return EnhancedAcwr{}.toMap(); }

QString CoreLoadMetrics::riskLevelOf(double combined) { return AcwrRisk::levelOf(combined); }

Json CoreLoadMetrics::calculateEnhancedACWR(const std::vector<SessionDataModel>& rows, std::optional<DateTime> asOf) {
    const auto refs = loadRowRefs(rows);
    return calculateEnhancedACWR(LoadRowRefs(refs), asOf);
}

Json CoreLoadMetrics::calculateEnhancedACWR(LoadRowRefs rows, std::optional<DateTime> asOf) {
    return enhancedACWR(rows, asOf).toMap();
}

// Sums each measure over 7 and 28 days in one pass; both limits are inclusive, so a row exactly 7
// days old is still acute. With 1200 m acute and 4000 m over 28 days the chronic week is 1000 and
// the ratio 1.2; with an explosive ratio of 1.5 the combined value is 0.7 * 1.2 + 0.3 * 1.5 =
// 1.29.
EnhancedAcwr CoreLoadMetrics::enhancedACWR(LoadRowRefs rows, std::optional<DateTime> asOf) {
    if (rows.empty()) return {};
    const DateTime end = asOf ? *asOf : localNow();
    const DateTime acuteStart = end.subtract(Duration::fromSeconds(kAcuteSeconds));
    const DateTime chronicStart = end.subtract(Duration::fromSeconds(kChronicSeconds));

    double aH = 0, cH = 0, aE = 0, cE = 0, aI = 0, cI = 0;
    int64_t n7 = 0, n28 = 0;
    bool reachesBack = false;
    for (const SessionDataModel* r : rows) {
        if (!_isPlausibleForLoad(*r)) continue;
        const auto d = loadRowDate(*r);
        // Undated rows cannot be placed in a window, and rows after `end` are left out so that a
        // past `asOf` sees only what lay before it.
        if (!d || d->isBefore(chronicStart) || d->isAfter(end)) continue;
        // A missing measure adds 0, but the row still counts as a session.
        const double h = r->hmld_distance_m.value_or(0.0);
        const double e = r->explosive_distance_m.value_or(0.0);
        const double i = double(r->hie_count.value_or(0));
        ++n28;
        cH += h;
        cE += e;
        cI += i;
        if (d->isBefore(acuteStart)) {
            // The chronic sums already include every acute row; this notes that at least one row
            // is older than the acute window.
            reachesBack = true;
            continue;
        }
        ++n7;
        aH += h;
        aE += e;
        aI += i;
    }
    if (n28 == 0) return {};

    EnhancedAcwr m;
    // With acute rows alone both sums are equal, and dividing by a quarter of the same sum would
    // always give 4. The ratios therefore stay 0 and the risk level stays "INSUFFICIENT_DATA".
    if (!reachesBack) {
        m.acuteHmld = aH;
        m.chronicHmld = cH / 4;
        m.acuteHie = aI;
        m.chronicHie = cI / 4;
        m.sessions7d = n7;
        m.sessions28d = n28;
        return m;
    }
    // 28 days are four weeks, so a quarter of the sum is an average week, comparable with the 7
    // acute days.
    const double chronicH = cH / 4, chronicE = cE / 4, chronicI = cI / 4;
    const double hmldAcwr = chronicH > 0 ? aH / chronicH : 0.0;
    const double explosiveAcwr = chronicE > 0 ? aE / chronicE : 0.0;
    // Without chronic explosive distance the HMLD ratio takes the full weight; a 0 weighted at 0.3
    // would pull the result down.
    const double combined = chronicE > 0 ? 0.7 * hmldAcwr + 0.3 * explosiveAcwr : hmldAcwr;
    m.hmldAcwr = hmldAcwr;
    m.explosiveAcwr = explosiveAcwr;
    m.combinedAcwr = combined;
    m.riskLevel = riskLevelOf(combined);
    m.acuteHmld = aH;
    m.chronicHmld = chronicH;
    m.acuteExplosive = aE;
    m.chronicExplosive = chronicE;
    m.acuteHie = aI;
    m.chronicHie = chronicI;
    m.sessions7d = n7;
    m.sessions28d = n28;
    return m;
}

bool CoreLoadMetrics::_isPlausibleForLoad(const SessionDataModel& row) {
    // Absent values pass, and so does a value exactly at the limit.
    if (row.max_speed_ms && *row.max_speed_ms > kMaxPlausibleSpeedMs) return false;
    if (row.time_on_pitch_seconds && *row.time_on_pitch_seconds > 86400) return false;
    return true;
}

double CoreLoadMetrics::calculateRecoveryScore(const std::vector<SessionDataModel>& rows,
                                               std::optional<DateTime> lastSessionDate) {
    const auto refs = loadRowRefs(rows);
    return calculateRecoveryScoreAt(refs, lastSessionDate, localNow());
}

// Adds up to 40 points for rest, 30 for the trend and 30 for the ratio. After 36 hours, with a
// trend of 0.5 and a ratio inside the band, that is 20 + 25 + 30 = 75. Without a last session date
// the rest part is 0.
double CoreLoadMetrics::calculateRecoveryScoreAt(LoadRowRefs rows, std::optional<DateTime> last, DateTime at) {
    if (rows.empty()) return 100.0;
    double timePart = 0;
    if (last) timePart = std::min(double(wholeHoursSince(*last, at)) / 72.0, 1.0) * 40.0;
    const double trend = calculateLoadTrend(rows);
    // Only a rising load costs points, 10 for each 100 % of increase; a falling one keeps all 30.
    const double trendPart = trend > 0 ? std::max(0.0, 30.0 - 10.0 * trend) : 30.0;
    const double acwr = combinedAt(rows, at);
    // Full points inside the band, limits included. Above it 20 points go per 1.0 of ratio; below
    // it the points shrink in proportion, down to 0 for a ratio of 0, which is also what too
    // little history yields.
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
    // Reaches 50 at 0.7 above the limit and keeps growing beyond it; the clamp at the end bounds
    // the total.
    const double acwrPart = acwr > AcwrRisk::kElevatedAbove ? (acwr - AcwrRisk::kElevatedAbove) / 0.7 * 50.0 : 0.0;

    const DateTime recentStart = at.subtract(Duration::fromHours(72));
    int red = 0;
    for (const SessionDataModel* r : rows) {
        // A row without a date is taken as being at `at`, which puts it among the recent ones.
        const DateTime d = loadRowDate(*r).value_or(at);
        if (d.isAfter(recentStart) && r->session_intensity && *r->session_intensity == QLatin1String("RED")) ++red;
    }
    // Three "RED" sessions give the full 30 points; more add nothing.
    const double intensityPart = std::min(red / 3.0, 1.0) * 30.0;

    double recencyPart = 0;
    if (last) {
        const int64_t hours = wholeHoursSince(*last, at);
        // Fades evenly from 20 points right after a session to 0 at 48 hours; 24 hours give 10.
        if (hours < 48) recencyPart = double(48 - hours) / 48.0 * 20.0;
    }
    return clamp100(acwrPart + intensityPart + recencyPart);
}

double CoreLoadMetrics::calculateLoadTrend(const std::vector<SessionDataModel>& rows) {
    const auto refs = loadRowRefs(rows);
    return calculateLoadTrend(LoadRowRefs(refs));
}

// Expects the newest rows first. Means of 600 and then 500 give 0.2, a rise of 20 %. With four or
// five rows the earlier group is simply smaller.
double CoreLoadMetrics::calculateLoadTrend(LoadRowRefs rows) {
    if (rows.size() < 2) return 0.0;
    const size_t recentEnd = std::min<size_t>(3, rows.size());
    const size_t previousEnd = std::min<size_t>(6, rows.size());
    const double recent = calculateAverageHMLD(rows.subspan(0, recentEnd));
    const double previous = calculateAverageHMLD(rows.subspan(recentEnd, previousEnd - recentEnd));
    // Covers two or three rows as well: the earlier group is then empty, its mean is 0, and no
    // trend can be given.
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
        // Rows without a value are left out of the count too, so 600, none and 400 average 500.
        if (!r->hmld_distance_m) continue;
        sum += *r->hmld_distance_m;
        ++n;
    }
    return n == 0 ? 0.0 : sum / double(n);
}

} // namespace kv
