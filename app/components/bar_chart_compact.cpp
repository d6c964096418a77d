/*
 * Draws bars, axis labels and a row of values on an inner canvas inside a horizontal scroll area,
 * so the chart can be wider than the widget. The canvas forwards painting and mouse events to the
 * chart, which holds the data, the morph and the hovered index. After new data or a resize,
 * relayout fixes the sizes of canvas and widget. Bar positions are computed from the canvas width
 * for both painting and hit testing, so the two agree at whatever scroll offset.
 */
#include "app/components/bar_chart_compact.h"

#include "app/design_system/chart_paint.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/number_format.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr double kBarChartTouchMargin = 4;

// Events arrive in canvas coordinates, with the scroll offset already included, so they can go to
// barAt unchanged. The exposed rectangle is handed on to let paintCanvas skip bars out of view.
class BarChartCompactCanvas : public QWidget {
public:
    BarChartCompactCanvas(BarChartCompact* owner, QWidget* parent) : QWidget(parent), owner_(owner) { setMouseTracking(true); }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        owner_->paintCanvas(p, size(), e->rect());
    }
    void mouseMoveEvent(QMouseEvent* e) override { owner_->setHoveredBar(owner_->barAt(e->position())); }
    void mousePressEvent(QMouseEvent* e) override { owner_->setHoveredBar(owner_->barAt(e->position())); }
    void leaveEvent(QEvent*) override { owner_->setHoveredBar(-1); }

private:
    BarChartCompact* owner_;
};

} // namespace

BarChartCompact::BarChartCompact(std::vector<BarChartDataPoint> data, Options options, QWidget* parent)
    : KvWidget(parent), morph_(this, [this] {
          // The morph is constructed before the constructor body creates the canvas, hence the
          // check.
          if (canvas_) canvas_->update();
      }),
      options_(options) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    canvas_ = new BarChartCompactCanvas(this, nullptr);
    scroll_ = new KvScrollArea(canvas_, Qt::Horizontal, this);
    // The scroll area must not stretch the canvas, since relayout sets its exact size.
    scroll_->setWidgetResizable(false);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    row->addWidget(scroll_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    data_ = std::move(data);
    morph_.setFrom(std::vector<double>(data_.size(), 0.0));
    setAccessibleName(description());
    relayout();
}

void BarChartCompact::setData(std::vector<BarChartDataPoint> data) {
    // Read before data_ is replaced, because shownValue needs the old values beside the morph; the
    // bars then move on from their current heights.
    std::vector<double> from = ChartValueMorph::startsFor(data.size(), data_.size(), [this](size_t i) { return shownValue(i); });
    data_ = std::move(data);
    morph_.setFrom(std::move(from));
    hovered_ = -1;
    setAccessibleName(description());
    relayout();
    morph_.restart();
}

QString BarChartCompact::valueText(double v) const { return toStringAsFixed(v, options_.decimals) + options_.unit.value_or(QString()); }

// The spoken summary: number of points, smallest and largest value, then each label with its
// value. No data gives an empty text.
QString BarChartCompact::description() const {
    if (data_.empty()) return {};
    double lo = data_.front().value, hi = lo;
    QStringList parts;
    for (const auto& d : data_) {
        lo = std::min(lo, d.value);
        hi = std::max(hi, d.value);
        parts << d.label + QLatin1Char(' ') + valueText(d.value);
    }
    // The three texts go into one arg call, which fills its places in a single pass; chained calls
    // would also replace a "%4" occurring inside an earlier text.
    return QStringLiteral("Bar chart with %1 data points. Range: %2 to %3. Data: %4")
        .arg(data_.size())
        .arg(valueText(lo), valueText(hi), parts.join(QStringLiteral(", ")));
}

// A largest value of 50 gives 55, so the tallest bar fills about 91% of the plot. If no value is
// above 0 the axis is 10, which keeps the division in barRect valid.
double BarChartCompact::axisMax() const {
    double hi = 0;
    bool any = false;
    for (const auto& d : data_) {
        hi = any ? std::max(hi, d.value) : d.value;
        any = true;
    }
    return any && hi > 0 ? hi * 1.1 : 10;
}

