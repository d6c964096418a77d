/*
 * Builds a player's trend card from one PlayerPerformance copy: toggles on top, a painted chart
 * below, change tiles at the foot. New data and toggle taps both end in rebuild(), which drops the
 * whole body and creates it again from performance_ and shown_. The chart receives its own copies
 * of the points and of the shown metrics, sorts the points by date and passes the figures through
 * TrendChartMath. Painting, tooltips and the text accessors draw on those same helpers, so a
 * change there reaches them together.
 */
#include "app/pages/players/player_performance_trends.h"

#include "app/design_system/kv_button_base.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/config/metric_catalog.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"
#include "app/utils/plural_text.h"
#include "platform/base/date_format.h"
#include "platform/base/number_format.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// This order decides how toggles, series and tiles line up. The enum values also serve as indexes
// into shown_, toggles_ and the change array in rebuild(), so distance must stay 0, hmld 1 and hsr
// 2.
constexpr TrendMetric kTrendMetrics[] = {TrendMetric::distance, TrendMetric::hmld, TrendMetric::hsr};

// Toggle, line and tile of a metric take their colour from here, which is what ties them together
// for the reader. The switch has no default, so a compiler can warn when an enumerator is added
// without a case.
KvColor trendColor(TrendMetric m) {
    switch (m) {
    case TrendMetric::distance: return KvColor::blue;
    case TrendMetric::hmld: return KvColor::amber;
    case TrendMetric::hsr: break;
    }
    return KvColor::green;
}

// Returns the raw figure before any scaling. The plotted series and the tooltip both read through
// here and so refer to the same field.
double trendValue(const PerformanceDataPoint& p, TrendMetric m) {
    switch (m) {
    case TrendMetric::distance: return p.totalDistance;
    case TrendMetric::hmld: return p.hmldDistance;
    case TrendMetric::hsr: break;
    }
    return p.hsrDistance;
}

