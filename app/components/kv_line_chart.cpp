/*
 * Draws a line chart from a spec with Qt Charts and shows a box of text at the point nearest the
 * pointer. setSpec() rebuilds the axes and series and records each added series with its colour
 * token in painted_, so that a theme change can recolour them without a rebuild. Mouse moves over
 * the view arrive in eventFilter(), which chooses a point; hoverPoint() stores it and
 * placeTooltip() fetches its text and positions the box. The hovered point is a pair of indexes
 * into the spec, so a new spec clears it.
 */
#include "app/components/kv_line_chart.h"

#include "app/theme/kv/kv_theme.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

// The box over the hovered point: its lines centred, bold.
class KvLineChartTooltip : public KvWidget {
public:
    explicit KvLineChartTooltip(QWidget* parent) : KvWidget(parent) {
        // The box lies over the chart view; if it took the mouse itself, the view could get a
        // Leave event and hide it again.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    void setText(const QString& text) {
        text_ = text;
        const QFontMetrics fm(font_());
        int w = 0;
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const QString& l : lines) w = std::max(w, fm.horizontalAdvance(l));
        // Leaves 10 at each side and 6 above and below, the same insets paintBody() uses. Two
        // lines of height 15, the widest 40, give a box of 60 by 42.
        resize(w + 20, int(lines.size()) * fm.height() + 12);
        update();
    }
    QString text() const { return text_; }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        QPainterPath box;
        // The half-pixel inset keeps the whole 1-pixel outline inside the widget.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.fillPath(box, t.raised2);
        p.setPen(QPen(t.lineStrong, 1));
        p.drawPath(box);
        p.setPen(t.ink);
        p.setFont(font_());
        p.drawText(rect().adjusted(10, 6, -10, -6), Qt::AlignCenter, text_);
    }

private:
    QFont font_() const { return fontFor(KvTheme::sansStyle({.fontSize = 12, .fontWeight = 700})); }
    QString text_;
};

