#include "app/pages/sessions/comparison/comparison_tables.h"

#include "app/config/metric_catalog.h"
#include "app/design_system/comparison_colors.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_text.h"
#include "app/providers/display_preferences.h"
#include "app/theme/kv/kv_theme.h"
#include "app/providers/sessions/session_metric_profile.h"
#include "platform/base/number_format.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr char32_t kArrowUp = 0xe5d8, kArrowDown = 0xe5db, kDash = 0xe15b;

TextStyle comparisonCellStyle(const ComparisonCell& c) {
    TextStyle s = c.header ? KvTheme::monoStyle({.fontSize = 11, .fontWeight = 800})
                           : KvTheme::sans(13, c.bold ? 700 : 500);
    s.fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()};
    return s;
}

// One cell: its fill, its text (and icon) in its colour made readable on the fill.
class ComparisonCellWidget : public KvWidget {
public:
    explicit ComparisonCellWidget(const ComparisonCell& cell) : cell_(cell) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setAccessibleName(shownText());
    }
    QString shownText() const { return cell_.header ? cell_.text.toUpper() : cell_.text; }
    QSize sizeHint() const override {
        const QSizeF s = KvText::measure(style(), shownText(), KvText::kUnbounded, {.textScale = textScale()});
        return QSize(int(std::ceil(s.width())) + (cell_.icon ? 18 : 0) + 24, int(std::ceil(s.height())) + 16);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
    QColor fill() const { return cell_.header ? tokens().raised : tokens().surface; }
    QColor textColor() const {
        const KvTokens& t = tokens();
        return t.readable(cell_.color ? cell_.color(t) : t.ink, fill());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), fill());
        const QColor ink = textColor();
        TextStyle s = style();
        s.color = ink;
        const QSizeF text = KvText::measure(s, shownText(), KvText::kUnbounded, {.textScale = textScale()});
        const double content = text.width() + (cell_.icon ? 18 : 0);
        double x = cell_.centred ? (width() - content) / 2.0 : 12;
        if (cell_.icon) {
            paintKvIcon(p, QRectF(x, (height() - 14) / 2.0, 14, 14), KvIcon::material(*cell_.icon), 14, ink);
            x += 18;
        }
        KvText::draw(p, QRectF(x, 0, text.width() + 2, height()), s, shownText(),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
    }

private:
    TextStyle style() const {
        TextStyle s = comparisonCellStyle(cell_);
        if (cell_.italic) s.fontFeatures = QList<FontFeature>{};
        return s;
    }
    ComparisonCell cell_;
};

QString fixed(double v, int decimals) { return toStringAsFixed(v, decimals); }

} // namespace

ComparisonColorFn comparisonSessionColorAt(int index) {
    return [index](const KvTokens& t) { return comparisonSessionAccentColors(t)[size_t(index % 4)]; };
}

ComparisonGridTable::ComparisonGridTable(const std::vector<std::vector<ComparisonCell>>& rows, QWidget* parent)
    : KvWidget(parent), cells_(rows) {
    setObjectName(QStringLiteral("comparisonTable"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(1, 1, 1, 1);
    grid_->setSpacing(1);
    for (int r = 0; r < int(cells_.size()); ++r)
        for (int c = 0; c < int(cells_[r].size()); ++c) {
            auto* w = new ComparisonCellWidget(cells_[r][c]);
            w->setObjectName(QStringLiteral("comparisonCell"));
            if (!cells_[r][c].hint.isEmpty()) w->setToolTip(cells_[r][c].hint);
            grid_->addWidget(w, r, c);
        }
    grid_->setSizeConstraint(QLayout::SetFixedSize);
}

QString ComparisonGridTable::cellText(int row, int column) const { return cells_.at(row).at(column).text; }

QWidget* ComparisonGridTable::cellWidget(int row, int column) const {
    QLayoutItem* item = grid_->itemAtPosition(row, column);
    return item ? item->widget() : nullptr;
}

QColor ComparisonGridTable::cellColor(int row, int column) const {
    const ComparisonCell& c = cells_.at(row).at(column);
    return c.color ? c.color(tokens()) : tokens().ink;
}

QStringList ComparisonGridTable::rowTexts(int row) const {
    QStringList out;
    for (const ComparisonCell& c : cells_.at(row)) out << c.text;
    return out;
}

int ComparisonGridTable::rowOf(const QString& firstCell) const {
    for (int r = 0; r < int(cells_.size()); ++r)
        if (!cells_[r].empty() && cells_[r][0].text == firstCell) return r;
    return -1;
}

void ComparisonGridTable::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().line);
}

