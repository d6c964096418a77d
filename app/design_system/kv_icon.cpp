/*
 * Draws an icon of any kind centred in a box in a single colour. An SVG icon is rendered once per
 * size, device ratio and colour, tinted and kept in a cache; if its file is absent or unreadable,
 * the icon's font glyph stands in. Text icons and glyphs share one drawing helper, and menu icons
 * go through the same painting into a pixmap.
 */
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_menu_icon.h"

#include "app/theme/kv/kv_fonts.h"

#include <QFile>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <cmath>

namespace kv {

QString kvIconsDir() {
    // Worked out on the first call and kept for the whole run, even when the result is empty.
    static const QString dir = [] {
        const QString assets = KvFonts::assetsDir();
        return assets.isEmpty() ? QString() : assets + QStringLiteral("/icons");
    }();
    return dir;
}

bool kvIconFileExists(const KvIcon& icon) {
    return icon.kind == KvIcon::Kind::svg && !kvIconsDir().isEmpty() &&
           QFile::exists(kvIconsDir() + QLatin1Char('/') + icon.name + QStringLiteral(".svg"));
}

namespace {

// Tinted renderings by file, pixel size, device ratio and colour.
QImage svgImage(const QString& name, int px, qreal dpr, QRgb color) {
    static QHash<QString, QImage> cache;
    // A 14 pixel "gear" at ratio 2 in opaque 336699 has the key "gear|14|2|ff336699".
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(px).arg(dpr).arg(color, 0, 16);
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    QImage img;
    QSvgRenderer renderer(kvIconsDir() + QLatin1Char('/') + name + QStringLiteral(".svg"));
    if (renderer.isValid()) {
        // Rounded up to whole device pixels: 14 at ratio 1.25 is 17.5, so the side is 18.
        const int side = int(std::ceil(px * dpr));
        img = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, side, side));
        // SourceIn keeps the drawing's transparency and replaces its colours, so just the shape of
        // the SVG matters.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(img.rect(), QColor::fromRgba(color));
        p.end();
        // Set after painting, so that the drawing above works in device pixels.
        img.setDevicePixelRatio(dpr);
    }
    // The cache is emptied as a whole once it passes 2000 entries. An unreadable file is stored as
    // a null image, so it is not parsed again at each paint.
    if (cache.size() > 2000) cache.clear();
    cache.insert(key, img);
    return img;
}

void paintGlyph(QPainter& p, const QRectF& box, const QString& family, const QString& text, double size, const QColor& color,
                int weight = 400) {
    QFont f(family);
    f.setPointSizeF(KvFonts::pixelsToPoints(size));
    f.setWeight(QFont::Weight(weight));
    // Saving and restoring keeps the caller's font and pen as they were.
    p.save();
    p.setFont(f);
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

} // namespace

QSize KvIconPart::side(double padding) const {
    // Padding counts on both sides: 18 with a padding of 4.5 gives 27.
    const int n = int(std::ceil(size + 2 * padding));
    return {n, n};
}

void paintKvIcon(QPainter& p, const QRectF& box, const KvIcon& icon, double size, const QColor& color) {
    switch (icon.kind) {
    case KvIcon::Kind::none: return;
    case KvIcon::Kind::svg:
        // A recording device (the readability check's, a paint engine of the User kind) keeps texts
        // only: it gets the icon's glyph, so the icon's colour is checked with or without the SVGs.
        if (!(p.paintEngine() && p.paintEngine()->type() == QPaintEngine::User && icon.codepoint) && kvIconFileExists(icon)) {
            const QImage img = svgImage(icon.name, int(std::round(size)), p.device() ? p.device()->devicePixelRatioF() : 1.0, color.rgba());
            if (!img.isNull()) {
                // The image was rendered at a whole size but is drawn at the exact one: 14.4 is
                // rendered at 14 and stretched slightly.
                const QPointF topLeft(box.center().x() - size / 2, box.center().y() - size / 2);
                p.drawImage(QRectF(topLeft, QSizeF(size, size)), img);
                return;
            }
        }
        // Without a glyph to fall back on, nothing is drawn.
        if (!icon.codepoint) return;
        [[fallthrough]];
    case KvIcon::Kind::material: {
        const QString family = KvFonts::materialIconFamily();
        if (family.isEmpty()) return;
        const char32_t cp = icon.codepoint;
        // The length of 1 is needed because a single code point has no terminator.
        paintGlyph(p, box, family, QString::fromUcs4(&cp, 1), size, color);
        return;
    }
    case KvIcon::Kind::text:
        paintGlyph(p, box, KvFonts::resolveFamily(QStringLiteral("KvMono")), icon.name, size, color, 700);
        return;
    }
}

QIcon kvMenuIcon(const KvIcon& icon, const QColor& color) {
    QPixmap pm(32, 32);
    // At ratio 2 the 32 pixels span 16 units, so the icon is painted in a 16 by 16 box and stays
    // sharp on dense screens.
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paintKvIcon(p, QRectF(0, 0, 16, 16), icon, 16, color);
    p.end();
    return QIcon(pm);
}

} // namespace kv
