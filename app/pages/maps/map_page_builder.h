#pragma once

#include "app/pages/maps/engine/map_engine.h"
#include "app/pages/maps/map_page.h"
#include "app/pages/maps/map_track_data.h"
#include "platform/base/json_fwd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <set>

namespace kv {

// Where the map pages take their map style from. The style address is a deployment setting
// ("mapStyleUrl" of the configuration document, "{style}" standing for the style's name, e.g.
// "dark-v11"); without one the pages draw on a plain local background, so tracks and heat maps
// still show offline. The access token ("mapAccessToken") is handed to the library as it is.
struct MapServiceSettings {
    QString styleUrlTemplate{};
    QString accessToken{};

    // The settings of the current configuration document.
    static MapServiceSettings fromConfiguration();
    // The style address for a style name, empty when there is no style setting.
    QString styleUrl(const QString& styleName) const;
};

namespace MapPageBuilder {

// The track map page (dark or light style by the theme), its speed colours by the limits.
MapPage buildTrackPage(const std::vector<GPSDataPoint>& points, int currentIndex, bool showCurrentPosition,
                       bool darkTheme, const MapServiceSettings& settings, const QString& nonce,
                       const GpsTrackData::TrackSpeedLimits& limits = {});
// Script that gives a loaded track page the theme's style and line colours, keeping its track.
QString trackThemeScript(bool darkTheme, const MapServiceSettings& settings);
// The heat map page (satellite style whatever the theme).
MapPage buildHeatmapPage(const std::vector<GPSDataPoint>& points, bool interactive,
                         const MapServiceSettings& settings, const QString& nonce);

// Script that zooms the page's map one step in (step > 0) or out.
QString zoomScript(int step);
// Script that moves (or first places) the current-position marker.
QString currentPositionScript(double longitude, double latitude);
// One script per track category, in table order, showing or hiding its layer.
QStringList layerVisibilityScripts(const std::set<QString>& hiddenCategories);

} // namespace MapPageBuilder

} // namespace kv
