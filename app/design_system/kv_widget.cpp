/*
 * Runs the hover, cursor, theme and animation logic that painted widgets share. KvWidget passes
 * its Qt events to KvWidgetCore, which updates the hover state, the cursor or the theme connection
 * and then calls the virtual hooks. KvTween and KvColorAnim keep the latest animated value and
 * request a repaint when it changes, so painting just reads it. The theme manager is looked up
 * when the widget is shown or reparented, not in the constructor.
 */
#include "app/design_system/kv_widget.h"

#include "app/theme/kv/theme_manager.h"

#include <QEnterEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>

namespace kv {

KvTween::KvTween(QWidget* widget, int durationMs) : QObject(widget), widget_(widget), animation_(new QVariantAnimation(this)) {
    animation_->setDuration(durationMs);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        value_ = v.toDouble();
        widget_->update();
    });
}

void KvTween::setDuration(int ms) { animation_->setDuration(ms); }

// Runs from the value now shown, so a reversal does not jump: switched off at 0.4, it goes from
// 0.4 to 0 over the full duration. With a duration of zero or an invisible widget it takes the end
// value at once.
void KvTween::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    animation_->stop();
    const double target = on ? 1.0 : 0.0;
    if (animation_->duration() <= 0 || !widget_->isVisible()) {
        value_ = target;
        widget_->update();
        return;
    }
    animation_->setStartValue(value_);
    animation_->setEndValue(target);
    animation_->setDuration(std::max(1, int(animation_->duration())));
    animation_->start();
}

void KvTween::finish() {
    animation_->stop();
    value_ = on_ ? 1.0 : 0.0;
    widget_->update();
}

KvColorAnim::KvColorAnim(QWidget* widget, int durationMs)
    : QObject(widget), widget_(widget), animation_(new QVariantAnimation(this)) {
    animation_->setDuration(durationMs);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        current_ = v.value<QColor>();
        widget_->update();
    });
}

// The invalid target_ is what makes the next value() take its colour without a run; current_ keeps
// the old colour until then.
void KvColorAnim::snap() {
    animation_->stop();
    target_ = QColor();
}

QColor KvColorAnim::value(const QColor& target) {
    if (!target_.isValid() || !widget_->isVisible()) {
        target_ = current_ = target;
        return current_;
    }
    // Painting may ask for the same target on every frame, so only a different one restarts the
    // run, from the colour now shown.
    if (target != target_) {
        target_ = target;
        animation_->stop();
        animation_->setStartValue(current_);
        animation_->setEndValue(target);
        animation_->start();
    }
    return current_;
}

double KvWidgetCore::textScale() const {
    if (const ThemeManager* m = ThemeManager::of(self_)) return m->textScaler().factor;
    return 1.0;
}

QFont KvWidgetCore::fontFor(const TextStyle& style) const { return style.font(textScale()); }

void KvWidgetCore::trackHover(int ms) {
    self_->setAttribute(Qt::WA_Hover, true);
    self_->setMouseTracking(true);
    // With ms 0 hover_ stays null and hoverValue() jumps between 0 and 1. A second call keeps the
    // first tween and its duration.
    if (ms > 0 && !hover_) hover_ = new KvTween(self_, ms);
}

void KvWidgetCore::setClickable(bool clickable) {
    clickable_ = clickable;
    updateCursor();
}

void KvWidgetCore::updateCursor() {
    if (!clickable_) self_->unsetCursor();
    else self_->setCursor(self_->isEnabled() ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
}

void KvWidgetCore::enterHandled() {
    // A repeated enter stops here, so hoverChanged() runs once per real change.
    if (hovered_) return;
    hovered_ = true;
    if (hover_) hover_->setOn(true);
    hoverChanged();
    self_->update();
}

void KvWidgetCore::leaveHandled() {
    if (!hovered_) return;
    hovered_ = false;
    if (hover_) hover_->setOn(false);
    hoverChanged();
    self_->update();
}

void KvWidgetCore::showHandled() { connectTheme(); }

void KvWidgetCore::changeHandled(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) updateCursor();
    if (event->type() == QEvent::ParentChange) connectTheme();
}

void KvWidgetCore::onThemeChanged() {
    // Snapped before the hook runs, so colours read from then on belong to the new theme. The
    // search finds direct children, which the KvColorAnim constructor makes of them.
    for (KvColorAnim* a : self_->findChildren<KvColorAnim*>(Qt::FindDirectChildrenOnly)) a->snap();
    themeChanged();
}

void KvWidgetCore::connectTheme() {
    ThemeManager* m = ThemeManager::of(self_);
    // Showing the widget again under the same manager ends here, which prevents a second
    // connection and a needless themeChanged().
    if (m == themeSource_) return;
    if (themeSource_) QObject::disconnect(themeSource_, nullptr, self_, nullptr);
    themeSource_ = m;
    if (m) QObject::connect(m, &ThemeManager::themeChanged, self_, [this] { onThemeChanged(); });
    onThemeChanged();
}

KvWidget::KvWidget(QWidget* parent) : QWidget(parent), KvWidgetCore(this) {}

void KvWidget::paintEvent(QPaintEvent*) { paintHandled(); }

void KvWidgetCore::paintHandled() {
    QPainter p(self_);
    p.setRenderHint(QPainter::Antialiasing);
    paintBody(p, tokens());
}

void KvWidget::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    enterHandled();
}

void KvWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    leaveHandled();
}

void KvWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    showHandled();
}

void KvWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    changeHandled(event);
}

} // namespace kv
