#pragma once

#include "app/components/kv_button_base.h"

namespace kv {

// The 28-pixel close square of the template sheets: under the pointer a 10 % accent fill with an
// accent border and icon, otherwise transparent with the border colour and a muted icon.
class BrutalistCloseButton : public KvButtonBase {
    Q_OBJECT
public:
    explicit BrutalistCloseButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(28, 28); }

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace kv
