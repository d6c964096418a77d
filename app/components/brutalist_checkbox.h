#pragma once

#include "app/design_system/kv_button_base.h"

namespace kv {

class KvTween;

// The 18-pixel check box of the template sheets: bordered when off, filled with the accent with a
// white check mark when on (the change animates in 120 ms). A tap emits tapped(); the owner
// decides the new value.
class BrutalistCheckbox : public KvButtonBase {
    Q_OBJECT
public:
    explicit BrutalistCheckbox(bool value = false, QWidget* parent = nullptr);
    void setValue(bool value);
    bool value() const { return value_; }
    QSize sizeHint() const override { return QSize(18, 18); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool value_;
    KvTween* on_;
};

} // namespace kv
