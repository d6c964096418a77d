/*
 * Runs a segment copy over a session in stages: the reference player's segments are stored, the
 * reference recording is loaded to supply a wall-clock frame, and the other players' rows then go
 * through processPlayer in batches. Progress lives in the notifier's state map, one entry per
 * player, which is how failures after the row load reach the reader. The running_ flag keeps runs
 * apart, and a LivenessGuard taken early in each long coroutine is tested after suspensions,
 * before members are touched again. A player's own failure is caught inside processPlayer, so it
 * doesn't stop the batch.
 */
#include "app/providers/sessions/segment_apply_provider.h"
#include "app/providers/graphql_client_provider.h"
#include "platform/base/log_categories.h"

#include "app/models/player_model.h"
#include "app/providers/service_providers.h"
#include "app/providers/session_data/gps_cache_providers.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/services/gps_cache_service.h"
#include "app/services/segment_processing_service.h"
#include "app/services/session_data_service.h"
#include "app/services/session_service.h"
#include "app/utils/error_texts.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

#include <QCoroTimer>
#include <QDebug>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace kv {

const Provider<std::shared_ptr<SegmentProcessingService>> segmentProcessingServiceProvider(
    [](Ref& ref) {
        return std::make_shared<SegmentProcessingService>(nullptr, std::make_shared<SessionDataService>(ref.read(graphQLClientProvider)));
    },
    Lifetime::keepAlive);

namespace {

// A row with no full_or_drill value counts as a full row; only rows that carry some other value
// are left out.
bool segmentApplyIsFullRow(const SessionDataModel& row) {
    return !row.full_or_drill || *row.full_or_drill == QLatin1String("FULL");
}

// First and last time of a sorted recording in whole milliseconds; none without a duration.
std::optional<std::pair<int64_t, int64_t>> segmentApplySpan(const std::vector<GPSDataPoint>& points) {
    // front() and back() need a non-empty list; remapSegmentsToPlayer has already turned away
    // lists with fewer than two points.
    const int64_t start = points.front().timestamp().millisecondsSinceEpoch();
    const int64_t duration = points.back().timestamp().millisecondsSinceEpoch() - start;
    // The duration becomes a divisor in the remapping, so zero must not get through.
    if (duration <= 0) return std::nullopt;
    return std::make_pair(start, duration);
}

} // namespace

std::vector<SegmentModel> SegmentApplyNotifier::remapSegmentsToPlayer(const std::vector<SegmentModel>& segments,
                                                                      const std::vector<GPSDataPoint>& referencePoints,
                                                                      const std::vector<GPSDataPoint>& playerPoints) {
    if (referencePoints.size() <= 1 || playerPoints.size() <= 1) return segments;
    const auto ref = segmentApplySpan(referencePoints);
    if (!ref) return segments;
    const auto player = segmentApplySpan(playerPoints);
    if (!player) return segments;
    const auto [refStart, refDuration] = *ref;
    const auto [playerStart, playerDuration] = *player;
    // Named captures: structured bindings cannot be captured by every compiler this builds with.
    const auto shifted = [refStart = refStart, refDuration = refDuration, playerStart = playerStart,
                          playerDuration = playerDuration](double percent) {
        const int64_t offset = std::llround(double(refDuration) * percent / 100.0);
        // Example: the reference starts at 0 ms and lasts 100000 ms, the player starts at 20000 ms
        // and lasts 50000 ms. A segment start of 30 percent is offset 30000, which gives (30000 -
        // 20000) / 50000 = 20 percent; an end of 90 percent gives 140, cut to 100 below.
        const double p = double(refStart + offset - playerStart) / double(playerDuration) * 100.0;
        // A segment that lies wholly outside the player's recording ends up with start and end
        // both 0 or both 100. It is still kept, so the result has as many segments as the input,
        // in the same order.
        return std::clamp(p, 0.0, 100.0);
    };
    std::vector<SegmentModel> out;
    out.reserve(segments.size());
    for (const SegmentModel& s : segments) {
        SegmentModel moved = s;
        // An open start or end stands for the edge of the reference recording. After remapping
        // both are set, while the early returns above leave them open.
        moved.start = shifted(s.start.value_or(0));
        moved.end = shifted(s.end.value_or(100));
        out.push_back(std::move(moved));
    }
    return out;
}

void SegmentApplyNotifier::setPlayer(const QString& playerId, PlayerSegmentApplyState state) {
    // The whole map is copied, changed in one entry and set again. Nothing suspends between the
    // read and the set, so player tasks taking turns on one thread don't lose each other's
    // entries.
    SegmentApplyStates next = this->state();
    next[playerId] = std::move(state);
    setState(std::move(next));
}

