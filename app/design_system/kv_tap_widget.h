#pragma once

#include "app/design_system/kv_widget.h"

namespace kv {

// A painted widget that emits tapped() when a left click is released inside it.
class KvTapWidget : public KvWidget {
    Q_OBJECT
public:
    using KvWidget::KvWidget;

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent*) override;
};

// A KvTapWidget that is down from a left press on it until the release (repainting at both);
// only a release after such a press, inside it, emits tapped().
class KvPressWidget : public KvTapWidget {
    Q_OBJECT
public:
    using KvTapWidget::KvTapWidget;

protected:
    bool isDown() const { return down_; }
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool down_ = false;
};

} // namespace kv
