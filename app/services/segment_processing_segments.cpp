// Segments of a recording: the full-session row from the segmented points, and segments moved
// onto a trimmed or split recording.
#include "app/services/segment_processing_service.h"
#include "platform/base/log_categories.h"

#include "app/models/gps_point_order.h"
#include "app/services/gps_cache_service.h"
#include "app/services/segment_processing_internal.h"
#include "app/services/session_data_service.h"
#include "app/utils/file_failure.h"
#include "platform/base/exception_text.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

namespace kv {

namespace {

// The window of a segment in percent: start (0 when absent) to end (100 when absent), ordered.
std::pair<double, double> segmentWindowPercent(const SegmentModel& s, bool clamp) {
    double a = s.start.value_or(0.0), b = s.end.value_or(100.0);
    // Without the clamp, values outside 0 to 100 pass through, and the caller has to limit the
    // resulting indexes itself.
    if (clamp) {
        a = std::clamp(a, 0.0, 100.0);
        b = std::clamp(b, 0.0, 100.0);
    }
    return {std::min(a, b), std::max(a, b)};
}

// The start rounds down and the end rounds up, so a window is widened to whole samples. For n = 7,
// the window 30 to 50 percent gives 2.1 and 3.5, thus first index 2 and exclusive end 4: samples 2
// and 3.
int64_t segmentFloorIndex(double percent, size_t n) { return int64_t(std::floor(percent / 100.0 * double(n))); }
int64_t segmentCeilIndex(double percent, size_t n) { return int64_t(std::ceil(percent / 100.0 * double(n))); }

// Fetches the row together with the player figures the metrics need, so that one request is enough
// before the recording is downloaded.
const char* const kSegmentRowRecordingQuery =
    "query SegmentRowRecording($id: uuid!) {\n"
    "  session_data_by_pk(id: $id) { id player_id raw_data_url player { id personal_max_speed_ms weight_kg } }\n}";

// A soft delete: the rows stay in the table and only get a deletion time.
const char* const kSegmentReanchorDeleteField =
    "  update_session_segments(where: {id: {_in: $deletedIds}}, _set: {deleted_at: \"now()\"}) { affected_rows }\n";
// Existing segments are found by primary key and have only the listed columns changed; session_id
// is sent with each object but is not updated on a conflict.
const char* const kSegmentReanchorUpsertField =
    "  insert_session_segments(objects: $segments, on_conflict: {constraint: session_segments_pkey, "
    "update_columns: [start, end, title, player_id]}) { affected_rows returning { id title start end session_id "
    "player_id } }\n";

} // namespace

// Gives the indexes covered by at least one segment, ascending and without repeats. Segments are
// first marked in a mask of n flags, so a sample shared by overlapping segments counts once and
// the order of the segments does not matter.
std::vector<size_t> SegmentProcessingService::segmentPointIndexes(size_t n, const std::vector<SegmentModel>& segments) {
    std::vector<char> inside(n, 0);
    if (n == 0) return {};
    for (const SegmentModel& s : segments) {
        const auto [start, end] = segmentWindowPercent(s, false);
        // Clamping first to n - 1 and last to at least first + 1 means that each segment marks one
        // sample or more, even if it has zero width or lies beyond 100 percent. It also keeps the
        // fill inside the mask.
        const int64_t first = std::clamp<int64_t>(segmentFloorIndex(start, n), 0, int64_t(n) - 1);
        const int64_t last = std::clamp<int64_t>(segmentCeilIndex(end, n), first + 1, int64_t(n));
        std::fill(inside.begin() + first, inside.begin() + last, char(1));
    }
    std::vector<size_t> out;
    for (size_t i = 0; i < n; ++i)
        if (inside[i]) out.push_back(i);
    return out;
}

// No segments means the whole recording, not an empty selection. Otherwise the covered samples are
// joined in recording order, and samples of separate segments follow one another directly.
std::vector<GPSDataPoint> SegmentProcessingService::fullRowSamples(std::span<const GPSDataPoint> points,
                                                                  const std::vector<SegmentModel>& segments) {
    if (segments.empty()) return std::vector<GPSDataPoint>(points.begin(), points.end());
    const std::vector<size_t> indexes = segmentPointIndexes(points.size(), segments);
    std::vector<GPSDataPoint> chosen;
    chosen.reserve(indexes.size());
    for (size_t i : indexes) chosen.push_back(points[i]);
    return chosen;
}

// Gives the ids of the rows written: at most one, the full-session row, and none when there was
// nothing to do or only drill rows were removed. Failures to compute or store the row are thrown
// as SegmentWriteException.
QCoro::Task<std::vector<QString>> SegmentProcessingService::processSegments(
    std::vector<GPSDataPoint> points, QString playerId, std::optional<double> personalMaxSpeed,
    std::vector<SegmentModel> segments, QString sessionId, std::optional<MetricThresholds> thresholds,
    ProcessSegmentsOptions options) {
    std::vector<QString> written;
    if (points.empty()) {
        qCDebug(kvSync).noquote() << QStringLiteral("No GPS data points to process");
        co_return written;
    }
    if (segments.empty()) {
        qCDebug(kvSync).noquote() << QStringLiteral("No segments to process");
        co_return written;
    }
    qCDebug(kvSync).noquote() << QStringLiteral("Processing %1 segments for session %2").arg(segments.size()).arg(sessionId);
    // This path leaves the full-session row as it is and only clears the drill rows. The other
    // path has them replaced in the request that writes the row.
    if (options.skipFullRecalc) {
        auto removal = removeDrillRows(sessionId, playerId);
        co_await std::move(removal);
        qCDebug(kvSync).noquote() << QStringLiteral("Assigned %1 segments without extra session_data rows").arg(segments.size());
        co_return written;
    }

    // Held through a shared pointer so that the computation can use the samples without another
    // copy.
    auto chosen = std::make_shared<const std::vector<GPSDataPoint>>(fullRowSamples(points, segments));
    // The selection is a copy, so the full recording is released before the long computation;
    // clear() alone would keep its memory.
    points.clear();
    points.shrink_to_fit();
    qCDebug(kvSync).noquote() << QStringLiteral("Assigned %1 segments without extra session_data rows").arg(segments.size());
    auto save = saveRowFromSegmentPoints(std::move(chosen), playerId, personalMaxSpeed, options.playerWeight, sessionId,
                                         thresholds, options.existingSessionDataId);
    const std::optional<SessionDataModel> stored = co_await std::move(save);
    // A missing row or id leaves the list empty, which is not treated as an error here.
    if (stored && stored->id) written.push_back(*stored->id);
    co_return written;
}

// Cleaning up is best effort: a failure is logged and not passed on, so the caller carries on as
// if no drill rows had been there.
QCoro::Task<void> SegmentProcessingService::removeDrillRows(QString sessionId, QString playerId) {
    std::exception_ptr failure;
    try {
        auto removal = data_->deleteDrillSessionData(sessionId, playerId);
        const int deleted = co_await std::move(removal);
        if (deleted > 0)
            qCDebug(kvSync).noquote() << QStringLiteral("Deleted %1 existing drill records before re-processing").arg(deleted);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCDebug(kvSync).noquote() << QStringLiteral("Warning: Could not delete old drill records: ") + exceptionText(failure);
}

// Computes the full-session row from the chosen samples and stores it, either into the given
// existing row or through the save's own choice of row. Gives the row as stored, or nothing when
// the save reports no id; throws SegmentWriteException when the row cannot be computed or written.
QCoro::Task<std::optional<SessionDataModel>> SegmentProcessingService::saveRowFromSegmentPoints(
    std::shared_ptr<const std::vector<GPSDataPoint>> chosen, QString playerId, std::optional<double> personalMaxSpeed,
    std::optional<double> bodyMassKg, QString sessionId, std::optional<MetricThresholds> thresholds,
    std::optional<QString> existingSessionDataId) {
    // The row is computed before anything is written; the drill rows go in the same request
    // that writes it, so a failure leaves both as they were.
    qCDebug(kvSync).noquote() << QStringLiteral("Recalculating FULL session from %1 combined segment points").arg(chosen->size());
    auto compute = computeRowInBackground(chosen, playerId, personalMaxSpeed, bodyMassKg, QStringLiteral("Full Session"),
                                          sessionId, thresholds, {});
    const SegmentRowResult computed = co_await std::move(compute);
    // Stops before any write, so the stored row and the drill rows stay untouched when the samples
    // yield no row.
    if (!computed.row) {
        qCDebug(kvSync).noquote() << QStringLiteral("Warning: Could not recalculate full session from segments: ") +
                                  computed.noRowReason;
        throw SegmentWriteException(computed.noRowReason.toStdString());
    }
    Json map = rowMapOf(*computed.row);
    // Only an update of an existing row gets this adjustment; a row saved without a given id is
    // sent as computed.
    if (existingSessionDataId) segmentInPlaceRowMap(map, bodyMassKg);
    // Must be read after the in-place adjustment, which may change the members, and before the map
    // is moved into the save.
    const bool momentumWritten = map.contains("momentum_peak");
    std::exception_ptr failure;
    std::optional<QString> id;
    int drillsDeleted = 0;
    try {
        auto write = data_->saveFullRowReplacingDrills(sessionId, playerId, std::move(map), existingSessionDataId,
                                                        &drillsDeleted);
        id = co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever the save threw is wrapped into the one exception type that this method uses for its
    // failures, with the original text kept in the message.
    if (failure) {
        const QString text = exceptionText(failure);
        qCDebug(kvSync).noquote() << QStringLiteral("Warning: Could not recalculate full session from segments: ") + text;
        throw SegmentWriteException(
            (QStringLiteral("The session row could not be recalculated from the segments: ") + text).toStdString());
    }
    if (drillsDeleted > 0)
        qCDebug(kvSync).noquote() << QStringLiteral("Deleted %1 existing drill records before re-processing").arg(drillsDeleted);
    if (!id) co_return std::nullopt;
    qCDebug(kvSync).noquote() << (existingSessionDataId
                               ? QStringLiteral("Updated existing FULL session record %1 with combined segment metrics").arg(*id)
                               : QStringLiteral("Upserted FULL session record with combined segment metrics"));
    // The result is the computed row under the id that the save gave back, without reading the row
    // again.
    SessionDataModel stored = *computed.row;
    stored.id = id;
    if (!momentumWritten) stored.momentum_peak.reset(); // the stored one stays
    co_return stored;
}

// Loads what is needed to recompute a row: its player, the player's figures and the recorded
// samples in time order. Gives nothing when the row names no recording; a failed query, an unknown
// row or an unreadable recording throws instead.
QCoro::Task<std::optional<RowRecording>> SegmentProcessingService::loadRowRecording(QString rowId) {
    QueryOptions o;
    o.document = QString::fromUtf8(kSegmentRowRecordingQuery);
    o.variables = Json{{"id", rowId.toStdString()}};
    o.fetchPolicy = FetchPolicy::networkOnly;
    auto client = data_->client();
    const QueryResult r = co_await client->query(std::move(o));
    if (r.hasException()) throw *r.exception;
    const Json row = r.data.is_object() ? r.data.value("session_data_by_pk", Json()) : Json();
    if (!row.is_object()) throw SegmentWriteException(("The session row " + rowId.toStdString() + " was not found").c_str());
    // A missing member and one that is not a string both read as empty text.
    const auto text = [](const Json& o, const char* key) {
        const auto it = o.find(key);
        return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    const auto number = [](const Json& o, const char* key) -> std::optional<double> {
        const auto it = o.find(key);
        return it != o.end() && it->is_number() ? std::optional<double>(it->get<double>()) : std::nullopt;
    };
    const QString key = text(row, "raw_data_url");
    // No recording is a normal outcome, kept apart from the exceptions so that the caller can
    // choose what to do with such a row.
    if (key.isEmpty()) co_return std::nullopt;
    RowRecording out;
    out.rowId = rowId;
    out.playerId = text(row, "player_id");
    const Json player = row.value("player", Json());
    // The player may be null in the answer; maximum speed and body mass then stay unset.
    if (player.is_object()) {
        out.personalMaxSpeed = number(player, "personal_max_speed_ms");
        out.bodyMassKg = number(player, "weight_kg");
    }
    GpsCacheService raw(data_->clientSource(), store_);
    auto download = raw.downloadAndParseGpsData(key);
    std::optional<std::vector<GPSDataPoint>> points = co_await std::move(download);
    if (!points) throw FileFailure(kRawRecordingUnreadableText, key);
    // Segment windows are turned into sample indexes by position, which only matches time when the
    // samples are in order. The copy is sorted only if the check finds it out of order.
    if (!segmentSortedByTime(*points)) *points = sortedByTimestamp(*points);
    out.points = std::make_shared<const std::vector<GPSDataPoint>>(std::move(*points));
    co_return out;
}

// Recomputes the recording's own row from the samples its segments cover. Without samples or
// segments it throws, since fullRowSamples() would take empty segments to mean the whole
// recording.
QCoro::Task<SessionDataModel> SegmentProcessingService::processSegmentsOnRecording(RowRecording recording,
                                                                                   std::vector<SegmentModel> segments,
                                                                                   QString sessionId,
                                                                                   std::optional<MetricThresholds> thresholds) {
    if (!recording.points || recording.points->empty() || segments.empty())
        throw SegmentWriteException("There are no segments or no recorded samples to compute the row from");
    // Thresholds passed in take precedence; only when they are absent are those of the session
    // looked up.
    if (!thresholds) {
        auto resolve = data_->resolveSessionThresholds(sessionId);
        thresholds = co_await std::move(resolve);
    }
    auto chosen = std::make_shared<const std::vector<GPSDataPoint>>(fullRowSamples(*recording.points, segments));
    // Gives up this method's hold on the full recording; its memory is freed here if nobody else
    // shares it.
    recording.points.reset();
    qCDebug(kvSync).noquote() << QStringLiteral("Processing %1 segments of the raw recording of row %2").arg(segments.size()).arg(recording.rowId);
    // Passing the row id makes the save update that row in place.
    auto save = saveRowFromSegmentPoints(std::move(chosen), recording.playerId, recording.personalMaxSpeed,
                                         recording.bodyMassKg, sessionId, thresholds, recording.rowId);
    const std::optional<SessionDataModel> stored = co_await std::move(save);
    // Since an existing row was named, a save without an id means that the row was not there to
    // update, which counts as a failure here.
    if (!stored) throw SegmentWriteException("The session row was not found when its segment metrics were written");
    co_return *stored;
}

// Chooses between three outcomes: the whole recording when there are no segments, no change when
// the segments cover too little, and otherwise a row from the covered samples. Gives the id of the
// row written, or nothing when the row was left unchanged.
QCoro::Task<std::optional<QString>> SegmentProcessingService::recalculateFullRowOnRecording(
    RowRecording recording, QString sessionId, std::optional<MetricThresholds> thresholds) {
    auto read = data_->segmentsOfPlayerInSession(sessionId, recording.playerId);
    const std::vector<SegmentModel> segments = co_await std::move(read);
    if (segments.empty() || !recording.points) {
        auto whole = processFullSessionOnRecording(std::move(recording), sessionId, std::move(thresholds));
        co_return co_await std::move(whole);
    }
    // Counts with the same index function that later picks the samples, so this check and the
    // computation agree. Overlapping segments do not inflate the count.
    if (segmentPointIndexes(recording.points->size(), segments).size() < kMinPointsForRow) {
        qCDebug(kvSync).noquote() << QStringLiteral("Row %1 left unchanged: its segments cover too few samples").arg(recording.rowId);
        co_return std::nullopt;
    }
    auto covered = processSegmentsOnRecording(std::move(recording), segments, sessionId, std::move(thresholds));
    const SessionDataModel stored = co_await std::move(covered);
    co_return stored.id;
}

// Moves segments, stored as percentages of the old recording, onto the new one by going through
// time: percent to old index, index to timestamp, timestamp to new index, and back to percent.
// Segments that cover no sample of the new recording are listed for deletion, if they have an id.
SegmentReanchorResult SegmentProcessingService::reanchorSegments(std::span<const GPSDataPoint> newPoints,
                                                                 std::span<const GPSDataPoint> previousPoints,
                                                                 const std::vector<SegmentModel>& segments) {
    SegmentReanchorResult result;
    if (segments.empty()) return result;
    // With fewer than two samples on either side nothing can be mapped, so all segments are kept
    // as they are and none is deleted.
    if (previousPoints.size() < 2 || newPoints.size() < 2) {
        result.keptSegments = segments;
        return result;
    }
    const std::vector<GPSDataPoint> previous = sortedByTimestamp(previousPoints);
    const std::vector<GPSDataPoint> next = sortedByTimestamp(newPoints);
    const size_t N = previous.size(), M = next.size();
    // The two searches call their comparison with the arguments in opposite order: lower_bound
    // passes the sample first, upper_bound the time first.
    const auto before = [](const GPSDataPoint& p, int64_t t) { return p.timestampUs() < t; };
    const auto after = [](int64_t t, const GPSDataPoint& p) { return t < p.timestampUs(); };
    for (const SegmentModel& s : segments) {
        const auto [start, end] = segmentWindowPercent(s, true);
        const int64_t first = std::clamp<int64_t>(segmentFloorIndex(start, N), 0, int64_t(N) - 1);
        // The exclusive end becomes the index of the last sample covered, never before first, so a
        // window of zero width still has a sample to take its time from.
        const int64_t last = std::clamp<int64_t>(segmentCeilIndex(end, N) - 1, first, int64_t(N) - 1);
        const int64_t from = previous[size_t(first)].timestampUs(), to = previous[size_t(last)].timestampUs();
        bool kept = false;
        // Drops segments that lie wholly before or after the new recording.
        if (to >= next.front().timestampUs() && from <= next.back().timestampUs()) {
            // Samples with equal timestamps stay together: lo is the first one at or after from,
            // hi is one past the last one at or before to.
            const int64_t lo = std::lower_bound(next.begin(), next.end(), from, before) - next.begin();
            const int64_t hi = std::upper_bound(next.begin(), next.end(), to, after) - next.begin();
            // Overlapping in time is not enough: if the window falls into a gap of the new
            // recording, hi equals lo and there is no sample to keep.
            if (hi - 1 >= lo && lo < int64_t(M) && hi - 1 >= 0) {
                SegmentModel moved = s;
                // Example: 100 samples at 0 to 99 s and a segment from 20 to 40 percent cover 20
                // to 39 s. Trimmed to 30 to 79 s, 50 samples remain; lo is 0 and hi is 10, so the
                // segment now runs from 0 to 20 percent.
                moved.start = std::clamp(double(lo) / double(M) * 100.0, 0.0, 100.0);
                moved.end = std::clamp(double(hi) / double(M) * 100.0, 0.0, 100.0);
                result.keptSegments.push_back(std::move(moved));
                kept = true;
            }
        }
        if (!kept && s.id) result.deletedSegmentIds.push_back(*s.id);
    }
    return result;
}

// Stores the outcome of reanchorSegments() in one mutation. Throws SegmentWriteException if the
// request fails or its answer carries an error; with nothing to delete or update, no request is
// sent.
QCoro::Task<void> SegmentProcessingService::writeSegmentReanchor(SegmentReanchorResult result) {
    Json segments = Json::array();
    for (const SegmentModel& s : result.keptSegments) {
        // The upsert matches on the id, so a segment without one has no stored row to move.
        if (!s.id) continue;
        Json o = Json::object();
        o["id"] = s.id->toStdString();
        o["title"] = (s.title && !s.title->isEmpty() ? *s.title : QStringLiteral("Segment")).toStdString();
        o["start"] = s.start ? Json(*s.start) : Json();
        o["end"] = s.end ? Json(*s.end) : Json();
        o["session_id"] = s.session_id ? Json(s.session_id->toStdString()) : Json();
        if (s.player_id) o["player_id"] = s.player_id->toStdString();
        segments.push_back(std::move(o));
    }
    // Both flags are taken before the segments are moved into the variables, and decide the
    // parameters, the fields and the variables alike.
    const bool deletes = !result.deletedSegmentIds.empty(), upserts = !segments.empty();
    if (!deletes && !upserts) co_return;
    // One document: the soft deletes and the upsert stand or fall together.
    QString head = QStringLiteral("mutation ReanchorSegments(");
    QStringList params;
    // GraphQL rejects a declared variable that no field uses, so each parameter is added only
    // along with its field. With deletes alone, the head reads mutation
    // ReanchorSegments($deletedIds: [uuid!]!).
    if (deletes) params << QStringLiteral("$deletedIds: [uuid!]!");
    if (upserts) params << QStringLiteral("$segments: [session_segments_insert_input!]!");
    QString document = head + params.join(QStringLiteral(", ")) + QStringLiteral(") {\n");
    if (deletes) document += QString::fromUtf8(kSegmentReanchorDeleteField);
    if (upserts) document += QString::fromUtf8(kSegmentReanchorUpsertField);
    document += QLatin1Char('}');
    Json variables = Json::object();
    if (deletes) {
        Json ids = Json::array();
        for (const QString& id : result.deletedSegmentIds) ids.push_back(id.toStdString());
        variables["deletedIds"] = std::move(ids);
    }
    if (upserts) variables["segments"] = std::move(segments);
    QueryOptions o;
    o.document = document;
    o.variables = std::move(variables);
    o.fetchPolicy = FetchPolicy::networkOnly;
    auto client = data_->client();
    QString failure;
    try {
        const QueryResult r = co_await client->mutate(std::move(o));
        // Errors reported in the answer and exceptions thrown by the client end up in the same
        // text and are handled once below.
        if (r.hasException()) failure = r.exception->toString();
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    if (!failure.isEmpty()) {
        qCDebug(kvSync).noquote() << QStringLiteral("Warning: could not persist re-anchored segments: ") + failure;
        throw SegmentWriteException(
            (QStringLiteral("The re-anchored segments could not be stored: ") + failure).toStdString());
    }
}

// Gives the kept segments with their new percentages, but only after the write has succeeded; if
// it throws, the caller gets no list that differs from what is stored.
QCoro::Task<std::vector<SegmentModel>> SegmentProcessingService::persistReanchoredSegments(
    std::vector<SegmentModel> segments, std::vector<GPSDataPoint> newPoints, std::vector<GPSDataPoint> previousPoints) {
    SegmentReanchorResult result = reanchorSegments(newPoints, previousPoints, segments);
    // Copied first, because the result is moved into the write.
    std::vector<SegmentModel> kept = result.keptSegments;
    co_await writeSegmentReanchor(std::move(result));
    co_return kept;
}

} // namespace kv
