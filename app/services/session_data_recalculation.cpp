// Repairs of stored session_data rows (metrics recomputed from the raw recording, the chart cache
// rebuilt) and the session's profile and thresholds they use.
#include "app/services/session_data_service.h"
#include "platform/base/log_categories.h"

#include "app/config/metric_profiles.h"
#include "app/models/gps_point_order.h"
#include "app/services/gps_cache_service.h"
#include "app/services/gps_data_processing/metrics_calculator.h"
#include "app/services/metric_profile_service.h"
#include "app/services/metric_threshold_service.h"
#include "app/services/segment_processing_service.h"
#include "app/utils/error_texts.h"
#include "platform/base/exception_text.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

using RecalcMC = MetricsCalculator;

// The full-session row first (drill rows after it), then the oldest.
const char* const kRecalcPlayerRow = R"gql(query GET_PLAYER_SESSION_DATA_FOR_RECALCULATION($playerId: uuid!, $sessionId: uuid!) {
  session_data(where: {player_id: {_eq: $playerId}, session_id: {_eq: $sessionId}}, order_by: [{drill_id: asc_nulls_first}, {created_at: asc}]) {
    id session_id player_id total_distance_m hmld_distance_m hsr_distance_m sprint_distance_m max_speed_ms avg_speed_ms
    hie_count accelerations_3ms decelerations_3ms sprint_efforts hsr_efforts power_play_count impact_count load_score
    session_intensity personal_max_percentage duration_seconds detailed_metrics data_source source_filename raw_data_url
    created_at updated_at
  }
  players_by_pk(id: $playerId) { id personal_max_speed_ms weight_kg }
})gql";
// Only the figures given are written: one whose input is missing keeps its stored value.
const char* const kRecalcUpdateAll = R"gql(mutation UPDATE_SESSION_DATA_ALL_METRICS($id: uuid!, $metrics: session_data_set_input!) {
  update_session_data_by_pk(pk_columns: {id: $id}, _set: $metrics) {
    id session_intensity load_score personal_max_percentage power_play_count impact_count hie_count hmld_distance_m
    sprint_efforts hsr_efforts accelerations_3ms decelerations_3ms accelerations_per_min momentum_peak updated_at
  }
})gql";
// Reads all rows of the session, drill rows included, with just the fields needed to find each
// row's recording.
const char* const kRecalcSessionRows = R"gql(query GET_SESSION_DATA_WITH_GPS_POINTS($sessionId: uuid!) {
  session_data(where: {session_id: {_eq: $sessionId}}, order_by: [{drill_id: asc_nulls_first}, {created_at: asc}]) {
    id session_id player_id power_play_count impact_count raw_data_url
  }
})gql";
// Writes the two counts and the update time and leaves the row's other metrics alone.
const char* const kRecalcUpdatePowerImpacts = R"gql(mutation UPDATE_SESSION_DATA_POWER_IMPACTS($id: uuid!, $power_play_count: Int, $impact_count: Int) {
  update_session_data_by_pk(pk_columns: {id: $id}, _set: {power_play_count: $power_play_count, impact_count: $impact_count, updated_at: "now()"}) {
    id session_id player_id power_play_count impact_count updated_at
  }
})gql";

// Returns the segments of the whole session, whoever they belong to; segmentsOfPlayerInSession
// picks out the player's afterwards. Soft-deleted segments are excluded here.
const char* const kRecalcSessionSegments = R"gql(query GetSessionSegmentsForRecalculation($sessionId: uuid!) {
  session_segments(where: {session_id: {_eq: $sessionId}, deleted_at: {_is_null: true}}, order_by: {start: asc}) {
    id title start end session_id player_id
  }
})gql";

