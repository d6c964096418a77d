/*
 * Turns a parsed recording into a timed run of samples, metrics and state changes. Points come in
 * through loadFromFile or loadPoints; index_ counts the samples already played and is therefore
 * also the next one to play, and seeking, looping, progress and metrics all rest on it. Timer
 * ticks reach onClock, which finds the samples that are due and hands them to playUpTo to update
 * metrics_ and feed the streams. A change of speed or position during playback must re-anchor the
 * clock, because elapsed time counts from the anchor sample.
 */
#include "app/services/ble_simulation_service.h"
#include "platform/base/log_categories.h"

#include "app/services/gps_data_processing/metrics_calculator.h"
#include "app/services/kv_raw_data_parser.h"
#include "platform/base/number_format.h"

#include <QCoroFuture>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {
void simLog(const QString& line) { qCDebug(kvSync).noquote() << QStringLiteral("BLE Simulation: ") + line; }
QString simNumber(double v) { return numToString(v); }
} // namespace

BLESimulationService::BLESimulationService(QObject* parent) : QObject(parent) {}

BLESimulationService::~BLESimulationService() {
    // Expires the weak pointer held by a loadFromFile that still waits for its worker, so that it
    // returns without touching this object.
    alive_.reset();
    cancelTimer();
}

// The state is kept up to date even after dispose(); just the event is held back.
void BLESimulationService::setState(SimulationState s) {
    state_ = s;
    if (!disposed_) stateStream.add(s);
}

// Speed 1 gives 100 ms, 0.25 gives 400 ms and 10 gives 10 ms. setPlaybackSpeed keeps the speed at
// 0.25 or more, so the division is never by zero.
int BLESimulationService::tickIntervalMs() const { return int(std::lround(100.0 / speed_)); }

// Also used to restart during playback: the old timer goes, the interval follows the current
// speed, and the clock starts afresh from the next sample.
void BLESimulationService::startTimer() {
    cancelTimer();
    timer_ = new QTimer(this);
    timer_->setInterval(tickIntervalMs());
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &BLESimulationService::onClock);
    anchorClock();
    timer_->start();
}

void BLESimulationService::cancelTimer() {
    if (!timer_) return;
    timer_->stop();
    // The timer may be emitting its timeout right now, as when onClock ends the playback, so it
    // must not be deleted on the spot.
    timer_->deleteLater();
    timer_ = nullptr;
}

QString BLESimulationService::fileProblem(const QString& path, qint64 maxBytes) {
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("File not found: ") + path;
    if (!info.isFile()) return QStringLiteral("Not a recording file: ") + path;
    QFile file(path);
    // The file is really opened as well, since permission flags alone do not prove that it can be.
    if (!info.isReadable() || !file.open(QIODevice::ReadOnly)) return QStringLiteral("The file cannot be read: ") + path;
    // A file of exactly maxBytes passes. With a cap of 64 MiB, a file of 73400320 bytes is refused
    // as "70.0 MB; at most 64.0 MB".
    if (info.size() > maxBytes) {
        const auto mb = [](qint64 b) { return toStringAsFixed(double(b) / (1024.0 * 1024.0), 1); };
        return QStringLiteral("The file is too large to play back (") + mb(info.size()) + QStringLiteral(" MB; at most ") + mb(maxBytes) +
               QStringLiteral(" MB): ") + path;
    }
    return {};
}

