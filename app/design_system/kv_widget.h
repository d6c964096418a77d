#pragma once

#include "app/theme/kv/kv_tokens.h"
#include "app/theme/kv/text_style.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace kv {

// A value that runs from 0 to 1 (and back) over a duration, repainting a widget on every frame.
class KvTween : public QObject {
    Q_OBJECT
public:
    KvTween(QWidget* widget, int durationMs);
    void setOn(bool on);
    bool isOn() const { return on_; }
    double value() const { return value_; }
    void setDuration(int ms);
    // Jumps to the end value without animating.
    void finish();

private:
    QWidget* widget_;
    QVariantAnimation* animation_;
    bool on_ = false;
    double value_ = 0;
};

// A colour that moves to each new target over a duration (a change while the widget is hidden
// is taken at once).
class KvColorAnim : public QObject {
    Q_OBJECT
public:
    KvColorAnim(QWidget* widget, int durationMs);
    // The colour to paint now for this target.
    QColor value(const QColor& target);
    // The next value() takes its target at once (a theme change is not a state change).
    void snap();
    QColor current() const { return current_; }

private:
    QWidget* widget_;
    QVariantAnimation* animation_;
    QColor current_, target_;
};

// Theme access, hover tracking with an animated hover value, cursors by enabled state and a hook
// for theme changes, for a painted component of any Qt base (KvWidget, KvButtonBase). The widget
// hands it its enter, leave, show and change events.
class KvWidgetCore {
public:
    explicit KvWidgetCore(QWidget* self) : self_(self) {}
    virtual ~KvWidgetCore() = default;
    KvWidgetCore(const KvWidgetCore&) = delete;
    KvWidgetCore& operator=(const KvWidgetCore&) = delete;

    const KvTokens& tokens() const { return KvTokens::of(self_); }
    double textScale() const;
    QFont fontFor(const TextStyle& style) const;

    bool hovered() const { return hovered_; }
    double hoverValue() const { return hover_ ? hover_->value() : (hovered_ ? 1.0 : 0.0); }

protected:
    // Animates the hover value over ms (0 keeps it a plain flag).
    void trackHover(int ms);
    // Hand cursor when enabled, "not allowed" when not; the default arrow when off.
    void setClickable(bool clickable);
    bool isClickable() const { return clickable_; }
    // Called after the theme in effect changed (each animation frame included).
    virtual void themeChanged() {}
    virtual void hoverChanged() {}

    // What the component paints, on an antialiased painter with the theme's tokens; its base's
    // paintEvent calls it (paintHandled).
    virtual void paintBody(QPainter& p, const KvTokens& t) {
        (void)p;
        (void)t;
    }
    void paintHandled();

    // Called from the widget's handlers after its base's.
    void enterHandled();
    void leaveHandled();
    void showHandled();
    void changeHandled(QEvent* event);

private:
    void updateCursor();
    void connectTheme();
    void onThemeChanged();

    QWidget* self_;
    KvTween* hover_ = nullptr;
    bool hovered_ = false;
    bool clickable_ = false;
    QPointer<QObject> themeSource_;
};

// Base of the painted components.
class KvWidget : public QWidget, public KvWidgetCore {
    Q_OBJECT
public:
    explicit KvWidget(QWidget* parent = nullptr);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kv
