#pragma once

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"
#include "app/theme/kv/kv_design_enums.h"

#include <QAbstractButton>

class QPainter;

namespace kv {

// Base of the painted buttons: a QAbstractButton (accessible as a button; shortcuts, auto-repeat,
// checkable and groups from Qt) with the painted components' theme and hover handling. A left
// click, Space (on release) or Enter/Return with keyboard focus, or the shortcut emits tapped()
// as well as clicked(). Hand or "not allowed" cursor, focus ring for keyboard focus; an inactive
// button (setActive(false)) is disabled: it takes no press and shows its disabled look. Arrow keys
// go to the parent unless the button is in a group or auto-exclusive.
// A button may have parts with actions of their own (the info icon on a card, the tabs of a
// strip): a left press and release on the same part (partAt) emits partTapped(part) instead of a
// click, and does not press the button.
class KvButtonBase : public QAbstractButton, public KvWidgetCore {
    Q_OBJECT
public:
    explicit KvButtonBase(QWidget* parent = nullptr);
    void setActive(bool active);
    // Active when the caller has not switched it off and nothing else disables it.
    virtual bool isActive() const { return active_; }
    // Clicks it as a press would (nothing when inactive or disabled).
    void activate();

signals:
    void tapped();
    void partTapped(int part);

protected:
    bool activeFlag() const { return active_; }
    void syncEnabled();
    bool keyboardFocused() const { return keyboardFocus_; }
    // The part under pos, or -1 for the button itself.
    virtual int partAt(const QPoint& pos) const { return -1; }
    void paintEvent(QPaintEvent*) override { paintHandled(); }
    // Only an active button is pressed (isActive() may be off before setEnabled follows it).
    bool hitButton(const QPoint& pos) const override;
    bool event(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void showEvent(QShowEvent*) override;
    void changeEvent(QEvent*) override;

private:
    bool active_ = true;
    bool keyboardFocus_ = false;
    int pressedPart_ = -1;
};

// The label and icon of the buttons, centred in a box.
namespace KvButtonContent {
TextStyle labelStyle(double size, double spacing);
// Width of icon + gap + label.
double width(const KvWidgetCore* w, const TextStyle& style, const QString& label, const KvIcon& icon, double iconSize, double gap);
void paint(QPainter& p, const QRectF& r, const TextStyle& style, const QString& label, const KvIcon& icon, double iconSize,
           double gap, const QColor& color, double scale);
} // namespace KvButtonContent

} // namespace kv
