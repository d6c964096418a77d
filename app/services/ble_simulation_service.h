#pragma once

#include "app/models/gps_data_point.h"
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
    std::optional<double> activityDistance = std::nullopt;
    std::optional<double> hmldPerMinute = std::nullopt;
    std::optional<QString> sessionIntensity = std::nullopt;
    std::optional<DateTime> recordedAt = std::nullopt;
};

// Running metrics of a replay. The session figures (distances, efforts, HIE, maxima, HMLD per
// minute, intensity) are the session row's, computed by the row code over the samples played.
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
    double activityDistance = 0.0; // above the activity speed; includes the HSR distance
    double hmldPerMinute = 0.0;
    // The row's band ("GREEN", "AMBER", "RED"); none under a minute or 50 m.
    std::optional<QString> sessionIntensity = std::nullopt;
    std::optional<DateTime> recordedAt = std::nullopt; // the recording's first sample
    // The thresholds the figures were computed with; none: the defaults.
    std::optional<MetricThresholds> thresholds = std::nullopt;

    LiveMetrics copyWith(const LiveMetricsPatch& p) const;
    double hmldPerMin() const { return hmldPerMinute; }
    std::optional<QString> intensity() const { return sessionIntensity; }
    // The distance below the activity speed, from it to HSR, HSR below sprint and sprint (each
    // at least 0): they add up to the total distance.
    std::array<double, 4> zoneDistances() const;
    QString toString() const;
    bool operator==(const LiveMetrics&) const = default;
};

// Whose recording a replay (and its reports) is about.
struct PlaybackSubject {
    std::optional<QString> sessionName = std::nullopt;
    std::optional<QString> playerName = std::nullopt;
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
