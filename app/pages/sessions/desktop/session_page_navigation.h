#pragma once

#include <QString>
#include <any>
#include <functional>

namespace kv {

// Where the session pages send the coach: push stacks a page on the current one, go replaces the
// location, back removes the topmost page. The router wires them; an empty one does nothing.
struct SessionPageNavigation {
    std::function<void(const QString&)> push;
    std::function<void(const QString&)> go;
    std::function<void()> back;
    // Push with a navigation extra (a page's records); without it a plain push.
    std::function<void(const QString&, std::any)> pushExtra{};

    void pushTo(const QString& location) const {
        if (push) push(location);
    }
    void pushWith(const QString& location, std::any extra) const {
        if (pushExtra) pushExtra(location, std::move(extra));
        else pushTo(location);
    }
    void goTo(const QString& location) const {
        if (go) go(location);
    }
    void goBack() const {
        if (back) back();
    }
};

} // namespace kv
