#pragma once

#include <QString>
#include <functional>

namespace kv {

// Where the session pages send the coach: push stacks a page on the current one, go replaces the
// location, back removes the topmost page. The router wires them; an empty one does nothing.
struct SessionPageNavigation {
    std::function<void(const QString&)> push;
    std::function<void(const QString&)> go;
    std::function<void()> back;

    void pushTo(const QString& location) const {
        if (push) push(location);
    }
    void goTo(const QString& location) const {
        if (go) go(location);
    }
    void goBack() const {
        if (back) back();
    }
};

} // namespace kv
