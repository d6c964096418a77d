#pragma once
// The thin vertical grip between a sidebar and the content beside it: an 8-wide strip that
// reports horizontal drag movements and double clicks; the page owns the width and its limits.
// Idle it shows nothing; hovered or dragged, an accent line 3 wide (changes animate 120 ms).

#include "app/design_system/kv_widget.h"

#include <QPointF>

class QVariantAnimation;

namespace kv {

class _SidebarResizeHandle : public KvWidget {
    Q_OBJECT
public:
    explicit _SidebarResizeHandle(QWidget* parent = nullptr);
    bool isHovered() const { return hovered_; }
    bool isDragging() const { return dragging_; }
    bool isActive() const { return hovered_ || dragging_; }
    // The line's width and opacity as drawn now (1 and 0 idle, 3 and 1 active once settled).
    double lineWidth() const;
    double lineOpacity() const;
    QSize sizeHint() const override { return QSize(8, 100); }

signals:
    // A sideways drag movement since the last one.
    void dragged(double dx);
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    void setFlags(bool hovered, bool dragging);

    bool hovered_ = false;
    bool dragging_ = false;
    bool pressed_ = false;
    QPointF last_;
    QVariantAnimation* animation_;
};

} // namespace kv
