/*
 * Draws a navigation entry as its icon, or as a text glyph when the icon is null. The static paint
 * does the drawing for any painter and box, so other widgets can use it without creating a
 * KvNavGlyph; paintEvent calls it with the widget's own item and its colour role.
 */
#include "app/components/kv_nav_glyph.h"

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {
TextStyle navGlyphStyle() { return KvTheme::monoStyle({.fontSize = 18, .fontWeight = 700, .height = 1.0}); }
} // namespace


KvNavGlyph::KvNavGlyph(const KvNavItem& item, KvColor color, QWidget* parent) : KvWidget(parent), item_(item), color_(color) {
    // Clicks and hover pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KvNavGlyph::setColorRole(KvColor color) {
    color_ = color;
    update();
}

void KvNavGlyph::paint(QPainter& p, const QRectF& box, const KvNavItem& item, const QColor& color) {
    if (!item.icon.isNull()) {
        paintKvIcon(p, box, item.icon, 18, color);
        return;
    }
    KvText::draw(p, box, navGlyphStyle().copyWith({.color = color}), item.glyph, {.alignment = Qt::AlignCenter});
}

void KvNavGlyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The role is resolved to a colour at each paint, so it follows the current tokens.
    paint(p, rect(), item_, tokens().color(color_));
}

} // namespace kv
