/*
 * Builds the HTML of the track and heatmap pages, the JSON message each one asks for, and the
 * short scripts run in a page later. Both pages are joined from the same parts: a head with the
 * content policy, a prelude that opens a function, the page's own start(), and the channel text
 * that closes the function and hands start() the message. The later scripts reach the page through
 * names it sets on window, such as __kvMap, so both sides have to keep those names equal.
 */
#include "app/pages/maps/map_page_builder.h"

#include "app/flavors.h"
#include "platform/base/json.h"
#include "platform/base/number_format.h"

#include <QUrl>

namespace kv {

namespace {

// JSON text that can stand inside a script element ("</script>" cannot end it early).
QString pageBuilderScriptLiteral(const Json& value) {
    QString text = QString::fromStdString(value.dump());
    text.replace(QLatin1Char('<'), QStringLiteral("\\u003c"));
    return text;
}

// Longitude comes first, the order GeoJSON and the map library use.
Json pageBuilderPosition(const GPSDataPoint& p) { return Json::array({p.longitudeOr0(), p.latitudeOr0()}); }

// The style the page hands to the library: the configured address, or a plain background.
Json pageBuilderStyle(const MapServiceSettings& settings, const QString& styleName, const char* background) {
    // The result is a JSON string for an address and an object for the built-in style; the
    // library's style option takes either, so callers need not tell them apart.
    const QString url = settings.styleUrl(styleName);
    if (!url.isEmpty()) return url.toStdString();
    Json paint = Json::object();
    paint["background-color"] = background;
    Json layer = Json::object();
    layer["id"] = "background";
    layer["type"] = "background";
    layer["paint"] = std::move(paint);
    Json style = Json::object();
    // The style specification requires version, sources and layers, so sources is written even
    // though it is empty.
    style["version"] = 8;
    style["sources"] = Json::object();
    style["layers"] = Json::array({std::move(layer)});
    return style;
}

QString pageBuilderTrackStyleName(bool darkTheme) {
    return darkTheme ? QStringLiteral("dark-v11") : QStringLiteral("light-v11");
}

// Used for the first page and for trackThemeScript, so a theme change ends at the same style as a
// page newly built in that theme.
Json pageBuilderTrackStyle(const MapServiceSettings& settings, bool darkTheme) {
    return pageBuilderStyle(settings, pageBuilderTrackStyleName(darkTheme), darkTheme ? "#1b1f24" : "#e9ecef");
}

QString pageBuilderHead(const MapServiceSettings& settings, const QString& styleName, const QString& nonce,
                        const QString& styleRules) {
    // Code only from the page's own origin (and the one inline script that carries the nonce);
    // map data may come from the style's origin when one is configured.
    QString remote;
    // styleName has to be the one the page's map is given, or the policy would name the origin of
    // another address.
    const QUrl style(settings.styleUrl(styleName));
    // Without a configured address, or with one that has no host, remote stays empty and the
    // policy allows no outside origin. Otherwise only scheme, host and port are left; the leading
    // space parts them from the source before them in the policy.
    if (style.isValid() && !style.host().isEmpty())
        remote = QStringLiteral(" ") + style.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                                      QUrl::RemoveUserInfo).toString();
    const QString policy = QStringLiteral("default-src 'none'; script-src 'self' 'nonce-%1'; style-src 'self' 'nonce-%1'; "
                                          "worker-src 'self'; child-src 'self'; img-src 'self' data: blob:%2; "
                                          "connect-src 'self'%2; font-src 'self'; base-uri 'none'; form-action 'none'")
                               .arg(nonce, remote);
    // All values go in with one arg() call, which does not search inserted text for further
    // placeholders. The scripts in the head run before the inline one in the body, which uses
    // maplibregl and QWebChannel straight away.
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                          "<meta name=\"viewport\" content=\"initial-scale=1,maximum-scale=1,user-scalable=no\">\n"
                          "<meta http-equiv=\"Content-Security-Policy\" content=\"%1\">\n"
                          "<script src=\"%2\"></script>\n<link href=\"%3\" rel=\"stylesheet\">\n"
                          "<script src=\"%4\"></script>\n<style nonce=\"%5\">\n"
                          "body { margin: 0; padding: 0; }\n"
                          "#map { position: absolute; top: 0; bottom: 0; width: 100%; }\n%6</style>\n</head>\n")
        .arg(policy, QLatin1String(kMapLibraryScriptPath), QLatin1String(kMapLibraryStylePath),
             QLatin1String(kMapBridgeScriptPath), nonce, styleRules);
}