namespace {

// Keeps a copy of the table's first column over the scroller's left edge, cell for cell the size
// of the table's own; shown once the table has scrolled.
class ComparisonFixedColumnSync : public QObject {
public:
    ComparisonFixedColumnSync(ComparisonGridTable* table, ComparisonGridTable* column, QScrollArea* scroll)
        : QObject(column), table_(table), column_(column), scroll_(scroll) {
        table->installEventFilter(this);
        connect(scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { sync(); });
        connect(scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { sync(); });
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == table_ && (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show))
            sync();
        return false;
    }
    void sync() {
        for (int r = 0; r < table_->rowCount(); ++r) {
            QWidget* source = table_->cellWidget(r, 0);
            QWidget* copy = column_->cellWidget(r, 0);
            if (source && copy && source->size().isValid() && !source->size().isEmpty()) copy->setFixedSize(source->size());
        }
        column_->adjustSize();
        column_->move(0, table_->y());
        column_->setVisible(scroll_->horizontalScrollBar()->value() > 0);
        column_->raise();
    }

private:
    ComparisonGridTable* table_;
    ComparisonGridTable* column_;
    QScrollArea* scroll_;
};

} // namespace

QWidget* comparisonTableScroller(ComparisonGridTable* table, QWidget* parent) {
    auto* scroll = new KvScrollArea(table, Qt::Horizontal, parent);
    std::vector<std::vector<ComparisonCell>> first;
    for (int r = 0; r < table->rowCount(); ++r) first.push_back({table->cell(r, 0)});
    auto* column = new ComparisonGridTable(first, scroll->viewport());
    column->setObjectName(QStringLiteral("comparisonFixedColumn"));
    column->hide();
    new ComparisonFixedColumnSync(table, column, scroll);
    return scroll;
}

ComparisonCell comparisonDeltaHeader(ComparisonColorFn color) {
    // The columns run oldest to newest; the change is only the newest against the one before.
    return {.text = QStringLiteral("Delta"), .color = std::move(color), .header = true, .centred = true,
            .hint = QStringLiteral("Change of the newest session against the session before it")};
}

ComparisonCell comparisonDeltaCell(std::optional<double> delta, ComparisonDeltaKind kind) {
    if (!delta) return {.text = QStringLiteral("-"), .color = [](const KvTokens& t) { return t.inkMuted; }, .centred = true, .bold = true};
    const bool flat = isFlatComparisonDelta(delta);
    ComparisonCell c;
    // A fall too small to show reads "0.0%", not "-0.0%".
    c.text = (flat ? fixed(std::abs(*delta), 1) : fixed(*delta, 1)) + QLatin1Char('%');
    c.color = [delta, kind](const KvTokens& t) { return comparisonDeltaColor(t, delta, kind); };
    c.centred = true;
    c.bold = true;
    c.icon = flat ? kDash : (*delta > 0 ? kArrowUp : kArrowDown);
    return c;
}

QString comparisonMetricValueText(const ComparisonMetricDef& metric, const SessionMetricsAggregate& a, SpeedUnit speed, DistanceUnit distance) {
    const double v = metric.value ? metric.value(a) : 0;
    return comparisonMetricText(metric.key, v, {distance, speed}, metric.decimals);
}

QString formatPlayerComparisonMetric(const QString& key, SpeedUnit speed, DistanceUnit distance, double value) {
    return comparisonMetricText(key, value, {distance, speed}, comparisonKeyDecimals(key));
}

ComparisonGridTable* comparisonMetricsTable(const std::vector<SessionMetricsAggregate>& aggregates, SpeedUnit speed, DistanceUnit distance,
                                            bool savedSelection, const QSet<QString>& visibleKeys) {
    const ComparisonMetricDefs metrics = filterComparisonMetrics(savedSelection, comparedSessionProfiles(aggregates), visibleKeys);
    const bool withDelta = aggregates.size() >= 2;
    const auto muted = [](const KvTokens& t) { return t.inkSubtle; };
    std::vector<std::vector<ComparisonCell>> rows;
    std::vector<ComparisonCell> header{{.text = QStringLiteral("Metric"), .color = muted, .header = true}};
    for (size_t i = 0; i < aggregates.size(); ++i)
        header.push_back({.text = comparisonSessionLabel(aggregates[i], int(i) + 1), .color = comparisonSessionColorAt(int(i)), .header = true,
                          .centred = true});
    if (withDelta) header.push_back(comparisonDeltaHeader(muted));
    rows.push_back(std::move(header));
    for (const ComparisonMetricDef& m : metrics) {
        std::vector<ComparisonCell> row{{.text = m.label}};
        std::vector<double> values;
        for (const SessionMetricsAggregate& a : aggregates) {
            values.push_back(m.value ? m.value(a) : 0);
            row.push_back({.text = comparisonMetricValueText(m, a, speed, distance), .centred = true});
        }
        if (withDelta) row.push_back(comparisonDeltaCell(deltaVsImmediatelyOlder(values), m.deltaKind));
        rows.push_back(std::move(row));
    }
    auto* table = new ComparisonGridTable(rows);
    table->setObjectName(QStringLiteral("metricsTable"));
    return table;
}

