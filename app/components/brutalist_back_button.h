#pragma once

#include "app/design_system/kv_widget.h"

namespace kv {

// The leading back control of AdaptiveAppBar: a rounded square with a left arrow.
class BrutalistBackButton : public KvWidget {
    Q_OBJECT
public:
    explicit BrutalistBackButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(12 + 42, 42); }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool down_ = false;
};

} // namespace kv