// The script's start: library set-up, and the bridge asked for the page's data, which start()
// receives once the channel is up.
QString pageBuilderPrelude(const MapServiceSettings& settings) {
    // Opens a function that pageBuilderChannel() closes, so the page's own script has to stand
    // between the two. Without the library it returns early: start() is not called and
    // onMapReady() is not sent. fitToBounds takes [minLon, minLat, maxLon, maxLat]. With a share
    // of 0.2, a span of 0.01° is padded by 0.002° on each side, while 0.001° would give 0.0002°
    // and gets 0.0003° instead. That minimum also keeps the box of a single point from having no
    // size. Null bounds leave the map's first centre and zoom.
    return QStringLiteral("(function () {\n'use strict';\n"
                          "var lib = window.maplibregl;\n"
                          "if (!lib) { console.log('map library missing'); return; }\n"
                          "lib.setWorkerUrl('%1');\n"
                          "lib.accessToken = %2;\n"
                          // The view around the trimmed bounds, padded by a share of each span (at least 0.0003°).
                          "function fitToBounds(map, b, share) {\n"
                          "  if (!b) return;\n"
                          "  var latPad = Math.max((b[3] - b[1]) * share, 0.0003);\n"
                          "  var lonPad = Math.max((b[2] - b[0]) * share, 0.0003);\n"
                          "  map.fitBounds([[b[0] - lonPad, b[1] - latPad], [b[2] + lonPad, b[3] + latPad]],\n"
                          "                { padding: 30, maxZoom: 18, duration: 0 });\n"
                          "}\n")
        .arg(QLatin1String(kMapLibraryWorkerPath), pageBuilderScriptLiteral(settings.accessToken.toStdString()));
}

// The last part of the script. pageData answers through a callback, so start() runs later than the
// rest; it has to be declared inside the function the prelude opened.
QString pageBuilderChannel() {
    return QStringLiteral("new QWebChannel(qt.webChannelTransport, function (channel) {\n"
                          "  var bridge = channel.objects.%1;\n"
                          "  bridge.pageData(function (text) { start(bridge, JSON.parse(text)); });\n"
                          "});\n})();\n")
        .arg(QLatin1String(kMapBridgeObjectName));
}

// Nonce and script go in with one arg() call, so a "%20" within a style address in the script
// stays as it is.
QString pageBuilderBody(const QString& nonce, const QString& script) {
    return QStringLiteral("<body>\n<div id=\"map\"></div>\n<script nonce=\"%1\">\n%2</script>\n</body>\n</html>\n")
        .arg(nonce, script);
}

// Gives the bounds in the order fitToBounds reads them and writes the middle to center. Without
// bounds the result is JSON null and center is [0, 0], since the map still needs a centre to start
// with.
Json pageBuilderBoundsMessage(const std::optional<MapBounds>& b, Json& center) {
    if (!b) {
        center = Json::array({0.0, 0.0});
        return nullptr;
    }
    center = Json::array({b->centerLon(), b->centerLat()});
    return Json::array({b->minLon, b->minLat, b->maxLon, b->maxLat});
}

} // namespace

// A key that is absent or not a string leaves its field at the default, as does a configuration
// that is not an object.
MapServiceSettings MapServiceSettings::fromConfiguration() {
    const Json& doc = F::configuration();
    MapServiceSettings s;
    if (doc.is_object()) {
        if (auto it = doc.find("mapStyleUrl"); it != doc.end() && it->is_string())
            s.styleUrlTemplate = QString::fromStdString(it->get<std::string>());
        if (auto it = doc.find("mapAccessToken"); it != doc.end() && it->is_string())
            s.accessToken = QString::fromStdString(it->get<std::string>());
    }
    return s;
}

// An empty result means that no address is configured: pageBuilderStyle() then uses the plain
// background. Each "{style}" in the template is replaced; a template without it gives one address
// for every style name.
QString MapServiceSettings::styleUrl(const QString& styleName) const {
    if (styleUrlTemplate.trimmed().isEmpty()) return {};
    QString url = styleUrlTemplate.trimmed();
    url.replace(QStringLiteral("{style}"), styleName);
    return url;
}

