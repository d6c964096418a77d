/*
 * Locates the map module's shared library, loads it and presents the view it creates as a
 * MapWebSurface. The candidate paths go to the loader, and its result, a create function or an
 * error text, is kept for the rest of the process and handed to each default surface. With a
 * create function, page loads and scripts pass to the module's view and its callbacks come back as
 * signals; without one, the error text is the answer to both. A replaceable factory decides which
 * surface components get by default.
 */
#include "app/pages/maps/map_web_surface.h"

#include "app/pages/maps/map_engine_module.h"

#include "app/theme/kv/kv_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QPointer>
#include <QWidget>
#include <dlfcn.h>

namespace kv {

MapWebSurface::~MapWebSurface() = default;

QStringList mapEngineModulePaths() {
    QStringList paths;
    Dl_info info{};
    // dladdr names the binary that holds this very function and returns 0 on failure; then only
    // the path under the program's directory is left.
    if (dladdr(reinterpret_cast<void*>(&mapEngineModulePaths), &info) != 0 && info.dli_fname)
        paths << QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath(QLatin1String(kMapEngineModuleName));
    const QString besideProgram =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/") + QLatin1String(kMapEngineModuleName));
    // When this code itself sits in the program's data directory both paths are equal, and one
    // failure would be reported twice.
    if (!paths.contains(besideProgram)) paths << besideProgram;
    return paths;
}

MapEngineModule loadMapEngineModule(const QStringList& paths) {
    QStringList failures;
    for (const QString& path : paths) {
        QLibrary library(path); // never unloaded: its views and profile live until the end
        if (!library.load()) {
            failures << library.errorString();
            continue;
        }
        // A library that loads but lacks the symbol counts as a failure too, and the search goes
        // on to the next path.
        if (auto create = reinterpret_cast<MapEngineCreateView>(library.resolve(kMapEngineCreateViewSymbol)))
            return {.createView = create, .error = {}};
        failures << path + QStringLiteral(": no ") + QLatin1String(kMapEngineCreateViewSymbol);
    }
    if (paths.isEmpty()) failures << QStringLiteral("no place to look");
    return {.createView = nullptr,
            .error = QStringLiteral("the map module could not be loaded (") + failures.join(QStringLiteral("; ")) + QLatin1Char(')')};
}

// The static is filled on the first call, and a failure is kept as well: later calls do not try
// again.
const MapEngineModule& mapEngineModule() {
    static const MapEngineModule module = loadMapEngineModule(mapEngineModulePaths());
    return module;
}

namespace {

// The surface over a view of the map module; without the module an empty widget that reports
// the module's failure on every page load.
class ModuleMapSurface : public MapWebSurface {
public:
    ModuleMapSurface(QWidget* parent, const MapEngineModule& module) : error_(module.error) {
        if (!module.createView) {
            placeholder_ = new QWidget(parent);
            return;
        }
        MapEngineCallbacks callbacks;
        callbacks.mapReady = [this] { emit mapReady(); };
        callbacks.consoleMessage = [this](const QString& message) { emit consoleMessage(message); };
        callbacks.loadFailed = [this](const QString& description, const QString& url) { emit loadFailed(description, url); };
        view_.reset(module.createView(parent, KvFonts::assetsDir(), std::move(callbacks)));
    }
    // If the parent has already deleted the placeholder, the QPointer is null and the delete does
    // nothing.
    ~ModuleMapSurface() override { delete placeholder_.data(); }

    QWidget* view() override { return view_ ? view_->widget() : placeholder_.data(); }

    void loadPage(const MapPage& page) override {
        if (view_)
            view_->loadPage(page.html, page.data);
        else
            emit loadFailed(error_, QLatin1String(kMapPageOrigin));
    }

    void runScript(const QString& script, std::function<void(std::optional<QString>)> done) override {
        // Without a view, done runs before this call returns, so callers must be ready for an
        // immediate answer.
        if (view_)
            view_->runScript(script, std::move(done));
        else if (done)
            done(error_);
    }

private:
    QString error_;
    std::unique_ptr<MapEngineView> view_;
    QPointer<QWidget> placeholder_;
};

MapWebSurfaceFactory& mapSurfaceFactorySlot() {
    static MapWebSurfaceFactory factory = [](QWidget* parent) { return createWebEngineMapSurface(parent); };
    return factory;
}

} // namespace

std::unique_ptr<MapWebSurface> createMapSurfaceOver(const MapEngineModule& module, QWidget* parent) {
    return std::make_unique<ModuleMapSurface>(parent, module);
}

std::unique_ptr<MapWebSurface> createWebEngineMapSurface(QWidget* parent) {
    return createMapSurfaceOver(mapEngineModule(), parent);
}

// Hands out a copy: a factory set later does not change those already taken.
MapWebSurfaceFactory defaultMapWebSurfaceFactory() { return mapSurfaceFactorySlot(); }

void setDefaultMapWebSurfaceFactory(MapWebSurfaceFactory factory) { mapSurfaceFactorySlot() = std::move(factory); }

} // namespace kv
