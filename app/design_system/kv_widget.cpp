#include "app/design_system/kv_widget.h"

#include "app/theme/kv/theme_manager.h"

#include <QEnterEvent>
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

QColor KvColorAnim::value(const QColor& target) {
    if (!target_.isValid() || !widget_->isVisible()) {
        target_ = current_ = target;
        return current_;
    }
    if (target != target_) {
        target_ = target;
        animation_->stop();
        animation_->setStartValue(current_);
        animation_->setEndValue(target);
        animation_->start();
    }
    return current_;
}

KvWidget::KvWidget(QWidget* parent) : QWidget(parent) {}

double KvWidget::textScale() const {
    if (const ThemeManager* m = ThemeManager::of(this)) return m->textScaler().factor;
    return 1.0;
}

QFont KvWidget::fontFor(const TextStyle& style) const { return style.font(textScale()); }

void KvWidget::trackHover(int ms) {
    setAttribute(Qt::WA_Hover, true);
    setMouseTracking(true);
    if (ms > 0 && !hover_) hover_ = new KvTween(this, ms);
}

void KvWidget::setClickable(bool clickable) {
    clickable_ = clickable;
    updateCursor();
}

void KvWidget::updateCursor() {
    if (!clickable_) unsetCursor();
    else setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
}

void KvWidget::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (!hovered_) {
        hovered_ = true;
        if (hover_) hover_->setOn(true);
        hoverChanged();
        update();
    }
}

void KvWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (hovered_) {
        hovered_ = false;
        if (hover_) hover_->setOn(false);
        hoverChanged();
        update();
    }
}

void KvWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    connectTheme();
}

void KvWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) updateCursor();
    if (event->type() == QEvent::ParentChange) connectTheme();
}

void KvWidget::connectTheme() {
    ThemeManager* m = ThemeManager::of(this);
    if (m == themeSource_) return;
    if (themeSource_) disconnect(themeSource_, nullptr, this, nullptr);
    themeSource_ = m;
    if (m) connect(m, &ThemeManager::themeChanged, this, [this] { themeChanged(); });
    themeChanged();
}

} // namespace kv
