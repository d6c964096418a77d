/*
 * Paints a column and a legend cell for each band, with an optional title, total box and hover
 * tooltip; the empty state is a child widget that refresh shows or hides. New data passes through
 * setData, which records the heights on screen as the start of the morph, swaps the bands and
 * restarts the animation, whose ticks repaint the widget. Painting, hit testing and tooltip
 * placement share barRect, so a moving column is hit where it is drawn. The height helpers behind
 * heightForWidth repeat the gaps and styles used in paintEvent, so a change to one side must be
 * made on the other.
 */
#include "app/components/banded_zone_chart.h"

#include "app/components/empty_state.h"
#include "app/design_system/chart_paint.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/number_format.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr double kBandedTouchMargin = 4;

struct BandedLegendStyles {
    TextStyle label, sub, value, share;
};

// Measuring in legendHeight and drawing in paintEvent both take their styles from here, which
// keeps the reserved height equal to the painted one. The share style carries no colour because
// paintEvent derives it from the band.
BandedLegendStyles bandedLegendStyles(const QWidget* w) {
    const TextStyle& small = KvTheme::of(w).textTheme.labelSmall;
    const KvTokens& t = KvTokens::of(w);
    return {small.copyWith({.fontWeight = 600, .color = t.ink}), small.copyWith({.fontSize = 9, .color = t.inkMuted}),
            small.copyWith({.fontSize = 10, .color = t.inkMuted}), small.copyWith({.fontWeight = 700})};
}

} // namespace

