/*
 * Fills a fixed-size widget with one colour role, looked up in the tokens at each paint.
 */
#include "app/components/kv_color_block.h"

#include <QPainter>

namespace kv {

KvColorBlock::KvColorBlock(KvColor color, QSize size, QWidget* parent) : KvWidget(parent), color_(color) { setFixedSize(size); }

void KvColorBlock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().color(color_));
}

} // namespace kv
