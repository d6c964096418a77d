/*
 * Paints a fixed 40 px tile with a faint accent fill and border behind a centred icon.
 */
#include "app/components/brutalist_icon_tile.h"

#include "app/components/brutalist_style.h"
#include "app/design_system/kv_paint.h"
#include "app/theme/kv/kv_tokens.h"

#include <QPainter>

namespace kv {

BrutalistIconTile::BrutalistIconTile(KvIcon icon, QWidget* parent) : KvWidget(parent), icon_(std::move(icon)) {
    setFixedSize(40, 40);
}

void BrutalistIconTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = BrutalistStyle::accent();
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), BrutalistStyle::kRadius, withOpacity(accent, 0.10),
                 withOpacity(accent, 0.30));
    // The fill is translucent, so the solid colour it gives over the surface is worked out here
    // for the icon's contrast to be judged against.
    const QColor tint = mixColor(tokens().surface, accent, 0.10);
    paintKvIcon(p, QRectF(rect()), icon_, 20, tokens().readable(accent, tint, 3.0));
}

} // namespace kv