BandedZoneChart::BandedZoneChart(std::vector<BandedZoneDatum> data, Options options, QWidget* parent)
    : KvWidget(parent), morph_(this, [this] { update(); }), options_(std::move(options)) {
    setMouseTracking(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    empty_ = new EmptyState(QStringLiteral("No distribution data available"),
                            {.icon = KvIcon::material(MaterialIcons::barChart), .tone = EmptyStateTone::neutral, .compact = true}, this);
    column->addWidget(empty_);
    column->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    data_ = std::move(data);
    // One start value of 0 per band, so a column's starting height is nothing.
    morph_.setFrom(std::vector<double>(data_.size(), 0.0));
    refresh();
}

void BandedZoneChart::setData(std::vector<BandedZoneDatum> data) {
    // The starts must be read before data_ is replaced, because shownValue combines the morph with
    // the old values. A change in the middle of an animation therefore continues from the heights
    // on screen.
    std::vector<double> from = ChartValueMorph::startsFor(data.size(), data_.size(), [this](size_t i) { return shownValue(i); });
    data_ = std::move(data);
    morph_.setFrom(std::move(from));
    // The old index could point at a different band, or past the end of a shorter list.
    hovered_ = -1;
    refresh();
    morph_.restart();
}

// Brings what depends on the bands up to date. The accessible name reads like "Distribution: Low
// 12 min, High 3 min", and updateGeometry is needed because the number of bands, their labels and
// the empty state change the height the layout must give.
void BandedZoneChart::refresh() {
    empty_->setVisible(isEmpty());
    if (isEmpty()) {
        setAccessibleName(empty_->semanticText());
    } else {
        QStringList parts;
        for (size_t i = 0; i < data_.size(); ++i) parts << legendValueText(i).prepend(data_[i].label + QLatin1Char(' '));
        setAccessibleName(options_.title.value_or(QStringLiteral("Distribution")) + QStringLiteral(": ") + parts.join(QStringLiteral(", ")));
    }
    updateGeometry();
    update();
}

// The sum decides, not the single values: 5 and -5 count as empty. A false result guarantees at
// least one band and one value above 0, which paintEvent relies on when it divides by the number
// of bands.
bool BandedZoneChart::isEmpty() const { return data_.empty() || total() <= 0; }

double BandedZoneChart::total() const {
    double sum = 0;
    for (const auto& d : data_) sum += d.value;
    return sum;
}

// Whole is tested on the exact value, so 12 gives "12" while 12.04 gives "12.0".
QString BandedZoneChart::format(double v) const {
    if (options_.valueFormatter) return options_.valueFormatter(v);
    return toStringAsFixed(v, std::floor(v) == v ? 0 : 1);
}

// A stored percentage wins and is not checked against the values, so the shares need not add up to
// 100. Without one, values 30 and 90 give 25 and 75.
double BandedZoneChart::shareOf(size_t index) const {
    const auto& d = data_[index];
    if (d.percentage) return *d.percentage;
    const double sum = total();
    return sum > 0 ? d.value / sum * 100 : 0;
}

double BandedZoneChart::barWidthFor(size_t n) { return n <= 3 ? 36 : n <= 5 ? 28 : n <= 7 ? 22 : 16; }

// The headroom keeps the tallest column below the top: a maximum of 100 gives an axis of 118, so
// that column fills about 85% of the height. The axis follows the new values at once, while the
// columns are still moving towards them. The fallback of 1 keeps barRect from dividing by 0.
double BandedZoneChart::axisMax() const {
    double hi = 0;
    for (const auto& d : data_) hi = std::max(hi, d.value);
    return hi > 0 ? hi * 1.18 : 1;
}

double BandedZoneChart::shownValue(size_t index) const {
    return morph_.shown(index, data_[index].value);
}

// Includes the 12 px gap under the title, which paintEvent takes off again to get the text's own
// rectangle.
double BandedZoneChart::titleHeight() const {
    if (!options_.title) return 0;
    const TextStyle style = KvTheme::of(this).textTheme.titleSmall.copyWith({.fontWeight = 600});
    return std::ceil(KvText::lineHeight(style, textScale())) + 12;
}

double BandedZoneChart::chartTop() const { return titleHeight(); }

// Centres the column in an equal slot and measures its height from the bottom of the column area.
// With 4 bands in 320 px the slot is 80 and the column 28 wide, so the first spans x 26 to 54; a
// value of 100 on an axis of 118 is about 119 px tall at the default height of 140.
QRectF BandedZoneChart::barRect(size_t index) const {
    const double slot = width() / double(std::max<size_t>(data_.size(), 1));
    const double bw = barWidthFor(data_.size());
    const double h = options_.height;
    // A negative value becomes a column of no height, which paintEvent skips.
    const double v = std::max(0.0, shownValue(index));
    // The clamp matters during a morph: going from 100 to a maximum of 50 sets the axis to 59
    // while the shown value is still near 100, and the column would otherwise rise into the title.
    const double top = h - std::min(v / axisMax(), 1.0) * h;
    return {slot * (double(index) + 0.5) - bw / 2, chartTop() + top, bw, h - top};
}

// The rectangles are passed in band order, so a position in that list is also an index into data_.
int BandedZoneChart::barAt(const QPointF& pos) const {
    if (isEmpty()) return -1;
    std::vector<QRectF> bars;
    for (size_t i = 0; i < data_.size(); ++i) bars.push_back(barRect(i));
    return ChartPaint::barAt(bars, pos, kBandedTouchMargin);
}

void BandedZoneChart::setHoveredBar(int index) {
    // Mouse moves within one column repeat the same index; returning here saves a repaint for
    // each.
    if (index == hovered_) return;
    hovered_ = index;
    update();
}

QString BandedZoneChart::legendValueText(size_t index) const {
    QString s = format(data_[index].value);
    if (!options_.unit.isEmpty()) s += QLatin1Char(' ') + options_.unit;
    return s;
}

// Gives, for example, "High", then "12 min  (25.0%)" on a second line. The share has one decimal
// here and none in the legend.
QString BandedZoneChart::tooltipText(size_t index) const {
    return data_[index].label + QLatin1Char('\n') + legendValueText(index) + QStringLiteral("  (") + toStringAsFixed(shareOf(index), 1) +
           QStringLiteral("%)");
}

QString BandedZoneChart::totalText() const {
    QString s = options_.totalLabel.value_or(QString()) + QStringLiteral(": ") + format(total());
    if (!options_.unit.isEmpty()) s += QLatin1Char(' ') + options_.unit;
    return s;
}

// Height of the tallest possible cell: the highest label, plus a range row as soon as one band has
// a range. Cells without a range are drawn shorter, so they still fit.
double BandedZoneChart::legendHeight(double width) const {
    const BandedLegendStyles s = bandedLegendStyles(this);
    const double scale = textScale();
    // Must equal the cell width in paintEvent, or labels would wrap differently from what was
    // measured: 320 px over 4 bands gives 76. The floor of 1 keeps the width positive when the
    // widget is very narrow.
    const double cell = std::max(1.0, width / double(std::max<size_t>(data_.size(), 1)) - 4);
    double labelH = 0;
    for (const auto& d : data_) {
        labelH = std::max(labelH, KvText::measure(s.label, d.label, cell, {.maxLines = 2, .ellipsis = true, .textScale = scale}).height());
    }
    bool anySub = false;
    for (const auto& d : data_) anySub = anySub || d.subLabel.has_value();
    double h = 4 + 4 + labelH;
    if (anySub) h += KvText::lineHeight(s.sub, scale);
    h += KvText::lineHeight(s.value, scale);
    if (options_.showPercentages) h += KvText::lineHeight(s.share, scale);
    return std::ceil(h);
}

// A 12 px gap, the text line, and 4 px of padding above and below it, matching the box drawn in
// paintEvent.
double BandedZoneChart::totalBoxHeight() const {
    if (!options_.totalLabel) return 0;
    const TextStyle style = KvTheme::of(this).textTheme.labelSmall.copyWith({.fontWeight = 600});
    return 12 + std::ceil(KvText::lineHeight(style, textScale())) + 8;
}

int BandedZoneChart::heightForWidth(int w) const {
    // QWidget answers -1 when its height does not depend on its width; the size hint is used then.
    if (isEmpty()) return empty_->heightForWidth(w) > 0 ? empty_->heightForWidth(w) : empty_->sizeHint().height();
    return int(std::ceil(titleHeight() + options_.height + 8 + legendHeight(w) + totalBoxHeight()));
}

QSize BandedZoneChart::sizeHint() const { return {320, heightForWidth(320)}; }
QSize BandedZoneChart::minimumSizeHint() const { return {0, isEmpty() ? empty_->minimumSizeHint().height() : heightForWidth(320)}; }

// The minimum is taken again at the real width, because narrower cells can wrap a label to a
// second line, while the size hints assume 320 px.
void BandedZoneChart::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    if (!isEmpty()) setMinimumHeight(heightForWidth(width()));
}

