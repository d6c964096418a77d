#pragma once

#include "app/design_system/kv_widget.h"

namespace kv {

// A widget that shows its focus ring while it has the focus from the keyboard (Tab or Backtab),
// not from a click.
class FocusRingWidget : public KvWidget {
    Q_OBJECT
public:
    using KvWidget::KvWidget;

protected:
    bool focusRing() const { return focusRing_; }
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    bool focusRing_ = false;
};

// A row of painted tabs with the keyboard focus ring and the current tab: a click on a tab
// selects it.
class FocusRingTabStrip : public FocusRingWidget {
    Q_OBJECT
public:
    using FocusRingWidget::FocusRingWidget;
    QSize minimumSizeHint() const override { return sizeHint(); }
    int current() const { return current_; }
    void setCurrent(int index) {
        current_ = index;
        update();
    }

protected:
    int current_ = 0;
    virtual int tabCount() const = 0;
    virtual QRectF tabRect(int i) const = 0;
    virtual void select(int i) = 0;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

} // namespace kv
