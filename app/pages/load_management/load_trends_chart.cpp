/*
 * Turns session rows into weekly trends and plots one metric at a time, with a sentence comparing
 * the last two weeks. The functions in load_trends work out axis ranges, labels, colours and that
 * sentence from the metric's key and the weeks. In LoadTrendsChart new rows go through
 * calculateTrends and then rebuild, which picks a message box or the chart card. A change of
 * metric or unit only runs refreshChart on the stored weeks. The selector reports taps through its
 * changed signal, and layoutHeader fits it beside or below the title.
 */
#include "app/pages/load_management/load_trends_chart.h"
#include "app/config/metric_catalog.h"

#include "app/design_system/kv_button_base.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/components/kv_line_chart.h"
#include "app/components/return_to_play/rtp_parts.h"
#include "app/design_system/adaptive_window.h"
#include "app/pages/load_management/chart_sizing.h"
#include "app/models/load_management/load_management_service.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"
#include "platform/base/date_format.h"
#include "platform/base/number_format.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {
constexpr char32_t kWeights = 0xeb43, kShowChart = 0xe6e1, kBolt = 0xea0b, kHealing = 0xe3f3, kCheck = 0xe5ca,
                   kInsertChart = 0xe24b, kInfo = 0xe88f, kTrendUp = 0xe8e5, kTrendDown = 0xe8e3, kTrendFlat = 0xe8e4;

struct MetricEntry {
    const char* key;
    const char* segment;
    char32_t icon;
};
// The order here is the order of the segments on screen. LoadMetricSelector also pairs
// segments_[i] with kMetrics[i], so the two must stay in step.
constexpr MetricEntry kMetrics[] = {
    {"LOAD", "Acute Load", kWeights}, {"ACWR", "ACWR", kShowChart}, {"FATIGUE", "Fatigue", kBolt}, {"RECOVERY", "Recovery", kHealing}};

bool is(const QString& metric, const char* key) { return metric == QLatin1String(key); }
} // namespace

