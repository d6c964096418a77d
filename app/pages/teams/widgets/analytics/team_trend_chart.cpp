/*
 * Draws one daily series as a smoothed curve, with chips to switch between series. The chart owns
 * the data: refresh turns the trend into points_ in display units, and the axis, caption and
 * tooltip figures are derived from there. The plot keeps only a reference to the chart and reads
 * those values whenever it paints or looks for the point under the mouse. Selecting a series or
 * changing the distance unit therefore comes down to one refresh. Indexes into points_ and into
 * the trend differ once a day has no value.
 */
#include "app/components/kv_filter_chip.h"
#include "app/pages/teams/widgets/analytics/team_trend_chart.h"

#include "app/components/kv_label.h"
#include "app/config/metric_catalog.h"
#include "app/pages/teams/widgets/analytics/team_analytics_texts.h"
#include "app/providers/display_preferences.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/number_format.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr double kTrendSmoothness = 0.2;
// Room for the grid labels on the left; the 22 below leaves space for day labels that start 4
// pixels under the plot and are 16 high.
constexpr double kTrendLeftAxis = 44;
constexpr double kTrendBottomAxis = 22;

double trendMaxY(const std::vector<QPointF>& points) {
    double best = 0;
    for (const QPointF& p : points) best = std::max(best, p.y());
    return best;
}

} // namespace

TeamTrendChart::TeamTrendChart(ProviderContainer& container, std::vector<TeamLoadTrendPoint> trend, QWidget* parent)
    : KvWidget(parent), container_(container), trend_(std::move(trend)) {
    setObjectName(QStringLiteral("TeamTrendChart"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    // Chips are stored by the enum's value, and setSeries compares those values with 0 to 2, so a
    // new series needs a larger chips_ array and a longer loop there.
    for (Series s : {Series::load, Series::distance, Series::hmld}) {
        auto* chip = new KvFilterChip(label(s), std::nullopt, s == series_, this);
        connect(chip, &KvFilterChip::tapped, this, [this, s] { setSeries(s); });
        chips_[int(s)] = chip;
        row->addWidget(chip);
    }
    row->addStretch(1);
    caption_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.6}), KvColor::inkMuted, this);
    caption_->setObjectName(QStringLiteral("trendCaption"));
    row->addWidget(caption_);
    v->addLayout(row);
    plot_ = new TeamTrendPlot(*this, this);
    v->addWidget(plot_);
    auto again = [this](const auto&) { refresh(); };
    watches_.push_back(container_.listen(distanceUnitProvider, again));
    // Needs caption_ and plot_ in place, as refresh uses both.
    refresh();
}

TeamTrendChart::~TeamTrendChart() {
    for (auto& w : watches_) w.close();
}

QString TeamTrendChart::label(Series s) {
    switch (s) {
    case Series::load: return teamLoadName();
    case Series::distance: return QStringLiteral("DISTANCE");
    case Series::hmld: return QStringLiteral("HMLD");
    }
    return {};
}

QString TeamTrendChart::caption() const {
    // The namespace is spelled out because the member label(Series) would hide the unit's
    // function.
    const QString unit = kv::label(container_.read(distanceUnitProvider)).toUpper();
    switch (series_) {
    case Series::load: return QStringLiteral("AVG PER PLAYER (") + metricDef(QStringLiteral("load_score")).unit + QStringLiteral(") / DAY");
    // Distance alone is a team total, matching refresh, which takes totalDistance here but
    // per-player averages for the other two.
    case Series::distance: return QStringLiteral("TEAM TOTAL (") + unit + QStringLiteral(") / DAY");
    case Series::hmld: return QStringLiteral("AVG PER PLAYER (") + unit + QStringLiteral(") / DAY");
    }
    return {};
}

void TeamTrendChart::setSeries(Series series) {
    series_ = series;
    for (int i = 0; i < 3; ++i) chips_[i]->setSelected(i == int(series));
    refresh();
}

// Each point's x stays the day's index in trend_, so a missing day leaves a gap in spacing rather
// than shifting later days. If the middle of three days has no value, the points sit at x 0 and 2.
void TeamTrendChart::refresh() {
    const double f = factor(container_.read(distanceUnitProvider));
    points_.clear();
    for (std::size_t i = 0; i < trend_.size(); ++i) {
        const TeamLoadTrendPoint& t = trend_[i];
        const std::optional<double> v = series_ == Series::load ? t.avgLoad : series_ == Series::distance ? t.totalDistance : t.avgHmld;
        // Load has no distance unit, so only distance and HMLD are scaled by the factor.
        if (v) points_.emplace_back(double(i), series_ == Series::load ? *v : *v * f);
    }
    caption_->setText(caption());
    plot_->update();
}

