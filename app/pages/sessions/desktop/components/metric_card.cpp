/*
 * Measures and paints a fixed-height card holding an icon, a label, a value and a subtitle. The
 * layout size comes from sizeHint, which takes the larger of the width the window allows and the
 * width the texts need. Painting repeats the insets and text scale used in measuring, so a change
 * on one side must be made on the other too. Hover reaches the painting as one number that drives
 * the tint, the border colour and the border width.
 */
#include "app/pages/sessions/desktop/components/metric_card.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr int kMetricCardHeight = 112;
const QColor kMetricCardRed = argb(0xFFFF4A3D);

TextStyle metricCardLabelStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 600, .letterSpacing = 1.0}); }
TextStyle metricCardValueStyle() {
    return KvTheme::sansStyle({.fontSize = 22, .fontWeight = 800, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}
TextStyle metricCardSubtitleStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 500, .letterSpacing = 0.6}); }

} // namespace

MetricCard::MetricCard(KvIcon icon, QString label, QString value, QString subtitle, QWidget* parent)
    : KvWidget(parent), icon_(icon), label_(std::move(label)), value_(std::move(value)), subtitle_(std::move(subtitle)) {
    // Read from label_, because the label parameter has already been moved from.
    setObjectName(QStringLiteral("metricCard:") + label_);
    setAccessibleName(label_);
    trackHover(150);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int MetricCard::widthFor(double windowWidth) {
    // A 1400 wide window gives (1400 - 816) / 4 = 146. At 1024 the result is 52, raised to 120,
    // while at 1000 it is 468, cut to 200, so the card gets narrower when the window crosses 1024.
    const double w = windowWidth >= 1024 ? (windowWidth - 816) / 4 : (windowWidth - 64) / 2;
    return int(std::clamp(w, 120.0, 200.0));
}

int MetricCard::contentWidth() const {
    const double scale = textScale();
    const auto width = [scale](const TextStyle& style, const QString& text) {
        return KvText::measure(style, text, KvText::kUnbounded, {.textScale = scale}).width();
    };
    // Left inset, icon box, gap, text and right inset: the label is painted from x = 52 and stops
    // 12 short of the edge.
    const double label = 14 + 28 + 10 + width(metricCardLabelStyle(), label_) + 12;
    const double value = 14 + width(metricCardValueStyle(), value_) + 14;
    const double subtitle = 14 + width(metricCardSubtitleStyle(), this->subtitle()) + 14;
    // Rounded up, since losing a fraction of a pixel could make the widest text elide.
    return int(std::ceil(std::max({label, value, subtitle})));
}

// The width the window gives, or more when a text would not fit: a figure is never cut.
QSize MetricCard::sizeHint() const { return QSize(std::max(widthFor(displayWidth(this)), contentWidth()), kMetricCardHeight); }
QSize MetricCard::minimumSizeHint() const { return QSize(std::max(120, contentWidth()), kMetricCardHeight); }

void MetricCard::paintBody(QPainter& p, const KvTokens& t) {
    const double h = hoverValue();
    const QColor tintBase = t.isDark() ? QColor(255, 255, 255) : QColor(0, 0, 0);
    // As h goes from 0 to 1 the tint rises from 0.02 to 0.05 in dark and to 0.04 in light.
    const double tint = t.isDark() ? 0.02 + 0.03 * h : 0.02 + 0.02 * h;
    const QColor border = mixColor(KorvaneTheme::getBorderColor(this), kMetricCardRed, h);
    const double borderWidth = 1 + h;
    KvPaint::box(p, QRectF(rect()), 8, withOpacity(tintBase, tint), border, borderWidth);

    // What the texts stand on: the surface behind the card with its tint.
    const QColor behind = mixColor(t.surface, tintBase, tint);
    const double scale = textScale();
    const QRectF iconBox(14, 14, 28, 28);
    KvPaint::box(p, iconBox, 6, withOpacity(kMetricCardRed, 0.10), withOpacity(kMetricCardRed, 0.30));
    // The icon stands on its own red box, so its contrast is judged against the backdrop with that
    // 10 percent of red mixed in.
    paintKvIcon(p, iconBox, icon_, 16, t.readable(kMetricCardRed, mixColor(behind, kMetricCardRed, 0.10), 3.0));
    const double textLeft = iconBox.right() + 10;
    KvText::draw(p, QRectF(textLeft, iconBox.top(), width() - textLeft - 12, iconBox.height()),
                 metricCardLabelStyle().copyWith({.color = t.readable(t.inkMuted, behind)}), label_,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
    KvText::draw(p, QRectF(14, 50, width() - 28, 30), metricCardValueStyle().copyWith({.color = t.ink}), value_,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
    KvText::draw(p, QRectF(14, 84, width() - 28, 16), metricCardSubtitleStyle().copyWith({.color = t.readable(t.inkMuted, behind)}),
                 subtitle(), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
}

} // namespace kv