namespace load_trends {

// "LOAD" has no test of its own: it is the fall-through, which a key outside the list would reach
// too.
double valueOf(const QString& metric, const LoadTrendData& week) {
    if (is(metric, "ACWR")) return week.acwr;
    if (is(metric, "FATIGUE")) return week.fatigueIndex;
    if (is(metric, "RECOVERY")) return week.recoveryScore;
    return week.acuteLoad;
}

// Only the load gets a raised floor, 80% of its lowest week, so that changes between large values
// stay visible: a lowest week of 5000 starts the axis at 4000. The other metrics start at 0.
double minY(const QString& metric, const std::vector<LoadTrendData>& trends) {
    if (!is(metric, "LOAD") || trends.empty()) return 0;
    double low = valueOf(metric, trends.front());
    for (const auto& w : trends) low = std::min(low, valueOf(metric, w));
    return std::max(0.0, 0.8 * low);
}

// The two percentage metrics end at 110, which leaves room above a point at 100. ACWR adds 15% and
// rounds up to the next half, with 2.0 as the least: a highest value of 1.9 gives 2.185 and so
// 2.5. The load adds 20%, so 6000 gives 7200; when no week is above zero the top is 1, which keeps
// the axis from having no height.
double maxY(const QString& metric, const std::vector<LoadTrendData>& trends) {
    if (is(metric, "FATIGUE") || is(metric, "RECOVERY")) return 110;
    double high = 0;
    for (const auto& w : trends) high = std::max(high, valueOf(metric, w));
    if (is(metric, "ACWR")) return std::max(2.0, std::ceil(1.15 * high * 2) / 2);
    return high > 0 ? 1.2 * high : 1;
}

// Load and ACWR split their range into five steps: a load axis from 4000 to 7200 has steps of 640.
// The fallback of 1 keeps the load's interval positive when the range is empty.
double yInterval(const QString& metric, double low, double high) {
    if (is(metric, "FATIGUE") || is(metric, "RECOVERY")) return 20;
    const double step = (high - low) / 5;
    if (is(metric, "LOAD") && !(step > 0)) return 1;
    return step;
}

// The load is shortened to thousands with one decimal, so 4640 reads "4.6k".
QString formatYAxisLabel(const QString& metric, double value) {
    if (is(metric, "LOAD")) return toStringAsFixed(value / 1000, 1) + QLatin1Char('k');
    if (is(metric, "ACWR")) return toStringAsFixed(value, 1);
    return toStringAsFixed(value, 0) + QLatin1Char('%');
}

// Gives text only to values that lie a whole number of intervals above the bottom of the axis.
// With low 4000 and interval 640, 5280 is step 2 and is labelled, while 7000 is step 4.69 and
// stays blank.
QString yAxisLabel(const QString& metric, double value, double low, double interval) {
    if (!(interval > 0)) return {};
    const double steps = (value - low) / interval;
    // The tolerance of a hundredth of a step absorbs floating-point error in the axis values; an
    // exact comparison could drop labels that belong there.
    if (std::abs(steps - std::round(steps)) > 0.01) return {};
    // A percentage above 100 gets no label even when it falls on a step, as 120 would with an
    // interval of 20.
    if ((is(metric, "FATIGUE") || is(metric, "RECOVERY")) && value > 100) return {};
    return formatYAxisLabel(metric, value);
}

QString formatTooltipValue(const QString& metric, double value, DistanceUnit unit) {
    // The acute load is metres of HMLD.
    if (is(metric, "LOAD")) {
        const MetricColumnDef& hmld = metricDef(QStringLiteral("hmld_distance_m"));
        return metricText(hmld, value, {.distance = unit}, wholeMetres(hmld));
    }
    // The tooltip gives ACWR two decimals where the axis has one, so 1.27 is not shortened to 1.3.
    if (is(metric, "ACWR")) return toStringAsFixed(value, 2);
    return toStringAsFixed(value, 0) + QLatin1Char('%');
}

QString metricLabel(const QString& metric) {
    if (is(metric, "ACWR")) return QStringLiteral("ACWR");
    if (is(metric, "FATIGUE")) return QStringLiteral("Fatigue Index");
    if (is(metric, "RECOVERY")) return QStringLiteral("Recovery Score");
    return QStringLiteral("Acute Load");
}

KvColor metricColor(const QString& metric) {
    if (is(metric, "ACWR")) return KvColor::accent;
    if (is(metric, "FATIGUE")) return KvColor::amber;
    return KvColor::green;
}

// Aims at no more than four date labels: 4 weeks label each week, 10 weeks give a step of 3 and
// labels at 0, 3, 6 and 9. The lower bound of 1 matters to the caller's loop, which would not
// advance with a step of 0; the cap of 52 takes effect above 208 weeks.
int xLabelEvery(int weeks) { return std::max(1, std::min(52, int(std::ceil(weeks / 4.0)))); }

// From 400 to 500 is 25. A previous value of 0 gives 0 instead of a division by zero.
double changePercent(double previous, double latest) { return previous != 0 ? (latest - previous) / previous * 100 : 0.0; }

// Compares the last two entries, so the weeks must be in time order with the newest last. With
// fewer than two there is nothing to compare and the default Summary is returned.
Summary summaryOf(const QString& metric, const std::vector<LoadTrendData>& trends) {
    Summary s;
    if (trends.size() < 2) return s;
    const double last = valueOf(metric, trends.back());
    const double previous = valueOf(metric, trends[trends.size() - 2]);
    const double delta = last - previous;
    // Each metric has its own threshold: 0.05 for ACWR, 5% of the previous week for the load, 2
    // points for the rest. A load going from 5000 to 5200 is 4% and steady; 5400 is 8% and reads
    // "increased by 8.0%". A previous load of 0 counts as steady, since no percentage can be
    // formed from it.
    if (is(metric, "ACWR")) s.steady = std::abs(delta) < 0.05;
    else if (is(metric, "LOAD")) s.steady = previous == 0 || std::abs(delta / previous) < 0.05;
    else s.steady = std::abs(delta) < 2;
    // This is set before the early return, so a steady summary can still have up set; a caller has
    // to look at steady first.
    s.up = delta > 0;
    if (s.steady) {
        s.color = KvColor::inkMuted;
        s.text = metricLabel(metric) + QStringLiteral(" steady this week");
        return s;
    }
    // Rising is good news only for recovery. For load, ACWR and fatigue a fall is shown green and
    // a rise amber.
    const bool good = is(metric, "RECOVERY") ? s.up : !s.up;
    s.color = good ? KvColor::green : KvColor::amber;
    const QString direction = s.up ? QStringLiteral("increased") : QStringLiteral("decreased");
    const double a = std::abs(delta);
    if (is(metric, "LOAD"))
        s.text = metricLabel(metric) + QLatin1Char(' ') + direction + QStringLiteral(" by ") + toStringAsFixed(std::abs(changePercent(previous, last)), 1) +
                 QStringLiteral("% this week");
    else if (is(metric, "ACWR"))
        s.text = QStringLiteral("ACWR ") + direction + QStringLiteral(" by ") + toStringAsFixed(a, 2) + QStringLiteral(" this week");
    else if (is(metric, "FATIGUE"))
        s.text = QStringLiteral("Fatigue ") + direction + QStringLiteral(" by ") + toStringAsFixed(a, 0) +
                 QStringLiteral(" points this week");
    else
        s.text = QStringLiteral("Recovery ") + (s.up ? QStringLiteral("improved") : QStringLiteral("declined")) +
                 QStringLiteral(" by ") + toStringAsFixed(a, 0) + QStringLiteral(" points this week");
    return s;
}

} // namespace load_trends