// Keeps "not stored" apart from zero. A missing, null or non-numeric field gives nullopt, and
// recalculateAllMetrics then leaves out the figures that depend on it; a stored 0 is a real value
// and is used.
std::optional<double> recalcOptional(const Json& row, const char* key) {
    const auto it = row.find(key);
    return it != row.end() && it->is_number() ? std::optional<double>(it->get<double>()) : std::nullopt;
}
// A missing, null or non-text field gives an empty string. The callers read an empty raw_data_url
// as "no recording stored".
QString recalcText(const Json& row, const char* key) {
    const auto it = row.find(key);
    return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}



} // namespace

// ---- Profile and thresholds of a session ---------------------------------------------------------

QCoro::Task<MetricProfile> SessionDataService::resolveProfileForSession(QString sessionId) {
    // The service object lives in the coroutine frame, so it stays alive while the call is
    // awaited.
    MetricThresholdService thresholds(client_);
    co_return co_await thresholds.resolveSessionProfile(std::move(sessionId));
}

// These are the session's thresholds before any adjustment to a player. A caller that knows the
// player's personal maximum applies resolvedForPlayer to them itself.
QCoro::Task<MetricThresholds> SessionDataService::resolveSessionThresholds(QString sessionId) {
    const MetricProfile profile = co_await resolveProfileForSession(std::move(sessionId));
    co_return profile.thresholds;
}

// Throws when the query fails, so an empty result means that the player has no segments and not
// that the read went wrong. The difference matters to recalculateAllMetrics, which takes no
// segments as a reason to use the whole recording.
QCoro::Task<std::vector<SegmentModel>> SessionDataService::segmentsOfPlayerInSession(QString sessionId, QString playerId) {
    Json vars = Json{{"sessionId", sessionId.toStdString()}};
    const QueryResult r = co_await send(QString::fromUtf8(kRecalcSessionSegments), std::move(vars), false);
    if (r.hasException()) throw *r.exception;
    // value() may be called on a JSON object alone and throws on other types, so the type is
    // checked first. Anything unexpected ends up as null and then as an empty list.
    const Json rows = r.data.is_object() ? r.data.value("session_segments", Json()) : Json();
    std::vector<SegmentModel> all;
    if (rows.is_array())
        for (const Json& row : rows) all.push_back(SegmentModel::fromMap(row));
    co_return segmentsOfPlayer(all, playerId);
}

// ---- Pure steps ------------------------------------------------------------------------------------

std::vector<GPSDataPoint> SessionDataService::calculateAccelDecelFromVelocity(const std::vector<GPSDataPoint>& points) {
    std::vector<GPSDataPoint> out;
    out.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        double accel = 0, decel = 0;
        // The first point has no predecessor and gets 0 for both rates.
        if (i > 0) {
            const double dt = double(points[i].timestamp().difference(points[i - 1].timestamp()).inMilliseconds()) / 1000.0;
            // Equal or reversed timestamps would divide by zero or flip the sign. After a gap of
            // more than 5 seconds the difference says nothing about a single movement, so such a
            // point gets 0 as well.
            if (dt > 0 && dt <= 5.0) {
                const double rate = (points[i].velocity() - points[i - 1].velocity()) / dt;
                if (rate > 0) accel = rate;
                else if (rate < 0) decel = -rate;
            }
        }
        // Deceleration is stored as a positive number, and at most one of the two rates is above
        // 0. Both are replaced, whatever the point held before.
        out.push_back(points[i].copyWith({.acceleration = accel, .deceleration = decel}));
    }
    return out;
}

// Names just the outcomes that occurred. With updated 1, failed 1 and skipped 2 the text is "1
// record updated, 2 skipped (no GPS data), 1 failed"; with three zeros it is "No records to
// process".
QString SessionDataService::buildRecalculationMessage(int updated, int failed, int skipped) {
    QStringList parts;
    if (updated > 0) parts << QStringLiteral("%1 %2 updated").arg(updated).arg(updated == 1 ? "record" : "records");
    if (skipped > 0) parts << QStringLiteral("%1 skipped (no GPS data)").arg(skipped);
    if (failed > 0) parts << QStringLiteral("%1 failed").arg(failed);
    return parts.isEmpty() ? QStringLiteral("No records to process") : parts.join(QStringLiteral(", "));
}

