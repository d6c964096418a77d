#pragma once

#include "app/models/metric_thresholds.h"
#include "app/pages/maps/map_points.h"
#include "app/pages/maps/web_map_frame.h"

#include <QString>
#include <optional>
#include <set>

namespace kv {

class TrackMapLegend;
struct TrackCategory;

struct GpsTrackMapInputs {
    GpsPointList points{};
    int currentIndex = 0;
    bool showCurrentPosition = false;
    std::set<QString> hiddenCategories{};
    // The thresholds the screen's figures are computed with: the speed colours take their
    // limits (GpsTrackData::TrackSpeedLimits::of); none: the fixed ones.
    std::optional<MetricThresholds> thresholds{};
};

// One recording's track on a live map in the web view: four speed colours, braking and impact
// circles, start and end marks and, in a replay, the current position; with a legend and zoom
// buttons. Without positions it shows why there is no map.
class WebGPSTrackMap : public WebMapFrame {
    Q_OBJECT
public:
    explicit WebGPSTrackMap(GpsTrackMapInputs inputs, MapWebSurfaceFactory factory = {}, QWidget* parent = nullptr);

    const GpsTrackMapInputs& inputs() const { return inputs_; }
    // New inputs: moves the current marker when the index changed, reloads the page when the
    // track differs (only once the map is ready).
    void setInputs(GpsTrackMapInputs inputs);
    // The empty-state text, or empty when a map is shown.
    QString emptyMessage() const;
    TrackMapLegend* legend() const { return legend_; }

protected:
    PageJob pageJob() const override;
    bool showsMap() const override;
    void layoutOverlays(const QRect& inner) override;
    void onMapReady() override;
    void themeChanged() override;
    void paintEvent(QPaintEvent*) override;

    // The sample the marker stands on for an index: the positioned sample nearest in time
    // (found by halving when the samples are in time order); null without positions.
    const GPSDataPoint* markerSample(int index);
    // How many marker moves were sent to the page.
    int markerScripts() const { return markerScripts_; }

private:
    void updateCurrentPositionMarker();
    void applyTheme();

    GpsTrackMapInputs inputs_;
    // The positioned samples of inputs_.points, kept while the list object stays the same.
    GpsPointList validOf_;
    std::vector<const GPSDataPoint*> valid_;
    bool validInTimeOrder_ = true;
    const GPSDataPoint* lastMarker_ = nullptr;
    int markerScripts_ = 0;
    TrackMapLegend* legend_ = nullptr;
    // Whether the page last sent to be built, and so the one the view gets, is the dark one; a
    // page that is ready takes the current theme by script.
    mutable std::optional<bool> pageDark_;
};

// The track map as screens place it: always the web map with the same inputs.
class AdaptiveGPSTrackMap : public QWidget {
    Q_OBJECT
public:
    explicit AdaptiveGPSTrackMap(GpsTrackMapInputs inputs, MapWebSurfaceFactory factory = {}, QWidget* parent = nullptr);
    void setInputs(GpsTrackMapInputs inputs);
    WebGPSTrackMap* map() const { return map_; }

private:
    WebGPSTrackMap* map_;
};

// The legend panel: a dot in each line's own colour and its label.
class TrackMapLegend : public KvWidget {
    Q_OBJECT
public:
    explicit TrackMapLegend(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The swatch colour of a category (the colour its line or circle has on the page).
    static QColor swatchColor(const TrackCategory& category);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace kv