QString TeamTrendChart::notEnoughText() const {
    if (points_.size() >= 2) return {};
    return QStringLiteral("Not enough ") + label(series_).toLower() + QStringLiteral(" data to chart");
}

// Leaves a fifth of headroom, so a highest value of 50 gives 60. The fallback of 5 keeps pointAt
// from dividing by zero when all values are 0.
double TeamTrendChart::axisTop() const {
    const double top = trendMaxY(points_);
    return top > 0 ? top * 1.2 : 5;
}

// A quarter of the highest value, rounded up and held between 1 and 1,000,000. For 50 this is 13,
// giving lines at 13, 26, 39 and 52 below an axis top of 60. It must stay above zero, or the grid
// loop would not end.
double TeamTrendChart::gridStep() const {
    const double top = trendMaxY(points_);
    if (!(top > 0)) return 1;
    return std::max(1.0, std::min(1'000'000.0, std::ceil(top / 4)));
}

// Aims for about five labels: 30 days give every 6th day. The cap of 60 means that beyond 300 days
// there are more than five. The minimum of 1 keeps the label loop advancing.
int TeamTrendChart::bottomLabelEvery() const {
    return std::max(1, std::min(60, int(std::ceil(double(trend_.size()) / 5))));
}

QString TeamTrendChart::tooltipText(std::size_t i) const {
    const QPointF p = points_.at(i);
    // The x of a point is a whole day index, so the cast recovers the right day even when i
    // differs from it.
    const TeamLoadTrendPoint& t = trend_.at(std::size_t(p.x()));
    return QString::number(t.day.day()) + QLatin1Char('/') + QString::number(t.day.month()) + QLatin1Char('\n') + label(series_) +
           QStringLiteral(": ") + (series_ == Series::load ? teamLoadText(p.y()) : toStringAsFixed(p.y(), 1)) + QStringLiteral("  |  ") + QString::number(t.playerCount) +
           QStringLiteral(" players");
}

// ---- plot ---------------------------------------------------------------------------------------

