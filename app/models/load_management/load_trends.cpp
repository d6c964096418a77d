#include "app/models/load_management/load_trends.h"

#include "app/models/load_management/core_load_metrics.h"
#include "platform/base/clock.h"
#include "platform/base/number_format.h"

#include <algorithm>
#include <map>

namespace kv {

namespace {

struct Dated {
    const SessionDataModel* row;
    DateTime date;
};

} // namespace

QString LoadTrendData::toString() const {
    return QStringLiteral("LoadTrendData(weekStart: %1, acwr: %2, acuteLoad: %3, fatigueIndex: %4, "
                          "recoveryScore: %5, changePercent: %6)")
        .arg(weekStart.toString(), numToString(acwr), numToString(acuteLoad), numToString(fatigueIndex),
             numToString(recoveryScore), changePercent ? numToString(*changePercent) : QStringLiteral("null"));
}

std::vector<LoadTrendData> LoadTrends::calculateWeeklyTrends(const std::vector<SessionDataModel>& rows, int weeks) {
    if (rows.empty()) return {};
    const DateTime now = Clock::instance().now().toLocal();

    std::vector<Dated> dated;
    dated.reserve(rows.size());
    // Weeks run from local midnight: backend rows carry UTC times, so every date is read in local time.
    for (const auto& r : rows) dated.push_back({&r, loadRowDate(r).value_or(now).toLocal()});
    std::stable_sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) { return a.date > b.date; });
    std::vector<const SessionDataModel*> sorted;
    sorted.reserve(dated.size());
    for (const auto& d : dated) sorted.push_back(d.row);

    // Weeks by calendar day number of their Monday; each bucket keeps its newest row first.
    struct Bucket {
        DateTime start;
        const SessionDataModel* newest;
    };
    const auto refFields = dated.front().date.fields();
    const int64_t refDay = daysFromCivil(refFields.year, refFields.month, refFields.day);
    std::map<int64_t, Bucket> buckets;
    for (const auto& d : dated) {
        const auto f = d.date.fields();
        const int64_t mondayDay = daysFromCivil(f.year, f.month, f.day) - (f.weekday - 1);
        // Calendar days, so that a daylight-saving change does not move the limit.
        const double weeksBack = double(refDay - mondayDay) / 7.0;
        if (weeksBack > weeks) continue;
        if (!buckets.count(mondayDay)) {
            buckets.emplace(mondayDay, Bucket{DateTime::local(f.year, f.month, f.day - (f.weekday - 1)), d.row});
        }
    }

    std::vector<LoadTrendData> points;
    points.reserve(buckets.size());
    for (const auto& [day, bucket] : buckets) {
        const auto s = bucket.start.fields();
        const DateTime nextMonday = DateTime::local(s.year, s.month, s.day + 7);
        // The end of the week's Sunday: a row at any time that Sunday counts in the week.
        const DateTime weekEnd = nextMonday.subtract(Duration::fromMicroseconds(1));
        // Newest first, so the rows before next Monday are a tail of the sorted list.
        const auto firstIn = std::partition_point(dated.begin(), dated.end(),
                                                  [&](const Dated& d) { return !d.date.isBefore(nextMonday); });
        const LoadRowRefs upTo(sorted.data() + (firstIn - dated.begin()), sorted.size() - (firstIn - dated.begin()));

        const EnhancedAcwr acwr = CoreLoadMetrics::enhancedACWR(upTo, weekEnd);
        const std::optional<DateTime> last = loadRowDate(*bucket.newest);
        // A past week is measured at its end, the running week now.
        const DateTime at = std::min(weekEnd, now);

        LoadTrendData p;
        p.weekStart = bucket.start;
        p.acwr = acwr.combinedAcwr;
        p.acuteLoad = acwr.acuteHmld;
        p.fatigueIndex = CoreLoadMetrics::calculateFatigueIndexAt(upTo, last, at);
        p.recoveryScore = CoreLoadMetrics::calculateRecoveryScoreAt(upTo, last, at);
        if (!points.empty()) {
            const double prev = points.back().acuteLoad;
            p.changePercent = prev > 0 ? (p.acuteLoad - prev) / prev * 100.0 : 0.0;
        }
        points.push_back(p);
    }
    return points;
}

} // namespace kv
