#pragma once

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"

namespace kv {

// A compact tile: icon and label; accent border and icon while hovered.
class KvActionTile : public KvWidget {
    Q_OBJECT
public:
    KvActionTile(const QString& label, KvIcon icon, QWidget* parent = nullptr);
    QSize sizeHint() const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QString label_;
    KvIcon icon_;
};

} // namespace kv