QCoro::Task<std::optional<std::vector<GPSDataPoint>>> SegmentApplyNotifier::loadGpsPoints(SessionDataModel row) {
    GpsCacheService* gps = ref().read(gpsCacheServiceProvider);
    if (row.raw_data_url && !row.raw_data_url->isEmpty()) {
        auto download = gps->downloadAndParseGpsData(*row.raw_data_url);
        std::optional<std::vector<GPSDataPoint>> downloaded = co_await std::move(download);
        // The cache is the fallback for a missing or empty URL and for a download without a
        // result. A downloaded but empty list is still returned, so the caller has to test for
        // emptiness, and an exception leaves without trying the cache.
        if (downloaded) co_return downloaded;
    }
    if (!row.id) co_return std::nullopt;
    auto cached = gps->loadGpsPointsFromCache(*row.id);
    co_return co_await std::move(cached);
}

// The arguments are taken by value so that they live in the coroutine frame across its
// suspensions.
QCoro::Task<void> SegmentApplyNotifier::processPlayer(SessionDataModel row,
                                                      std::shared_ptr<const std::vector<GPSDataPoint>> referencePoints,
                                                      std::vector<SegmentModel> segments,
                                                      std::shared_ptr<SegmentProcessingService> service, QString sessionId,
                                                      std::optional<MetricThresholds> thresholds) {
    LivenessGuard alive = guard();
    const QString playerId = row.player_id.value_or(QString());
    std::exception_ptr failure;
    try {
        // The row is recomputed from its raw recording only (never the chart cache), with the
        // player's weight and personal maximum on file.
        std::optional<RowRecording> recording;
        if (row.id) {
            auto load = service->loadRowRecording(*row.id);
            recording = co_await std::move(load);
            if (!alive) co_return;
        }
        // A missing or empty recording ends as completed with a message, not as an error, and no
        // segments are saved for this player.
        if (!recording || !recording->points || recording->points->empty()) {
            qCDebug(kvSync).noquote() << QStringLiteral("No GPS data for player %1, skipping").arg(playerId);
            setPlayer(playerId, {SegmentApplyStatus::completed, kNoGpsText});
            co_return;
        }
        // Without reference points the percentages apply unchanged to the player's own recording.
        // This has to come before the recording is moved away below.
        const std::vector<SegmentModel> shifted =
            referencePoints ? remapSegmentsToPlayer(segments, *referencePoints, *recording->points) : segments;
        auto processing = service->processSegmentsOnRecording(std::move(*recording), shifted, sessionId, thresholds);
        co_await std::move(processing);
        if (!alive) co_return;
        std::vector<SegmentModel> own;
        own.reserve(shifted.size());
        // Fresh models receive just these five fields, so anything else the source segment carries
        // is not saved under this player.
        for (const SegmentModel& s : shifted) {
            SegmentModel copy;
            copy.session_id = sessionId;
            copy.player_id = playerId;
            copy.title = s.title;
            copy.start = s.start;
            copy.end = s.end;
            own.push_back(std::move(copy));
        }
        // Saving comes after the recompute: if that throws, control goes to the catch and the
        // player's segments are not inserted.
        std::shared_ptr<SessionService> sessions = ref().read(sessionServiceProvider);
        auto saving = sessions->insertSessionSegments(std::move(own));
        co_await std::move(saving);
        if (!alive) co_return;
        ref().invalidate(sessionDataProvider(sessionId));
        ref().invalidate(sessionContextProvider(sessionId));
        setPlayer(playerId, {SegmentApplyStatus::completed, std::nullopt});
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !alive) co_return;
    qCDebug(kvSync).noquote() << QStringLiteral("Error applying segments to player %1: %2").arg(playerId, exceptionText(failure));
    setPlayer(playerId, {SegmentApplyStatus::error, friendlyMessage(failure, kFailureText)});
}