// A translucent colour laid over an opaque one.
QColor trendBlend(const QColor& top, const QColor& bottom) {
    // Each channel is weighted by the top colour's alpha: at 0.14 the result is 14% top and 86%
    // bottom. The result is opaque, so it can serve as the ground against which readable() picks a
    // text colour.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)), float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

QString trendDate(const DateTime& d) { return formatDate(d, DateForm::shortWithoutYear); }

// The weight changes with the state, so the size hint and the painter must both use this style; a
// bold label measured at the normal weight could be cut off.
TextStyle trendToggleStyle(bool on) { return KvTheme::sansStyle({.fontSize = 12.5, .fontWeight = on ? 700 : 500}); }

// A metric's toggle chip: tinted with its colour and ticked while on (selected).
KvTileButton* trendMetricToggle(const QString& label, KvColor color, bool on, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setAccessibleName(label);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setSelected(on);
    // The widths match the painter's offsets. Off, 28 covers 14 before the label and 14 after it;
    // on, 46 adds the 18 that the tick takes. In both states the text rectangle ends up 4 pixels
    // wider than the label.
    const auto hint = [label](const KvTileButton& b) {
        const QFontMetricsF fm(b.fontFor(trendToggleStyle(b.isSelected())));
        return QSize(int(std::ceil(fm.horizontalAdvance(label) + (b.isSelected() ? 46 : 28))), int(std::ceil(30 * b.textScale())));
    };
    b->setSizeHint(hint);
    b->setMinimumSizeHint(hint);
    b->setPainter([label, color](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const QColor tone = t.color(color);
        const QRectF r = QRectF(b.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = b.isSelected() ? tone : t.surface;
        if (b.isSelected()) fill.setAlphaF(0.14);
        // The label and tick colours are chosen against this blended ground, not against the
        // translucent tint, because contrast depends on the colour finally seen.
        const QColor bg = b.isSelected() ? trendBlend(fill, t.surface) : t.surface;
        KvPaint::box(p, r, r.height() / 2, bg, b.isSelected() ? tone : t.inkMuted);
        double x = 14;
        if (b.isSelected()) {
            paintKvIcon(p, QRectF(x - 2, 0, 18, b.height()), KvIcon::material(MaterialIcons::check), 15, t.readable(tone, bg));
            x += 18;
        }
        p.setFont(b.fontFor(trendToggleStyle(b.isSelected())));
        p.setPen(b.isSelected() ? t.readable(tone, bg) : t.ink);
        p.drawText(QRectF(x, 0, b.width() - x - 10, b.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    });
    return b;
}

// One change tile: the label, a trend arrow and the change, on a block tinted with the colour.
class TrendSummaryTile : public KvWidget {
public:
    TrendSummaryTile(const QString& label, std::optional<double> change, KvColor color, QWidget* parent)
        : KvWidget(parent), label_(label), change_(change), color_(color) {
        setMinimumHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The tile's text is painted by hand, so the accessible name has to carry the label and
        // the change for screen readers.
        setAccessibleName(label + QLatin1Char(' ') + TrendChartMath::changeText(change));
    }
    QSize sizeHint() const override { return {120, int(std::ceil(44 * textScale()))}; }
    QSize minimumSizeHint() const override { return {60, sizeHint().height()}; }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        QColor tint = t.color(color_);
        tint.setAlphaF(0.12);
        const QColor bg = trendBlend(tint, t.surface);
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, bg, Qt::transparent);
        const QFont labelFont = fontFor(KvTheme::sansStyle({.fontSize = 12, .fontWeight = 600}));
        const QFont valueFont = fontFor(KvTheme::monoStyle({.fontSize = 13, .fontWeight = 800}));
        const QString value = TrendChartMath::changeText(change_);
        const QColor valueColor = t.readable(t.color(TrendChartMath::changeColor(change_)), bg);
        // No arrow is drawn for a missing change or for exactly zero, the same two cases that
        // changeColor() shows muted.
        const bool icon = change_ && *change_ != 0;
        // The label may take at most 45% of the tile, 54 pixels of 120, and is elided beyond that,
        // which leaves the rest for the arrow and the figure.
        const double labelW = std::min(QFontMetricsF(labelFont).horizontalAdvance(label_), width() * 0.45);
        const double valueW = QFontMetricsF(valueFont).horizontalAdvance(value);
        const double total = labelW + 8 + (icon ? 20 : 0) + valueW;
        // Centres label, arrow and figure as one group: with 123 pixels of content in a 160 pixel
        // tile it starts at 18.5. When the content is too wide the start stays at 6, so the
        // label's beginning remains visible.
        double x = std::max(6.0, (width() - total) / 2);
        p.setFont(labelFont);
        p.setPen(t.readable(t.color(color_), bg));
        p.drawText(QRectF(x, 0, labelW, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(labelFont).elidedText(label_, Qt::ElideRight, labelW));
        x += labelW + 8;
        if (icon) {
            const bool up = *change_ > 0;
            paintKvIcon(p, QRectF(x, 0, 18, height()), KvIcon::material(up ? 0xe8e5 : 0xe8e3), 16, t.readable(up ? t.green : t.red, bg));
            x += 20;
        }
        p.setFont(valueFont);
        p.setPen(valueColor);
        p.drawText(QRectF(x, 0, valueW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, value);
    }

private:
    QString label_;
    std::optional<double> change_;
    KvColor color_;
};

} // namespace

// ---- math ---------------------------------------------------------------------------------

double TrendChartMath::plotted(double value, std::optional<double> average, bool normalised) {
    if (!normalised) return value;
    // Without a usable average there is nothing to divide by, so the point goes to 0. Otherwise
    // 6000 against an average of 5000 becomes 120.
    if (!average || *average == 0) return 0;
    return value / *average * 100.0;
}

std::optional<double> TrendChartMath::average(const std::vector<double>& values) {
    // Returning no value for an empty list keeps the division below from running with a zero
    // count.
    if (values.empty()) return std::nullopt;
    double sum = 0;
    for (double v : values) sum += v;
    return sum / double(values.size());
}

namespace {
// The catalogue metric a trend series plots (all three are distances in metres).
const MetricColumnDef& trendMetricDef(TrendMetric m) {
    switch (m) {
    case TrendMetric::hmld: return metricDef(QStringLiteral("hmld_distance_m"));
    case TrendMetric::hsr: return metricDef(QStringLiteral("hsr_distance_m"));
    case TrendMetric::distance: break;
    }
    return metricDef(QStringLiteral("total_distance_m"));
}
} // namespace

QString TrendChartMath::axisTitle(const std::vector<TrendMetric>& shown, DistanceUnit unit) {
    // With no metric selected this still yields the unit, but the chart returns before drawing a
    // title in that case.
    if (shown.size() >= 2) return QStringLiteral("% of average");
    return label(unit);
}

QString TrendChartMath::axisLabel(double value, const std::vector<TrendMetric>& shown, DistanceUnit unit) {
    // Only a single series has one definition to format with. Percentages come out as bare numbers
    // because the axis title already carries the sign.
    if (shown.size() == 1) {
        const MetricColumnDef& m = trendMetricDef(shown[0]);
        return metricFigure(m, value, {unit}, wholeMetres(m));
    }
    return toStringAsFixed(value, 0);
}

// For example, 11 points give ceil(2.2) = 3 and label indexes 0, 3, 6 and 9, while 28 points give
// 6 and five labels. Zero points give 1, so a loop that advances by this step moves on.
int TrendChartMath::bottomLabelStep(int points) { return points <= 10 ? 1 : int(std::ceil(double(points) / 5.0)); }

QString TrendChartMath::changeText(std::optional<double> change) {
    if (!change) return QStringLiteral("—");
    // Only the plus has to be added by hand; a negative number brings its own sign.
    return (*change > 0 ? QStringLiteral("+") : QString()) + toStringAsFixed(*change, 1) + QStringLiteral("%");
}

KvColor TrendChartMath::changeColor(std::optional<double> change) {
    if (!change || *change == 0) return KvColor::inkMuted;
    return *change > 0 ? KvColor::green : KvColor::red;
}

QString TrendChartMath::tooltipValue(TrendMetric metric, double value, DistanceUnit unit) {
    // Uses metricText(), which includes the unit, where the axis uses metricFigure() and leaves
    // the unit to its title.
    const MetricColumnDef& m = trendMetricDef(metric);
    return metricText(m, value, {unit}, wholeMetres(m));
}

// ---- card ---------------------------------------------------------------------------------

PlayerPerformanceTrends::PlayerPerformanceTrends(const PlayerPerformance& performance, DistanceUnit distanceUnit, QWidget* parent)
    : KvWidget(parent), performance_(performance), distanceUnit_(distanceUnit) {
    setObjectName(QStringLiteral("PlayerPerformanceTrends"));
    auto* v = new QVBoxLayout(this);
    // The layout has to exist before rebuild(), which adds the body to it.
    v->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void PlayerPerformanceTrends::setPerformance(const PlayerPerformance& performance) {
    // shown_ is left alone, so the user's choice of metrics survives new data.
    performance_ = performance;
    rebuild();
}

QString PlayerPerformanceTrends::metricLabel(TrendMetric m) {
    switch (m) {
    case TrendMetric::distance: return QStringLiteral("Distance");
    case TrendMetric::hmld: return QStringLiteral("HMLD");
    case TrendMetric::hsr: break;
    }
    return QStringLiteral("HSR");
}

void PlayerPerformanceTrends::setShown(TrendMetric m, bool on) {
    shown_[size_t(m)] = on;
    rebuild();
}

std::vector<TrendMetric> PlayerPerformanceTrends::shownMetrics() const {
    std::vector<TrendMetric> out;
    // Walks the fixed order, so the result does not depend on the order in which metrics were
    // switched on.
    for (TrendMetric m : kTrendMetrics)
        if (shown_[size_t(m)]) out.push_back(m);
    return out;
}

QString PlayerPerformanceTrends::emptyText() const {
    return performance_.trendData.empty() ? QStringLiteral("No performance trend data available") : QString();
}

QString PlayerPerformanceTrends::sessionsText() const {
    return QStringLiteral("Last ") + countOf(qint64(performance_.trendData.size()), QStringLiteral("session"));
}

QString PlayerPerformanceTrends::chartMessage() const { return chart_ ? chart_->message() : QString(); }
QString PlayerPerformanceTrends::axisTitle() const { return TrendChartMath::axisTitle(shownMetrics(), distanceUnit_); }
QStringList PlayerPerformanceTrends::tileTexts() const { return tileTexts_; }
// chart_ is null while there are no points, hence the empty result.
std::vector<double> PlayerPerformanceTrends::plottedValues(TrendMetric m) const { return chart_ ? chart_->plotted(m) : std::vector<double>{}; }

void PlayerPerformanceTrends::rebuild() {
    // A tapped toggle lives inside the old body and its signal may still be running, so the body
    // is deleted later rather than at once. Hiding it first keeps it from showing beside the new
    // one until then.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    // These must be reset before the early return for empty data, or they would keep pointing at
    // widgets that are about to be deleted.
    toggles_ = {};
    chart_ = nullptr;
    tileTexts_.clear();
    body_ = new QWidget(this);
    layout()->addWidget(body_);
    auto* v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    if (performance_.trendData.empty()) {
        auto* empty = new KvLabel(emptyText(), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, body_);
        empty->setReadableOn(KvColor::surface);
        empty->setAlignment(Qt::AlignCenter);
        v->addWidget(empty);
        return;
    }
    auto* title = new KvLabel(QStringLiteral("Performance Trends"), KvTheme::sansStyle({.fontSize = 15, .fontWeight = 700}), KvColor::ink, body_);
    title->setReadableOn(KvColor::surface);
    auto* count = new KvLabel(sessionsText(), KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, body_);
    count->setReadableOn(KvColor::surface);
    v->addWidget(title);
    v->addWidget(count);
    auto* toggles = new QHBoxLayout;
    toggles->setSpacing(8);
    for (TrendMetric m : kTrendMetrics) {
        auto* t = trendMetricToggle(metricLabel(m), trendColor(m), shown_[size_t(m)], body_);
        t->setObjectName(QStringLiteral("trendToggle_") + metricLabel(m));
        // shown_ is read when the tap happens, so the tap flips the current state. setShown() then
        // rebuilds, which replaces this very toggle.
        connect(t, &KvButtonBase::tapped, this, [this, m] { setShown(m, !shown_[size_t(m)]); });
        toggles_[size_t(m)] = t;
        toggles->addWidget(t);
    }
    toggles->addStretch();
    v->addLayout(toggles);
    chart_ = new TrendChartView(performance_.trendData, shownMetrics(), distanceUnit_, body_);
    v->addWidget(chart_);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    // Below four points the tiles show the dash, whatever change figures performance_ holds.
    const bool changes = performance_.trendData.size() >= 4;
    for (TrendMetric m : shownMetrics()) {
        // Indexed by the enum value, so the entries must stay in enum order.
        const double all[] = {performance_.distanceChange, performance_.hmldChange, performance_.hsrChange};
        const std::optional<double> change = changes ? std::optional<double>(all[size_t(m)]) : std::nullopt;
        tiles->addWidget(new TrendSummaryTile(metricLabel(m), change, trendColor(m), body_), 1);
        // Collected with the same changeText() and in the same order as the tiles, so tileTexts()
        // matches what they paint.
        tileTexts_ << metricLabel(m) + QLatin1Char(' ') + TrendChartMath::changeText(change);
    }
    v->addLayout(tiles);
}

// The card paints nothing itself; its labels, toggles, chart and tiles do the drawing.
void PlayerPerformanceTrends::paintEvent(QPaintEvent*) {}

// ---- chart --------------------------------------------------------------------------------

TrendChartView::TrendChartView(std::vector<PerformanceDataPoint> points, std::vector<TrendMetric> shown, DistanceUnit distanceUnit,
                               QWidget* parent)
    : KvWidget(parent), points_(std::move(points)), shown_(std::move(shown)), distanceUnit_(distanceUnit) {
    // The line, the date labels and the hover index all rely on oldest-first order. The sort is
    // stable, so points with the same instant keep the order they came in.
    std::stable_sort(points_.begin(), points_.end(), [](const PerformanceDataPoint& a, const PerformanceDataPoint& b) {
        return a.date.microsecondsSinceEpoch() < b.date.microsecondsSinceEpoch();
    });
    // Without tracking, Qt reports pointer moves only while a button is held, and the hover
    // tooltip would not appear.
    setMouseTracking(true);
    setObjectName(QStringLiteral("trendChart"));
}

std::vector<double> TrendChartView::plotted(TrendMetric m) const {
    if (std::find(shown_.begin(), shown_.end(), m) == shown_.end()) return {};
    std::vector<double> values;
    for (const PerformanceDataPoint& p : points_) values.push_back(trendValue(p, m));
    // The average covers the metric's points in this chart only: 4000 and 6000 average 5000 and
    // are plotted as 80 and 120. This puts metrics of different size on one scale.
    const std::optional<double> avg = TrendChartMath::average(values);
    const bool normalised = shown_.size() >= 2;
    for (double& v : values) v = TrendChartMath::plotted(v, avg, normalised);
    return values;
}

QStringList TrendChartView::bottomLabels() const {
    QStringList out;
    // paintBody() uses the same step, which keeps this list equal to the labels drawn.
    const int step = TrendChartMath::bottomLabelStep(int(points_.size()));
    for (size_t i = 0; i < points_.size(); i += size_t(step)) out << trendDate(points_[i].date);
    return out;
}

QString TrendChartView::message() const { return shown_.empty() ? QStringLiteral("Select at least one metric to display") : QString(); }

QString TrendChartView::tooltipAt(int i) const {
    // An index outside the points gives an empty text. Otherwise the lines show real values, even
    // while the chart plots percentages.
    if (i < 0 || i >= int(points_.size())) return {};
    QStringList lines;
    for (TrendMetric m : shown_)
        lines << PlayerPerformanceTrends::metricLabel(m) + QStringLiteral(": ") + TrendChartMath::tooltipValue(m, trendValue(points_[size_t(i)], m), distanceUnit_);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + formatDate(points_[size_t(i)].date, DateForm::shortForm);
}

// The margins hold the axis labels on the left (56), the title on top (22) and the dates below
// (28), with 14 on the right. At 480 by 240 the plot is 410 by 190. The minimum of 10 keeps later
// divisions by the width away from zero.
QRectF TrendChartView::plotRect() const { return QRectF(56, 22, std::max(10, width() - 70), std::max(10, height() - 50)); }

void TrendChartView::paintBody(QPainter& p, const KvTokens& t) {
    const QColor muted = t.readable(t.inkMuted, t.surface);
    const QFont small = fontFor(KvTheme::sansStyle({.fontSize = 10.5}));
    p.setFont(small);
    if (shown_.empty()) {
        p.setPen(muted);
        p.drawText(rect(), Qt::AlignCenter, message());
        return;
    }
    const QRectF plot = plotRect();
    std::vector<std::vector<double>> series;
    double lo = 0, hi = 0;
    // The first value sets both ends, so the range follows the data instead of being stretched to
    // include zero.
    bool first = true;
    for (TrendMetric m : shown_) {
        series.push_back(plotted(m));
        for (double v : series.back()) {
            lo = first ? v : std::min(lo, v);
            hi = first ? v : std::max(hi, v);
            first = false;
        }
    }
    // Equal values, or no values, would make yOf() divide by zero. A flat 5000 becomes 4999 to
    // 5001, and a flat 0 becomes 0 to 1.
    if (hi - lo < 1e-9) {
        hi += 1;
        lo = std::max(0.0, lo - 1);
    }
    // Leaves 8% of the range free at each end so dots do not sit on the border: 80 to 120 becomes
    // 76.8 to 123.2.
    const double pad = (hi - lo) * 0.08;
    lo -= pad;
    hi += pad;
    // Screen y grows downwards, so lo maps to the bottom edge and hi to the top.
    auto yOf = [&](double v) { return plot.bottom() - (v - lo) / (hi - lo) * plot.height(); };
    const int n = int(points_.size());
    // A single point goes to the middle, since n - 1 would be a zero divisor.
    auto xOf = [&](int i) { return n <= 1 ? plot.center().x() : plot.left() + plot.width() * double(i) / double(n - 1); };

    // Horizontal grid lines and their labels, left and bottom borders.
    QPen grid(t.lineStrong, 1);
    // Five lines with both ends included: 76.8 to 123.2 gives 76.8, 88.4, 100, 111.6 and 123.2.
    for (int k = 0; k <= 4; ++k) {
        const double v = lo + (hi - lo) * k / 4;
        const double y = yOf(v);
        p.setPen(grid);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(muted);
        p.drawText(QRectF(0, y - 8, plot.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter, TrendChartMath::axisLabel(v, shown_, distanceUnit_));
    }
    p.setPen(QPen(t.lineStrong, 1.5));
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.setPen(muted);
    p.drawText(QRectF(0, 0, width(), 18), Qt::AlignLeft | Qt::AlignVCenter, TrendChartMath::axisTitle(shown_, distanceUnit_));
    const int step = TrendChartMath::bottomLabelStep(n);
    for (int i = 0; i < n; i += step)
        p.drawText(QRectF(xOf(i) - 30, plot.bottom() + 4, 60, 18), Qt::AlignHCenter | Qt::AlignTop, trendDate(points_[size_t(i)].date));

    // One line with dots per series.
    for (size_t s = 0; s < shown_.size(); ++s) {
        const QColor tone = t.color(trendColor(shown_[s]));
        QPainterPath path;
        for (int i = 0; i < n; ++i) {
            const QPointF pt(xOf(i), yOf(series[s][size_t(i)]));
            if (i == 0) path.moveTo(pt);
            else path.lineTo(pt);
        }
        p.setPen(QPen(tone, 2));
        // The dots of the previous series leave a solid brush behind, and drawPath() would use it
        // to fill the area under the next line.
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(tone);
        for (int i = 0; i < n; ++i) p.drawEllipse(QPointF(xOf(i), yOf(series[s][size_t(i)])), i == hover_ ? 4.5 : 3, i == hover_ ? 4.5 : 3);
    }
}

void TrendChartView::mouseMoveEvent(QMouseEvent* e) {
    const QRectF plot = plotRect();
    const int n = int(points_.size());
    if (n == 0 || shown_.empty()) return;
    const double x = e->position().x();
    // Finds the nearest point by inverting xOf(). With five points on a plot from 56 and 410 wide,
    // x = 200 gives 144 / 410 * 4 = 1.4, so index 1. Positions beyond the plot are clamped to the
    // first or last point.
    int best = n <= 1 ? 0 : int(std::lround((x - plot.left()) / plot.width() * (n - 1)));
    best = std::clamp(best, 0, n - 1);
    // Repaints and shows the tooltip only when another point becomes nearest, not on each pixel of
    // movement.
    if (best != hover_) {
        hover_ = best;
        update();
        QToolTip::showText(e->globalPosition().toPoint(), tooltipAt(best), this);
    }
}

void TrendChartView::leaveEvent(QEvent*) {
    // No point has index -1, so the next paint draws the dots at their normal size.
    hover_ = -1;
    update();
}

} // namespace kv
