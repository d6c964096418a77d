/*
 * Fills a fixed rectangle with a token colour, looked up at paint time so it follows the current
 * tokens.
 */
#include "app/pages/sessions/desktop/components/color_block.h"

#include <QPainter>

namespace kv {

ColorBlock::ColorBlock(KvColor color, QSize size, QWidget* parent) : KvWidget(parent), color_(color) { setFixedSize(size); }

void ColorBlock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().color(color_));
}

} // namespace kv