// ---- the selector ---------------------------------------------------------------------------

namespace {

QFont metricSegmentFont(const KvTileButton& b) { return b.fontFor(KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600})); }

// Its width with the label, and the icon unless compact.
int metricSegmentWidth(const KvTileButton& b, const char* segment, bool compact) {
    // Measures with the same font the painter uses, so the width reserved fits the text drawn.
    const QFontMetrics fm(metricSegmentFont(b));
    int w = fm.horizontalAdvance(QLatin1String(segment)) + 24;
    // Reserves 24 pixels for the icon and its gap; the painter uses 21 of them.
    if (!compact) w += 18 + 6;
    return w;
}

// The flag is a property of the button because the size hint and painter callbacks are handed only
// the button, not the selector.
bool metricSegmentCompact(const KvTileButton& b) { return b.property("compact").toBool(); }

// A segment of the metric selector: the accent fill while selected; the check mark (selected) or
// the metric's icon before the label unless compact (its "compact" property).
KvTileButton* metricSegment(const MetricEntry& entry, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setObjectName(QStringLiteral("metricSegment_") + QLatin1String(entry.key));
    b->setAccessibleName(QLatin1String(entry.segment));
    b->setFocusPolicy(Qt::StrongFocus);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The entry is captured by value because the callbacks outlive this call; its text pointers
    // refer to string literals and stay valid.
    b->setSizeHint([entry](const KvTileButton& b) { return QSize(metricSegmentWidth(b, entry.segment, metricSegmentCompact(b)), 34); });
    // The small minimum lets a layout squeeze the segment below the width of its label.
    b->setMinimumSizeHint([](const KvTileButton&) { return QSize(40, 34); });
    b->setPainter([entry](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const QRectF r = QRectF(b.rect()).adjusted(1, 1, -1, -1);
        QColor fill = b.isSelected() ? t.accent : t.surface;
        if (!b.isSelected() && b.hoverValue() > 0) fill = mixColor(t.surface, t.raised2, b.hoverValue());
        QPainterPath path;
        path.addRoundedRect(r, 6, 6);
        p.fillPath(path, fill);
        const QColor ink = b.isSelected() ? t.onAccent() : t.readable(t.ink, fill);
        p.setPen(ink);
        p.setFont(metricSegmentFont(b));
        const QString label = QLatin1String(entry.segment);
        const QFontMetrics fm(metricSegmentFont(b));
        // Without compactness: the check mark on the selected one, the metric's icon on the others.
        const bool icon = !metricSegmentCompact(b);
        const double iconSize = 15;
        // Icon, gap and label are centred as one group, so the label alone sits right of the
        // middle when there is an icon.
        const double contentWidth = fm.horizontalAdvance(label) + (icon ? iconSize + 6 : 0);
        double x = r.center().x() - contentWidth / 2;
        if (icon) {
            paintKvIcon(p, QRectF(x, r.center().y() - iconSize / 2, iconSize, iconSize),
                        KvIcon::material(b.isSelected() ? kCheck : entry.icon), iconSize, ink);
            x += iconSize + 6;
        }
        p.drawText(QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
        if (b.keyboardFocused()) {
            p.setPen(QPen(t.accent, 2));
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 5, 5);
        }
    });
    return b;
}

} // namespace

