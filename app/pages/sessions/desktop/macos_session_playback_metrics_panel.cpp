/*
 * Paints the live metrics column by hand: four headline cards, a bar for each speed zone and an
 * intensity box. The page pushes metrics and units in through setMetrics, which asks for a repaint
 * when something changed. Painting and the text list draw on the same helpers and on the page's
 * zone and intensity rules, so what texts reports matches what is drawn. The layout is a single
 * running y position, which makes the order of the blocks in paintBody the order on screen.
 */
#include "app/pages/sessions/desktop/macos_session_playback_parts.h"

namespace kv {

// ---- metrics panel -------------------------------------------------------------------------------

namespace {

struct PanelCard {
    QString label, value;
    KvIcon icon;
    QColor color;
};

// A distance as the exports write it: whole metres, or kilometres with 2 decimals.
QString panelDistance(const char* key, double metres, MetricUnits units) {
    // The key selects the column definition that decides the format, and wholeMetres derives the
    // rounding from that same definition. The zone distances reuse the key of the total distance
    // and so look the same as the total.
    const MetricColumnDef& def = metricDef(QString::fromLatin1(key));
    return metricText(def, metres, units, wholeMetres(def));
}

// The list order is the order of the cards from top to bottom. The two distances follow the unit
// setting; the two counts are plain numbers.
std::vector<PanelCard> panelCards(const LiveMetrics& m, MetricUnits units, const KvTokens& t) {
    return {{QStringLiteral("Total Distance"), panelDistance("total_distance_m", m.totalDistance, units), DesktopIcons::arrowRight(), t.accent},
            {QStringLiteral("HMLD"), panelDistance("hmld_distance_m", m.hmldDistance, units), DesktopIcons::flame(), kPlaybackOrange},
            {QStringLiteral("Sprint Efforts"), QString::number(m.sprintEfforts), DesktopIcons::bolt(), kPlaybackPink},
            {QStringLiteral("HIE Count"), QString::number(m.hieCount), DesktopIcons::bolt(), kPlaybackPurple}};
}

// Replaces the alpha and does not multiply it, so the result is equally faint for an opaque and a
// translucent colour.
QColor panelTint(const QColor& c, double a) {
    QColor out = c;
    out.setAlphaF(a);
    return out;
}

} // namespace

PlaybackMetricsPanel::PlaybackMetricsPanel(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("playbackMetricsPanel"));
    // paintBody needs 626 pixels: the cards end at 320, the zone heading at 365, the four zones at
    // 517, and the intensity box runs from 534 to 626. The remaining 14 are space below it. Adding
    // a block or a card means raising this number, or the scroll area cuts the end off.
    setMinimumHeight(640);
}

void PlaybackMetricsPanel::setMetrics(const LiveMetrics& m, MetricUnits units) {
    // The page calls this on each frame while the panel is shown, so equal values return early and
    // cost no repaint.
    if (m == metrics_ && units.distance == units_.distance && units.speed == units_.speed) return;
    metrics_ = m;
    units_ = units;
    update();
}

// Lists the texts in the order paintBody draws them. A text added in one of the two has to be
// added in the other.
QStringList PlaybackMetricsPanel::texts() const {
    QStringList out{QStringLiteral("Live Metrics")};
    for (const PanelCard& c : panelCards(metrics_, units_, tokens())) out << c.label << c.value;
    out << QStringLiteral("Distance by Zone");
    for (const auto& z : MacOSSessionPlaybackPage::zonesOf(metrics_)) out << z.label << panelDistance("total_distance_m", z.distance, units_);
    const auto in = MacOSSessionPlaybackPage::intensityOf(metrics_);
    out << in.label << in.description << toStringAsFixed(metrics_.hmldPerMin(), 1) + QStringLiteral(" m/min HMLD");
    return out;
}

