/*
 * Finds the navigator for a widget by climbing its parents through one shared map, with a single
 * global pointer as the last resort.
 */
#include "app/design_system/kv_navigator.h"

#include <QHash>
#include <QWidget>

namespace kv {

namespace {
KvNavigator* g_navigator = nullptr;
QHash<const QWidget*, KvNavigator*>& scoped() {
    static QHash<const QWidget*, KvNavigator*> h;
    return h;
}
} // namespace

KvNavigator* KvNavigator::of(const QWidget* widget) {
    const auto& h = scoped();
    if (!h.isEmpty())
        for (const QWidget* w = widget; w; w = w->parentWidget()) {
            auto it = h.constFind(w);
            if (it != h.constEnd()) return *it;
        }
    return g_navigator;
}

void KvNavigator::setGlobal(KvNavigator* navigator) { g_navigator = navigator; }
// The map owns neither pointer and does not notice deletion, so unregister the anchor before it or
// its navigator dies.
void KvNavigator::registerFor(const QWidget* anchor, KvNavigator* navigator) { scoped().insert(anchor, navigator); }
void KvNavigator::unregister(const QWidget* anchor) { scoped().remove(anchor); }

} // namespace kv