LoadMetricSelector::LoadMetricSelector(QString selected, QWidget* parent) : KvWidget(parent), selected_(std::move(selected)) {
    setObjectName(QStringLiteral("loadMetricSelector"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(3);
    for (const MetricEntry& e : kMetrics) {
        auto* s = metricSegment(e, this);
        const QString key = QLatin1String(e.key);
        // Tapping the selected segment does nothing. Otherwise the selection is updated before the
        // signal goes out, so a listener already finds the new state.
        connect(s, &KvButtonBase::tapped, this, [this, key] {
            if (key == selected_) return;
            setSelected(key);
            emit changed(key);
        });
        row->addWidget(s, 1);
        segments_ << s;
    }
    // Marks the initial segment; it has to follow the loop, since setSelected works on the buttons
    // collected there.
    setSelected(selected_);
    setFixedHeight(40);
}

// Emits no signal, so code can set the metric without causing a second refresh. It also passes
// compact_ on to the buttons, which is why setCompact calls it with the unchanged metric. A key
// outside kMetrics leaves no segment selected.
void LoadMetricSelector::setSelected(const QString& metric) {
    selected_ = metric;
    for (int i = 0; i < segments_.size(); ++i)
    {
        // The cast relies on the constructor having filled segments_ with the buttons made by
        // metricSegment.
        auto* s = static_cast<KvTileButton*>(segments_[i]);
        s->setProperty("compact", compact_);
        s->setSelected(QLatin1String(kMetrics[i].key) == metric);
        s->update();
    }
}

void LoadMetricSelector::setCompact(bool compact) {
    // layoutHeader calls this on each resize, so an unchanged value returns before it touches the
    // buttons or the layout.
    if (compact_ == compact) return;
    compact_ = compact;
    setSelected(selected_);
    updateGeometry();
}

int LoadMetricSelector::naturalWidth() const {
    // Counts the row's two 3 pixel margins and a 3 pixel gap between neighbours, so it must follow
    // the margins and spacing set in the constructor: four segments give 6 + 9 = 15 before their
    // own widths.
    int w = 6 + 3 * (int(segments_.size()) - 1);
    for (int i = 0; i < segments_.size(); ++i) w += metricSegmentWidth(*static_cast<KvTileButton*>(segments_[i]), kMetrics[i].segment, compact_);
    return w;
}

QSize LoadMetricSelector::sizeHint() const { return {naturalWidth(), 40}; }
// The cap of 200 lets the header shrink the selector below its natural width instead of widening
// the page.
QSize LoadMetricSelector::minimumSizeHint() const { return {std::min(naturalWidth(), 200), 40}; }

void LoadMetricSelector::resizeEvent(QResizeEvent* e) { KvWidget::resizeEvent(e); }

// ---- the chart ------------------------------------------------------------------------------

namespace {

// The empty and insufficient-data box: an icon, a title and a line, centred.
QWidget* stateBox(char32_t icon, const QString& title, const QString& detail, const char* name, QWidget* parent) {
    auto* box = new RtpTintBox(std::nullopt, KvColor::surface, parent);
    box->setObjectName(QLatin1String(name));
    box->setBorder(true);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(24, 28, 24, 28);
    v->setSpacing(8);
    v->addWidget(new RtpIcon(icon, 40, KvColor::inkMuted, box), 0, Qt::AlignHCenter);
    auto* t = new KvLabel(title, KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700}), KvColor::ink, box);
    t->setObjectName(QStringLiteral("trendsStateTitle"));
    t->setAlignment(Qt::AlignHCenter);
    v->addWidget(t);
    auto* d = KvLabel::wrapping(detail, KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, box);
    d->setObjectName(QStringLiteral("trendsStateDetail"));
    d->setAlignment(Qt::AlignHCenter);
    v->addWidget(d);
    return box;
}

} // namespace

