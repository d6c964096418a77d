#pragma once

#include "app/design_system/kv_widget.h"

namespace kv {

// A block of a fixed size filled with a colour role (a legend swatch, a marker square).
class KvColorBlock : public KvWidget {
    Q_OBJECT
public:
    KvColorBlock(KvColor color, QSize size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KvColor color_;
};

} // namespace kv
