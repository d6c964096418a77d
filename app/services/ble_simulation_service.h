#pragma once

#include "app/models/gps_data_point.h"
#include "app/models/live_metrics.h"
#include "app/models/metric_thresholds.h"
#include "platform/base/date_time.h"
#include "platform/base/duration.h"

#include <QCoroTask>
#include <QObject>
#include <QElapsedTimer>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QTimer;

namespace kv {

// A broadcast stream: every listener gets each event; cancel() ends one subscription.
template <typename T>
class SimulationStream {
public:
    int listen(std::function<void(const T&)> fn) {
        listeners_.emplace(++next_, std::move(fn));
        return next_;
    }
    void cancel(int id) { listeners_.erase(id); }
    void close() { listeners_.clear(); }
    void add(const T& event) {
        const auto copy = listeners_; // a listener may cancel while being called
        for (const auto& [id, fn] : copy) fn(event);
    }

private:
    std::map<int, std::function<void(const T&)>> listeners_;
    int next_ = 0;
};

// Plays a stored pod raw CSV file back at the chosen speed measured against the clock: each timer
// tick plays every sample whose recording time the replay has reached, then the running metrics
// are the session row's figures of the samples played. The three streams get their events after
// the tick's work is done.
class BLESimulationService : public QObject {
public:
    explicit BLESimulationService(QObject* parent = nullptr);
    ~BLESimulationService() override;

    // A recording above this many bytes is refused before it is read (a three-hour 10 Hz pod
    // log is about 16 MB).
    static constexpr qint64 kDefaultMaxFileBytes = qint64(64) * 1024 * 1024;
    void setMaxFileBytes(qint64 bytes) { maxFileBytes_ = bytes; }
    qint64 maxFileBytes() const { return maxFileBytes_; }
    // Checks that the file is there, readable and not above the cap, then parses it on a worker
    // thread. Fails with the reason ("File not found: …", "The file cannot be read: …", "The file
    // is too large to play back …"), the parser's error or "No valid data points found in file".
    QCoro::Task<void> loadFromFile(QString path);
    // The reason a file cannot be loaded, or empty when it can be read.
    static QString fileProblem(const QString& path, qint64 maxBytes);
    // Samples already read (what loadFromFile does after parsing).
    void loadPoints(std::vector<GPSDataPoint> points);
    void start();
    void pause();
    void resume();
    void stop();
    void seekTo(double fraction);
    void setPlaybackSpeed(double speed);
    void setLoopEnabled(bool enabled);
    // The thresholds the figures are computed with (the session's); none: the defaults. The
    // figures of the samples played so far are computed again.
    void setThresholds(std::optional<MetricThresholds> thresholds);
    const std::optional<MetricThresholds>& thresholds() const { return thresholds_; }
    void dispose();

    SimulationState state() const { return state_; }
    double playbackSpeed() const { return speed_; }
    bool loopEnabled() const { return loop_; }
    const LiveMetrics& metrics() const { return metrics_; }
    int tickIntervalMs() const; // round(100 / speed): how often the replay looks at the clock
    Duration totalDuration() const;
    int dataPointCount() const { return int(points_.size()); }
    Duration currentPosition() const;
    double progress() const;
    std::shared_ptr<const std::vector<GPSDataPoint>> allDataPoints();
    bool isReady() const { return !points_.empty(); }
    // Plays the next sample, whatever the clock says (tests drive it directly).
    void _onTick();
    // The figures of the first `count` samples, as the replay shows them.
    static LiveMetrics metricsOf(std::span<const GPSDataPoint> played, const LiveMetrics& running,
                                 const std::optional<MetricThresholds>& thresholds = std::nullopt);

    SimulationStream<GPSDataPoint> dataStream;
    SimulationStream<LiveMetrics> metricsStream;
    SimulationStream<SimulationState> stateStream;

private:
    void setState(SimulationState s);
    void startTimer();
    void cancelTimer();
    void onClock();
    void playUpTo(size_t end);
    bool finishOrLoop();
    void anchorClock();
    int64_t sampleOffsetUs(size_t i) const;
    void updateMetrics(const GPSDataPoint& p);
    void recalculateMetrics();

    std::vector<GPSDataPoint> points_;
    std::shared_ptr<const std::vector<GPSDataPoint>> readOnly_;
    size_t index_ = 0;
    QTimer* timer_ = nullptr;
    SimulationState state_ = SimulationState::idle;
    double speed_ = 1.0;
    bool loop_ = false;
    bool disposed_ = false;
    qint64 maxFileBytes_ = kDefaultMaxFileBytes;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    LiveMetrics metrics_;
    std::optional<MetricThresholds> thresholds_;
    QElapsedTimer clock_;
    int64_t anchorUs_ = 0; // the recording offset the clock started from
};

} // namespace kv
