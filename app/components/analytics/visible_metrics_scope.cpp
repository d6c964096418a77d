/*
 * Hides widgets whose metric key is not in the set held by the nearest enclosing scope. A key
 * object attached to a widget looks the scope up, listens for changes of its set and looks again
 * when the widget is moved, polished or shown. Without a scope, a set or a key, the widget counts
 * as shown.
 */
#include "app/components/analytics/visible_metrics_scope.h"

#include <QEvent>
#include <QVBoxLayout>

namespace kv {

VisibleMetricsScope::VisibleMetricsScope(Keys visibleKeys, QWidget* child, QWidget* parent)
    : QWidget(parent), keys_(std::move(visibleKeys)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (child) column->addWidget(child);
}

void VisibleMetricsScope::setVisibleKeys(Keys keys) {
    // Compared before the old set is replaced; the signal follows the assignment so listeners read
    // the new one.
    const bool notify = updateShouldNotify(keys_, keys);
    keys_ = std::move(keys);
    if (notify) emit visibleKeysChanged();
}

// The search starts at the parent, so the innermost enclosing scope wins and a scope never finds
// itself.
VisibleMetricsScope* VisibleMetricsScope::nearest(const QWidget* widget) {
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* s = qobject_cast<VisibleMetricsScope*>(w)) return s;
    return nullptr;
}

const QSet<QString>* VisibleMetricsScope::of(const QWidget* widget) {
    VisibleMetricsScope* s = nearest(widget);
    return s ? s->keys_.get() : nullptr;
}

bool VisibleMetricsScope::shows(const QWidget* widget, const std::optional<QString>& key) {
    if (!key) return true;
    const QSet<QString>* keys = of(widget);
    // A null set shows everything, while an empty set hides every widget with a key.
    return !keys || keys->contains(*key);
}

VisibleMetricKey::VisibleMetricKey(QWidget* owner, std::optional<QString> key, bool keepPlace, std::function<void()> changed)
    : QObject(owner), owner_(owner), key_(std::move(key)), changed_(std::move(changed)) {
    if (keepPlace) {
        QSizePolicy p = owner->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        owner->setSizePolicy(p);
    }
    owner->installEventFilter(this);
    attach();
}

bool VisibleMetricKey::shown() const { return VisibleMetricsScope::shows(owner_, key_); }

void VisibleMetricKey::attach() {
    VisibleMetricsScope* s = key_ ? VisibleMetricsScope::nearest(owner_) : nullptr;
    // Connects again only when the scope differs, so repeated show events do not pile up
    // connections.
    if (s != scope_) {
        disconnect(connection_);
        scope_ = s;
        if (s) connection_ = connect(s, &VisibleMetricsScope::visibleKeysChanged, this, &VisibleMetricKey::apply);
    }
    follow();
}

void VisibleMetricKey::follow() {
    const bool show = shown();
    if (!show && !hiddenByKey_) {
        hiddenByKey_ = true;
        owner_->setVisible(false);
    } else if (show && hiddenByKey_) {
        // Cleared before showing, because the show event comes back through the event filter into
        // this method. The flag also keeps widgets hidden by other code from being shown here.
        hiddenByKey_ = false;
        owner_->setVisible(true);
    }
}

void VisibleMetricKey::apply() {
    ++rebuilds_;
    follow();
    if (changed_) changed_();
}

bool VisibleMetricKey::eventFilter(QObject* watched, QEvent* event) {
    if (watched != owner_) return false;
    const QEvent::Type t = event->type();
    // A subtree may be placed into a scope after its widgets were polished: showing checks again.
    if (t == QEvent::ParentChange || t == QEvent::Polish || t == QEvent::Show) attach();
    return false;
}

} // namespace kv
