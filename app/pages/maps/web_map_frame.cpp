/*
 * Runs a web-view map inside a widget. refresh() makes the web surface on first need and starts a
 * page build on a worker thread; the result returns to the widget's thread and is loaded, and the
 * surface's ready signal then lifts the veil and lets the overlays show. The ready flag, the
 * building flag and the build counter tie these steps together. A subclass decides whether there
 * is a map and places the overlays, so the first refresh() has to come from its constructor, once
 * its own members exist.
 */
#include "app/pages/maps/web_map_frame.h"
#include "platform/base/log_categories.h"

#include "app/design_system/adaptive.h"
#include "app/design_system/kv_icon.h"
#include "app/pages/maps/map_page_builder.h"
#include "app/pages/maps/map_zoom_button.h"

#include <QDebug>
#include <QFuture>
#include <QPainter>
#include <QPainterPath>
#include <QUuid>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace kv {

namespace {

// Surface at 80 % over the map with a centred spinner, until the page reports that it is ready.
class MapLoadingVeil : public KvWidget {
public:
    explicit MapLoadingVeil(QWidget* parent) : KvWidget(parent) {
        auto* box = new QVBoxLayout(this);
        box->addWidget(new AdaptiveLoadingIndicator(std::nullopt, std::nullopt, this), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), withOpacity(tokens().surface, 0.8));
    }
};

// The path starts at (0, 0) whatever the position of r, because a widget mask is given in the
// widget's own coordinates.
QRegion mapFrameRoundedRegion(const QRect& r, double radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(r.size())), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace

WebMapFrame::WebMapFrame(QString logName, double radius, MapWebSurfaceFactory factory, QWidget* parent)
    : KvWidget(parent), logName_(std::move(logName)), radius_(radius),
      factory_(factory ? std::move(factory) : defaultMapWebSurfaceFactory()) {
    setMinimumSize(120, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    zoomColumn_ = new QWidget(this);
    zoomColumn_->setObjectName(QStringLiteral("mapZoomColumn"));
    auto* column = new QVBoxLayout(zoomColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* zoomIn = new MapZoomButton(QStringLiteral("Zoom in"), 0xe145, zoomColumn_);
    connect(zoomIn, &KvButtonBase::clicked, this, [this] { zoom(1); });
    column->addWidget(zoomIn);
    auto* zoomOut = new MapZoomButton(QStringLiteral("Zoom out"), 0xe15b, zoomColumn_);
    connect(zoomOut, &KvButtonBase::clicked, this, [this] { zoom(-1); });
    column->addWidget(zoomOut);
    zoomColumn_->adjustSize();
    veil_ = new MapLoadingVeil(this);
    veil_->setObjectName(QStringLiteral("mapLoadingVeil"));
}

WebMapFrame::~WebMapFrame() = default;

QString WebMapFrame::newNonce() { return QUuid::createUuid().toString(QUuid::Id128); }

void WebMapFrame::log(const QString& line) const { qCDebug(kvApp).noquote() << logName_ + line; }

QRect WebMapFrame::innerRect() const { return rect().adjusted(1, 1, -1, -1); }

// The early return keeps the surface and its signal connections single, however often refresh()
// runs.
void WebMapFrame::ensureSurface() {
    if (surface_) return;
    surface_ = factory_(this);
    connect(surface_.get(), &MapWebSurface::mapReady, this, [this] {
        setReady(true);
        onMapReady();
    });
    connect(surface_.get(), &MapWebSurface::consoleMessage, this,
            [this](const QString& message) { log(QStringLiteral(" console: ") + message); });
    connect(surface_.get(), &MapWebSurface::loadFailed, this, [this](const QString& description, const QString& url) {
        log(QStringLiteral(" error: ") + description + QStringLiteral(" (") + url + QStringLiteral(")"));
    });
    // The view goes to the bottom of the sibling stack, so the veil and the zoom buttons stay
    // above it.
    surface_->view()->lower();
}

void WebMapFrame::startBuild() {
    const std::uint64_t generation = ++buildGeneration_;
    building_ = true;
    // pageJob() itself runs here on the widget's thread and may read members; just the function it
    // returns runs on the worker.
    QFuture<MapPage> built = QtConcurrent::run(pageJob());
    // Delivered on this object's thread, and not at all once it is gone.
    QPointer<WebMapFrame> self(this);
    built.then(this, [self, generation](MapPage page) {
        // If build 1 is overtaken by build 2, its result arrives with 1 against a counter of 2 and
        // is dropped, and building_ stays true until build 2 delivers.
        if (!self || generation != self->buildGeneration_) return;
        self->pageBuilt(std::move(page));
    });
}

void WebMapFrame::pageBuilt(MapPage page) {
    building_ = false;
    page_ = std::move(page);
    if (surface_) surface_->loadPage(page_);
}

void WebMapFrame::refresh() {
    const bool map = showsMap();
    if (map) {
        ensureSurface();
        if (page_.html.isEmpty() && !building_) startBuild();
    }
    if (surface_) surface_->view()->setVisible(map);
    veil_->setVisible(map && !mapReady_);
    layoutChildren();
    update();
}

// The flag changes before layoutChildren(), which reads it through overlaysShown() to show or hide
// the zoom column.
void WebMapFrame::setReady(bool ready) {
    if (mapReady_ == ready) return;
    mapReady_ = ready;
    veil_->setVisible(!ready && showsMap());
    layoutChildren();
    emit mapReadyChanged(ready);
}

// Readiness drops first, so the veil covers the old page while the new one is built.
void WebMapFrame::reloadMap() {
    if (!surface_) return;
    setReady(false);
    startBuild();
}

void WebMapFrame::zoom(int step) {
    if (!mapReady_ || !surface_) return;
    runLogged(MapPageBuilder::zoomScript(step), QStringLiteral(" zoom failed: "));
}

// `next` runs after a failed script too, but not when there is no surface or the widget has gone.
void WebMapFrame::runLogged(const QString& script, const QString& failurePrefix, std::function<void()> next) {
    if (!surface_) return;
    QPointer<WebMapFrame> self(this);
    surface_->runScript(script, [self, failurePrefix, next](std::optional<QString> error) {
        if (!self) return;
        if (error) self->log(failurePrefix + *error);
        if (next) next();
    });
}

void WebMapFrame::layoutChildren() {
    const QRect inner = innerRect();
    if (surface_) {
        surface_->view()->setGeometry(inner);
        // The view sits one pixel inside the frame, so its corner radius is one smaller: 6 outside
        // gives 5 here, and a radius below 1 gives square corners.
        surface_->view()->setMask(mapFrameRoundedRegion(inner, std::max(0.0, radius_ - 1)));
    }
    zoomColumn_->setVisible(overlaysShown() && showsZoomButtons());
    layoutOverlays(inner);
    veil_->setGeometry(inner);
    // Raised last, because layoutOverlays() may have brought the overlays to the front.
    veil_->raise();
}

void WebMapFrame::resizeEvent(QResizeEvent* event) {
    KvWidget::resizeEvent(event);
    layoutChildren();
}

} // namespace kv