QCoro::Task<ApplyToAllResult> SegmentApplyNotifier::applyToAllPlayers(QString referencePlayerId, std::vector<SegmentModel> segments,
                                                                      QString sessionId, std::optional<MetricThresholds> thresholds) {
    const ApplyToAllResult applied{ApplyToAllOutcome::applied};
    // Tested before the wait, so an empty list returns at once even during another run and leaves
    // state and stored data alone.
    if (segments.empty()) co_return ApplyToAllResult{ApplyToAllOutcome::emptySegments};
    LivenessGuard alive = guard();
    // One run at a time: the writes of two runs over the same session would interleave.
    while (running_) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        if (!alive) co_return applied;
    }
    // No suspension lies between the last test of running_ and this line, so two waiting calls on
    // one thread can't both get through.
    running_ = true;
    std::shared_ptr<SegmentProcessingService> service = ref().read(segmentProcessingServiceProvider);
    std::shared_ptr<SessionDataService> data = ref().read(sessionDataServiceProvider);
    std::shared_ptr<SessionService> sessions = ref().read(sessionServiceProvider);
    std::vector<SessionDataModel> rows;
    std::exception_ptr loadFailure;
    try {
        auto load = data->getSessionDataBySession(sessionId);
        rows = co_await std::move(load);
    } catch (...) {
        loadFailure = std::current_exception();
    }
    // This test precedes every write to running_, because the flag is a member and may be gone
    // along with the notifier.
    if (!alive) co_return applied;
    if (loadFailure) {
        // Released before the throw; otherwise later calls would wait forever.
        running_ = false;
        std::rethrow_exception(loadFailure);
    }
    std::erase_if(rows, [](const SessionDataModel& r) { return !segmentApplyIsFullRow(r); });
    std::vector<SessionDataModel> others;
    // Rows without a player id are dropped here, which is what lets the code below dereference
    // player_id unchecked.
    for (const SessionDataModel& r : rows)
        if (r.player_id && *r.player_id != referencePlayerId) others.push_back(r);
    // Returns before anything is stored, so without other players the reference segments are not
    // saved either.
    if (others.empty()) {
        running_ = false;
        co_return ApplyToAllResult{ApplyToAllOutcome::noOtherPlayers};
    }

    // A new map replaces the old one: entries of an earlier run vanish, and players in later
    // batches show as processing from the start.
    SegmentApplyStates queued;
    for (const SessionDataModel& r : others) queued[*r.player_id] = {SegmentApplyStatus::processing, kProcessingText};
    setState(std::move(queued));

    std::exception_ptr failure;
    try {
        std::vector<SegmentModel> reference;
        reference.reserve(segments.size());
        for (const SegmentModel& s : segments) {
            SegmentModel copy = s;
            copy.player_id = referencePlayerId;
            reference.push_back(std::move(copy));
        }
        // Deleted and inserted in one request: a refused insert keeps the stored segments.
        auto insert = sessions->replaceSessionSegments(sessionId, std::nullopt, std::move(reference));
        co_await std::move(insert);
        if (!alive) co_return applied;
        auto referenceRow = std::find_if(rows.begin(), rows.end(), [&](const SessionDataModel& r) { return r.player_id == referencePlayerId; });
        // With no row for the reference player, the first row supplies the time frame. One exists,
        // since others was filled from rows and is not empty.
        if (referenceRow == rows.end()) referenceRow = rows.begin();
        auto loadReference = loadGpsPoints(*referenceRow);
        std::optional<std::vector<GPSDataPoint>> loaded = co_await std::move(loadReference);
        if (!alive) co_return applied;
        std::shared_ptr<const std::vector<GPSDataPoint>> referencePoints;
        if (loaded && !loaded->empty())
            referencePoints = std::make_shared<const std::vector<GPSDataPoint>>(sortedByTimestamp(*loaded));
        // Each player's task starts at once; a batch ends when its slowest player has.
        for (size_t at = 0; at < others.size(); at += kBatchSize) {
            std::vector<QCoro::Task<void>> batch;
            // Seven players with a batch size of 3 run as 3, 3 and 1.
            for (size_t i = at; i < std::min(others.size(), at + kBatchSize); ++i)
                batch.push_back(processPlayer(others[i], referencePoints, segments, service, sessionId, thresholds));
            for (QCoro::Task<void>& task : batch) co_await std::move(task);
            if (!alive) co_return applied;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return applied;
    running_ = false;
    if (failure) {
        qCDebug(kvSync).noquote() << QStringLiteral("applyToAllPlayers failed before per-player dispatch: ") + exceptionText(failure);
        const QString text = friendlyMessage(failure, kFailureText);
        SegmentApplyStates next = state();
        // Entries that already reached completed or error keep their result.
        for (auto& [player, entry] : next)
            if (entry.status == SegmentApplyStatus::processing) entry = {SegmentApplyStatus::error, text};
        setState(std::move(next));
    }
    // Also runs after a failure, since the reference segments may have been stored before a later
    // step failed.
    try {
        ref().invalidate(sessionDataProvider(sessionId));
        ref().invalidate(allSessionDataProvider(sessionId));
        ref().invalidate(sessionContextProvider(sessionId));
        // Only a list that is shown is refreshed; one made here would be dropped at once.
        ProviderContainer& container = ref().container();
        if (container.exists(sessionProvider)) spawn(container.notifier(sessionProvider).refresh(), "SegmentApplyNotifier.refresh");
    } catch (const std::exception& e) {
        qCDebug(kvSync).noquote() << QStringLiteral("Ref disposed during segment apply (expected if navigated away): ") + QString::fromUtf8(e.what());
    }
    co_return applied;
}

const NotifierProvider<SegmentApplyNotifier> segmentApplyProvider(Lifetime::keepAlive);

} // namespace kv
