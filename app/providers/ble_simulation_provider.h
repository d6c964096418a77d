#pragma once

#include "app/models/gps_data_point.h"
#include "app/models/live_metrics.h"
#include "app/models/metric_thresholds.h"
#include "platform/base/duration.h"
#include "platform/state/provider.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class BLESimulationService;

struct BLESimulationStatePatch {
    std::optional<bool> isInitialized = std::nullopt;
    std::optional<bool> isLoading = std::nullopt;
    std::optional<SimulationState> status = std::nullopt;
    std::optional<double> progress = std::nullopt;
    std::optional<Duration> currentPosition = std::nullopt;
    std::optional<Duration> totalDuration = std::nullopt;
    std::optional<int> dataPointCount = std::nullopt;
    std::optional<double> playbackSpeed = std::nullopt;
    std::optional<bool> loopEnabled = std::nullopt;
    std::optional<LiveMetrics> liveMetrics = std::nullopt;
    std::optional<GPSDataPoint> currentDataPoint = std::nullopt;
    std::optional<QString> errorMessage = std::nullopt;
};

struct BLESimulationState {
    bool isInitialized = false;
    bool isLoading = false;
    SimulationState status = SimulationState::idle;
    double progress = 0.0;
    Duration currentPosition;
    Duration totalDuration;
    int dataPointCount = 0;
    double playbackSpeed = 1.0;
    bool loopEnabled = false;
    std::optional<LiveMetrics> liveMetrics = std::nullopt;
    std::optional<GPSDataPoint> currentDataPoint = std::nullopt;
    std::optional<QString> errorMessage = std::nullopt;

    // An absent field keeps its value, so the optional fields cannot be cleared through it.
    BLESimulationState copyWith(const BLESimulationStatePatch& p) const;
    QString formattedDuration() const; // "01:35"
    QString formattedPosition() const;
};

// The live replay holder the playback page and the live dashboard watch; owns one service.
class BLESimulationNotifier : public Notifier<BLESimulationState> {
public:
    ~BLESimulationNotifier() override;
    BLESimulationState build() override;
    void initialize();
    // Loads the recording; one tied to a session is computed with the session's resolved
    // thresholds (SessionDataService::resolveSessionThresholds), else with the defaults.
    QCoro::Task<void> loadFromFile(QString path, std::optional<QString> sessionId = std::nullopt);
    void start();
    void pause();
    void resume();
    void stop();
    void seekTo(double fraction);
    void setPlaybackSpeed(double speed);
    void toggleLoop();
    std::shared_ptr<const std::vector<GPSDataPoint>> allDataPoints();
    // The thresholds the figures are computed with; none: the defaults.
    std::optional<MetricThresholds> thresholds() const;
    BLESimulationService* service() const { return service_.get(); }

private:
    void _cleanup();
    void patch(const BLESimulationStatePatch& p) { setState(state().copyWith(p)); }

    std::unique_ptr<BLESimulationService> service_;
    int stateSub_ = 0, metricsSub_ = 0, dataSub_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
extern const NotifierProvider<BLESimulationNotifier> bLESimulationProvider;
// The largest recording the replay reads, in bytes: KV_PLAYBACK_MAX_FILE_MB megabytes when set
// (a whole number above 0), else 64 MiB.
extern const Provider<qint64> playbackMaxFileBytesProvider;

} // namespace kv
