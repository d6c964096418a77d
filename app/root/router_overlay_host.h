#pragma once

#include "app/root/routes/route_navigator.h"
#include "app/design_system/overlay_host.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

namespace kv {

class GoRouter;
class RouterView;
struct StatefulShellRoute;

// Opens routes over the router view's current page: inside a shell that is the current branch's
// page, so the shell around it stays usable. A route stays with the branch it was opened on:
// hidden while another branch is shown, back over the branch's page when it returns. A route
// opened on a page outside any shell is dismissed once that page leaves the stack.
// Registered for the view; make it after the view so it follows each page the view builds.
class RouterOverlayHost : public QObject, public OverlayHost {
    Q_OBJECT
public:
    RouterOverlayHost(RouterView* view, GoRouter& router);
    ~RouterOverlayHost() override;
    // The current page (the view itself while there is none).
    QWidget* surface() const override;
    void push(OverlayRoute* route) override;
    bool maybePop() override;
    // The open routes of what is shown now, topmost last.
    QList<OverlayRoute*> routes() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where a route belongs: a shell branch, or a page at a place of the root stack.
    struct Place {
        const StatefulShellRoute* shell = nullptr;
        int index = -1; // the branch for a shell, else the root stack position
        QString uri;    // the page's location (pages outside a shell)
        bool operator==(const Place& other) const {
            return shell == other.shell && index == other.index && uri == other.uri;
        }
    };
    struct Entry {
        QPointer<OverlayRoute> route;
        Place place;
    };
    Place currentPlace() const;
    bool stillStacked(const Place& place) const;
    void follow();
    void fit(OverlayRoute* route) const;

    RouterView* view_;
    GoRouter& router_;
    QPointer<QWidget> surface_;
    QList<Entry> entries_;
};

} // namespace kv
