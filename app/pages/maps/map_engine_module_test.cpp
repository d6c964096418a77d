/*
 * Runs the module loader and the surface built over its result, once with the real library and
 * once with a path that cannot load. The second case follows one error text from the loader
 * through the page load to the script callback.
 */
#include "app/pages/maps/map_engine_module.h"
#include "app/pages/maps/map_web_surface.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

using namespace kv;

TEST(MapEngineModule, IsFoundInDataBesideTheProgram) {
    const QStringList paths = mapEngineModulePaths();
    // Stops the test on another length, as first() and last() need a list that is not empty.
    ASSERT_EQ(paths.size(), 2);
    // The tests link the map pages into the program itself: its folder comes first.
    EXPECT_EQ(paths.first(), QCoreApplication::applicationDirPath() + QStringLiteral("/libkv_map_engine.so"));
    EXPECT_EQ(paths.last(), QCoreApplication::applicationDirPath() + QStringLiteral("/data/libkv_map_engine.so"));
    const MapEngineModule module = loadMapEngineModule(paths);
    EXPECT_NE(module.createView, nullptr) << module.error.toStdString();
    EXPECT_TRUE(module.error.isEmpty());
}

TEST(MapEngineModule, WithoutItTheSurfaceReportsWhyOnLoadingAndOnScripts) {
    const QString missing = QStringLiteral("/nonexistent/libkv_map_engine.so");
    const MapEngineModule module = loadMapEngineModule({missing});
    EXPECT_EQ(module.createView, nullptr);
    EXPECT_TRUE(module.error.startsWith(QStringLiteral("the map module could not be loaded ("))) << module.error.toStdString();
    EXPECT_TRUE(module.error.contains(missing)) << module.error.toStdString();

    QWidget parent;
    const auto surface = createMapSurfaceOver(module, &parent);
    ASSERT_NE(surface->view(), nullptr);
    EXPECT_EQ(surface->view()->parentWidget(), &parent);
    QSignalSpy failed(surface.get(), &MapWebSurface::loadFailed);
    surface->loadPage({.html = QStringLiteral("<p>map</p>"), .data = QByteArrayLiteral("{}")});
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed[0][0].toString(), module.error);
    EXPECT_EQ(failed[0][1].toString(), QStringLiteral("kvmap://app"));
    std::optional<QString> scriptError;
    // The lambda writes to a local and the check follows at once without an event loop, so the
    // callback has to run before runScript returns.
    surface->runScript(QStringLiteral("1"), [&](std::optional<QString> error) { scriptError = error; });
    EXPECT_EQ(scriptError, std::optional<QString>(module.error));
}