double comparisonChartMaxY(const std::vector<double>& values) {
    double largest = 0;
    for (double v : values) largest = std::max(largest, v);
    if (largest <= 0) return 100;
    return std::ceil(std::ceil(largest * 1.2) / 10.0) * 10.0;
}

int comparisonChartColumnCount(double width) {
    if (width >= 1400) return 3;
    if (width >= 900) return 2;
    return 1;
}

// ---- Bar chart --------------------------------------------------------------------------------

namespace {
constexpr double kChartTitleHeight = 24;
constexpr double kLeftBand = 32, kBottomBand = 32;
TextStyle chartTitleStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 800, .letterSpacing = 1.0}); }
TextStyle chartAxisStyle() {
    TextStyle s = KvTheme::sans(10, 500);
    s.fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()};
    return s;
}
} // namespace

SessionBarChart::SessionBarChart(QString title, std::vector<double> values, std::vector<QString> labels, std::vector<double> from,
                                 QWidget* parent)
    : KvWidget(parent), title_(std::move(title)), values_(std::move(values)), from_(std::move(from)), labels_(std::move(labels)),
      anim_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("sessionBarChart"));
    setAccessibleName(title_);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(kChartTitleHeight) + kBoxHeight);
    if (from_.size() != values_.size()) from_ = values_;
    anim_->setDuration(150);
    anim_->setEasingCurve(QEasingCurve::Linear);
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    if (from_ != values_) anim_->start();
}

QSize SessionBarChart::sizeHint() const { return QSize(240, int(kChartTitleHeight) + kBoxHeight); }
QSize SessionBarChart::minimumSizeHint() const { return QSize(160, int(kChartTitleHeight) + kBoxHeight); }

double SessionBarChart::shown(int i) const {
    const double t = anim_->state() == QAbstractAnimation::Running ? anim_->currentValue().toDouble() : 1.0;
    return from_[size_t(i)] + (values_[size_t(i)] - from_[size_t(i)]) * t;
}

QRectF SessionBarChart::plotRect() const {
    const QRectF box(0.5, kChartTitleHeight + 0.5, width() - 1.0, kBoxHeight - 1.0);
    return QRectF(box.left() + kLeftBand, box.top() + 12, box.width() - kLeftBand - 12, box.height() - 12 - kBottomBand);
}

QRectF SessionBarChart::barRect(int i) const {
    const QRectF plot = plotRect();
    const int n = int(values_.size());
    if (i < 0 || i >= n) return {};
    const double top = maxY();
    const double h = std::clamp(shown(i) / top, 0.0, 1.0) * plot.height();
    const double cx = plot.left() + (i + 0.5) * plot.width() / n;
    return QRectF(cx - 12, plot.bottom() - h, 24, h);
}

QString SessionBarChart::tooltipText(int i) const {
    return labels_.at(size_t(i)) + QLatin1Char('\n') + toStringAsFixed(values_.at(size_t(i)), 1);
}

