/*
 * Paints one period's sessions as a split red, amber and green bar with a legend, followed by
 * wrapping chips for the data sources. The counts are fixed at construction, and painting derives
 * the shares and texts from them each time. A running y position carries the layout downwards, so
 * each section's step decides where the next one starts. Without classified sessions a message
 * takes the place of bar and legend, and the sources are still drawn below it.
 */
#include "app/pages/teams/widgets/analytics/team_intensity_distribution.h"

#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {
TextStyle intensityCaption() { return KvTheme::sansStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.6}); }
TextStyle intensityText() { return KvTheme::sansStyle({.fontSize = 12, .fontWeight = 600}); }
} // namespace

TeamIntensityDistribution::TeamIntensityDistribution(TeamCounts intensityCounts, TeamCounts sourceCounts, QWidget* parent)
    : KvWidget(parent), red_(TeamAnalyticsComplete::countOf(intensityCounts, QStringLiteral("RED"))),
      amber_(TeamAnalyticsComplete::countOf(intensityCounts, QStringLiteral("AMBER"))),
      green_(TeamAnalyticsComplete::countOf(intensityCounts, QStringLiteral("GREEN"))), sources_(std::move(sourceCounts)) {
    setObjectName(QStringLiteral("TeamIntensityDistribution"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Stable, so sources with equal counts keep the order they came in.
    std::stable_sort(sources_.begin(), sources_.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
}

int TeamIntensityDistribution::percentOf(int count, int total) {
    // The 100.0 forces floating-point division: 1 of 8 is 12.5 and becomes 13. Each share is
    // rounded on its own, so the three needn't add up to 100; equal counts give 33 + 33 + 33 = 99.
    // A total of zero gives 0 instead of dividing.
    return total > 0 ? int(std::round(100.0 * count / total)) : 0;
}

QStringList TeamIntensityDistribution::legends() const {
    const int total = red_ + amber_ + green_;
    // paintBody() tests the same total before it indexes the three texts, so the two conditions
    // must stay alike.
    if (total == 0) return {};
    return {QStringLiteral("RED %1%").arg(percentOf(red_, total)), QStringLiteral("AMBER %1%").arg(percentOf(amber_, total)),
            QStringLiteral("GREEN %1%").arg(percentOf(green_, total))};
}

QStringList TeamIntensityDistribution::sourceChips() const {
    QStringList out;
    for (const auto& [source, count] : sources_) out << source.toUpper() + QStringLiteral(" · ") + QString::number(count);
    return out;
}

// Adds up to 156 whatever the counts are; the last term stands for two chip rows at the 30 pixel
// step used when painting.
QSize TeamIntensityDistribution::sizeHint() const { return QSize(400, 16 + 12 + 10 + 18 + 22 + 18 + 30 * 2); }

void TeamIntensityDistribution::paintBody(QPainter& p, const KvTokens& t) {
    const double scale = textScale();
    const double w = width();
    auto draw = [&](const QRectF& r, TextStyle style, const QColor& c, const QString& text, const QColor& bg) {
        // The text colour is worked out against the background passed in, so callers must name the
        // fill that really lies under the text.
        style.color = t.readable(c, bg);
        KvText::draw(p, r, style, text, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
    };
    double y = 0;
    const int total = red_ + amber_ + green_;
    if (total == 0) {
        draw(QRectF(0, y, w, 20), KvTheme::sansStyle({.fontSize = 13}), t.inkMuted, QStringLiteral("No intensity-classified sessions yet"),
             t.background);
        y += 30;
    } else {
        const QRectF bar(0, y, w, 12);
        QPainterPath clip;
        clip.addRoundedRect(bar, 4, 4);
        // The clip gives the bar its rounded ends while the parts stay plain rectangles. Restoring
        // the painter afterwards keeps the clip from cutting off the legend below.
        p.save();
        p.setClipPath(clip);
        double x = 0;
        const std::pair<int, QColor> parts[] = {{red_, t.red}, {amber_, t.amber}, {green_, t.green}};
        for (const auto& [count, colour] : parts) {
            // Widths stay fractional so the parts fill the bar: counts 1, 1 and 2 at width 400
            // give 100, 100 and 200. A zero count paints nothing.
            const double part = w * count / total;
            p.fillRect(QRectF(x, bar.top(), part, bar.height()), colour);
            x += part;
        }
        p.restore();
        y += 22;
        const QStringList texts = legends();
        double lx = 0;
        for (int i = 0; i < 3; ++i) {
            // Swatch and text share the index i, so parts and legends() must both keep the order
            // red, amber, green.
            p.fillRect(QRectF(lx, y + 5, 10, 10), parts[i].second);
            const double tw = KvText::measure(intensityText(), texts[i], KvText::kUnbounded, {.textScale = scale}).width() + 2;
            draw(QRectF(lx + 16, y, tw, 20), intensityText(), t.ink, texts[i], t.background);
            lx += 16 + tw + 18;
        }
        y += 32;
    }
    draw(QRectF(0, y, w, 16), intensityCaption(), t.inkMuted, QStringLiteral("DATA SOURCE"), t.background);
    y += 24;
    if (sources_.empty()) {
        draw(QRectF(0, y, w, 20), KvTheme::sansStyle({.fontSize = 13}), t.inkMuted, QStringLiteral("No sessions"), t.background);
        return;
    }
    double cx = 0;
    for (const QString& text : sourceChips()) {
        const double tw = KvText::measure(intensityText(), text, KvText::kUnbounded, {.textScale = scale}).width() + 2;
        // Wraps when the chip, its text plus 20 of padding, would pass the right edge. At width
        // 240, a chip 120 wide moves cx to 128, and a second one would end at 248, so it starts a
        // new row. The cx > 0 test keeps an overlong chip from leaving an empty row before it.
        if (cx > 0 && cx + tw + 20 > w) cx = 0, y += 30;
        const QRectF chip(cx, y, tw + 20, 24);
        p.setPen(QPen(t.line, 1));
        p.setBrush(t.raised);
        p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        draw(chip.adjusted(10, 0, -10, 0), intensityText(), t.ink, text, t.raised);
        cx += chip.width() + 8;
    }
}

} // namespace kv
