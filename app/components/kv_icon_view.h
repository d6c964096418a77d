#pragma once

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/kv_widget.h"

namespace kv {

// An icon of a given size in a token colour.
class KvIconView : public KvWidget {
    Q_OBJECT
public:
    KvIconView(KvIcon icon, double size, KvColor color, QWidget* parent = nullptr);
    void setColorRole(KvColor color);
    void setIcon(KvIcon icon);
    KvIcon icon() const { return icon_.icon; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KvIconPart icon_;
    KvColor color_;
};

} // namespace kv
