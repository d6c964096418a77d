#pragma once

#include "app/design_system/kv_button_base.h"

namespace kv {

// A round icon-only button; its tooltip is also its accessible name.
class KvIconButton : public KvButtonBase {
    Q_OBJECT
public:
    KvIconButton(KvIcon icon, const QString& tooltip, double iconSize = 20, KvColor color = KvColor::inkMuted, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    KvIconPart icon_;
    KvColor color_;
};

} // namespace kv
