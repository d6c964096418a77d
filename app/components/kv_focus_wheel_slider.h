#pragma once

#include <QSlider>
#include <QWheelEvent>

namespace kv {

// A slider that takes the wheel only while it has the focus: otherwise the wheel scrolls the
// page under the pointer instead of changing a value in passing.
class KvFocusWheelSlider final : public QSlider {
public:
    using QSlider::QSlider;

protected:
    void wheelEvent(QWheelEvent* e) override {
        if (!hasFocus()) {
            e->ignore();
            return;
        }
        QSlider::wheelEvent(e);
    }
};

} // namespace kv