namespace MapPageBuilder {

// Bounds, start and end come from the valid points only, while the events and the current sample
// are looked up with the full list as well, which currentIndex is passed along with.
MapPage buildTrackPage(const std::vector<GPSDataPoint>& points, int currentIndex, bool showCurrentPosition,
                       bool darkTheme, const MapServiceSettings& settings, const QString& nonce,
                       const GpsTrackData::TrackSpeedLimits& limits) {
    const auto valid = GpsTrackData::validPoints(points);
    Json data = Json::object();
    Json center;
    // This call also fills center, so it has to come before center is moved into data.
    Json bounds = pageBuilderBoundsMessage(GpsTrackData::calculateBounds(valid), center);
    data["center"] = std::move(center);
    data["bounds"] = std::move(bounds);
    data["events"] = GpsTrackData::buildEventGeoJson(points, valid);
    data["start"] = valid.empty() ? Json(nullptr) : pageBuilderPosition(*valid.front());
    // A single valid point gets a start marker but no end marker. The page skips a marker whose
    // position is null.
    data["end"] = valid.size() < 2 ? Json(nullptr) : pageBuilderPosition(*valid.back());
    const GPSDataPoint* current = showCurrentPosition ? GpsTrackData::currentSample(points, valid, currentIndex) : nullptr;
    data["current"] = current ? pageBuilderPosition(*current) : Json(nullptr);

    // The track's text is written as it is, after the rest of the message.
    std::string message = data.dump();
    // Takes off the object's closing brace so that one more member can follow: {"a":1} becomes
    // {"a":1,"track":…}. The comma is right only because data already has members, and the track's
    // text has to be valid JSON or the page's JSON.parse throws.
    message.pop_back();
    message += R"(,"track":)";
    message += GpsTrackData::buildTrackGeoJson(valid, limits);
    message += '}';

    const QString styleName = pageBuilderTrackStyleName(darkTheme);
    const Json style = pageBuilderTrackStyle(settings, darkTheme);
    const QString rules = QStringLiteral(
        ".marker { width: 20px; height: 20px; border-radius: 50%; display: flex; align-items: center; "
        "justify-content: center; color: white; font-weight: bold; font-size: 10px; border: 2px solid white; "
        "box-shadow: 0 2px 4px rgba(0,0,0,0.3); }\n"
        ".marker-start { background: #4CAF50; }\n"
        ".marker-end { background: #F44336; }\n"
        ".marker-current { background: #2196F3; width: 16px; height: 16px; border: 3px solid white; }\n");

    // The order matters: prelude, then the page's functions, then the channel text.
    QString script = pageBuilderPrelude(settings);
    // The load handler adds the layers before it calls onMapReady(), so layer scripts sent after
    // that find them. setStyle with diff off drops the track's sources and layers, which is why
    // applyMapTheme adds them again; the markers are page elements and stay. With two quick
    // changes the turns are 1 and 2: the handler of turn 1 sees 2 and returns. If the layers are
    // already gone at the second change, kept still holds the visibility read at the first.
    script += QStringLiteral(
        "var speedColors = { sprint: '#FF4081', hsr: '#00BCD4', active: '#2196F3', walking: '#9E9E9E' };\n"
        "function markerElement(classes, text, id) {\n"
        "  var el = document.createElement('div');\n"
        "  el.className = classes;\n"
        "  if (text) el.textContent = text;\n"
        "  if (id) el.id = id;\n"
        "  return el;\n"
        "}\n"
        "function placeCurrentMarker(lngLat) {\n"
        "  window.currentMarker = new lib.Marker({ element: markerElement('marker marker-current', '', 'current-marker') })\n"
        "    .setLngLat(lngLat).addTo(window.__kvMap);\n"
        "}\n"
        "function start(bridge, data) {\n"
        "  var map = new lib.Map({ container: 'map', style: %1, center: data.center, zoom: 15 });\n"
        "  window.__kvMap = map;\n"
        // The track's lines, one layer per category coloured from speedColors, and the circles.
        "  function addTrack() {\n"
        "    map.addSource('track', { type: 'geojson', data: data.track });\n"
        "    ['walking', 'active', 'hsr', 'sprint'].forEach(function (category) {\n"
        "      map.addLayer({ id: 'track-line-' + category, type: 'line', source: 'track',\n"
        "        layout: { 'line-join': 'round', 'line-cap': 'round' },\n"
        "        paint: { 'line-color': speedColors[category], 'line-width': 4 },\n"
        "        filter: ['==', ['get', 'speedCategory'], category] });\n"
        "    });\n"
        "    map.addSource('events', { type: 'geojson', data: data.events });\n"
        "    map.addLayer({ id: 'event-impact', type: 'circle', source: 'events',\n"
        "      filter: ['==', ['get', 'eventType'], 'impact'],\n"
        "      paint: { 'circle-radius': 6, 'circle-color': '#FF1744', 'circle-stroke-width': 2,\n"
        "               'circle-stroke-color': '#FFFFFF', 'circle-opacity': 0.9 } });\n"
        "    map.addLayer({ id: 'event-deceleration', type: 'circle', source: 'events',\n"
        "      filter: ['==', ['get', 'eventType'], 'deceleration'],\n"
        "      paint: { 'circle-radius': 4, 'circle-color': '#FF9100', 'circle-stroke-width': 1.5,\n"
        "               'circle-stroke-color': '#FFFFFF', 'circle-opacity': 0.8 } });\n"
        "  }\n"
        // Another theme: the other style and palette over the same track; the camera and each
        // layer's visibility stay. Only the last of quick changes adds the track back.
        "  var kept = {}, themeTurn = 0;\n"
        "  window.applyMapTheme = function (nextStyle, colors) {\n"
        "    speedColors = colors;\n"
        "    ['track-line-walking', 'track-line-active', 'track-line-hsr', 'track-line-sprint', 'event-impact',\n"
        "     'event-deceleration'].forEach(function (id) {\n"
        "      if (map.getLayer(id)) kept[id] = map.getLayoutProperty(id, 'visibility');\n"
        "    });\n"
        "    var turn = ++themeTurn;\n"
        "    map.once('style.load', function () {\n"
        "      if (turn !== themeTurn || map.getSource('track')) return;\n"
        "      addTrack();\n"
        "      Object.keys(kept).forEach(function (id) { if (kept[id]) map.setLayoutProperty(id, 'visibility', kept[id]); });\n"
        "    });\n"
        "    map.setStyle(nextStyle, { diff: false });\n"
        "  };\n"
        "  map.on('load', function () {\n"
        "    addTrack();\n"
        "    if (data.start) new lib.Marker({ element: markerElement('marker marker-start', 'S') }).setLngLat(data.start).addTo(map);\n"
        "    if (data.end) new lib.Marker({ element: markerElement('marker marker-end', 'E') }).setLngLat(data.end).addTo(map);\n"
        "    if (data.current) placeCurrentMarker(data.current);\n"
        "    fitToBounds(map, data.bounds, 0.2);\n"
        "    bridge.onMapReady();\n"
        "  });\n"
        "}\n"
        "window.updateCurrentPosition = function (lng, lat) {\n"
        "  if (window.currentMarker) { window.currentMarker.setLngLat([lng, lat]); return; }\n"
        "  if (window.__kvMap) placeCurrentMarker([lng, lat]);\n"
        "};\n")
                  .arg(pageBuilderScriptLiteral(style));
    script += pageBuilderChannel();
    return {pageBuilderHead(settings, styleName, nonce, rules) + pageBuilderBody(nonce, script),
            QByteArray::fromStdString(message)};
}

// The heatmap has no theme: the style name and the fallback background are fixed. Bounds are taken
// from the active points alone, so the view fits what is drawn.
MapPage buildHeatmapPage(const std::vector<GPSDataPoint>& points, bool interactive, const MapServiceSettings& settings,
                         const QString& nonce) {
    const auto active = HeatmapData::activePoints(points);
    Json data = Json::object();
    Json center;
    Json bounds = pageBuilderBoundsMessage(GpsTrackData::calculateBounds(active), center);
    data["center"] = std::move(center);
    data["bounds"] = std::move(bounds);
    data["interactive"] = interactive;
    data["heatmap"] = HeatmapData::buildHeatmapGeoJson(active);
    // The page appends these to an interpolate expression, so they have to be a flat list of zoom
    // and value pairs with rising zooms.
    data["intensity"] = HeatmapData::intensityStops(active);

    const QString styleName = QStringLiteral("satellite-streets-v12");
    const Json style = pageBuilderStyle(settings, styleName, "#2f3a33");
    QString script = pageBuilderPrelude(settings);
    // The radius is interpolated between zoom stops: at zoom 15, halfway between 6 and 12, it is 9
    // pixels. Density 0 has to stay fully transparent, or the layer would tint the map where there
    // is no data.
    script += QStringLiteral(
        "function start(bridge, data) {\n"
        "  var map = new lib.Map({ container: 'map', style: %1, center: data.center, zoom: 16,\n"
        "                          interactive: data.interactive === true });\n"
        "  window.__kvMap = map;\n"
        "  var heatmapData = data.heatmap;\n"
        "  map.on('load', function () {\n"
        "    map.addSource('heatmap-source', { type: 'geojson', data: heatmapData });\n"
        "    map.addLayer({ id: 'heatmap-layer', type: 'heatmap', source: 'heatmap-source', maxzoom: 22,\n"
        "      paint: {\n"
        "        'heatmap-weight': ['get', 'weight'],\n"
        // Scaled to the data: the densest spot reaches full colour, the rest spreads below it.
        "        'heatmap-intensity': ['interpolate', ['linear'], ['zoom']].concat(data.intensity),\n"
        "        'heatmap-radius': ['interpolate', ['linear'], ['zoom'], 14, 6, 16, 12, 18, 20, 20, 28],\n"
        "        'heatmap-opacity': 0.55,\n"
        "        'heatmap-color': ['interpolate', ['linear'], ['heatmap-density'],\n"
        "          0.0, 'rgba(0, 0, 255, 0)', 0.25, 'rgba(0, 100, 255, 0.2)', 0.45, 'rgba(0, 200, 255, 0.4)',\n"
        "          0.6, 'rgba(0, 255, 180, 0.55)', 0.75, 'rgba(220, 255, 0, 0.7)', 0.88, 'rgba(255, 160, 0, 0.85)',\n"
        "          1.0, 'rgba(255, 0, 0, 1.0)']\n"
        "      } });\n"
        "    fitToBounds(map, data.bounds, 0.15);\n"
        "    bridge.onMapReady();\n"
        "  });\n"
        "}\n")
                  .arg(pageBuilderScriptLiteral(style));
    script += pageBuilderChannel();
    return {pageBuilderHead(settings, styleName, nonce, QString()) + pageBuilderBody(nonce, script),
            QByteArray::fromStdString(data.dump())};
}

// The page defines applyMapTheme inside start(), so before its data has arrived, or on the heatmap
// page, this script does nothing.
QString trackThemeScript(bool darkTheme, const MapServiceSettings& settings) {
    Json palette = Json::object();
    // The keys have to match the category names in addTrack, which looks up each line's colour by
    // name.
    for (const auto& c : GpsTrackData::categories()) palette[c.name.toStdString()] = c.pageColor.toStdString();
    return QStringLiteral("if (window.applyMapTheme) { window.applyMapTheme(%1, %2); }")
        .arg(pageBuilderScriptLiteral(pageBuilderTrackStyle(settings, darkTheme)), pageBuilderScriptLiteral(palette));
}

// Only the sign of step counts: 3 zooms in once, and 0 zooms out like a negative step. Both pages
// set __kvMap, so this works on either.
QString zoomScript(int step) {
    return QStringLiteral("(function () { try { if (window.__kvMap) { window.__kvMap.%1(); } } "
                          "catch (e) { console.log('zoom error:', e); } })();")
        .arg(step > 0 ? QStringLiteral("zoomIn") : QStringLiteral("zoomOut"));
}

// For the track page only, as the heatmap page does not define the function and the call is made
// without a check. The first call creates the marker if the page started without one; later calls
// move it.
QString currentPositionScript(double longitude, double latitude) {
    return QStringLiteral("window.updateCurrentPosition(") + numToString(longitude) + QStringLiteral(", ") +
           numToString(latitude) + QStringLiteral(");");
}

// Gives one script per category, the visible ones too, so a category taken out of the set shows
// again. A name in the set that is no category has no effect, and a script whose layer is not
// there yet changes nothing.
QStringList layerVisibilityScripts(const std::set<QString>& hiddenCategories) {
    QStringList out;
    for (const auto& c : GpsTrackData::categories()) {
        const bool hidden = hiddenCategories.count(c.name) > 0;
        out << QStringLiteral("if (window.__kvMap && window.__kvMap.getLayer('%1')) { "
                              "window.__kvMap.setLayoutProperty('%1', 'visibility', '%2'); }")
                   .arg(c.layerId, hidden ? QStringLiteral("none") : QStringLiteral("visible"));
    }
    return out;
}

} // namespace MapPageBuilder

} // namespace kv
