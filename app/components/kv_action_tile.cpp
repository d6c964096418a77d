/*
 * Draws a fixed-size tap tile whose hover value blends fill, border and icon from their resting to
 * their accented colours, while the label keeps the plain ink.
 */
#include "app/components/kv_action_tile.h"

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

KvActionTile::KvActionTile(const QString& label, KvIcon icon, QWidget* parent)
    : KvTapWidget(parent), label_(label), icon_(icon) {
    setAccessibleName(label);
    trackHover(120);
    setClickable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize KvActionTile::sizeHint() const {
    // Left pad 14, icon 14, gap 8 and right pad 14 surround the label, so 61.3 px of text gives
    // 111.3, rounded up to 112. The label's start at x = 36 in paintEvent() is the first three
    // added up, so the two must change together.
    const QSizeF s = KvText::measure(KvTheme::sans(12, 700, {}, 1.0), label_, KvText::kUnbounded, {.textScale = textScale()});
    return QSize(int(std::ceil(14 + 14 + 8 + s.width() + 14)), int(std::ceil(24 + std::max(14.0, s.height()))));
}

void KvActionTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    const double h = hoverValue();
    KvPaint::box(p, rect(), 6, mixColor(t.surface, t.background, h), mixColor(t.lineStrong, t.accent, h));
    paintKvIcon(p, QRectF(14, (height() - 14) / 2.0, 14, 14), icon_, 14, mixColor(t.ink, t.accent, h));
    KvText::draw(p, QRectF(36, 0, width() - 36, height()), KvTheme::sans(12, 700, t.ink, 1.0), label_,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
}

} // namespace kv
