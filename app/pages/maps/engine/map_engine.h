#pragma once

// What the map pages and the map module (data/libkv_map_engine.so, the web view over Qt
// WebEngine) share: plain types only, so that neither side defines the other's Qt classes.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace kv {

// The origin the pages, the script library and the bridge script are served from.
inline constexpr const char* kMapPageOrigin = "kvmap://app";
// Paths of the script library under that origin.
inline constexpr const char* kMapLibraryScriptPath = "/maplibre-gl/4.7.1/maplibre-gl-csp.js";
inline constexpr const char* kMapLibraryWorkerPath = "/maplibre-gl/4.7.1/maplibre-gl-csp-worker.js";
inline constexpr const char* kMapLibraryStylePath = "/maplibre-gl/4.7.1/maplibre-gl.css";
inline constexpr const char* kMapBridgeScriptPath = "/qwebchannel.js";
// Name of the bridge object the pages find on their channel.
inline constexpr const char* kMapBridgeObjectName = "kvMapBridge";

// What a view of the module reports; called on the GUI thread.
struct MapEngineCallbacks {
    std::function<void()> mapReady;
    std::function<void(const QString& message)> consoleMessage;
    std::function<void(const QString& description, const QString& url)> loadFailed;
};

// One web view of the module. Deleting it deletes its widget.
class MapEngineView {
public:
    virtual ~MapEngineView() = default;
    virtual QWidget* widget() = 0;
    // Serves the page's text under a path of its own and loads it; data is the JSON message the
    // page asks the bridge for.
    virtual void loadPage(const QString& html, const QByteArray& data) = 0;
    // Runs a script in the page; done gets the failure's text, or none.
    virtual void runScript(const QString& script, std::function<void(std::optional<QString> error)> done) = 0;
};

// The module's one entry point: a view parented to parent. assetsDir is the asset folder the
// script library is read from when it is not among the program's resources.
using MapEngineCreateView = MapEngineView* (*)(QWidget* parent, const QString& assetsDir, MapEngineCallbacks callbacks);
inline constexpr const char* kMapEngineCreateViewSymbol = "kv_map_engine_create_view_v1";
// The module's file name, in the folder of the application library.
inline constexpr const char* kMapEngineModuleName = "libkv_map_engine.so";

} // namespace kv
