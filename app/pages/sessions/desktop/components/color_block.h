#pragma once

#include "app/design_system/kv_widget.h"

namespace kv {

// A block of a fixed size filled with one token colour (a rule, a swatch, a placeholder).
class ColorBlock : public KvWidget {
    Q_OBJECT
public:
    ColorBlock(KvColor color, QSize size, QWidget* parent = nullptr);
    KvColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KvColor color_;
};

} // namespace kv
