/*
 * Computes one session-data row from a run of GPS samples and shapes that row for storage. Control
 * normally enters through computeRow, directly or on a worker thread, which turns away recordings
 * that are too short and hands the rest to calculateSegmentMetrics. That method orders the
 * samples, has MetricsCalculator measure them once, and derives the rates, shares and detail
 * entries from that single result. A preview takes another way in: it cuts a percentage range out
 * of the samples first and skips the minimum-length check. The computations are static and share
 * no instance state, so they can run off the calling thread.
 */
#include "app/services/segment_processing_service.h"
#include "app/services/client_source.h"
#include "app/services/segment_processing_internal.h"
#include "platform/base/log_categories.h"

#include "app/config/metric_profiles.h"
#include "app/services/gps_cache_inserter.h"
#include "app/services/gps_cache_service.h"
#include "app/services/gps_data_processing/metrics_calculator.h"
#include "app/services/pod_service.h"
#include "app/services/session_data_service.h"
#include "platform/base/clock.h"

#include <QCoroFuture>
#include <QDebug>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <isa-l/igzip_lib.h>
#include <memory>

namespace kv {

namespace {

using MC = MetricsCalculator;

// Turns NaN and infinity into "no value", so a failed calculation is stored as missing and not as
// a number. An absent input stays absent.
std::optional<double> segmentFiniteOrNull(std::optional<double> x) {
    if (x && !segmentFinite(*x)) return std::nullopt;
    return x;
}

} // namespace

// The members are initialised in their declaration order, so data_ is already set when pods_ is
// built from it; the parameter has been moved from by then and must not be read. Without a pod
// service the session data service must be non-null, because its client source is asked for here.
SegmentProcessingService::SegmentProcessingService(std::shared_ptr<RawObjectStore> store,
                                                   std::shared_ptr<SessionDataService> sessionDataService,
                                                   SpeedBandsForSession speedBands, std::shared_ptr<PodService> pods)
    : store_(store ? std::move(store) : RawObjectStore::cloud()),
      data_(std::move(sessionDataService)), speedBands_(std::move(speedBands)),
      pods_(pods ? std::move(pods) : std::make_shared<PodService>(data_->clientSource())) {}

Json SegmentProcessingService::rowMapOf(const SessionDataModel& row) {
    Json map = row.toMap();
    map.erase("id");
    // Erasing invalidates the iterator, so the loop goes on from the one erase returns and steps
    // forward only past entries it keeps. Only the top level is looked at; nulls nested inside a
    // value stay.
    for (auto it = map.begin(); it != map.end();) it = it->is_null() ? map.erase(it) : std::next(it);
    return map;
}

// ---- Helpers of the computation --------------------------------------------------------

std::vector<GPSDataPoint> SegmentProcessingService::extractSegmentPoints(std::span<const GPSDataPoint> points,
                                                                         int64_t count, double a, double b) {
    // The first check stops a zero or negative count. The second, after the cap to the real size,
    // stops an empty span, for which the upper clamp bound below would be -1.
    if (count < 1) return {};
    count = std::min<int64_t>(count, int64_t(points.size()));
    if (count < 1) return {};
    // The two percentages may come in either order, and values outside 0 to 100 are pulled to the
    // nearest end.
    const double lo = std::clamp(std::min(a, b), 0.0, 100.0), hi = std::clamp(std::max(a, b), 0.0, 100.0);
    // The start is rounded down and the end, which is exclusive, rounded up, so a partly covered
    // sample is included. With 10 samples, 0 to 33 gives indexes 0 to 3 and 33 to 66 starts at
    // index 3 again, so neighbouring ranges can share a sample.
    const int64_t first = std::clamp<int64_t>(int64_t(std::floor(lo / 100 * double(count))), 0, count - 1);
    // The lower bound of first + 1 guarantees at least one sample: 100 to 100 of 10 samples gives
    // first 9 and end 10, the last sample alone.
    const int64_t end = std::clamp<int64_t>(int64_t(std::ceil(hi / 100 * double(count))), first + 1, count);
    return std::vector<GPSDataPoint>(points.begin() + first, points.begin() + end);
}

// Counts intervals, not samples: 601 samples over 60 seconds make 600 / 60 = 10 Hz. The samples
// must be in time order; a span of zero or less gives 0.
double SegmentProcessingService::estimateSamplingRateHz(std::span<const GPSDataPoint> points) {
    if (points.size() < 2) return 0;
    const int64_t ms = points.back().timestamp().difference(points.front().timestamp()).inMilliseconds();
    const double seconds = double(ms) / 1000.0;
    return seconds > 0 ? double(points.size() - 1) / seconds : 0;
}

// ---- The row ----------------------------------------------------------------------------

SessionDataModel SegmentProcessingService::calculateSegmentMetrics(
    std::span<const GPSDataPoint> input, const QString& playerId, std::optional<double> personalMaxSpeed,
    std::optional<double> bodyMassKg, const QString& segmentTitle, const QString& sessionId,
    const std::optional<MetricThresholds>& thresholds, const SegmentMetricsOptions& options) {
    // The same resolved thresholds drive the calculation and are written to thresholds_used below,
    // so the row records what it was really measured with.
    const MetricThresholds t = (thresholds ? *thresholds : MetricThresholds::defaults()).resolvedForPlayer(personalMaxSpeed);
    // Sorted input is used as it is: a 2-hour recording is not copied for nothing.
    std::vector<GPSDataPoint> sortedCopy;
    // The view may point into sortedCopy, which is therefore declared outside the branch and has
    // to live until the row is returned.
    std::span<const GPSDataPoint> points = input;
    if (!segmentSortedByTime(input)) {
        sortedCopy = sortedByTimestamp(input);
        points = sortedCopy;
    }
    // A personal maximum or weight of zero or less counts as unknown, which also keeps the
    // division by the maximum below from seeing zero.
    const bool hasPersonalMax = personalMaxSpeed && *personalMaxSpeed > 0;
    const bool hasMass = bodyMassKg && *bodyMassKg > 0;
    const SessionSampleMetrics m =
        MC::calculateSessionMetrics(points, t, hasPersonalMax ? personalMaxSpeed : std::nullopt, bodyMassKg);

    // Reading the first and last sample needs at least one point; callers must not pass an empty
    // span.
    const Duration duration = points.back().timestamp().difference(points.front().timestamp());
    const int64_t ms = duration.inMilliseconds();
    // A single sample, or samples that all carry one timestamp, give 0 minutes, and perMin then
    // answers 0 instead of dividing. For 5,400,000 ms it is 90 minutes, so 9000 m become 100 m per
    // minute.
    const double minutes = ms >= 1 ? double(ms) / 60000.0 : 0;
    const double total = m.distances.totalDistance;
    const auto perMin = [&](double x) { return minutes > 0 ? x / minutes : 0.0; };
    const auto share = [&](double x) { return total > 0 ? x / total * 100 : 0.0; };

    SessionDataModel r;
    r.session_id = sessionId;
    r.player_id = playerId;
    r.pod_id = options.podId;
    r.total_distance_m = total;
    r.distance_per_min = perMin(total);
    r.hmld_distance_m = m.hmldDistanceM;
    r.hmld_percentage = share(m.hmldDistanceM);
    r.hmld_per_min = m.hmldPerMin;
    r.activity_distance_2ms = m.distances.activityDistance;
    r.activity_percentage = share(m.distances.activityDistance);
    r.hsr_distance_m = m.distances.hsrDistance;
    r.hsr_efforts = m.hsrEfforts;
    r.sprint_distance_m = m.distances.sprintDistance;
    r.sprint_efforts = m.sprintEfforts;
    // Floored at zero because the high-speed distance can exceed the HMLD distance: 900 - 650
    // gives 250, while 300 - 400 gives 0.
    r.explosive_distance_m = std::max(m.hmldDistanceM - m.distances.hsrDistance, 0.0);
    r.max_speed_ms = m.maxSpeedMs;
    // Without a known maximum these fields keep the model's initial values. With one, 8.1 against
    // 9.0 gives 90 percent.
    if (hasPersonalMax) {
        r.personal_max_percentage = m.maxSpeedMs / *personalMaxSpeed * 100;
        r.seconds_above_90_percent_max = m.timeAbove90PercentMax.inSeconds();
        // Holds the same number of seconds as the field above, not a percentage.
        r.above_90_percent_max = r.seconds_above_90_percent_max;
    }
    r.accelerations_3ms = m.accelerations3ms;
    r.accelerations_per_min = perMin(m.accelerations3ms);
    r.max_acceleration = m.maxAcceleration;
    r.decelerations_3ms = m.decelerations3ms;
    r.hie_count = m.hieCount;
    r.hie_per_min = m.hiePerMin;
    r.session_type = options.sessionType;
    r.session_intensity = MC::classifySessionIntensityOrNull(m.hmldPerMin, minutes, total);
    r.full_or_drill = options.fullOrDrill.isEmpty() ? QStringLiteral("FULL") : options.fullOrDrill;
    r.load_score = m.loadScore;
    r.gps_quality_percentage = m.gpsQualityPercentage;
    r.data_gaps_count = m.dataGapsCount;
    r.power_play_count = m.powerPlayCount;
    r.impact_count = m.impactCount;
    r.energy_kcal = m.energyKcal;
    r.player_load = segmentFiniteOrNull(m.playerLoad);
    // Weight times top speed: 90 kg at 8 m/s gives 720. A zero here can also mean that no weight
    // was known.
    r.momentum_peak = hasMass ? segmentFiniteOr0(*bodyMassKg * m.maxSpeedMs) : 0.0;
    // Accelerations per 10 metres: 24 over 6000 m give 0.04. Without distance the field stays
    // unset, unlike the shares above, which become 0.
    if (total > 0) r.acceleration_index = segmentFiniteOrNull(double(m.accelerations3ms) / total * 10);
    if (m.jumps) {
        r.jump_count = m.jumps->jumpCount;
        r.jump_load = segmentFiniteOrNull(m.jumps->jumpLoad);
    }
    r.rhie_bout_count = m.rhieBoutCount;
    r.movement_area_m2 = segmentFiniteOrNull(m.movementAreaM2);
    r.metabolic_power_zone_distribution = m.metabolicPowerZoneDistribution;
    if (m.changeOfDirection) {
        r.cod_count = m.changeOfDirection->codCount;
        r.cod_severity_avg = segmentFiniteOrNull(m.changeOfDirection->codSeverityAvg);
        r.ima_events = m.changeOfDirection->imaEvents;
        r.lateral_movement_distance_m = segmentFiniteOrNull(m.changeOfDirection->lateralDistanceM);
    }
    r.collision_load = segmentFiniteOrNull(m.collisionLoad);
    r.peak_distance_1min_m = segmentFiniteOrNull(m.peakDistance1minM);
    r.peak_distance_3min_m = segmentFiniteOrNull(m.peakDistance3minM);
    r.peak_distance_5min_m = segmentFiniteOrNull(m.peakDistance5minM);
    r.time_on_pitch_seconds = m.timeOnPitchSeconds;
    r.bowling_delivery_count = m.bowlingDeliveryCount;

    Json d = Json::object();
    d["provider"] = "korvane";
    d["segment_title"] = segmentTitle.toStdString();
    d["total_data_points"] = points.size();
    d["sampling_rate_hz"] = estimateSamplingRateHz(points);
    d["duration_seconds"] = duration.inSeconds();
    d["start_time"] = points.front().timestamp().toIso8601String().toStdString();
    d["end_time"] = points.back().timestamp().toIso8601String().toStdString();
    d["thresholds_used"] = t.toAuditMap();
    // A missing average is written as an explicit null, so the key is present either way.
    const auto powerAvg = segmentFiniteOrNull(m.metabolicPowerAvg);
    d["metabolic_power_avg"] = powerAvg ? Json(*powerAvg) : Json();
    std::optional<double> workRatio;
    // The load was already cleared of non-finite values above, so only absent and zero need ruling
    // out before dividing.
    if (r.player_load && *r.player_load != 0) workRatio = segmentFiniteOrNull(total / *r.player_load);
    d["work_ratio"] = workRatio ? Json(*workRatio) : Json();
    d["distance_to_max_speed_m"] = segmentFiniteOr0(m.distanceToMaxSpeedM);
    if (m.impacts && !m.impacts->empty()) {
        Json events = Json::array();
        double post = 0;
        for (const auto& e : *m.impacts) {
            events.push_back(e.toJson());
            post += e.postContactMeters;
        }
        d["impact_events"] = std::move(events);
        d["total_post_contact_meters"] = segmentFiniteOr0(post);
        // The average is over all impacts, including those with no metres after contact: 4, 0 and
        // 5 give a total of 9 and an average of 3. The non-empty check above keeps the divisor
        // from being zero.
        d["avg_post_contact_meters"] = segmentFiniteOr0(post / double(m.impacts->size()));
    }
    r.detailed_metrics = std::move(d);
    r.processed_at = Clock::instance().now();

    // The row is complete here; this only logs how many samples carry an acceleration value, and
    // the count is made only when the load is missing.
    if (!r.player_load) {
        const auto withX = std::count_if(points.begin(), points.end(), [](const GPSDataPoint& p) { return p.hasAccelX(); });
        qCDebug(kvSync).noquote() << QStringLiteral("[segment-processing] Player load is null for session %1, player %2: %3/%4 "
                                             "points have triaxial accel data")
                                  .arg(sessionId, playerId)
                                  .arg(withX)
                                  .arg(points.size());
    }
    return r;
}

SegmentRowResult SegmentProcessingService::computeRow(std::span<const GPSDataPoint> points, const QString& playerId,
                                                      std::optional<double> personalMaxSpeed,
                                                      std::optional<double> bodyMassKg, const QString& segmentTitle,
                                                      const QString& sessionId,
                                                      const std::optional<MetricThresholds>& thresholds,
                                                      const SegmentMetricsOptions& options) {
    // calculateSegmentMetrics itself would accept one sample, so the minimum for stored rows is
    // enforced here. The reason text is filled only when there is no row.
    if (points.size() < kMinPointsForRow)
        return {std::nullopt, QStringLiteral("The recording has %1 GPS point(s); at least %2 are needed to compute "
                                             "session metrics.")
                                  .arg(points.size())
                                  .arg(kMinPointsForRow)};
    return {calculateSegmentMetrics(points, playerId, personalMaxSpeed, bodyMassKg, segmentTitle, sessionId,
                                    thresholds, options),
            QString()};
}

// The arguments are taken by value because the coroutine can outlive the caller's own variables.
// The points pointer must not be null.
QCoro::Task<SegmentRowResult> SegmentProcessingService::computeRowInBackground(
    std::shared_ptr<const std::vector<GPSDataPoint>> points, QString playerId, std::optional<double> personalMaxSpeed,
    std::optional<double> bodyMassKg, QString segmentTitle, QString sessionId,
    std::optional<MetricThresholds> thresholds, SegmentMetricsOptions options) {
    // Captures copies, so the worker does not depend on this coroutine's frame; for the points
    // only the shared pointer is copied, which keeps the recording alive while it is read.
    QFuture<SegmentRowResult> future = QtConcurrent::run([=] {
        return computeRow(*points, playerId, personalMaxSpeed, bodyMassKg, segmentTitle, sessionId, thresholds,
                          options);
    });
    co_return co_await future;
}

SessionDataModel SegmentProcessingService::previewSegmentMetrics(
    std::span<const GPSDataPoint> points, const QString& playerId, std::optional<double> personalMaxSpeed,
    std::optional<double> bodyMassKg, const QString& segmentTitle, double endPercent, double startPercent,
    const QString& sessionId, const std::optional<MetricThresholds>& thresholds) {
    // The percentages count positions in the order given, so the cut comes before the sorting. A
    // non-empty recording gives at least one sample, which the calculation needs; an empty one
    // must not be passed.
    const auto segment = extractSegmentPoints(points, int64_t(points.size()), startPercent, endPercent);
    // The sorted temporary lives until the call has returned, long enough for the span that views
    // it.
    return calculateSegmentMetrics(sortedByTimestamp(segment), playerId, personalMaxSpeed, bodyMassKg, segmentTitle,
                                   sessionId, thresholds);
}

} // namespace kv
