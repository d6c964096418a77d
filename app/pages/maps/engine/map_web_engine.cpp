// The map module: the web view of the map pages over Qt WebEngine, loaded by the pages the first
// time a map is shown, so the program starts without WebEngine.
#include "app/pages/maps/engine/map_engine.h"
#include "app/pages/maps/engine/map_page_bridge.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

// Qt WebEngine's own set-up of the GL context its views share (Qt's private interface): made when
// the program did not ask for shared contexts before its application object.
namespace QtWebEngineCore {
Q_DECL_IMPORT void initialize();
} // namespace QtWebEngineCore

namespace kv {

namespace {

constexpr const char* kMapSchemeName = "kvmap";

// Serves the registered pages, the script library (bundled resources, else the asset folder)
// and the channel's script. Only GET of known paths; everything else is not found.
class MapSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void setAssetsDir(const QString& dir) { assetsDir_ = dir; }
    void setPage(const QString& path, const QString& html) { pages_.insert(path, html.toUtf8()); }
    void removePage(const QString& path) { pages_.remove(path); }

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QUrl url = job->requestUrl();
        if (job->requestMethod() != "GET" || url.host() != QLatin1String("app")) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        const QString path = url.path();
        if (auto it = pages_.constFind(path); it != pages_.constEnd()) {
            reply(job, "text/html", *it);
            return;
        }
        QString file;
        QByteArray mime = "text/javascript";
        if (path == QLatin1String(kMapBridgeScriptPath)) {
            file = QStringLiteral(":/qtwebchannel/qwebchannel.js");
        } else if (path == QLatin1String(kMapLibraryScriptPath) || path == QLatin1String(kMapLibraryWorkerPath) ||
                   path == QLatin1String(kMapLibraryStylePath)) {
            const QString name = path.section(QLatin1Char('/'), -1);
            file = QStringLiteral(":/kvmap/maplibre/") + name;
            if (!QFile::exists(file)) file = assetsDir_ + QStringLiteral("/maplibre/") + name;
            if (path == QLatin1String(kMapLibraryStylePath)) mime = "text/css";
        }
        QFile f(file);
        if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        reply(job, mime, f.readAll());
    }

private:
    static void reply(QWebEngineUrlRequestJob* job, const QByteArray& mime, const QByteArray& body) {
        auto* buffer = new QBuffer(job);
        buffer->setData(body);
        buffer->open(QIODevice::ReadOnly);
        job->reply(mime, buffer);
    }

    QString assetsDir_;
    QHash<QString, QByteArray> pages_;
};

// The scheme is registered before the first WebEngine object; the profile (off the record, no
// disk cache) and its handler live as long as the application.
struct MapEngine {
    QWebEngineProfile* profile = nullptr;
    MapSchemeHandler* handler = nullptr;
};

MapEngine& mapEngine() {
    static MapEngine engine = [] {
        // The program starts without GL; the shared context the web views need (and the
        // attribute that says so) come now, before the first profile. A no-op when they exist.
        QtWebEngineCore::initialize();
        QWebEngineUrlScheme scheme(kMapSchemeName);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
        QWebEngineUrlScheme::registerScheme(scheme);
        MapEngine e;
        e.profile = new QWebEngineProfile(QCoreApplication::instance());
        e.handler = new MapSchemeHandler(e.profile);
        e.profile->installUrlSchemeHandler(kMapSchemeName, e.handler);
        return e;
    }();
    return engine;
}

class MapEnginePage : public QWebEnginePage {
public:
    MapEnginePage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}
    std::function<void(const QString&)> onConsole;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override {
        if (onConsole) onConsole(message);
    }
    // The page stays on its own origin: links and scripts cannot navigate it elsewhere.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        return url.scheme() == QLatin1String(kMapSchemeName);
    }
};

class WebEngineMapView : public MapEngineView {
public:
    WebEngineMapView(QWidget* parent, MapEngineCallbacks callbacks)
        : path_(QStringLiteral("/page/") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".html")),
          callbacks_(std::move(callbacks)) {
        MapEngine& engine = mapEngine();
        view_ = new QWebEngineView(parent);
        page_ = new MapEnginePage(engine.profile, view_);
        view_->setPage(page_);
        channel_ = new QWebChannel(page_);
        bridge_ = new MapPageBridge(channel_);
        channel_->registerObject(QLatin1String(kMapBridgeObjectName), bridge_);
        page_->setWebChannel(channel_);
        QObject::connect(bridge_, &MapPageBridge::mapReady, page_, [this] {
            if (callbacks_.mapReady) callbacks_.mapReady();
        });
        page_->onConsole = [this](const QString& message) {
            if (callbacks_.consoleMessage) callbacks_.consoleMessage(message);
        };
        QObject::connect(page_, &QWebEnginePage::loadingChanged, page_, [this](const QWebEngineLoadingInfo& info) {
            if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && callbacks_.loadFailed)
                callbacks_.loadFailed(info.errorString(), info.url().toString());
        });
    }
    ~WebEngineMapView() override {
        mapEngine().handler->removePage(path_);
        delete view_.data();
    }

    QWidget* widget() override { return view_; }

    void loadPage(const QString& html, const QByteArray& data) override {
        mapEngine().handler->setPage(path_, html);
        bridge_->setPageData(data);
        page_->load(QUrl(QLatin1String(kMapPageOrigin) + path_));
    }

    void runScript(const QString& script, std::function<void(std::optional<QString>)> done) override {
        if (!page_) {
            if (done) done(QStringLiteral("no page"));
            return;
        }
        page_->runJavaScript(script, [done](const QVariant&) {
            if (done) done(std::nullopt);
        });
    }

private:
    QString path_;
    MapEngineCallbacks callbacks_;
    QPointer<QWebEngineView> view_;
    QPointer<MapEnginePage> page_;
    QWebChannel* channel_ = nullptr;
    MapPageBridge* bridge_ = nullptr;
};

} // namespace

} // namespace kv

extern "C" __attribute__((visibility("default"))) kv::MapEngineView*
kv_map_engine_create_view_v1(QWidget* parent, const QString& assetsDir, kv::MapEngineCallbacks callbacks) {
    kv::mapEngine().handler->setAssetsDir(assetsDir);
    return new kv::WebEngineMapView(parent, std::move(callbacks));
}
