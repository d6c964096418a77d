#pragma once

#include <QString>

class QWidget;

namespace kv {

// What the components need of the router: go to a location, push one on the current page, and
// going back. The router installs one (per window or for the whole program); without one nothing
// navigates.
class KvNavigator {
public:
    virtual ~KvNavigator() = default;
    virtual void go(const QString& location) = 0;
    // Stacks the location's page on the current one (back returns to it); by default a go.
    virtual void push(const QString& location) { go(location); }
    virtual bool canPop() const = 0;
    virtual void pop() = 0;
    // Leaves the page shown: pops it, or, with nothing beneath a full-screen page, goes to where
    // that page belongs. Does nothing on a page there is no way back from.
    virtual void back() {
        if (canPop()) pop();
    }
    // Whether the page shown fills the window, outside any shell.
    virtual bool showsFullScreenPage() const { return false; }

    // The navigator registered for the widget's nearest ancestor, else the global one (or none).
    static KvNavigator* of(const QWidget* widget);
    static void setGlobal(KvNavigator* navigator);
    static void registerFor(const QWidget* anchor, KvNavigator* navigator);
    static void unregister(const QWidget* anchor);
};

} // namespace kv
