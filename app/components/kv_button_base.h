#pragma once

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"
#include "app/models/kv_design_enums.h"

class QPainter;

namespace kv {

// Press handling shared by the buttons: left click inside, Space/Enter with keyboard focus,
// hover value, hand or "not allowed" cursor, focus ring for keyboard focus. A press emits
// tapped(); an inactive button (setActive(false)) takes no press and shows its disabled look.
class KvButtonBase : public KvWidget {
    Q_OBJECT
public:
    explicit KvButtonBase(QWidget* parent = nullptr);
    void setActive(bool active);
    // Active when the caller has not switched it off and nothing else disables it.
    virtual bool isActive() const { return active_; }
    bool isDown() const { return down_; }
    // Emits tapped() as a press would (nothing when inactive).
    void activate();

signals:
    void tapped();

protected:
    bool activeFlag() const { return active_; }
    void syncEnabled();
    bool keyboardFocused() const { return keyboardFocus_; }
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    bool active_ = true;
    bool down_ = false;
    bool keyboardFocus_ = false;
};

// The label and icon of the buttons, centred in a box.
namespace KvButtonContent {
TextStyle labelStyle(double size, double spacing);
// Width of icon + gap + label.
double width(const KvWidget* w, const TextStyle& style, const QString& label, const KvIcon& icon, double iconSize, double gap);
void paint(QPainter& p, const QRectF& r, const TextStyle& style, const QString& label, const KvIcon& icon, double iconSize,
           double gap, const QColor& color, double scale);
} // namespace KvButtonContent

} // namespace kv
