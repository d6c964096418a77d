#pragma once

#include <QString>
#include <any>

class QWidget;

namespace kv {

// How pages and components navigate: go to a location, push one on the current page (with a page's
// records as an extra), and going back. The router's one is installed per window or for the whole
// program and handed to the pages its routes build; tests give a recording one.
class KvNavigator {
public:
    virtual ~KvNavigator() = default;
    virtual void go(const QString& location) = 0;
    // Stacks the location's page on the current one (back returns to it); by default a go.
    virtual void push(const QString& location) { go(location); }
    // Push carrying a navigation extra (the records the page opens with); by default a plain push.
    virtual void pushWith(const QString& location, std::any extra) {
        (void)extra;
        push(location);
    }
    virtual bool canPop() const = 0;
    virtual void pop() = 0;
    // Leaves the page shown: pops it, or, with nothing beneath a full-screen page, goes to where
    // that page belongs. Does nothing on a page there is no way back from.
    virtual void back() {
        if (canPop()) pop();
    }
    // Back one page, else to `fallback`: where a page opened on its own belongs.
    virtual void backOr(const QString& fallback) {
        if (canPop()) pop();
        else go(fallback);
    }
    // In place of the page shown: pops it and pushes the location, else goes there.
    virtual void replace(const QString& location) {
        if (!canPop()) return go(location);
        pop();
        push(location);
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