QCoro::Task<void> BLESimulationService::loadFromFile(QString path) {
    setState(SimulationState::loading);
    try {
        const QString problem = fileProblem(path, maxFileBytes_);
        if (!problem.isEmpty()) throw FormatException(problem.toStdString());
        // Parsed on a worker; QtConcurrent passes on only QExceptions, so the failure travels as a value.
        struct Parsed {
            std::vector<GPSDataPoint> points;
            std::exception_ptr failure;
        };
        // The worker gets its own copy of the path and uses no member, so it can finish even when
        // the service is gone.
        QFuture<Parsed> parsing = QtConcurrent::run([path] {
            Parsed out;
            try {
                out.points = KVRawDataParser::parseFileNow(path);
            } catch (...) {
                out.failure = std::current_exception();
            }
            return out;
        });
        // Taken before the wait, because afterwards no member may be read until this has been
        // checked.
        const std::weak_ptr<bool> alive = alive_;
        Parsed parsed = co_await parsing;
        if (alive.expired()) co_return; // disposed of while the worker read
        if (parsed.failure) std::rethrow_exception(parsed.failure);
        std::vector<GPSDataPoint> points = std::move(parsed.points);
        if (points.empty()) {
            points_.clear();
            readOnly_.reset();
            // Set before the throw, so the handler below finds the error state and does not send
            // the event twice.
            setState(SimulationState::error);
            throw FormatException("No valid data points found in file");
        }
        loadPoints(std::move(points));
    } catch (const std::exception& e) {
        if (state_ != SimulationState::error) setState(SimulationState::error);
        simLog(QStringLiteral("Error loading file: ") + QString::fromUtf8(e.what()));
        throw;
    }
}

void BLESimulationService::loadPoints(std::vector<GPSDataPoint> points) {
    points_ = std::move(points);
    // Drops the cached copy of the previous recording; callers that still hold it keep it alive
    // themselves.
    readOnly_.reset();
    if (points_.empty()) {
        setState(SimulationState::error);
        return;
    }
    index_ = 0;
    metrics_ = LiveMetrics{};
    setState(SimulationState::ready);
    // 3725 seconds are logged as 62m 5s.
    const int64_t secs = totalDuration().inSeconds();
    simLog(QStringLiteral("Loaded %1 data points, duration: %2m %3s").arg(points_.size()).arg(secs / 60).arg(secs % 60));
}

void BLESimulationService::start() {
    if (!isReady()) {
        simLog(QStringLiteral("Cannot start - no data loaded"));
        return;
    }
    if (state_ == SimulationState::playing) return;
    setState(SimulationState::playing);
    startTimer();
    simLog(QStringLiteral("Started playback at ") + simNumber(speed_) + QStringLiteral("x speed"));
}

void BLESimulationService::pause() {
    if (state_ != SimulationState::playing) return;
    // Plays the samples that came due since the last tick, which would otherwise be lost when
    // resume() sets a new anchor.
    onClock(); // what the clock has reached so far
    // That last step may have completed the playback, and a completed run must not turn into a
    // paused one.
    if (state_ != SimulationState::playing) return;
    cancelTimer();
    setState(SimulationState::paused);
    simLog(QStringLiteral("Paused at index %1").arg(index_));
}

void BLESimulationService::resume() {
    if (state_ != SimulationState::paused) return;
    setState(SimulationState::playing);
    // Anchors the clock again, so the time spent paused does not count as playback.
    startTimer();
    simLog(QStringLiteral("Resumed playback"));
}

void BLESimulationService::stop() {
    cancelTimer();
    index_ = 0;
    metrics_ = LiveMetrics{};
    setState(SimulationState::ready);
    simLog(QStringLiteral("Stopped"));
}

void BLESimulationService::seekTo(double fraction) {
    if (!isReady()) return;
    const double target = double(points_.size()) * fraction;
    // With 1000 samples, 0.25 gives index 250, while 1.0 gives 1000 and is clamped to 999, so the
    // last sample is still to be played. NaN becomes 0, as it has no valid conversion to an index.
    const double clamped = std::clamp(std::isnan(target) ? 0.0 : target, 0.0, double(points_.size() - 1));
    index_ = size_t(clamped);
    recalculateMetrics();
    simLog(QStringLiteral("Seeked to index %1 (").arg(index_) + toStringAsFixed(fraction * 100, 1) + QStringLiteral("%)"));
}

