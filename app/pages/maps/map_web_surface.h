#pragma once

#include "app/pages/maps/map_page.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kv {

// The embedded web view as the map components use it: load a page (its text and the JSON message
// the page asks for over the bridge), run scripts, and hear the page's bridge call, console
// output and load failures.
class MapWebSurface : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MapWebSurface() override;

    // The view to place in the component.
    virtual QWidget* view() = 0;
    virtual void loadPage(const MapPage& page) = 0;
    // Runs a script in the page; done gets the failure's text, or none.
    virtual void runScript(const QString& script, std::function<void(std::optional<QString> error)> done) = 0;

signals:
    // The page called the bridge handler "onMapReady".
    void mapReady();
    void consoleMessage(const QString& message);
    void loadFailed(const QString& description, const QString& url);
};

// Makes the surface of one map component (its view parented to parent).
using MapWebSurfaceFactory = std::function<std::unique_ptr<MapWebSurface>(QWidget* parent)>;

// The surface over Qt WebEngine; the pages, the script library and the bridge script are served
// by the program itself (scheme "kvmap"), nothing is fetched from the network but the map style
// of the settings. WebEngine lives in the map module, loaded at the first call; when it cannot be
// loaded the surface shows nothing and reports loadFailed with the reason on loading a page.
std::unique_ptr<MapWebSurface> createWebEngineMapSurface(QWidget* parent);
// The factory the components use unless one is given (tests give their own).
MapWebSurfaceFactory defaultMapWebSurfaceFactory();
void setDefaultMapWebSurfaceFactory(MapWebSurfaceFactory factory);

} // namespace kv
