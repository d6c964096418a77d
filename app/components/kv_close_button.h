#pragma once

#include "app/design_system/kv_button_base.h"

namespace kv {

// The close control ("Close"), in one of two looks:
// - dialog: the 36-pixel close of a dialog's title strip; a tap pops the top route of the
//   nearest host. The icon is muted, the ink under the pointer.
// - brutalist: the 28-pixel close square of the template sheets ("close"): under the pointer a
//   10 % accent fill with an accent border and icon, otherwise transparent with the border colour
//   and a muted icon.
class KvCloseButton : public KvButtonBase {
    Q_OBJECT
public:
    enum class Look { dialog, brutalist };
    explicit KvCloseButton(Look look = Look::dialog, QWidget* parent = nullptr);
    Look look() const { return look_; }
    QSize sizeHint() const override { return look_ == Look::dialog ? QSize(36, 36) : QSize(28, 28); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Look look_;
};

} // namespace kv
