#pragma once

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_tap_widget.h"

namespace kv {

// A compact tile: icon and label; accent border and icon while hovered.
class KvActionTile : public KvTapWidget {
    Q_OBJECT
public:
    KvActionTile(const QString& label, KvIcon icon, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    KvIcon icon_;
};

} // namespace kv
