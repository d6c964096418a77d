#pragma once
// The MAPS tab's cards: the movement track and the position heat map of the player's full-session
// row, restricted to the player's segments, each with a full-screen view; with an empty cache and
// a stored recording, LOAD GPS DATA builds the cache and shows its progress.

#include "app/pages/sessions/desktop/components/macos_analytics_overview_cards.h"
#include "app/models/metric_thresholds.h"
#include "app/models/session_segment_model.h"
#include "app/pages/maps/map_points.h"

#include <vector>

namespace kv {

class KvButtonBase;
class OverlayRoute;

// The points inside the segments, by their timestamps in seconds.
std::vector<GPSDataPoint> analyticsPointsInSegments(const std::vector<GPSDataPoint>& points, const std::vector<SegmentModel>& segments);
// "45%" for 0.456.
QString analyticsMapProgressText(double progress);

class MacOSAnalyticsMapCard : public AnalyticsWatchingCard {
    Q_OBJECT
public:
    enum class Kind { track, heatmap };
    // The track's speed colours take the thresholds the row was computed with (none: the fixed ones).
    MacOSAnalyticsMapCard(ProviderContainer& container, Kind kind, SessionDataModel fullRow, std::vector<SegmentModel> segments,
                          QString playerName, std::optional<MetricThresholds> thresholds = std::nullopt, QWidget* parent = nullptr);
    Kind kind() const { return kind_; }
    // The points the map shows now (after the segments).
    const std::vector<GPSDataPoint>& shownPoints() const { return shown_; }
    KvButtonBase* loadButton() const { return loadButton_; }
    KvButtonBase* fullscreenButton() const { return fullscreenButton_; }
    // The full-screen views; each gets every loaded point.
    static OverlayRoute* openFullscreenTrack(QWidget* context, GpsPointList points, const QString& playerName,
                                             std::vector<SegmentModel> segments, std::optional<MetricThresholds> thresholds = std::nullopt);
    const std::optional<MetricThresholds>& thresholds() const { return thresholds_; }
    static OverlayRoute* openFullscreenHeatmap(QWidget* context, GpsPointList points, const QString& playerName,
                                               std::vector<SegmentModel> segments);

private:
    void rebuild();
    QCoro::Task<void> loadGpsData();
    ProviderContainer& container_;
    Kind kind_;
    SessionDataModel row_;
    std::vector<SegmentModel> segments_;
    QString playerName_;
    std::optional<MetricThresholds> thresholds_;
    std::vector<GPSDataPoint> shown_;
    GpsPointList all_;
    KvButtonBase* loadButton_ = nullptr;
    KvButtonBase* fullscreenButton_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace kv