void BandedZoneChart::mouseMoveEvent(QMouseEvent* e) { setHoveredBar(barAt(e->position())); }
// A press selects the column too, so the tooltip can appear without a preceding move.
void BandedZoneChart::mousePressEvent(QMouseEvent* e) { setHoveredBar(barAt(e->position())); }
void BandedZoneChart::leaveEvent(QEvent* e) {
    KvWidget::leaveEvent(e);
    setHoveredBar(-1);
}

// The tooltip is painted last so that it lies over columns and legend. When there is nothing to
// chart, the child empty state supplies the whole picture.
void BandedZoneChart::paintEvent(QPaintEvent*) {
    if (isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    const KvTextTheme& text = KvTheme::of(this).textTheme;
    const double scale = textScale();
    const double w = width();
    if (options_.title) {
        KvText::draw(p, QRectF(0, 0, w, titleHeight() - 12), text.titleSmall.copyWith({.fontWeight = 600, .color = t.ink}), *options_.title,
                     {.ellipsis = true, .textScale = scale});
    }
    // Grid every max / 3 up to the axis top.
    double hi = 0;
    for (const auto& d : data_) hi = std::max(hi, d.value);
    // With the axis at 1.18 times the maximum, the loop draws four lines, at 0, 1/3, 2/3 and the
    // maximum itself; the next, at 4/3, is beyond the axis. An interval of 0 would never end the
    // loop, hence the fallback, and the small tolerance absorbs rounding.
    const double interval = hi > 0 ? hi / 3 : 1;
    const double top = chartTop(), h = options_.height, axis = axisMax();
    for (int k = 0; k * interval <= axis + 1e-9; ++k) {
        // The half pixel centres the 1 px pen on a pixel row; on a whole coordinate antialiasing
        // would smear it over two.
        const double y = std::round(top + h - k * interval / axis * h) + 0.5;
        p.setPen(QPen(withOpacity(t.lineStrong, 0.15), 1));
        p.drawLine(QPointF(0, y), QPointF(w, y));
    }
    for (size_t i = 0; i < data_.size(); ++i) {
        const QRectF bar = barRect(i);
        if (bar.height() <= 0) continue;
        const double r = std::min({6.0, bar.width() / 2, bar.height() / 2});
        QPainterPath path;
        path.addRoundedRect(bar, r, r);
        p.fillPath(path, data_[i].color);
    }
    // Legend.
    const BandedLegendStyles s = bandedLegendStyles(this);
    const double slot = w / double(data_.size());
    const double legendTop = top + h + 8;
    for (size_t i = 0; i < data_.size(); ++i) {
        const auto& d = data_[i];
        const double x = slot * double(i) + 2, cw = slot - 4;
        double y = legendTop;
        p.fillRect(QRectF(x + cw / 2 - 7, y, 14, 4), d.color);
        y += 8;
        const KvText::Options two{.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 2, .ellipsis = true, .textScale = scale};
        const KvText::Options one{.alignment = Qt::AlignHCenter | Qt::AlignTop, .ellipsis = true, .textScale = scale};
        // Measured per cell, so the rows under a one-line label start higher than those under a
        // two-line label.
        const double lh = KvText::measure(s.label, d.label, cw, two).height();
        KvText::draw(p, QRectF(x, y, cw, lh), s.label, d.label, two);
        y += lh;
        if (d.subLabel) {
            KvText::draw(p, QRectF(x, y, cw, KvText::lineHeight(s.sub, scale)), s.sub, *d.subLabel, one);
            y += KvText::lineHeight(s.sub, scale);
        }
        KvText::draw(p, QRectF(x, y, cw, KvText::lineHeight(s.value, scale)), s.value, legendValueText(i), one);
        y += KvText::lineHeight(s.value, scale);
        if (options_.showPercentages) {
            KvText::draw(p, QRectF(x, y, cw, KvText::lineHeight(s.share, scale)),
                         s.share.copyWith({.color = ChartPaint::readableTone(t, d.color)}), toStringAsFixed(shareOf(i), 0) + QLatin1Char('%'), one);
        }
    }
    if (options_.totalLabel) {
        const TextStyle style = text.labelSmall.copyWith({.fontWeight = 600, .color = t.ink});
        const QSizeF ts = KvText::measure(style, totalText(), KvText::kUnbounded, {.textScale = scale});
        // Placed below the height of the tallest cell, so it clears the legend whichever cell is
        // longest.
        const QRectF box(0, legendTop + legendHeight(w) + 12, std::min(w, ts.width() + 16), std::ceil(KvText::lineHeight(style, scale)) + 8);
        KvPaint::box(p, box, 8, Qt::transparent, t.lineStrong);
        KvText::draw(p, box.adjusted(8, 4, -8, -4), style, totalText(), {.ellipsis = true, .textScale = scale});
    }
    // setHoveredBar accepts whatever index its caller passes, so the range is checked before use.
    if (hovered_ >= 0 && size_t(hovered_) < data_.size()) {
        const auto& d = data_[size_t(hovered_)];
        const TextStyle style = text.labelSmall.copyWith({.fontWeight = 600, .color = ChartPaint::readableTone(t, d.color)});
        const KvText::Options opts{.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 0, .textScale = scale};
        const QString tip = tooltipText(size_t(hovered_));
        // The text wraps at 120 px, and the 8 and 4 px margins given to tooltipBox must match the
        // inset used to draw it.
        const QSizeF ts = KvText::measure(style, tip, 120, opts);
        const QRectF box = ChartPaint::tooltipBox(barRect(size_t(hovered_)), QSizeF(std::min(120.0, ts.width()), ts.height()),
                                                  QMarginsF(8, 4, 8, 4), 16, rect());
        KvPaint::box(p, box, 4, t.surface, t.lineStrong);
        KvText::draw(p, box.adjusted(8, 4, -8, -4), style, tip, opts);
    }
}

} // namespace kv
