#pragma once
// The themed line chart over Qt Charts: points at index positions on x, horizontal grid lines
// only, border lines on the left and bottom, dashed reference lines, an area tint under a line,
// dots, and a tooltip centred over the hovered point.

#include "app/design_system/kv_widget.h"

#include <QColor>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QChart;
class QChartView;
class QCategoryAxis;
class QAbstractSeries;

namespace kv {

class KvLineChartTooltip;

struct KvLineChartSeries {
    std::vector<QPointF> points; // x is the point's index position
    KvColor color = KvColor::accent;
    bool dots = false;
    bool area = false; // a light tint of the colour under the line
    double width = 2.5;
};

struct KvLineChartReference {
    double y = 0;
    KvColor color = KvColor::green;
};

struct KvLineChartSpec {
    std::vector<KvLineChartSeries> series;
    double minX = 0, maxX = 1;
    double minY = 0, maxY = 1;
    // Horizontal grid lines at minY + k × interval, each labelled by yLabel (an empty text draws
    // the line without a label).
    double yInterval = 1;
    std::function<QString(double)> yLabel;
    // Labels under the x positions of the list (an empty text is left out).
    std::vector<std::pair<int, QString>> xLabels;
    std::vector<KvLineChartReference> references;
    // The tooltip of a series' point (lines joined by "\n"); empty: no tooltip.
    std::function<QString(int series, int index)> tooltip;
    // Axis titles; empty: none.
    QString xTitle, yTitle;
};

class KvLineChart : public KvWidget {
    Q_OBJECT
public:
    explicit KvLineChart(QWidget* parent = nullptr);
    ~KvLineChart() override;

    void setSpec(KvLineChartSpec spec);
    const KvLineChartSpec& spec() const { return spec_; }

    // What the axes show, bottom to top and left to right.
    QStringList yAxisLabels() const;
    QStringList xAxisLabels() const;
    // Shows the tooltip of the point (as a hover over it does); none hides it.
    void hoverPoint(std::optional<std::pair<int, int>> point);
    // The tooltip shown, empty when none.
    QString tooltipText() const;
    // Where a point sits in the widget's coordinates.
    QPointF positionOf(int series, int index) const;

protected:
    void themeChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void restyle();
    void placeTooltip();

    KvLineChartSpec spec_;
    QChart* chart_;
    QChartView* view_;
    KvLineChartTooltip* tooltip_;
    std::optional<std::pair<int, int>> hovered_;
    QStringList yLabels_, xLabels_;
    struct Painted {
        QAbstractSeries* series;
        KvColor color;
        enum class Kind { reference, line, area, dots } kind;
        double width;
    };
    std::vector<Painted> painted_;
};

} // namespace kv
