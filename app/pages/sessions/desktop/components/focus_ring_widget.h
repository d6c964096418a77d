#pragma once

#include "app/design_system/kv_tap_widget.h"

namespace kv {

// A row of painted tabs with the keyboard focus ring and the current tab: a click on a tab
// selects it (each tab is a part of the button).
class FocusRingTabStrip : public KvTapWidget {
    Q_OBJECT
public:
    explicit FocusRingTabStrip(QWidget* parent = nullptr);
    QSize minimumSizeHint() const override { return sizeHint(); }
    int current() const { return current_; }
    void setCurrent(int index) {
        current_ = index;
        update();
    }

protected:
    int current_ = 0;
    // The focus came from the keyboard (Tab or Backtab), not from a click.
    bool focusRing() const { return keyboardFocused(); }
    virtual int tabCount() const = 0;
    virtual QRectF tabRect(int i) const = 0;
    virtual void select(int i) = 0;
    int partAt(const QPoint& pos) const override;
    // The surface, the strip's base line, then each tab with the keyboard focus ring on the current one.
    void paintEvent(QPaintEvent*) override;
    virtual void paintBaseLine(QPainter& p, const KvTokens& t) = 0;
    virtual void paintTab(QPainter& p, const KvTokens& t, int i, const QRectF& r) = 0;
};

} // namespace kv