void PlaybackMetricsPanel::paintBody(QPainter& p, const KvTokens& t) {
    const double scale = textScale();
    p.fillRect(rect(), t.surface);
    p.fillRect(QRect(0, 0, 1, height()), t.line);
    // The left edge is the one-pixel border plus 16 of padding, and 33 also takes off 16 at the
    // right. A panel 280 wide leaves 247 for the content.
    const double left = 17, w = width() - 33;
    double y = 16;
    const auto text = [&](const QRectF& r, const QString& s, double size, int weight, const QColor& color, Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter) {
        KvText::draw(p, r, KvTheme::sansStyle({.fontSize = size, .fontWeight = weight, .color = color}), s, {.alignment = a, .textScale = scale});
    };
    const QColor muted = t.readable(t.inkMuted, t.surface);
    text(QRectF(left, y, w, 22), QStringLiteral("Live Metrics"), 15, 700, t.ink);
    y += 32;
    for (const PanelCard& c : panelCards(metrics_, units_, t)) {
        const QRectF box(left, y, w, 60);
        // The tint over the surface: the colour's text is made readable on that mix.
        const QColor fill = panelTint(c.color, 0.10);
        KvPaint::box(p, box, 8, fill, panelTint(c.color, 0.30));
        // Computes the opaque colour that the tint gives over the surface, since contrast has to
        // be measured against what is seen. The weights 0.1 and 0.9 must follow the 0.10 alpha of
        // the fill: a channel of 1.0 over a surface of 0.5 gives 0.1 + 0.45 = 0.55.
        const QColor mixed = QColor::fromRgbF(float(c.color.redF() * 0.1 + t.surface.redF() * 0.9), float(c.color.greenF() * 0.1 + t.surface.greenF() * 0.9),
                                              float(c.color.blueF() * 0.1 + t.surface.blueF() * 0.9));
        const QColor ink = t.readable(c.color, mixed);
        // The icon passes 3.0 as its contrast value, while the texts use the default of readable.
        paintKvIcon(p, QRectF(box.left() + 12, box.center().y() - 10, 20, 20), c.icon, 20, t.readable(c.color, mixed, 3.0));
        text(QRectF(box.left() + 44, box.top() + 8, box.width() - 52, 16), c.label, 11, 500, t.readable(t.inkMuted, mixed));
        text(QRectF(box.left() + 44, box.top() + 26, box.width() - 52, 26), c.value, 18, 700, ink);
        // A card is 60 high, which leaves a gap of 8 before the next.
        y += 68;
    }
    y += 4;
    p.fillRect(QRectF(left, y, w, 1), t.line);
    y += 13;
    text(QRectF(left, y, w, 20), QStringLiteral("Distance by Zone"), 13, 700, t.ink);
    y += 28;
    for (const auto& z : MacOSSessionPlaybackPage::zonesOf(metrics_)) {
        text(QRectF(left, y, w * 0.6, 16), z.label, 11, 500, muted);
        // Shares the label's line: the label keeps to the left 60 percent and the value is aligned
        // to the right edge of the full width.
        text(QRectF(left, y, w, 16), panelDistance("total_distance_m", z.distance, units_), 11, 600, t.ink, Qt::AlignRight | Qt::AlignVCenter);
        y += 20;
        const QRectF track(left, y, w, 8);
        KvPaint::box(p, track, 4, t.raised);
        // The clamp keeps the bar inside its track. A share of 0.25 on a track 247 wide fills
        // 61.75, and a share of 0 draws no bar at all.
        const double f = std::clamp(z.fraction, 0.0, 1.0);
        if (f > 0) KvPaint::box(p, QRectF(track.left(), track.top(), track.width() * f, 8), 4, z.color);
        y += 18;
    }
    y += 4;
    p.fillRect(QRectF(left, y, w, 1), t.line);
    y += 13;
    const auto in = MacOSSessionPlaybackPage::intensityOf(metrics_);
    const QRectF box(left, y, w, 92);
    KvPaint::box(p, box, 8, panelTint(in.color, 0.10), panelTint(in.color, 0.30));
    // Same mix as for the cards, here for the intensity colour, and likewise tied to the 0.10
    // alpha of the box.
    const QColor mixed = QColor::fromRgbF(float(in.color.redF() * 0.1 + t.surface.redF() * 0.9), float(in.color.greenF() * 0.1 + t.surface.greenF() * 0.9),
                                          float(in.color.blueF() * 0.1 + t.surface.blueF() * 0.9));
    p.setPen(Qt::NoPen);
    p.setBrush(in.color);
    p.drawEllipse(QRectF(box.left() + 12, box.top() + 17, 10, 10));
    text(QRectF(box.left() + 30, box.top() + 12, box.width() - 40, 20), in.label, 13, 700, t.ink);
    text(QRectF(box.left() + 12, box.top() + 36, box.width() - 24, 18), in.description, 11, 400, t.readable(t.inkMuted, mixed));
    text(QRectF(box.left() + 12, box.top() + 60, box.width() - 24, 22), toStringAsFixed(metrics_.hmldPerMin(), 1) + QStringLiteral(" m/min HMLD"), 14, 700,
         t.readable(in.color, mixed));
}

} // namespace kv
