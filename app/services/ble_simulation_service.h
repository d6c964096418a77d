#pragma once

#include "app/models/gps_data_point.h"
#include "platform/base/duration.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace kv {

enum class SimulationState { idle, loading, ready, playing, paused, completed, error };

struct LiveMetricsPatch {
    std::optional<double> totalDistance = std::nullopt;
    std::optional<double> currentSpeed = std::nullopt;
    std::optional<double> maxSpeed = std::nullopt;
    std::optional<double> currentAcceleration = std::nullopt;
    std::optional<double> maxAcceleration = std::nullopt;
    std::optional<double> hmldDistance = std::nullopt;
    std::optional<double> hsrDistance = std::nullopt;
    std::optional<double> sprintDistance = std::nullopt;
    std::optional<int> hieCount = std::nullopt;
    std::optional<int> sprintEfforts = std::nullopt;
    std::optional<int> hsrEfforts = std::nullopt;
    std::optional<Duration> activeTime = std::nullopt;
    std::optional<Duration> elapsedTime = std::nullopt;
    std::optional<double> metabolicPower = std::nullopt;
    std::optional<double> gpsQuality = std::nullopt;
};

// Running metrics of a replay.
struct LiveMetrics {
    double totalDistance = 0.0;
    double currentSpeed = 0.0;
    double maxSpeed = 0.0;
    double currentAcceleration = 0.0;
    double maxAcceleration = 0.0;
    double hmldDistance = 0.0;
    double hsrDistance = 0.0;
    double sprintDistance = 0.0;
    int hieCount = 0;
    int sprintEfforts = 0;
    int hsrEfforts = 0;
    Duration activeTime;
    Duration elapsedTime;
    double metabolicPower = 0.0;
    double gpsQuality = 100.0;

    LiveMetrics copyWith(const LiveMetricsPatch& p) const;
    double hmldPerMin() const;
    // The replay's band of the HMLD per minute: "GREEN" above 15, "AMBER" above 10, else "RED".
    QString intensity() const;
    QString toString() const;
    bool operator==(const LiveMetrics&) const = default;
};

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

// Plays a stored pod raw CSV file back one sample per timer tick, with running metrics.
// The three streams get their events after the tick's work is done.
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
    void dispose();

    SimulationState state() const { return state_; }
    double playbackSpeed() const { return speed_; }
    bool loopEnabled() const { return loop_; }
    const LiveMetrics& metrics() const { return metrics_; }
    int tickIntervalMs() const; // round(100 / speed)
    Duration totalDuration() const;
    int dataPointCount() const { return int(points_.size()); }
    Duration currentPosition() const;
    double progress() const;
    std::shared_ptr<const std::vector<GPSDataPoint>> allDataPoints();
    bool isReady() const { return !points_.empty(); }
    // One tick of the timer (tests drive it directly).
    void _onTick();

    SimulationStream<GPSDataPoint> dataStream;
    SimulationStream<LiveMetrics> metricsStream;
    SimulationStream<SimulationState> stateStream;

private:
    void setState(SimulationState s);
    void startTimer();
    void cancelTimer();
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
};

} // namespace kv