LoadTrendsChart::LoadTrendsChart(std::vector<SessionDataModel> rows, QString initialMetric, int weeks, QWidget* parent)
    : KvWidget(parent), rows_(std::move(rows)), selected_(std::move(initialMetric)), weeks_(weeks) {
    setObjectName(QStringLiteral("loadTrendsChart"));
    bool known = false;
    for (const MetricEntry& e : kMetrics) known = known || selected_ == QLatin1String(e.key);
    // An unknown initial metric becomes "LOAD", so the selector starts with a marked segment.
    if (!known) selected_ = QStringLiteral("LOAD");
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    // The weeks must be worked out before rebuild, which chooses what to show by how many there
    // are.
    calculateTrends();
    rebuild();
}

// The whole body is rebuilt because new rows can move the widget between the message boxes and the
// chart. selected_ is kept, so the new selector opens on the same metric.
void LoadTrendsChart::setRows(std::vector<SessionDataModel> rows) {
    rows_ = std::move(rows);
    calculateTrends();
    rebuild();
}

void LoadTrendsChart::calculateTrends() {
    trends_ = LoadManagementService::calculateWeeklyTrends(rows_);
    // Counts the runs of the weekly calculation; changing the metric or the unit does not raise
    // it.
    ++calculations_;
}

void LoadTrendsChart::selectMetric(const QString& metric) {
    // There is no selector while a message box is shown. The metric is stored all the same and
    // used by the next rebuild that makes a chart.
    if (selector_) selector_->setSelected(metric);
    selected_ = metric;
    refreshChart();
}

void LoadTrendsChart::setDistanceUnit(DistanceUnit unit) {
    if (unit == distanceUnit_) return;
    distanceUnit_ = unit;
    refreshChart();
}

QString LoadTrendsChart::titleText() const { return title_ ? title_->text() : QString(); }
QString LoadTrendsChart::subtitleText() const { return subtitle_ ? subtitle_->text() : QString(); }
// Asks isHidden rather than isVisible, so the text can be read even before the window itself is
// shown.
QString LoadTrendsChart::summaryText() const { return summary_ && summaryBox_ && !summaryBox_->isHidden() ? summary_->text() : QString(); }