void SessionBarChart::paintBody(QPainter& p, const KvTokens& t) {
    TextStyle title = chartTitleStyle();
    title.color = t.readable(t.inkMuted, t.surface);
    KvText::draw(p, QRectF(0, 0, width(), kChartTitleHeight - 6), title, title_.toUpper(),
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
    const QRectF box(0.5, kChartTitleHeight + 0.5, width() - 1.0, kBoxHeight - 1.0);
    KvPaint::box(p, box, 8, t.surface, t.line);
    const QRectF plot = plotRect();
    const double top = maxY();
    TextStyle axis = chartAxisStyle();
    axis.color = t.readable(t.inkMuted, t.surface);
    for (int k = 0; k <= 5; ++k) {
        const double y = plot.bottom() - plot.height() * k / 5.0;
        if (k > 0) KvPaint::hline(p, plot.left(), plot.right(), y, t.line);
        KvText::draw(p, QRectF(box.left(), y - 8, kLeftBand - 6, 16), axis, toStringAsFixed(top * k / 5.0, 0),
                     {.alignment = Qt::AlignRight | Qt::AlignVCenter, .textScale = textScale()});
    }
    p.fillRect(QRectF(plot.left(), plot.top(), 1, plot.height()), t.line);
    p.fillRect(QRectF(plot.left(), plot.bottom(), plot.width(), 1), t.line);
    const int n = int(values_.size());
    for (int i = 0; i < n; ++i) {
        const QRectF bar = barRect(i);
        const QColor colour = comparisonSessionAccentColors(t)[size_t(i % 4)];
        if (bar.height() > 0) {
            QPainterPath path;
            const double r = std::min(6.0, bar.height() / 2);
            path.addRoundedRect(bar, r, r);
            p.fillPath(path, i == hovered_ ? colour.lighter(115) : colour);
        }
        const double cw = plot.width() / n;
        const QStringList lines = labels_[size_t(i)].split(QLatin1Char('\n'));
        for (int l = 0; l < lines.size() && l < 2; ++l)
            KvText::draw(p, QRectF(plot.left() + i * cw, plot.bottom() + 2 + l * 14, cw, 14), axis, lines[l],
                         {.alignment = Qt::AlignHCenter | Qt::AlignTop, .ellipsis = true, .textScale = textScale()});
    }
}

void SessionBarChart::mouseMoveEvent(QMouseEvent* e) {
    int hit = -1;
    for (int i = 0; i < int(values_.size()); ++i) {
        QRectF r = barRect(i);
        r.setTop(std::min(r.top(), r.bottom() - 4));
        if (r.adjusted(-2, 0, 2, 0).contains(e->position())) hit = i;
    }
    if (hit != hovered_) {
        hovered_ = hit;
        update();
    }
    if (hit >= 0) {
        const QRectF r = barRect(hit);
        QToolTip::showText(mapToGlobal(QPoint(int(r.center().x()), int(r.top()) - 8)), tooltipText(hit), this);
    } else QToolTip::hideText();
}

void SessionBarChart::leaveEvent(QEvent* e) {
    hovered_ = -1;
    QToolTip::hideText();
    update();
    KvWidget::leaveEvent(e);
}

// ---- Charts grid --------------------------------------------------------------------------------

ComparisonChartsGrid::ComparisonChartsGrid(std::vector<SessionBarChart*> charts, QWidget* parent) : KvWidget(parent), charts_(std::move(charts)) {
    setObjectName(QStringLiteral("comparisonChartsGrid"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    for (SessionBarChart* c : charts_) c->setParent(this);
}

int ComparisonChartsGrid::heightForWidth(int w) const {
    const int n = comparisonChartColumnCount(w);
    const int rows = (int(charts_.size()) + n - 1) / n;
    const int h = int(kChartTitleHeight) + SessionBarChart::kBoxHeight;
    return rows == 0 ? 0 : rows * h + (rows - 1) * 16;
}

QSize ComparisonChartsGrid::sizeHint() const { return QSize(600, heightForWidth(width() > 0 ? width() : 600)); }
QSize ComparisonChartsGrid::minimumSizeHint() const { return QSize(160, heightForWidth(width() > 0 ? width() : 600)); }

void ComparisonChartsGrid::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    place(width());
}

void ComparisonChartsGrid::place(int w) {
    const int n = comparisonChartColumnCount(w);
    const bool changed = n != columns_;
    columns_ = n;
    const double cell = (w - 16.0 * (n - 1)) / n;
    const int h = int(kChartTitleHeight) + SessionBarChart::kBoxHeight;
    for (size_t i = 0; i < charts_.size(); ++i) {
        const int row = int(i) / n, col = int(i) % n;
        charts_[i]->setGeometry(QRect(int(col * (cell + 16)), row * (h + 16), int(cell), h));
        charts_[i]->show();
    }
    if (changed) updateGeometry();
}

std::vector<ComparisonChartSpec> comparisonChartSpecs(const std::vector<SessionMetricsAggregate>& aggregates, bool includePowerPlays) {
    const auto series = [&](const std::function<double(const SessionMetricsAggregate&)>& f) {
        std::vector<double> out;
        for (const SessionMetricsAggregate& a : aggregates) out.push_back(f(a));
        return out;
    };
    std::vector<ComparisonChartSpec> specs{
        {QStringLiteral("Average distance (km)"), series([](const auto& a) { return a.avgTotalDistance / 1000.0; })},
        {QStringLiteral("Team total distance (km)"), series([](const auto& a) { return a.totalDistance / 1000.0; })},
        {QStringLiteral("Avg distance/min (m/min)"), series([](const auto& a) { return a.avgDistancePerMin; })},
        {QStringLiteral("Average load score"), series([](const auto& a) { return a.avgLoadScore; })},
        {QStringLiteral("Average HMLD (m)"), series([](const auto& a) { return a.avgHMLD; })},
        {QStringLiteral("Avg HIE/min"), series([](const auto& a) { return a.avgHiePerMin; })},
    };
    const ComparisonMetricDefs sport = sportComparisonMetrics(includePowerPlays, comparedSessionProfiles(aggregates));
    for (size_t i = 0; i < sport.size() && i < 4; ++i) {
        const ComparisonMetricDef& m = sport[i];
        specs.push_back({m.label, series([&m](const auto& a) { return m.value ? m.value(a) : 0.0; })});
    }
    return specs;
}

} // namespace kv