TeamTrendPlot::TeamTrendPlot(const TeamTrendChart& chart, QWidget* parent) : KvWidget(parent), chart_(chart) {
    setObjectName(QStringLiteral("TeamTrendPlot"));
    setFixedHeight(200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without tracking, move events arrive only while a button is held, and hovering would show
    // nothing.
    setMouseTracking(true);
}

QRectF TeamTrendPlot::plotRect() const { return QRectF(kTrendLeftAxis, 8, std::max(1.0, width() - kTrendLeftAxis - 8), height() - 8 - kTrendBottomAxis); }

// Maps day and value to pixels, with y growing upwards. In a plot 352 wide with 11 days, day 5
// lands at 44 + 300 * 5 / 10 = 194; a value of 50 under a top of 60 lands near 36. The minimum of
// 1 for maxX avoids dividing by zero on a single day.
QPointF TeamTrendPlot::pointAt(std::size_t i) const {
    const QRectF r = plotRect();
    const QPointF p = chart_.points().at(i);
    const double maxX = std::max(1.0, double(chart_.trend().size()) - 1);
    return QPointF(r.left() + r.width() * p.x() / maxX, r.bottom() - r.height() * p.y() / chart_.axisTop());
}

void TeamTrendPlot::paintBody(QPainter& p, const KvTokens& t) {
    const double scale = textScale();
    const QString tooFew = chart_.notEnoughText();
    // Besides showing the message, this return guarantees at least two points below, where
    // pts.front() and pts.back() are used.
    if (!tooFew.isEmpty()) {
        TextStyle style = KvTheme::sansStyle({.fontSize = 13});
        style.color = t.readable(t.inkMuted, t.background);
        KvText::draw(p, QRectF(rect()), style, tooFew, {.alignment = Qt::AlignCenter, .textScale = scale});
        return;
    }
    const QRectF r = plotRect();
    const double top = chart_.axisTop(), step = chart_.gridStep();
    TextStyle axis = KvTheme::sansStyle({.fontSize = 10, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
    axis.color = t.readable(t.inkSubtle, t.background);
    // The small margin drops a line that would fall on the top edge itself.
    for (double y = step; y < top - 1e-9; y += step) {
        const double py = r.bottom() - r.height() * y / top;
        p.setPen(QPen(t.line, 1, Qt::DashLine));
        p.drawLine(QPointF(r.left(), py), QPointF(r.right(), py));
        KvText::draw(p, QRectF(0, py - 8, kTrendLeftAxis - 6, 16), axis, toStringAsFixed(y, y >= 100 ? 0 : 1),
                     {.alignment = Qt::AlignRight | Qt::AlignVCenter, .textScale = scale});
    }
    const std::vector<TeamLoadTrendPoint>& trend = chart_.trend();
    const int every = chart_.bottomLabelEvery();
    const double maxX = std::max(1.0, double(trend.size()) - 1);
    for (std::size_t i = 0; i < trend.size(); i += std::size_t(every)) {
        const double px = r.left() + r.width() * double(i) / maxX;
        // Centred under its day, kept inside the plot's width at both ends.
        const double left = std::clamp(px - 30, 0.0, std::max(0.0, width() - 60.0));
        KvText::draw(p, QRectF(left, r.bottom() + 4, 60, 16), axis, teamDayText(trend[i].day),
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop, .textScale = scale});
    }
    // The curve: cubic segments whose control points follow the neighbours, as a spline of
    // smoothness 0.2 does.
    std::vector<QPointF> pts;
    for (std::size_t i = 0; i < chart_.points().size(); ++i) pts.push_back(pointAt(i));
    QPainterPath line(pts.front());
    QPointF previousOut = pts.front();
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const QPointF before = pts[i - 1], here = pts[i], after = i + 1 < pts.size() ? pts[i + 1] : pts[i];
        // The tangent is a fifth of the way from the previous to the next point. For points at x
        // 0, 100 and 200 it is 40 wide, so the control points around the middle one are at 60 and
        // 140. Using the same tangent on both sides keeps the curve free of corners. The last
        // point stands in for its own missing neighbour.
        const QPointF tangent = (after - before) * kTrendSmoothness;
        const QPointF in = here - tangent;
        line.cubicTo(i == 1 ? before : previousOut, in, here);
        previousOut = here + tangent;
    }
    // The fill closes down to the axis on a copy, so the stroke drawn later follows only the
    // curve.
    QPainterPath area = line;
    area.lineTo(pts.back().x(), r.bottom());
    area.lineTo(pts.front().x(), r.bottom());
    area.closeSubpath();
    p.fillPath(area, withOpacity(t.accent, 0.1));
    p.setPen(QPen(t.accent, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    if (chart_.showsMarkers()) {
        p.setBrush(t.accent);
        p.setPen(QPen(t.surface, 1.5));
        for (const QPointF& pt : pts) p.drawEllipse(pt, 3.5, 3.5);
    }
}

// Compares horizontal distance only, so the mouse may be at any height. A point must be less than
// 24 pixels away, and on a tie the earlier one wins. The result indexes points(), as tooltipText
// expects, or is -1.
int TeamTrendPlot::nearest(const QPointF& pos) const {
    int best = -1;
    double bestDistance = 24;
    for (std::size_t i = 0; i < chart_.points().size(); ++i) {
        const double d = std::abs(pointAt(i).x() - pos.x());
        if (d < bestDistance) best = int(i), bestDistance = d;
    }
    return best;
}

void TeamTrendPlot::mouseMoveEvent(QMouseEvent* e) {
    // With too few points no curve is drawn, so a lone point must not show a tooltip either.
    const int i = chart_.notEnoughText().isEmpty() ? nearest(e->position()) : -1;
    if (i < 0) QToolTip::hideText();
    else QToolTip::showText(e->globalPosition().toPoint(), chart_.tooltipText(std::size_t(i)), this);
}

// Answers Qt's own tooltip request with the same text as a mouse move. Returning true keeps the
// event from the base class, whose handling would otherwise follow.
bool TeamTrendPlot::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int i = chart_.notEnoughText().isEmpty() ? nearest(help->pos()) : -1;
        if (i >= 0) QToolTip::showText(help->globalPos(), chart_.tooltipText(std::size_t(i)), this);
        else QToolTip::hideText();
        return true;
    }
    return KvWidget::event(e);
}

} // namespace kv
