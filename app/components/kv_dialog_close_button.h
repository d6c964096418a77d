#pragma once

#include "app/components/kv_button_base.h"

namespace kv {

// The close button of a dialog's title strip: pops the top route of the nearest host.
class KvDialogCloseButton : public KvButtonBase {
    Q_OBJECT
public:
    explicit KvDialogCloseButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(36, 36); }

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace kv
