#pragma once

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"

namespace kv {

// The 40-pixel icon tile of the template sheets' headers: the accent on a 10 % tint with a 30 %
// border, the icon made readable on that tint.
class BrutalistIconTile : public KvWidget {
public:
    BrutalistIconTile(KvIcon icon, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KvIcon icon_;
};

} // namespace kv
