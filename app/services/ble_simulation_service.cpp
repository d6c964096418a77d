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

LiveMetrics LiveMetrics::copyWith(const LiveMetricsPatch& p) const {
    LiveMetrics m = *this;
    m.totalDistance = p.totalDistance.value_or(totalDistance);
    m.currentSpeed = p.currentSpeed.value_or(currentSpeed);
    m.maxSpeed = p.maxSpeed.value_or(maxSpeed);
    m.currentAcceleration = p.currentAcceleration.value_or(currentAcceleration);
    m.maxAcceleration = p.maxAcceleration.value_or(maxAcceleration);
    m.hmldDistance = p.hmldDistance.value_or(hmldDistance);
    m.hsrDistance = p.hsrDistance.value_or(hsrDistance);
    m.sprintDistance = p.sprintDistance.value_or(sprintDistance);
    m.hieCount = p.hieCount.value_or(hieCount);
    m.sprintEfforts = p.sprintEfforts.value_or(sprintEfforts);
    m.hsrEfforts = p.hsrEfforts.value_or(hsrEfforts);
    m.activeTime = p.activeTime.value_or(activeTime);
    m.elapsedTime = p.elapsedTime.value_or(elapsedTime);
    m.metabolicPower = p.metabolicPower.value_or(metabolicPower);
    m.gpsQuality = p.gpsQuality.value_or(gpsQuality);
    return m;
}

double LiveMetrics::hmldPerMin() const {
    const int64_t s = elapsedTime.inSeconds();
    return s <= 0 ? 0.0 : hmldDistance / (double(s) / 60.0);
}

QString LiveMetrics::intensity() const {
    const double perMin = hmldPerMin();
    if (perMin > 15) return QStringLiteral("GREEN");
    if (perMin > 10) return QStringLiteral("AMBER");
    return QStringLiteral("RED");
}

QString LiveMetrics::toString() const {
    return QStringLiteral("LiveMetrics(dist: ") + toStringAsFixed(totalDistance, 0) + QStringLiteral("m, speed: ") +
           toStringAsFixed(currentSpeed, 1) + QStringLiteral("m/s, max: ") + toStringAsFixed(maxSpeed, 1) +
           QStringLiteral("m/s, hmld: ") + toStringAsFixed(hmldDistance, 0) + QStringLiteral("m, hie: %1)").arg(hieCount);
}

BLESimulationService::BLESimulationService(QObject* parent) : QObject(parent) {}

BLESimulationService::~BLESimulationService() {
    alive_.reset();
    cancelTimer();
}

void BLESimulationService::setState(SimulationState s) {
    state_ = s;
    if (!disposed_) stateStream.add(s);
}

int BLESimulationService::tickIntervalMs() const { return int(std::lround(100.0 / speed_)); }

void BLESimulationService::startTimer() {
    cancelTimer();
    timer_ = new QTimer(this);
    timer_->setInterval(tickIntervalMs());
    connect(timer_, &QTimer::timeout, this, &BLESimulationService::_onTick);
    timer_->start();
}

void BLESimulationService::cancelTimer() {
    if (!timer_) return;
    timer_->stop();
    timer_->deleteLater();
    timer_ = nullptr;
}