void LoadTrendsChart::rebuild() {
    if (body_) {
        column_->removeWidget(body_);
        body_->hide();
        // Deletion is deferred because rebuild may be reached from a signal of a widget inside the
        // old body. Hiding it first takes it off the screen at once.
        body_->deleteLater();
    }
    // These pointers refer to children of the old body. Clearing them lets refreshChart,
    // layoutHeader and the text getters see that a message box has no such parts.
    title_ = subtitle_ = summary_ = nullptr;
    selector_ = nullptr;
    chart_ = nullptr;
    summaryBox_ = nullptr;
    summaryIcon_ = nullptr;
    header_ = nullptr;
    titleBlock_ = nullptr;
    // Having no rows is tested first so that it gets its own message and is not reported as too
    // few weeks.
    if (rows_.empty()) {
        shown_ = Shown::empty;
        body_ = stateBox(kInsertChart, QStringLiteral("No Session Data"), QStringLiteral("Import GPS data to see load trends"),
                         "trendsEmpty", this);
    } else if (trends_.size() < 2) {
        shown_ = Shown::insufficient;
        body_ = stateBox(kInfo, QStringLiteral("Insufficient Data"), QStringLiteral("Need at least 2 weeks of data to show trends"),
                         "trendsInsufficient", this);
    } else {
        shown_ = Shown::chart;
        auto* card = new RtpTintBox(std::nullopt, KvColor::surface, this);
        card->setObjectName(QStringLiteral("trendsCard"));
        card->setBorder(true);
        auto* v = new QVBoxLayout(card);
        v->setContentsMargins(16, 14, 16, 14);
        v->setSpacing(12);
        header_ = new QBoxLayout(QBoxLayout::LeftToRight);
        header_->setSpacing(12);
        titleBlock_ = new QWidget(card);
        auto* tb = new QVBoxLayout(titleBlock_);
        tb->setContentsMargins(0, 0, 0, 0);
        tb->setSpacing(2);
        title_ = new KvLabel({}, KvTheme::sansStyle({.fontSize = 15, .fontWeight = 700}), KvColor::ink, titleBlock_);
        title_->setObjectName(QStringLiteral("trendsTitle"));
        subtitle_ = new KvLabel({}, KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, titleBlock_);
        subtitle_->setObjectName(QStringLiteral("trendsSubtitle"));
        tb->addWidget(title_);
        tb->addWidget(subtitle_);
        header_->addWidget(titleBlock_, 0, Qt::AlignLeft | Qt::AlignVCenter);
        header_->addStretch(1);
        selector_ = new LoadMetricSelector(selected_, card);
        // The selector has already marked the tapped segment, so only the metric is stored here
        // and the chart drawn again.
        connect(selector_, &LoadMetricSelector::changed, this, [this](const QString& metric) {
            selected_ = metric;
            refreshChart();
        });
        header_->addWidget(selector_, 0);
        v->addLayout(header_);
        chart_ = new KvLineChart(card);
        chart_->setObjectName(QStringLiteral("trendsLineChart"));
        v->addWidget(chart_);
        summaryBox_ = new RtpTintBox(KvColor::inkMuted, KvColor::surface, card);
        summaryBox_->setObjectName(QStringLiteral("trendsSummary"));
        summaryBox_->setRadius(8);
        auto* s = new QHBoxLayout(summaryBox_);
        s->setContentsMargins(12, 10, 12, 10);
        s->setSpacing(8);
        summaryIcon_ = new RtpIcon(kTrendFlat, 18, KvColor::inkMuted, summaryBox_);
        s->addWidget(summaryIcon_, 0, Qt::AlignVCenter);
        summary_ = KvLabel::wrapping({}, KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}), KvColor::inkMuted, summaryBox_);
        summary_->setObjectName(QStringLiteral("trendsSummaryText"));
        s->addWidget(summary_, 1);
        v->addWidget(summaryBox_);
        body_ = card;
        refreshChart();
    }
    column_->addWidget(body_);
    layoutHeader();
}