// Turned labels need the larger area, so the limit of 7 must stay the same as the one for turning
// in paintCanvas.
double BarChartCompact::labelAreaHeight() const { return data_.size() < 7 ? 28 : 48; }

// With a minimum slot of 24 and 300 px available, 20 points need 480 px and scroll, while 10 need
// 240 and are spread over the full 300.
double BarChartCompact::chartWidth(double available) const {
    if (options_.minSlotWidth && double(data_.size()) * *options_.minSlotWidth > available) {
        return double(data_.size()) * *options_.minSlotWidth;
    }
    return available;
}

double BarChartCompact::shownValue(size_t index) const {
    return morph_.shown(index, data_[index].value);
}

// With a height of 160 and 5 points the plot is 132 px; on a 300 px canvas the slots are 60, so
// the second bar is centred at 90. A value of 50 on an axis of 55 is 120 px tall. Negative values
// give no height, and a value still above the new axis during a morph stops at the top.
QRectF BarChartCompact::barRect(size_t index, double width) const {
    const double plot = std::max(0.0, options_.height - labelAreaHeight());
    const double slot = width / double(std::max<size_t>(data_.size(), 1));
    const double cx = slot * (double(index) + 0.5);
    const double v = std::max(0.0, shownValue(index));
    const double top = plot - std::min(v / axisMax(), 1.0) * plot;
    return {cx - options_.barWidth / 2, top, options_.barWidth, plot - top};
}

int BarChartCompact::barAt(const QPointF& pos) const {
    std::vector<QRectF> bars;
    bars.reserve(data_.size());
    const double w = canvas_->width();
    for (size_t i = 0; i < data_.size(); ++i) bars.push_back(barRect(i, w));
    return ChartPaint::barAt(bars, pos, kBarChartTouchMargin);
}

// Repaints the canvas rather than the chart widget, whose own paintEvent draws nothing.
void BarChartCompact::setHoveredBar(int index) {
    if (index == hovered_) return;
    hovered_ = index;
    canvas_->update();
}

bool BarChartCompact::scrolls() const { return canvas_->width() > scroll_->viewport()->width(); }

double BarChartCompact::valueRowHeight() const {
    return std::ceil(KvText::lineHeight(KvTheme::of(this).textTheme.labelSmall, textScale()));
}

// Sizes the canvas first, then the widget around it. The value row and its 8 px gap are added only
// when there is data.
void BarChartCompact::relayout() {
    const bool empty = data_.empty();
    const int canvasHeight = int(std::ceil(options_.height + (empty ? 0 : 8 + valueRowHeight())));
    const double available = std::max(1, width());
    canvas_->setFixedSize(int(std::ceil(empty ? available : chartWidth(available))), canvasHeight);
    // A canvas wider than the widget brings up the scroll bar; its height is added so that it does
    // not cover the value row. The height depends on the width alone, so the resize this causes
    // from within resizeEvent settles at once.
    const bool wide = canvas_->width() > width();
    setFixedHeight(canvasHeight + (wide ? scroll_->horizontalScrollBar()->sizeHint().height() : 0));
    canvas_->update();
}

void BarChartCompact::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    relayout();
}

void BarChartCompact::paintEvent(QPaintEvent*) {}

