#pragma once
// The replay of one stored pod recording as a live 10 Hz stream: the toolbar, the track (map or
// 2D) with the status badge and the elapsed time, the live metrics beside it and the replay
// dashboard below. The replay itself lives in the simulation holder; the page asks it to load,
// start and stop, and applies the holder's state at most once per frame (ticks come every 10 ms
// at 10x).

#include "app/config/metric_catalog.h"
#include "app/design_system/kv_widget.h"
#include "app/pages/maps/map_points.h"
#include "app/pages/maps/map_web_surface.h"
#include "app/design_system/kv_navigator.h"
#include "app/providers/ble_simulation_provider.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <array>
#include <memory>
#include <optional>

class QHBoxLayout;
class QTimer;
class QVBoxLayout;

namespace kv {

class AdaptiveGPSTrackMap;
class GPSTrackView;
class KvButtonBase;
class KvLabel;
class LiveMetricsDashboard;
class PlaybackMetricsPanel;
class PlaybackTrackFrame;
class PlaybackTimeBox;
class AnalyticsSegmentGroup;
struct BLESimulationState;

class MacOSSessionPlaybackPage : public KvWidget {
    Q_OBJECT
public:
    enum class Body { loading, error, ready, track };

    MacOSSessionPlaybackPage(ProviderContainer& container, QString filePath, std::optional<QString> sessionName,
                             KvNavigator& navigation, MapWebSurfaceFactory mapFactory = {}, QWidget* parent = nullptr);
    ~MacOSSessionPlaybackPage() override;

    // The text after the last "/" (the whole path without one).
    static QString fileNameOf(const QString& path);
    // progress × n to the nearest whole number (halves away from zero), clamped to 0..n-1.
    static int currentIndex(double progress, int n);
    struct Badge {
        QString text;
        QColor color;
    };
    static Badge badgeFor(SimulationState status);
    // A speed zone of the live figures (LiveMetrics::zoneDistances): the four add up to the total.
    struct Zone {
        QString label;
        double distance = 0;
        double fraction = 0; // of the total distance, 0 when it is 0 or less
        QColor color;
    };
    static std::array<Zone, 4> zonesOf(const LiveMetrics& m);
    struct Intensity {
        QString label, description;
        QColor color;
    };
    static Intensity intensityOf(const LiveMetrics& m);

    QString filePath() const { return filePath_; }
    QString title() const;
    // The player the recording belongs to, named in the exports.
    void setPlayerName(std::optional<QString> name) { playerName_ = std::move(name); }
    // The session the recording is tied to: its thresholds compute the figures (set before the load).
    void setSessionId(std::optional<QString> id) { sessionId_ = std::move(id); }
    Body body() const { return body_; }
    bool isLoading() const { return loading_; }
    std::optional<QString> errorText() const { return error_; }
    bool mapView() const { return mapView_; }
    bool metricsPanelWanted() const { return metricsPanel_; }
    void setMapView(bool map);
    void toggleMetricsPanel();

    // Runs the load (again): the loading panel, then the ready panel or the error panel.
    static QCoro::Task<void> loadData(QPointer<MacOSSessionPlaybackPage> self);
    // Stops the replay and leaves the page.
    void close();
    // The export choice over the page; every export of it uses the live metrics of this moment.
    static QCoro::Task<void> showExportOptions(QPointer<MacOSSessionPlaybackPage> self);
    void showHelp();
    // Applies the holder's state now instead of at the next frame.
    void flushFrame();
    int framesApplied() const { return framesApplied_; }

    // Parts, for tests.
    KvButtonBase* closeButton() const { return close_; }
    KvButtonBase* metricsButton() const { return metricsButton_; }
    KvButtonBase* exportButton() const { return export_; }
    KvButtonBase* helpButton() const { return help_; }
    AnalyticsSegmentGroup* viewSwitch() const { return viewSwitch_; }
    QString captionText() const;
    KvButtonBase* bodyButton(const QString& label) const;
    QStringList bodyTexts() const;
    AdaptiveGPSTrackMap* trackMap() const;
    GPSTrackView* trackView() const;
    int shownIndex() const { return shownIndex_; }
    QString badgeText() const;
    QString timeText() const;
    PlaybackMetricsPanel* metricsPanel() const { return metricsPanel_ ? panel_ : nullptr; }
    bool metricsPanelShown() const;
    LiveMetricsDashboard* dashboard() const { return dashboard_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void scheduleFrame();
    void applyFrame();
    Body wantedBody(const BLESimulationState& s) const;
    void buildBody(Body body);
    void buildToolbar();
    void rebuildViewSwitch();
    const BLESimulationState& simState() const;

    ProviderContainer& container_;
    QString filePath_;
    std::optional<QString> sessionName_;
    std::optional<QString> playerName_;
    std::optional<QString> sessionId_;
    KvNavigator& navigation_;
    MapWebSurfaceFactory mapFactory_;
    bool loading_ = true;
    std::optional<QString> error_;
    bool mapView_ = true;
    bool metricsPanel_ = true;
    bool stopped_ = false;

    ProviderSubscription watch_;
    ProviderSubscription distanceWatch_, speedWatch_;
    QTimer* frame_ = nullptr;
    int framesApplied_ = 0;
    Body body_ = Body::loading;
    bool bodyBuilt_ = false;
    QString readyStamp_;
    GpsPointList points_;
    int shownIndex_ = 0;

    QVBoxLayout* root_ = nullptr;
    QWidget* toolbar_ = nullptr;
    QHBoxLayout* toolbarRow_ = nullptr;
    KvButtonBase* close_ = nullptr;
    KvLabel* titleLabel_ = nullptr;
    KvLabel* caption_ = nullptr;
    AnalyticsSegmentGroup* viewSwitch_ = nullptr;
    KvButtonBase* metricsButton_ = nullptr;
    KvButtonBase* export_ = nullptr;
    KvButtonBase* help_ = nullptr;
    QWidget* bodyRow_ = nullptr;
    QWidget* bodyWidget_ = nullptr;
    PlaybackTrackFrame* frameWidget_ = nullptr;
    PlaybackMetricsPanel* panel_ = nullptr;
    LiveMetricsDashboard* dashboard_ = nullptr;
};

// The live metrics beside the track: four tinted cards, the distance by zone and the intensity.
class PlaybackMetricsPanel : public KvWidget {
    Q_OBJECT
public:
    explicit PlaybackMetricsPanel(QWidget* parent = nullptr);
    // The metrics, distances in the display units as the exports write them.
    void setMetrics(const LiveMetrics& metrics, MetricUnits units = {});
    const LiveMetrics& metrics() const { return metrics_; }
    // The texts shown, top to bottom ("Total Distance", "1234 m", ...).
    QStringList texts() const;
    QSize sizeHint() const override { return QSize(280, 640); }
    QSize minimumSizeHint() const override { return QSize(280, 200); }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    LiveMetrics metrics_;
    MetricUnits units_;
};

} // namespace kv