QString BLESimulationService::fileProblem(const QString& path, qint64 maxBytes) {
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("File not found: ") + path;
    if (!info.isFile()) return QStringLiteral("Not a recording file: ") + path;
    QFile file(path);
    if (!info.isReadable() || !file.open(QIODevice::ReadOnly)) return QStringLiteral("The file cannot be read: ") + path;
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
        QFuture<Parsed> parsing = QtConcurrent::run([path] {
            Parsed out;
            try {
                out.points = KVRawDataParser::parseFileNow(path);
            } catch (...) {
                out.failure = std::current_exception();
            }
            return out;
        });
        const std::weak_ptr<bool> alive = alive_;
        Parsed parsed = co_await parsing;
        if (alive.expired()) co_return; // disposed of while the worker read
        if (parsed.failure) std::rethrow_exception(parsed.failure);
        std::vector<GPSDataPoint> points = std::move(parsed.points);
        if (points.empty()) {
            points_.clear();
            readOnly_.reset();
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
    readOnly_.reset();
    if (points_.empty()) {
        setState(SimulationState::error);
        return;
    }
    index_ = 0;
    metrics_ = LiveMetrics{};
    setState(SimulationState::ready);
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
    cancelTimer();
    setState(SimulationState::paused);
    simLog(QStringLiteral("Paused at index %1").arg(index_));
}

void BLESimulationService::resume() {
    if (state_ != SimulationState::paused) return;
    setState(SimulationState::playing);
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
    const double clamped = std::clamp(std::isnan(target) ? 0.0 : target, 0.0, double(points_.size() - 1));
    index_ = size_t(clamped);
    recalculateMetrics();
    simLog(QStringLiteral("Seeked to index %1 (").arg(index_) + toStringAsFixed(fraction * 100, 1) + QStringLiteral("%)"));
}

void BLESimulationService::setPlaybackSpeed(double speed) {
    speed_ = std::clamp(std::isnan(speed) ? 1.0 : speed, 0.25, 10.0);
    if (state_ == SimulationState::playing) startTimer();
    simLog(QStringLiteral("Speed set to ") + simNumber(speed_) + QStringLiteral("x"));
}

void BLESimulationService::setLoopEnabled(bool enabled) {
    loop_ = enabled;
    simLog(QStringLiteral("Loop ") + (enabled ? QStringLiteral("enabled") : QStringLiteral("disabled")));
}

void BLESimulationService::dispose() {
    cancelTimer();
    disposed_ = true;
    dataStream.close();
    metricsStream.close();
    stateStream.close();
}

void BLESimulationService::_onTick() {
    if (index_ >= points_.size()) {
        if (!loop_) {
            cancelTimer();
            setState(SimulationState::completed);
            simLog(QStringLiteral("Playback completed"));
            return;
        }
        index_ = 0;
        metrics_ = LiveMetrics{};
        simLog(QStringLiteral("Looping to start"));
    }
    if (points_.empty()) return;
    const GPSDataPoint p = points_[index_];
    updateMetrics(p);
    if (!disposed_) {
        dataStream.add(p);
        metricsStream.add(metrics_);
    }
    ++index_;
}

void BLESimulationService::updateMetrics(const GPSDataPoint& p) {
    const double v = p.velocity(), d = p.distance(), power = p.metabolicPower().value_or(0.0);
    LiveMetrics& m = metrics_;
    m.totalDistance += d;
    m.currentSpeed = v;
    if (v > m.maxSpeed) m.maxSpeed = v;
    m.currentAcceleration = p.acceleration();
    if (p.acceleration() > m.maxAcceleration) m.maxAcceleration = p.acceleration();
    m.metabolicPower = power;
    m.gpsQuality = p.gpsQuality().value_or(100.0);
    if (v > 4.4) m.sprintDistance += d;
    else if (v > 2.5) m.hsrDistance += d;
    if (power > 25.5) m.hmldDistance += d;
    if (index_ > 0 && index_ < points_.size())
        m.elapsedTime = Duration::fromMicroseconds(p.timestampUs() - points_.front().timestampUs());
    if (v > 1.5) m.activeTime = m.activeTime + Duration::fromMilliseconds(100);
}

void BLESimulationService::recalculateMetrics() {
    metrics_ = LiveMetrics{};
    const size_t target = index_;
    // The update reads the index as the seek target, so every sample before it sets the elapsed time.
    for (size_t i = 0; i < target; ++i) updateMetrics(points_[i]);
    const GPSPoints before(points_.data(), target);
    metrics_.sprintEfforts = MetricsCalculator::countSprintEfforts(before);
    metrics_.hsrEfforts = MetricsCalculator::countHSREfforts(before);
    metrics_.hieCount = MetricsCalculator::detectHIE(before);
}

Duration BLESimulationService::totalDuration() const {
    if (points_.empty()) return Duration();
    return Duration::fromMicroseconds(points_.back().timestampUs() - points_.front().timestampUs());
}

Duration BLESimulationService::currentPosition() const {
    if (points_.empty() || index_ >= points_.size()) return Duration();
    return Duration::fromMicroseconds(points_[index_].timestampUs() - points_.front().timestampUs());
}

double BLESimulationService::progress() const {
    return points_.empty() ? 0.0 : double(index_) / double(points_.size());
}

std::shared_ptr<const std::vector<GPSDataPoint>> BLESimulationService::allDataPoints() {
    if (!readOnly_) readOnly_ = std::make_shared<const std::vector<GPSDataPoint>>(points_);
    return readOnly_;
}

} // namespace kv