KvLineChart::KvLineChart(QWidget* parent) : KvWidget(parent) {
    chart_ = new QChart;
    chart_->legend()->hide();
    chart_->setBackgroundVisible(false);
    chart_->setPlotAreaBackgroundVisible(false);
    chart_->setBackgroundRoundness(0);
    chart_->setMargins(QMargins(0, 8, 8, 0));
    // The view takes ownership of the chart.
    view_ = new QChartView(chart_, this);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setStyleSheet(QStringLiteral("background: transparent"));
    view_->setFocusPolicy(Qt::NoFocus);
    view_->setMouseTracking(true);
    view_->viewport()->setMouseTracking(true);
    // A scroll area gets its mouse events on the viewport, so the filter goes there. Tracking is
    // needed for moves without a pressed button.
    view_->viewport()->installEventFilter(this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(view_);
    tooltip_ = new KvLineChartTooltip(this);
    setMinimumHeight(120);
}

KvLineChart::~KvLineChart() = default;

void KvLineChart::setSpec(KvLineChartSpec spec) {
    spec_ = std::move(spec);
    hovered_.reset();
    rebuild();
    placeTooltip();
}

void KvLineChart::themeChanged() {
    restyle();
    tooltip_->update();
}

// Sets the same pens and tints as rebuild(); a value changed in only one of them would make the
// chart look different after a theme change.
void KvLineChart::restyle() {
    const KvTokens& t = tokens();
    const QColor labelColor = t.readable(t.inkMuted, t.surface);
    for (QAbstractAxis* a : chart_->axes()) {
        a->setLabelsColor(labelColor);
        a->setLinePen(QPen(t.lineStrong, 1));
        a->setGridLinePen(QPen(t.lineStrong, 0.6));
        a->setTitleBrush(labelColor);
    }
    // The casts below trust the recorded kind, so rebuild() must store the one that matches the
    // type of series it made.
    for (const Painted& p : painted_) {
        const QColor color = t.color(p.color);
        switch (p.kind) {
        case Painted::Kind::reference:
            static_cast<QLineSeries*>(p.series)->setPen(QPen(color, 1.2, Qt::DashLine));
            break;
        case Painted::Kind::line:
            static_cast<QLineSeries*>(p.series)->setPen(QPen(color, p.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            break;
        case Painted::Kind::area: {
            auto* area = static_cast<QAreaSeries*>(p.series);
            QColor tint = color;
            tint.setAlphaF(0.14);
            area->setBrush(tint);
            area->setPen(Qt::NoPen);
            break;
        }
        case Painted::Kind::dots: {
            auto* dots = static_cast<QScatterSeries*>(p.series);
            dots->setColor(color);
            dots->setBorderColor(t.surface);
            break;
        }
        }
    }
}

void KvLineChart::rebuild() {
    // Cleared first, because removeAllSeries() deletes the series these entries point to.
    painted_.clear();
    chart_->removeAllSeries();
    for (QAbstractAxis* a : chart_->axes()) {
        // Removing an axis hands its ownership back, so it has to be deleted here.
        chart_->removeAxis(a);
        delete a;
    }
    const KvTokens& t = tokens();
    const QFont labelFont = fontFor(KvTheme::sansStyle({.fontSize = 11}));
    const QColor labelColor = t.readable(t.inkMuted, t.surface);

    auto* x = new QCategoryAxis;
    // Puts each label at its own value instead of in the middle of the interval before it.
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setGridLineVisible(false);
    x->setMinorGridLineVisible(false);
    x->setRange(spec_.minX, spec_.maxX);
    x->setStartValue(spec_.minX);
    xLabels_.clear();
    // Category labels must differ: blanks of different lengths stand for the unlabelled ones.
    QString blank;
    for (const auto& [index, label] : spec_.xLabels) {
        if (index < spec_.minX || index > spec_.maxX) continue;
        if (label.isEmpty()) {
            blank += QLatin1Char(' ');
            x->append(blank, index);
            continue;
        }
        // A repeated label is skipped together with its position; this axis has no grid lines, so
        // no line goes missing.
        if (xLabels_.contains(label)) continue;
        x->append(label, index);
        xLabels_ << label;
    }
    auto* y = new QCategoryAxis;
    y->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    y->setRange(spec_.minY, spec_.maxY);
    y->setStartValue(spec_.minY);
    yLabels_.clear();
    blank.clear();
    // A zero, negative, infinite or NaN interval leaves the axis without labels and keeps the
    // division below valid.
    if (spec_.yInterval > 0 && std::isfinite(spec_.yInterval)) {
        const double span = spec_.maxY - spec_.minY;
        // The small addition makes up for rounding: 0.3 / 0.1 comes out just under 3 and would
        // floor to 2, losing the top label.
        const int steps = int(std::floor(span / spec_.yInterval + 1e-6));
        // Stops after 201 values when the interval is tiny. Each value is computed from k, so
        // rounding errors do not add up.
        for (int k = 0; k <= std::min(steps, 200); ++k) {
            const double value = spec_.minY + k * spec_.yInterval;
            QString label = spec_.yLabel ? spec_.yLabel(value) : QString();
            // An empty or repeated label still gets its category, and with it a grid line. If 0,
            // 0.5 and 1 are labelled "0", "0" and "1", the line at 0.5 stays without a text.
            if (label.isEmpty() || yLabels_.contains(label)) {
                blank += QLatin1Char(' ');
                y->append(blank, value);
                continue;
            }
            y->append(label, value);
            yLabels_ << label;
        }
    }
    for (QCategoryAxis* a : {x, y}) {
        a->setLabelsColor(labelColor);
        a->setLabelsFont(labelFont);
        a->setLinePen(QPen(t.lineStrong, 1));
        a->setGridLinePen(QPen(t.lineStrong, 0.6));
        a->setTitleVisible(false);
        // The labels are short; the charts' own truncation cut them to "…" in narrow columns.
        a->setTruncateLabels(false);
    }
    for (auto [a, title] : {std::pair{x, spec_.xTitle}, std::pair{y, spec_.yTitle}}) {
        if (title.isEmpty()) continue;
        a->setTitleText(title);
        a->setTitleBrush(labelColor);
        a->setTitleFont(labelFont);
        a->setTitleVisible(true);
    }
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y, Qt::AlignLeft);

    // The series must be in the chart before an axis can be attached, and the axes were added
    // above for the same reason. Sharing both axes puts all the series on one scale.
    auto attach = [&](QAbstractSeries* s) {
        chart_->addSeries(s);
        s->attachAxis(x);
        s->attachAxis(y);
    };
    // Added before the data, so the data is drawn over the reference lines.
    for (const KvLineChartReference& r : spec_.references) {
        auto* line = new QLineSeries;
        QPen pen(t.color(r.color), 1.2, Qt::DashLine);
        line->setPen(pen);
        line->append(spec_.minX, r.y);
        line->append(spec_.maxX, r.y);
        attach(line);
        painted_.push_back({line, r.color, Painted::Kind::reference, 1.2});
    }
    for (const KvLineChartSeries& s : spec_.series) {
        const QColor color = t.color(s.color);
        auto* line = new QLineSeries;
        for (const QPointF& p : s.points) line->append(p);
        line->setPen(QPen(color, s.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (s.area) {
            auto* lower = new QLineSeries;
            // The lower edge follows the bottom of the axis, not zero: with minY 1, the point (2,
            // 5) gets (2, 1) below it.
            for (const QPointF& p : s.points) lower->append(p.x(), spec_.minY);
            // The area takes over both edge series, so neither is added to the chart or to
            // painted_.
            auto* area = new QAreaSeries(line, lower);
            QColor tint = color;
            tint.setAlphaF(0.14);
            area->setBrush(tint);
            area->setPen(Qt::NoPen);
            attach(area);
            painted_.push_back({area, s.color, Painted::Kind::area, s.width});
            // The stroke over the tint: the line alone, without the area's sides.
            auto* stroke = new QLineSeries;
            for (const QPointF& p : s.points) stroke->append(p);
            stroke->setPen(QPen(color, s.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            attach(stroke);
            painted_.push_back({stroke, s.color, Painted::Kind::line, s.width});
        } else {
            attach(line);
            painted_.push_back({line, s.color, Painted::Kind::line, s.width});
        }
        if (s.dots) {
            auto* dots = new QScatterSeries;
            for (const QPointF& p : s.points) dots->append(p);
            dots->setMarkerSize(7);
            dots->setColor(color);
            dots->setBorderColor(t.surface);
            attach(dots);
            painted_.push_back({dots, s.color, Painted::Kind::dots, 0});
        }
    }
}

QStringList KvLineChart::yAxisLabels() const { return yLabels_; }
QStringList KvLineChart::xAxisLabels() const { return xLabels_; }

// Goes from axis values through the scene and the view to this widget's coordinates, in which the
// tooltip is moved. An index out of range gives (0, 0).
QPointF KvLineChart::positionOf(int series, int index) const {
    if (series < 0 || series >= int(spec_.series.size())) return {};
    const auto& pts = spec_.series[size_t(series)].points;
    if (index < 0 || index >= int(pts.size())) return {};
    // With no series named, the chart maps by its first one, which holds for the others because
    // they share its axes.
    const QPointF scene = chart_->mapToPosition(pts[size_t(index)]);
    const QPoint inView = view_->mapFromScene(scene);
    return QPointF(view_->mapTo(this, inView));
}

void KvLineChart::hoverPoint(std::optional<std::pair<int, int>> point) {
    hovered_ = point;
    placeTooltip();
}

// isVisible() is also false while the chart itself is not shown, so the result is then empty even
// with a point hovered.
QString KvLineChart::tooltipText() const { return tooltip_->isVisible() ? tooltip_->text() : QString(); }

void KvLineChart::placeTooltip() {
    QString text;
    if (hovered_ && spec_.tooltip) text = spec_.tooltip(hovered_->first, hovered_->second);
    if (text.isEmpty()) {
        tooltip_->hide();
        return;
    }
    // Resizes the box, so it must come before the position is worked out from its width and
    // height.
    tooltip_->setText(text);
    const QPointF at = positionOf(hovered_->first, hovered_->second);
    int left = int(at.x() - tooltip_->width() / 2.0);
    // A box 80 wide over x = 20 would start at -20 and is moved to 0. The inner max keeps the
    // upper bound from dropping below the lower one when the box is wider than the chart.
    left = std::clamp(left, 0, std::max(0, width() - tooltip_->width()));
    int top = int(at.y()) - tooltip_->height() - 10;
    // Without room above, the box goes below the point: at y = 30 a height of 42 gives -22, so the
    // top becomes 40.
    if (top < 0) top = int(at.y()) + 10;
    tooltip_->move(left, top);
    tooltip_->show();
    tooltip_->raise();
}

bool KvLineChart::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const QPointF pos = static_cast<QMouseEvent*>(event)->position();
            // The nearest point of any series within reach of the pointer.
            std::optional<std::pair<int, int>> best;
            double bestDistance = 28;
            for (int s = 0; s < int(spec_.series.size()); ++s)
                for (int i = 0; i < int(spec_.series[size_t(s)].points.size()); ++i) {
                    const QPointF p = view_->mapFromScene(chart_->mapToPosition(spec_.series[size_t(s)].points[size_t(i)]));
                    // Height differences count a quarter, so the horizontal distance decides most.
                    // A point 10 aside and 40 below scores 20 and is within reach; one 30 aside at
                    // the same height is not.
                    const double d = std::abs(p.x() - pos.x()) + 0.25 * std::abs(p.y() - pos.y());
                    // On a tie the earlier series, or the earlier point in it, is kept.
                    if (d < bestDistance) {
                        bestDistance = d;
                        best = std::make_pair(s, i);
                    }
                }
            // Moves that stay nearest the same point do not fetch the text or place the box again.
            if (best != hovered_) hoverPoint(best);
        } else if (event->type() == QEvent::Leave) {
            hoverPoint(std::nullopt);
        }
    }
    return KvWidget::eventFilter(watched, event);
}

void KvLineChart::resizeEvent(QResizeEvent* event) {
    KvWidget::resizeEvent(event);
    // The points move with the new size, so the box is placed afresh for the same hovered point.
    placeTooltip();
}

} // namespace kv
