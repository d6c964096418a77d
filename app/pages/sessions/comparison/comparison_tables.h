#pragma once
// The comparison's tables and bar charts: a bordered grid whose columns are as wide as their
// widest cell, the texts of its values and changes, and the painted bar charts.

#include "app/design_system/kv_widget.h"
#include "app/models/session_comparison.h"
#include "app/models/session_metrics_aggregate.h"
#include "app/models/display_units.h"
#include "app/utils/session_comparison_helpers.h"

#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QGridLayout;
class QVariantAnimation;

namespace kv {

struct KvTokens;

using ComparisonColorFn = std::function<QColor(const KvTokens&)>;

// The colour of the session at a place of a chronological list (blue, green, amber, violet, …).
ComparisonColorFn comparisonSessionColorAt(int index);

// One cell of a ComparisonGridTable.
struct ComparisonCell {
    QString text{};
    ComparisonColorFn color{};
    bool header = false;
    bool centred = false;
    bool italic = false;
    bool bold = false;
    std::optional<char32_t> icon{}; // a Material glyph before the text
    QString hint{};                 // the cell's tooltip
};

// The change column's header and what its figures compare.
ComparisonCell comparisonDeltaHeader(ComparisonColorFn color);

// A table with borders in `line` on every cell, the first row filled `raised`.
class ComparisonGridTable : public KvWidget {
    Q_OBJECT
public:
    ComparisonGridTable(const std::vector<std::vector<ComparisonCell>>& rows, QWidget* parent = nullptr);
    int rowCount() const { return int(cells_.size()); }
    int columnCount() const { return cells_.empty() ? 0 : int(cells_.front().size()); }
    QString cellText(int row, int column) const;
    // The cell's colour in the theme in effect.
    QColor cellColor(int row, int column) const;
    const ComparisonCell& cell(int row, int column) const { return cells_.at(row).at(column); }
    QWidget* cellWidget(int row, int column) const;
    // The texts of a row, or of the row whose first cell is label.
    QStringList rowTexts(int row) const;
    int rowOf(const QString& firstCell) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<std::vector<ComparisonCell>> cells_;
    QGridLayout* grid_;
};

// The table in a sideways scroller whose first column (the names) stays in place while the other
// columns scroll under it; the column kept is a ComparisonGridTable named "comparisonFixedColumn".
QWidget* comparisonTableScroller(ComparisonGridTable* table, QWidget* parent = nullptr);

// The delta cell: "-" without a change, else the arrow or dash and "<d.d>%" in the change's colour.
ComparisonCell comparisonDeltaCell(std::optional<double> delta, ComparisonDeltaKind kind);

// The value text of a team metric for one session.
QString comparisonMetricValueText(const ComparisonMetricDef& metric, const SessionMetricsAggregate& aggregate, SpeedUnit speed,
                                  DistanceUnit distance);
// The text of one player's value of a metric.
QString formatPlayerComparisonMetric(const QString& key, SpeedUnit speed, DistanceUnit distance, double value);

// The metrics table: the metric rows of the sessions' profiles (only "players" and the visible
// keys when the user saved a selection), one column per session and the change of the newest.
ComparisonGridTable* comparisonMetricsTable(const std::vector<SessionMetricsAggregate>& aggregates, SpeedUnit speed, DistanceUnit distance,
                                            bool savedSelection, const QSet<QString>& visibleKeys);

// The top of a chart's value axis: 100 without a positive value, else the largest plus 20 %
// rounded up to a whole number and then to a multiple of 10.
double comparisonChartMaxY(const std::vector<double>& values);
// 3 charts a row from 1400 wide, 2 from 900, else 1.
int comparisonChartColumnCount(double width);

// One bar per session in its colour over a value axis from 0; hovering a bar tells its value.
// New values grow from the previous ones over 150 ms.
class SessionBarChart : public KvWidget {
    Q_OBJECT
public:
    static constexpr int kBoxHeight = 148;
    SessionBarChart(QString title, std::vector<double> values, std::vector<QString> labels, std::vector<double> from = {},
                    QWidget* parent = nullptr);
    QString title() const { return title_; }
    const std::vector<double>& values() const { return values_; }
    const std::vector<QString>& labels() const { return labels_; }
    double maxY() const { return comparisonChartMaxY(values_); }
    // The bar of a session, in widget coordinates, at the values shown now.
    QRectF barRect(int index) const;
    // The tooltip of a bar: its label, a line break and the value with 1 decimal.
    QString tooltipText(int index) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QRectF plotRect() const;
    double shown(int index) const;
    QString title_;
    std::vector<double> values_, from_;
    std::vector<QString> labels_;
    QVariantAnimation* anim_;
    int hovered_ = -1;
};

// The charts in rows of comparisonChartColumnCount(width) equal cells, 16 apart.
class ComparisonChartsGrid : public KvWidget {
    Q_OBJECT
public:
    explicit ComparisonChartsGrid(std::vector<SessionBarChart*> charts, QWidget* parent = nullptr);
    int columns() const { return columns_; }
    const std::vector<SessionBarChart*>& charts() const { return charts_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place(int width);
    std::vector<SessionBarChart*> charts_;
    int columns_ = 1;
};

// The charts' titles and values of the sessions: six fixed charts, then the first four sport metrics.
struct ComparisonChartSpec {
    QString title;
    std::vector<double> values;
};
std::vector<ComparisonChartSpec> comparisonChartSpecs(const std::vector<SessionMetricsAggregate>& aggregates, bool includePowerPlays);

} // namespace kv