// Draws from back to front: bars, axis line, labels, values, then the tooltip over them.
void BarChartCompact::paintCanvas(QPainter& p, const QSizeF& size, const QRect& exposed) {
    const KvTokens& t = tokens();
    const KvTextTheme& text = KvTheme::of(this).textTheme;
    const double scale = textScale();
    if (data_.empty()) {
        KvText::draw(p, QRectF(0, 0, size.width(), options_.height), text.bodySmall.copyWith({.color = t.inkMuted}),
                     QStringLiteral("No data available"), {.alignment = Qt::AlignCenter, .textScale = scale});
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double plot = std::max(0.0, options_.height - labelAreaHeight());
    const double slot = w / double(data_.size());
    // Slots scrolled out of view are not drawn.
    const double left = exposed.isNull() ? 0 : exposed.left(), right = exposed.isNull() ? w : exposed.right() + 1;
    // A slot counts as soon as part of it overlaps the exposed range. The 1 added to the right
    // edge is needed because QRect::right is the last pixel inside, not the edge after it.
    auto shown = [&](size_t i) { return slot * double(i + 1) > left && slot * double(i) < right; };
    for (size_t i = 0; i < data_.size(); ++i) {
        if (!shown(i)) continue;
        const QRectF bar = barRect(i, w);
        if (bar.height() <= 0) continue;
        p.fillPath(KvPaint::roundedPath(bar, std::min(4.0, bar.height() / 2), 0), data_[i].color);
    }
    KvPaint::hline(p, 0, w, plot, t.lineStrong);
    // Labels under the axis.
    const TextStyle labelStyle = text.labelSmall.copyWith({.color = t.inkMuted});
    const double lineH = KvText::lineHeight(labelStyle, scale);
    const bool turned = data_.size() >= 7;
    for (size_t i = 0; i < data_.size(); ++i) {
        if (!shown(i)) continue;
        const double cx = slot * (double(i) + 0.5);
        if (!turned) {
            KvText::draw(p, QRectF(cx - slot / 2, plot + 8, slot, lineH), labelStyle, data_[i].label,
                         {.alignment = Qt::AlignHCenter | Qt::AlignTop, .ellipsis = true, .textScale = scale});
            continue;
        }
        // Turned about the label's top-right corner, which sits at the bar's centre.
        const double lw = std::min(KvText::measure(labelStyle, data_[i].label, KvText::kUnbounded, {.textScale = scale}).width(),
                                   labelAreaHeight() * 1.35);
        // The width cap is 48 x 1.35, about 65 px along the slant, which is a drop of about 46 px
        // at 45 degrees; longer labels are elided. Saving and restoring confines the rotation to
        // this label.
        p.save();
        p.translate(cx, plot + 4);
        p.rotate(-45);
        KvText::draw(p, QRectF(-lw, 0, lw, lineH), labelStyle, data_[i].label,
                     {.alignment = Qt::AlignRight | Qt::AlignTop, .ellipsis = true, .textScale = scale});
        p.restore();
    }
    // The value row, 8 px under the chart box.
    const TextStyle valueStyle = text.labelSmall.copyWith({.color = t.ink});
    for (size_t i = 0; i < data_.size(); ++i) {
        if (!shown(i)) continue;
        // Prints the target value, not the shown one, so the numbers are final while the bars
        // still move.
        KvText::draw(p, QRectF(slot * double(i), options_.height + 8, slot, valueRowHeight()), valueStyle, valueText(data_[i].value),
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop, .ellipsis = true, .textScale = scale});
    }
    if (hovered_ >= 0 && size_t(hovered_) < data_.size()) {
        const auto& d = data_[size_t(hovered_)];
        const TextStyle head = text.labelSmall.copyWith({.color = t.inkMuted});
        const TextStyle body = text.labelLarge.copyWith({.color = t.ink});
        const KvText::Options opts{.alignment = Qt::AlignHCenter | Qt::AlignTop, .ellipsis = true, .textScale = scale};
        const QSizeF a = KvText::measure(head, d.label, 120, opts);
        const QSizeF b = KvText::measure(body, valueText(d.value), 120, opts);
        // As wide as the wider of the two lines, up to 120 px. The 12 px margins given to
        // tooltipBox are taken off again below to find the text area.
        const QSizeF content(std::min(120.0, std::max(a.width(), b.width())), a.height() + b.height());
        const QRectF box = ChartPaint::tooltipBox(barRect(size_t(hovered_), w), content, QMarginsF(12, 12, 12, 12), 12,
                                                  QRectF(QPointF(0, 0), size));
        KvPaint::box(p, box, 4, t.surface, t.lineStrong);
        const QRectF inner = box.adjusted(12, 12, -12, -12);
        KvText::draw(p, QRectF(inner.left(), inner.top(), inner.width(), a.height()), head, d.label, opts);
        KvText::draw(p, QRectF(inner.left(), inner.top() + a.height(), inner.width(), b.height()), body, valueText(d.value), opts);
    }
}

} // namespace kv
