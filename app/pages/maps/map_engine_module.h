#pragma once

#include "app/pages/maps/engine/map_engine.h"

#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

namespace kv {

// The map module's entry point once loaded, or why it could not be.
struct MapEngineModule {
    MapEngineCreateView createView = nullptr;
    QString error;
};

// Where the module is looked for, in order: the folder of the binary holding the map pages
// (data/app.so in the program), then data/ beside the program.
QStringList mapEngineModulePaths();
// Loads the first of the paths that loads and has the entry point; the module stays loaded.
MapEngineModule loadMapEngineModule(const QStringList& paths);
// The module of mapEngineModulePaths(), loaded at the first call.
const MapEngineModule& mapEngineModule();

class MapWebSurface;
// A surface over a view of the module; without its entry point, one that reports module.error.
std::unique_ptr<MapWebSurface> createMapSurfaceOver(const MapEngineModule& module, QWidget* parent);

} // namespace kv