void LoadTrendsChart::refreshChart() {
    // In the two message states there is no chart to fill; the new metric or unit waits in its
    // field.
    if (!chart_) return;
    const QString m = selected_;
    const int n = int(trends_.size());
    title_->setText(load_trends::metricLabel(m) + QStringLiteral(" Trends"));
    subtitle_->setText(QStringLiteral("Last ") + QString::number(n) + QStringLiteral(" weeks"));
    KvLineChartSpec spec;
    KvLineChartSeries line;
    line.color = load_trends::metricColor(m);
    line.dots = true;
    line.area = true;
    // The x value is the week's position, not its date, so the points are evenly spaced and the
    // tooltip can use the index to find the week.
    for (int i = 0; i < n; ++i) line.points.emplace_back(i, load_trends::valueOf(m, trends_[size_t(i)]));
    spec.series.push_back(std::move(line));
    spec.minX = 0;
    spec.maxX = std::max(1, n - 1);
    spec.minY = load_trends::minY(m, trends_);
    spec.maxY = load_trends::maxY(m, trends_);
    spec.yInterval = load_trends::yInterval(m, spec.minY, spec.maxY);
    // Copied out for the label callback, which outlives this call, while spec itself is moved into
    // the chart.
    const double low = spec.minY, interval = spec.yInterval;
    spec.yLabel = [m, low, interval](double v) { return load_trends::yAxisLabel(m, v, low, interval); };
    const int every = load_trends::xLabelEvery(n);
    for (int i = 0; i < n; i += every) spec.xLabels.emplace_back(i, formatDate(trends_[size_t(i)].weekStart, DateForm::shortWithoutYear));
    // The tooltip keeps its own copy of the weeks, so it does not depend on trends_, which setRows
    // replaces.
    const std::vector<LoadTrendData> weeks = trends_;
    const DistanceUnit unit = distanceUnit_;
    spec.tooltip = [m, weeks, unit](int, int i) {
        if (i < 0 || i >= int(weeks.size())) return QString();
        return formatDate(weeks[size_t(i)].weekStart, DateForm::shortForm) + QLatin1Char('\n') +
               load_trends::formatTooltipValue(m, load_trends::valueOf(m, weeks[size_t(i)]), unit);
    };
    chart_->setSpec(std::move(spec));
    const load_trends::Summary s = load_trends::summaryOf(m, trends_);
    summary_->setText(s.text);
    summaryBox_->setTone(s.color);
    summaryBox_->keepReadable(summary_, s.color);
    // Steady is tested before up, because up is also set for a small rise that counts as steady.
    summaryIcon_->setIcon(s.steady ? kTrendFlat : (s.up ? kTrendUp : kTrendDown));
    summaryIcon_->setTone(s.color);
    // The title's width changes with the metric, so whether the selector still fits beside it is
    // decided again.
    layoutHeader();
}

void LoadTrendsChart::layoutHeader() {
    if (!header_ || !selector_) return;
    // Takes off the card's left and right margins of 16 pixels each.
    const int width = std::max(0, this->width() - 32);
    const int titleWidth = std::max(title_->sizeHint().width(), subtitle_->sizeHint().width());
    // The selector stays beside the title only if 420 pixels remain for it after the 12 pixel gap.
    // With a title 150 wide that takes 582: a widget 600 wide has 568 inside and wraps.
    wrapped_ = width < titleWidth + 12 + 420;
    const int available = wrapped_ ? width : width - titleWidth - 12;
    // Beside the title there are at least 420 pixels by the test above, so the icons are dropped
    // only once the header has wrapped and the full width is still below 420.
    selector_->setCompact(available < 420);
    header_->setDirection(wrapped_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    selector_->setMaximumWidth(std::max(0, available));
    // In a tablet window the height is 45% of the width, kept between 280 and 400: a width of 800
    // gives 360, one of 568 gives 280.
    const double h = isTabletWindow(this) ? std::clamp(0.45 * width, 280.0, 400.0) : chart_sizing::phoneChartHeight(this, width);
    if (chart_) chart_->setFixedHeight(int(h));
}

void LoadTrendsChart::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    layoutHeader();
}

// Left empty so that the base class paints nothing here; the card and the message boxes draw their
// own backgrounds.
void LoadTrendsChart::paintEvent(QPaintEvent*) {}

} // namespace kv
