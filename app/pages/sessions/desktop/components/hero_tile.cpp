/*
 * Paints a tile of fixed height from the data it holds: a label on top, a value with its unit, and
 * a caption below. Text is measured anew at each paint, so setData() only has to swap the data and
 * ask for a repaint.
 */
#include "app/pages/sessions/desktop/components/hero_tile.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace kv {

namespace {

// Fits the rows placed in paintBody(): label from 12 to 26, value from 28 to 58, caption from 84 -
// 24 = 60 to 74.
constexpr int kHeroTileHeight = 84;
constexpr double kHeroTilePad = 14;

TextStyle heroTileLabelStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 600, .letterSpacing = 1.2}); }
TextStyle heroTileValueStyle() {
    return KvTheme::sansStyle({.fontSize = 22, .fontWeight = 800, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}
TextStyle heroTileUnitStyle() { return KvTheme::sansStyle({.fontSize = 11, .fontWeight = 600}); }

} // namespace

HeroTile::HeroTile(HeroTileData data, QWidget* parent) : KvWidget(parent), data_(std::move(data)) {
    // Reads data_, because the parameter has already been moved from.
    setObjectName(QStringLiteral("heroTile:") + data_.label);
    setAccessibleName(data_.label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HeroTile::setData(HeroTileData data) {
    data_ = std::move(data);
    update();
}

KvColor HeroTile::valueColor() const { return data_.value == QStringLiteral("\u2014") ? KvColor::inkSubtle : KvColor::ink; }

QSize HeroTile::sizeHint() const { return QSize(150, kHeroTileHeight); }
QSize HeroTile::minimumSizeHint() const { return QSize(64, kHeroTileHeight); }

void HeroTile::paintBody(QPainter& p, const KvTokens& t) {
    // The half-pixel inset keeps a thin outline on whole pixels.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    KvPaint::box(p, r, 6, t.background, t.lineStrong);
    if (data_.accent) {
        // The clip makes the stripe follow the rounded corners; restore() lifts it again before
        // the text is drawn.
        p.save();
        p.setClipPath(KvPaint::roundedPath(r, 6, 6));
        p.fillRect(QRectF(0, 0, 3, height()), t.color(*data_.accent));
        p.restore();
    }
    const double scale = textScale();
    const double w = width() - 2 * kHeroTilePad;
    const TextStyle small = heroTileLabelStyle().copyWith({.color = t.readable(t.inkSubtle, t.background)});
    KvText::draw(p, QRectF(kHeroTilePad, 12, w, 14), small, data_.label, {.ellipsis = true, .textScale = scale});

    // The value and, after it, the unit; the value gives way (ellipsis) when both do not fit.
    const TextStyle unit = heroTileUnitStyle().copyWith({.color = t.readable(t.inkMuted, t.background)});
    // Includes a gap of 4. In a tile 150 wide, w is 122; a unit measuring 17.3 takes 18 + 4 = 22
    // and leaves the value at most 100.
    const double unitWidth =
        data_.unit ? std::ceil(KvText::measure(unit, *data_.unit, KvText::kUnbounded, {.textScale = scale}).width()) + 4 : 0;
    const TextStyle value = heroTileValueStyle().copyWith({.color = t.readable(t.color(valueColor()), t.background, 3.0)});
    const double valueWidth =
        std::min(w - unitWidth, std::ceil(KvText::measure(value, data_.value, KvText::kUnbounded, {.textScale = scale}).width()) + 1);
    // In a very narrow tile the unit can use up the whole width, and the value's width would turn
    // negative.
    const QRectF valueBox(kHeroTilePad, 28, std::max(0.0, valueWidth), 30);
    KvText::draw(p, valueBox, value, data_.value, {.alignment = Qt::AlignLeft | Qt::AlignBottom, .ellipsis = true, .textScale = scale});
    // This box ends 3 higher than the value's, at 55 instead of 58, which lifts the smaller text
    // towards the value's baseline.
    if (data_.unit)
        KvText::draw(p, QRectF(valueBox.right() + 4, 28, unitWidth, 27), unit, *data_.unit,
                     {.alignment = Qt::AlignLeft | Qt::AlignBottom, .textScale = scale});
    KvText::draw(p, QRectF(kHeroTilePad, height() - 24, w, 14), small, data_.caption, {.ellipsis = true, .textScale = scale});
}

} // namespace kv
