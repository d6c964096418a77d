#pragma once

#include "app/design_system/kv_widget.h"
#include "app/pages/maps/map_web_surface.h"

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>

namespace kv {

class MapZoomButton;

// What the two map components share: the web view made once and loaded with the page (built on
// a worker thread), the "ready" flag the page's bridge call sets, the loading veil, the zoom
// buttons, reloads and the log lines (each prefixed with the component's name).
class WebMapFrame : public KvWidget {
    Q_OBJECT
public:
    ~WebMapFrame() override;

    bool mapReady() const { return mapReady_; }
    // The page text in use (empty before the first build that shows a map).
    const QString& mapHtml() const { return page_.html; }
    const QByteArray& mapData() const { return page_.data; }
    MapWebSurface* surface() const { return surface_.get(); }

signals:
    void mapReadyChanged(bool ready);

protected:
    WebMapFrame(QString logName, double radius, MapWebSurfaceFactory factory, QWidget* parent);

    // What builds the page for the current inputs and theme. It runs on a worker thread: it holds
    // its own copies of what it reads (the point list shared, never changed).
    using PageJob = std::function<MapPage()>;
    virtual PageJob pageJob() const = 0;
    // Whether the inputs give a map (else the component paints its empty state).
    virtual bool showsMap() const = 0;
    // Places the overlays inside the frame.
    virtual void layoutOverlays(const QRect& inner) = 0;
    virtual void onMapReady() {}
    virtual bool showsZoomButtons() const { return true; }
    // A fresh value for the page's script and style nonce.
    static QString newNonce();

    // Shows the map or the empty state for the current inputs (the view is made and loaded once).
    void refresh();
    // Builds the page anew and loads it; a build still under way is dropped.
    void reloadMap();
    // Whether a page is being built (the veil shows meanwhile).
    bool building() const { return building_; }
    void zoom(int step);
    // Runs a script; a failure is logged with the prefix.
    void runLogged(const QString& script, const QString& failurePrefix, std::function<void()> next = {});
    void log(const QString& line) const;
    QWidget* zoomColumn() const { return zoomColumn_; }
    // The legend, badge and buttons show once the map is up (the loading veil stands alone).
    bool overlaysShown() const { return mapReady_ && showsMap(); }
    QRect innerRect() const;
    double radius() const { return radius_; }

    void resizeEvent(QResizeEvent* event) override;

private:
    void ensureSurface();
    void startBuild();
    void pageBuilt(MapPage page);
    void layoutChildren();
    void setReady(bool ready);

    QString logName_;
    double radius_;
    MapWebSurfaceFactory factory_;
    std::unique_ptr<MapWebSurface> surface_;
    MapPage page_;
    bool mapReady_ = false;
    bool building_ = false;
    // Counts the builds started; a result of an earlier one is dropped.
    std::uint64_t buildGeneration_ = 0;
    QWidget* veil_ = nullptr;
    QWidget* zoomColumn_ = nullptr;
};

} // namespace kv