// ---- Repairs ---------------------------------------------------------------------------------------

QCoro::Task<AllMetricsRecalculationResult> SessionDataService::recalculateAllMetrics(QString playerId, QString sessionId) {
    // Filled either at the end of the try block or in the catch block; the other exits return
    // directly. So it holds a value when it is read at the end.
    std::optional<AllMetricsRecalculationResult> result;
    try {
        Json vars3 = Json{{"playerId", playerId.toStdString()}, {"sessionId", sessionId.toStdString()}};
        const QueryResult r = co_await send(QString::fromUtf8(kRecalcPlayerRow),
                                            std::move(vars3), false);
        if (r.hasException()) {
            qCDebug(kvSync).noquote() << QStringLiteral("Error fetching session data for recalculation: ") + r.exception->toString();
            co_return AllMetricsRecalculationResult::error(QStringLiteral("Failed to fetch session data: ") + r.exception->toString());
        }
        const Json rows = r.data.is_object() ? r.data.value("session_data", Json()) : Json();
        if (!rows.is_array() || rows.empty())
            co_return AllMetricsRecalculationResult::error(QStringLiteral("No session data found for this player"));
        // The query's order decides which row this is: a row without a drill sorts before those
        // with one.
        const Json& row = rows[0];
        const QString id = recalcText(row, "id");
        // Missing from the row: the figures made from them keep their stored values.
        const std::optional<double> topSpeed = recalcOptional(row, "max_speed_ms");
        // Top speed and duration are taken from the stored row and are not measured again. They
        // feed the derived figures further down.
        const std::optional<double> storedDuration = recalcOptional(row, "duration_seconds");
        // The data is known to be an object here, since the rows found above came out of it. An
        // unknown player gives null, and then the personal maximum and the weight are both unset.
        const Json player = r.data.value("players_by_pk", Json());
        const std::optional<double> personalMax = player.is_object() ? recalcOptional(player, "personal_max_speed_ms") : std::nullopt;
        const std::optional<double> weight = player.is_object() ? recalcOptional(player, "weight_kg") : std::nullopt;

        // The counts come from the full recording; without it the row stays as it is.
        const QString rawKey = recalcText(row, "raw_data_url");
        if (rawKey.isEmpty())
            co_return AllMetricsRecalculationResult::error(
                QStringLiteral("No raw GPS recording is stored for this session; its metrics were left unchanged"));
        GpsCacheService raw(client_, rawStore_);
        // An empty optional means that the recording could not be fetched or parsed. It is
        // reported as an error and not treated as a recording with no samples, which would
        // overwrite the counts with zeros.
        std::optional<std::vector<GPSDataPoint>> points = co_await raw.downloadAndParseGpsData(rawKey);
        if (!points)
            co_return AllMetricsRecalculationResult::error(
                QStringLiteral("The raw GPS recording could not be read; the session's metrics were left unchanged"));
        *points = sortedByTimestamp(*points);
        // The samples the row was stored from: those the player's segments cover, else all.
        const std::vector<SegmentModel> segments = co_await segmentsOfPlayerInSession(sessionId, playerId);
        if (!segments.empty()) *points = SegmentProcessingService::fullRowSamples(*points, segments);
        // Checked after the cut to the segments, because a long recording can still have too few
        // samples inside them.
        if (points->size() < SegmentProcessingService::kMinPointsForRow)
            co_return AllMetricsRecalculationResult::error(
                QStringLiteral("The raw GPS recording has too few samples; the session's metrics were left unchanged"));

        const MetricThresholds base = co_await resolveSessionThresholds(sessionId);
        // The personal maximum can change the limits, so this has to happen before the counting
        // below.
        const MetricThresholds t = base.resolvedForPlayer(personalMax);
        // One sweep gives every count (each equal to its single function's), as the stored row's.
        const bool hasPersonalMax = personalMax && *personalMax > 0;
        // A stored personal maximum of 0 or less is passed on as unset, the same as a missing one.
        const SessionSampleMetrics m =
            RecalcMC::calculateSessionMetrics(*points, t, hasPersonalMax ? personalMax : std::nullopt, weight);
        const int powerPlays = m.powerPlayCount;
        const int impacts = m.impactCount;
        const int hie = m.hieCount;
        const double hmld = m.hmldDistanceM;
        const int sprints = m.sprintEfforts;
        const int hsr = m.hsrEfforts;
        const int accels = m.accelerations3ms;
        const int decels = m.decelerations3ms;
        qCDebug(kvSync).noquote() << QStringLiteral("Recalculated from GPS data: power_plays=%1, impacts=%2, hie=%3, hmld=%4m, "
                                             "sprints=%5, hsr=%6, accels=%7, decels=%8")
                                  .arg(powerPlays)
                                  .arg(impacts)
                                  .arg(hie)
                                  .arg(hmld, 0, 'f', 1)
                                  .arg(sprints)
                                  .arg(hsr)
                                  .arg(accels)
                                  .arg(decels);
        // These counts depend on the samples alone and are written on each successful run. Figures
        // that also need a stored input are added below when that input exists.
        Json metrics = {{"power_play_count", powerPlays},
                        {"impact_count", impacts},
                        {"hie_count", hie},
                        {"hmld_distance_m", hmld},
                        {"sprint_efforts", sprints},
                        {"hsr_efforts", hsr},
                        {"accelerations_3ms", accels},
                        {"decelerations_3ms", decels},
                        {"updated_at", "now()"}};
        // A top speed of 8.5 with a personal maximum of 10.0 gives 85 percent. Without a usable
        // maximum the speed counts as the player's best and gives 100, and a top speed of 0 gives
        // 0.
        if (topSpeed) {
            metrics["personal_max_percentage"] =
                *topSpeed > 0 ? (personalMax && *personalMax > 0 ? *topSpeed / *personalMax * 100.0 : 100.0) : 0.0;
            // A weight of 80 and a top speed of 8.5 give 680. If the weight is missing or not
            // positive the key is left out, and the stored peak survives the update.
            if (weight && *weight > 0) metrics["momentum_peak"] = *weight * *topSpeed;
        }
        if (storedDuration) {
            // Fractions of a second are cut off. The rates below guard against 0: a duration of
            // 0.4 becomes 0 seconds and must not be divided by.
            const int64_t durationSeconds = int64_t(*storedDuration);
            const double minutes = double(durationSeconds) / 60.0;
            // The classification works on distance per minute. With 5400 seconds and an hmld of
            // 1800 that is 90 minutes and 20 per minute.
            const std::optional<QString> intensity =
                RecalcMC::classifySessionIntensityOrNull(durationSeconds > 0 ? hmld / minutes : 0.0, minutes);
            metrics["accelerations_per_min"] = minutes > 0 ? accels / minutes : 0.0;
            metrics["load_score"] = RecalcMC::calculateLoadScore(accels, Duration::fromSeconds(durationSeconds), hie, sprints, hmld);
            // When no intensity applies, null is written and clears the old value. This differs
            // from a missing duration, where the key is left out and the old value stays.
            metrics["session_intensity"] = intensity ? Json(intensity->toStdString()) : Json();
        }
        Json vars = {{"id", id.toStdString()}, {"metrics", std::move(metrics)}};
        // The last argument of send is true for the mutations in this code and false for the
        // queries.
        const QueryResult u = co_await send(QString::fromUtf8(kRecalcUpdateAll), std::move(vars), true);
        if (u.hasException()) {
            qCDebug(kvSync).noquote() << QStringLiteral("Error updating session data: ") + u.exception->toString();
            co_return AllMetricsRecalculationResult::error(QStringLiteral("Failed to update metrics: ") + u.exception->toString());
        }
        qCDebug(kvSync).noquote() << QStringLiteral("Recalculated all metrics for session %1, player %2").arg(sessionId, playerId);
        result = AllMetricsRecalculationResult::succeeded(QStringLiteral("All metrics recalculated from GPS data"));
    } catch (const std::exception& e) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error recalculating all metrics: ") + exceptionText(e);
        result = AllMetricsRecalculationResult::error(QStringLiteral("Error: ") + exceptionText(e));
    }
    co_return *result;
}