void BLESimulationService::setPlaybackSpeed(double speed) {
    // Without this step the new speed would also apply to the time that passed under the old one.
    if (state_ == SimulationState::playing) onClock(); // the old speed up to now
    speed_ = std::clamp(std::isnan(speed) ? 1.0 : speed, 0.25, 10.0);
    // Asked again because onClock may have completed the playback in between.
    if (state_ == SimulationState::playing) startTimer();
    simLog(QStringLiteral("Speed set to ") + simNumber(speed_) + QStringLiteral("x"));
}

void BLESimulationService::setLoopEnabled(bool enabled) {
    loop_ = enabled;
    simLog(QStringLiteral("Loop ") + (enabled ? QStringLiteral("enabled") : QStringLiteral("disabled")));
}

void BLESimulationService::dispose() {
    cancelTimer();
    // From here on setState and playUpTo send no more events.
    disposed_ = true;
    dataStream.close();
    metricsStream.close();
    stateStream.close();
}

// Microseconds since the first sample; i must be a valid index.
int64_t BLESimulationService::sampleOffsetUs(size_t i) const { return points_[i].timestampUs() - points_.front().timestampUs(); }

void BLESimulationService::anchorClock() {
    // The next sample is due now; the clock measures from there.
    anchorUs_ = index_ < points_.size() ? sampleOffsetUs(index_) : 0;
    clock_.start();
}

// True means the playback is over. False lets the caller go on, after a rewind to the first sample
// if looping is on.
bool BLESimulationService::finishOrLoop() {
    if (index_ < points_.size()) return false;
    if (!loop_) {
        cancelTimer();
        setState(SimulationState::completed);
        simLog(QStringLiteral("Playback completed"));
        return true;
    }
    index_ = 0;
    metrics_ = LiveMetrics{};
    // The clock is not valid when samples are stepped through _onTick without the timer ever
    // having started; then there is nothing to anchor.
    if (clock_.isValid()) anchorClock();
    simLog(QStringLiteral("Looping to start"));
    return false;
}

// With samples 100 ms apart, speed 2, anchor 0 and 60 ms elapsed, reached is 120000 µs, so the
// samples at 0 and 100000 µs play in one go. A late tick catches up in the same way. The search
// stops at the first sample not yet due, so it relies on ascending timestamps.
void BLESimulationService::onClock() {
    // The empty check is needed too: with looping on, finishOrLoop returns false even when there
    // are no samples.
    if (finishOrLoop() || points_.empty()) return;
    // The recording offset the replay has reached: speed × the time since the anchor.
    const int64_t reached = anchorUs_ + int64_t(double(clock_.nsecsElapsed()) / 1000.0 * speed_);
    size_t end = index_;
    while (end < points_.size() && sampleOffsetUs(end) <= reached) ++end;
    if (end > index_) playUpTo(end);
}

void BLESimulationService::_onTick() {
    if (finishOrLoop() || points_.empty()) return;
    playUpTo(index_ + 1);
}

// Needs end above index_ and at most the number of samples. Each sample passes through
// updateMetrics so that active time adds up, but the session figures are computed once, over
// everything played so far, and listeners get just the last sample of the batch.
void BLESimulationService::playUpTo(size_t end) {
    for (; index_ < end; ++index_) updateMetrics(points_[index_]);
    metrics_ = metricsOf(GPSPoints(points_.data(), index_), metrics_, thresholds_);
    if (!disposed_) {
        dataStream.add(points_[index_ - 1]);
        metricsStream.add(metrics_);
    }
}

void BLESimulationService::setThresholds(std::optional<MetricThresholds> thresholds) {
    thresholds_ = std::move(thresholds);
    // Updates the figures in place without sending a metrics event. Before the first sample there
    // is nothing to compute.
    if (index_ > 0) metrics_ = metricsOf(GPSPoints(points_.data(), index_), metrics_, thresholds_);
}

