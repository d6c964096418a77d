/*
 * Builds one player's performance summary from session rows. The rows are dated and put in order
 * of time, then split into an earlier and a later half whose averages give the percentage changes.
 * Load figures, baseline and recommendation are passed through without being calculated here.
 */
#include "app/models/player_performance.h"

#include "app/models/record_support.h"

#include <algorithm>
#include <numeric>

namespace kv {

namespace {

// Averages one optional column over the positions from up to, but not including, to. Rows without
// a value are skipped and do not count as 0: 100, none and 300 give 200. With no value in the
// range there is no mean.
std::optional<double> meanOf(const std::vector<const SessionDataModel*>& rows, size_t from, size_t to,
                             std::optional<double> SessionDataModel::*member) {
    double sum = 0;
    int64_t count = 0;
    for (size_t i = from; i < to; ++i) {
        const auto& v = rows[i]->*member;
        if (!v) continue;
        sum += *v;
        ++count;
    }
    if (count == 0) return std::nullopt;
    return sum / double(count);
}

// A rise from 400 to 500 gives 25. A missing mean or an earlier mean of 0 gives 0, which avoids
// dividing by zero; a result of 0 can thus also mean that nothing could be compared.
double changePercent(const std::optional<double>& earlier, const std::optional<double>& later) {
    if (!earlier || !later || *earlier == 0) return 0;
    return (*later - *earlier) / *earlier * 100.0;
}

} // namespace

PlayerPerformance PlayerPerformance::fromSessionData(std::vector<SessionDataModel> rows,
                                                     std::shared_ptr<const MatchBaseline> matchBaseline,
                                                     std::optional<QString> recommendation, double acuteLoad,
                                                     double chronicLoad, double acwr, const Clock& clock) {
    PlayerPerformance p;
    // Without rows the default summary is returned, and the loads, baseline and recommendation
    // handed in are not carried over.
    if (rows.empty()) return p;

    // Each row's date is fixed once, so rows dated "now" sort consistently.
    std::vector<PerformanceDataPoint> points;
    points.reserve(rows.size());
    for (const auto& r : rows) points.push_back(PerformanceDataPoint::fromSessionData(r, clock));
    // Positions are sorted instead of rows, so the rows can be handed on in their original order.
    // The stable sort keeps rows of equal date in that order too.
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&points](size_t a, size_t b) { return points[a].date.isBefore(points[b].date); });

    p.trendData.reserve(rows.size());
    // These pointers lead into rows, which must not grow or be moved from while they are in use.
    std::vector<const SessionDataModel*> sorted;
    sorted.reserve(rows.size());
    for (size_t i : order) {
        p.trendData.push_back(points[i]);
        sorted.push_back(&rows[i]);
    }

    // With fewer than four rows the changes stay 0. An odd count gives the later half the extra
    // row: of five, the two oldest are compared with the three newest.
    if (sorted.size() >= 4) {
        const size_t half = sorted.size() / 2;
        const size_t n = sorted.size();
        p.distanceChange = changePercent(meanOf(sorted, 0, half, &SessionDataModel::total_distance_m),
                                         meanOf(sorted, half, n, &SessionDataModel::total_distance_m));
        p.hmldChange = changePercent(meanOf(sorted, 0, half, &SessionDataModel::hmld_distance_m),
                                     meanOf(sorted, half, n, &SessionDataModel::hmld_distance_m));
        p.hsrChange = changePercent(meanOf(sorted, 0, half, &SessionDataModel::hsr_distance_m),
                                    meanOf(sorted, half, n, &SessionDataModel::hsr_distance_m));
    }

    p.sessionCount = int64_t(rows.size());
    p.acwr = acwr;
    p.acuteLoad = acuteLoad;
    p.chronicLoad = chronicLoad;
    p.matchBaseline = std::move(matchBaseline);
    p.recommendation = std::move(recommendation);
    p.sessions = std::move(rows); // after the last use of `sorted`
    return p;
}

QString PlayerPerformance::toString() const {
    return rec::FieldText("PlayerPerformance")
        .add("sessionCount", sessionCount)
        .add("acwr", acwr)
        .add("acuteLoad", acuteLoad)
        .add("chronicLoad", chronicLoad)
        .add("distanceChange", distanceChange)
        .add("hmldChange", hmldChange)
        .add("hsrChange", hsrChange)
        .add("recommendation", recommendation)
        .str();
}

} // namespace kv