// Logs a failed update and throws it on, so that the caller can count the row as failed and carry
// on with the next.
QCoro::Task<void> SessionDataService::updatePowerPlaysAndImpacts(QString id, int powerPlays, int impacts) {
    Json vars4 = Json{{"id", id.toStdString()}, {"power_play_count", powerPlays}, {"impact_count", impacts}};
    const QueryResult r = co_await send(
        QString::fromUtf8(kRecalcUpdatePowerImpacts),
        std::move(vars4), true);
    if (r.hasException()) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error updating power plays/impacts: ") + r.exception->toString();
        throw *r.exception;
    }
}

// Works through the rows of a session one at a time. An error in one row is counted and the loop
// goes on, while an error before the loop, such as a failed query, ends the run. Either way the
// caller gets a result with counts and a message.
QCoro::Task<RecalculationResult> SessionDataService::recalculatePowerPlaysAndImpacts(QString sessionId) {
    RecalculationResult out;
    // Holds an error that ends the whole run until after the catch block, where it is logged and
    // turned into the message.
    std::exception_ptr failure;
    try {
        Json vars5 = Json{{"sessionId", sessionId.toStdString()}};
        const QueryResult r = co_await send(QString::fromUtf8(kRecalcSessionRows), std::move(vars5), false);
        if (r.hasException()) {
            qCDebug(kvSync).noquote() << QStringLiteral("Error fetching session data with GPS points: ") + r.exception->toString();
            throw *r.exception;
        }
        const Json rows = r.data.is_object() ? r.data.value("session_data", Json()) : Json();
        // This exit is for an answer without a list. An empty list passes through the loop without
        // a step and ends with "No records to process".
        if (!rows.is_array()) co_return RecalculationResult{0, 0, 0, QStringLiteral("No session data found")};
        // Resolved once and shared by all rows. If this fails no row could be computed, so the
        // error goes to the outer handler.
        const MetricThresholds t = co_await resolveSessionThresholds(sessionId);
        GpsCacheService raw(client_, rawStore_);
        for (const Json& row : rows) {
            const QString id = recalcText(row, "id");
            const QString rawKey = recalcText(row, "raw_data_url");
            // Carries the error text out of the catch block; it stays empty when the row succeeds.
            QString rowFailure;
            try {
                std::optional<std::vector<GPSDataPoint>> points;
                // A row without a key and a row whose recording cannot be read both arrive at the
                // next check without points. They count as skipped, not failed, and keep their
                // stored counts.
                if (!rawKey.isEmpty()) points = co_await raw.downloadAndParseGpsData(rawKey);
                if (!points) {
                    ++out.skipped;
                    qCDebug(kvSync).noquote() << QStringLiteral("Skipping session_data %1: no raw GPS recording").arg(id);
                    continue;
                }
                // The order matters for calculateAccelDecelFromVelocity, which compares each point
                // with the one before it.
                std::vector<GPSDataPoint> pts = sortedByTimestamp(*points);
                // One point with a positive rate is enough to take the recording's own rates. They
                // are derived from speed when no point has any, so recorded and derived rates are
                // not mixed.
                const bool hasRates = std::any_of(pts.begin(), pts.end(), [](const GPSDataPoint& p) {
                    return p.acceleration() > 0 || p.deceleration() > 0;
                });
                if (hasRates) {
                    qCDebug(kvSync).noquote() << QStringLiteral("Using cached accel/decel data");
                } else {
                    qCDebug(kvSync).noquote() << QStringLiteral("Calculating accel/decel from velocity changes");
                    pts = calculateAccelDecelFromVelocity(pts);
                }
                // These maxima and counts go into the log line below and do not affect the result.
                double maxAccel = 0, maxDecel = 0;
                int withAccel = 0, withDecel = 0;
                for (const GPSDataPoint& p : pts) {
                    maxAccel = std::max(maxAccel, p.acceleration());
                    maxDecel = std::max(maxDecel, p.deceleration());
                    withAccel += p.acceleration() > 0;
                    withDecel += p.deceleration() > 0;
                }
                qCDebug(kvSync).noquote() << QStringLiteral("GPS Data: %1 points, maxAccel=%2, maxDecel=%3, pointsWithAccel=%4, "
                                                     "pointsWithDecel=%5")
                                          .arg(pts.size())
                                          .arg(maxAccel, 0, 'f', 2)
                                          .arg(maxDecel, 0, 'f', 2)
                                          .arg(withAccel)
                                          .arg(withDecel);
                // Called without a personal maximum or a weight, since just the power play and
                // impact counts are taken from the result.
                const SessionSampleMetrics m = RecalcMC::calculateSessionMetrics(pts, t);
                const int powerPlays = m.powerPlayCount;
                const int impacts = m.impactCount;
                qCDebug(kvSync).noquote() << QStringLiteral("Calculated: powerPlayCount=%1, impactCount=%2").arg(powerPlays).arg(impacts);
                // Awaited before the row is counted: if the write throws, updated stays as it was
                // and the catch block below takes over.
                co_await updatePowerPlaysAndImpacts(id, powerPlays, impacts);
                ++out.updated;
                qCDebug(kvSync).noquote() << QStringLiteral("Recalculated session_data %1: power_plays=%2, impacts=%3")
                                          .arg(id)
                                          .arg(powerPlays)
                                          .arg(impacts);
            } catch (const std::exception& e) {
                rowFailure = exceptionText(e);
            }
            if (!rowFailure.isEmpty()) {
                ++out.failed;
                qCDebug(kvSync).noquote() << QStringLiteral("Error recalculating session_data %1: %2").arg(id, rowFailure);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error during recalculation: ") + exceptionText(failure);
        // Counts the broken run as one failure on top of any counts already made. If the first
        // query fails, the result is 0 updated, 0 skipped and 1 failed.
        out.failed += 1;
        out.message = friendlyMessage(failure);
        co_return out;
    }
    out.message = buildRecalculationMessage(out.updated, out.failed, out.skipped);
    co_return out;
}

// Rebuilds the cached GPS data of one session_data row from its recording, using the metric
// profile of the session. Standard exceptions come back as an error result, so the caller has one
// type of outcome to handle.
QCoro::Task<GpsRecacheResult> SessionDataService::recacheGpsData(QString sessionDataId, QString playerId, QString rawDataUrl,
                                                                 QString sessionId) {
    std::optional<GpsRecacheResult> result;
    try {
        qCDebug(kvSync).noquote() << QStringLiteral("Re-caching GPS data for session_data: ") + sessionDataId;
        // Resolved first because the cache refresh takes the profile as an argument; if this step
        // throws, the refresh is not started.
        const MetricProfile profile = co_await resolveProfileForSession(sessionId);
        GpsCacheService cache(client_, rawStore_);
        const std::optional<int> count =
            co_await cache.refreshCacheForSession(nullptr, playerId, std::nullopt, profile, rawDataUrl, sessionDataId);
        // This tests whether a count came back, not whether it is above 0. A count of 0 is thus
        // reported as a success with 0 points, and an empty optional as an error.
        result = count ? GpsRecacheResult::succeeded(QStringLiteral("Successfully re-cached %1 GPS points").arg(*count))
                       : GpsRecacheResult::error(QStringLiteral("Failed to download or parse GPS data from S3"));
    } catch (const std::exception& e) {
        qCDebug(kvSync).noquote() << QStringLiteral("Error re-caching GPS data: ") + exceptionText(e);
        result = GpsRecacheResult::error(QStringLiteral("Error: ") + exceptionText(e));
    }
    co_return *result;
}

} // namespace kv