LiveMetrics BLESimulationService::metricsOf(std::span<const GPSDataPoint> played, const LiveMetrics& running,
                                            const std::optional<MetricThresholds>& thresholds) {
    // Starts from the running values, so the latest sample's readings and the active time survive;
    // the session figures below replace the old ones.
    LiveMetrics m = running;
    // The recording time below is read from the first sample, so an empty span has to leave here.
    if (played.empty()) return m;
    // The session row's own computation, so the replay, its reports and the stored row agree.
    const SessionDataModel row = KVRawDataParser::sessionRowFromPoints(played, QString(), QString(), thresholds);
    m.totalDistance = row.total_distance_m.value_or(0.0);
    m.activityDistance = row.activity_distance_2ms.value_or(0.0);
    m.hsrDistance = row.hsr_distance_m.value_or(0.0);
    m.sprintDistance = row.sprint_distance_m.value_or(0.0);
    m.hmldDistance = row.hmld_distance_m.value_or(0.0);
    m.hmldPerMinute = row.hmld_per_min.value_or(0.0);
    m.sprintEfforts = int(row.sprint_efforts.value_or(0));
    m.hsrEfforts = int(row.hsr_efforts.value_or(0));
    m.hieCount = int(row.hie_count.value_or(0));
    m.maxSpeed = row.max_speed_ms.value_or(0.0);
    m.maxAcceleration = row.max_acceleration.value_or(0.0);
    m.sessionIntensity = row.session_intensity;
    m.elapsedTime = KVRawDataParser::getSessionDuration(played);
    m.recordedAt = played.front().timestamp();
    m.thresholds = thresholds;
    return m;
}

void BLESimulationService::updateMetrics(const GPSDataPoint& p) {
    // The sample's own readings; the session figures come from metricsOf.
    LiveMetrics& m = metrics_;
    m.currentSpeed = p.velocity();
    m.currentAcceleration = p.acceleration();
    m.metabolicPower = p.metabolicPower().value_or(0.0);
    // A sample without a quality value counts as full quality.
    m.gpsQuality = p.gpsQuality().value_or(100.0);
    // Adds a fixed 100 ms per sample above 1.5, whatever the real gap: 30 such samples make 3
    // seconds.
    if (p.velocity() > 1.5) m.activeTime = m.activeTime + Duration::fromMilliseconds(100);
}

// Replays the readings from the first sample, because active time is a running sum that cannot be
// wound back after a seek.
void BLESimulationService::recalculateMetrics() {
    metrics_ = LiveMetrics{};
    for (size_t i = 0; i < index_; ++i) updateMetrics(points_[i]);
    metrics_ = metricsOf(GPSPoints(points_.data(), index_), metrics_, thresholds_);
    // Without a new anchor the next tick would still measure from the position before the seek.
    if (state_ == SimulationState::playing && clock_.isValid()) anchorClock();
}

Duration BLESimulationService::totalDuration() const {
    if (points_.empty()) return Duration();
    return Duration::fromMicroseconds(points_.back().timestampUs() - points_.front().timestampUs());
}

Duration BLESimulationService::currentPosition() const {
    if (points_.empty()) return Duration();
    // Played to the end: the clock stands at the end, where the slider is.
    if (index_ >= points_.size()) return totalDuration();
    return Duration::fromMicroseconds(points_[index_].timestampUs() - points_.front().timestampUs());
}

double BLESimulationService::progress() const {
    // 250 of 1000 samples played give 0.25; the value reaches 1.0 once the last sample has been
    // played.
    return points_.empty() ? 0.0 : double(index_) / double(points_.size());
}

std::shared_ptr<const std::vector<GPSDataPoint>> BLESimulationService::allDataPoints() {
    // Copied on the first request and then shared until loadPoints drops it, so repeated calls do
    // not copy the recording again.
    if (!readOnly_) readOnly_ = std::make_shared<const std::vector<GPSDataPoint>>(points_);
    return readOnly_;
}

} // namespace kv
