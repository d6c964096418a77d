#pragma once
// The "Performance Trends" card: total distance, HMLD and HSR over the recent sessions, one
// toggle per metric, a painted line chart (real distances with one metric, each metric as a
// percentage of its own average with more) and one change tile per shown metric.

#include "app/models/display_units.h"
#include "app/design_system/kv_widget.h"
#include "app/models/player_performance.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace kv {

class KvLabel;

enum class TrendMetric { distance, hmld, hsr };

// The chart's figures, pure.
struct TrendChartMath {
    // The point's plotted y: normalised, value / average × 100 (0 for no or a zero average).
    static double plotted(double value, std::optional<double> average, bool normalised);
    static std::optional<double> average(const std::vector<double>& values);
    // "% of average" when normalised; one series alone its distance unit, "m" or "km".
    static QString axisTitle(const std::vector<TrendMetric>& shown, DistanceUnit unit);
    // A left-axis label: one series alone in the distance unit (whole metres, kilometres with 2
    // decimals), else the percentage with no decimals.
    static QString axisLabel(double value, const std::vector<TrendMetric>& shown, DistanceUnit unit);
    // Every point up to 10 points, else every ceil(n / 5).
    static int bottomLabelStep(int points);
    // "—" for none; else "+12.3%" / "-5.0%" / "0.0%".
    static QString changeText(std::optional<double> change);
    static KvColor changeColor(std::optional<double> change); // green, red, inkMuted
    // The point's real value (metres) in the distance unit: "12345 m" or "12.35 km".
    static QString tooltipValue(TrendMetric metric, double value, DistanceUnit unit);
};

class TrendChartView;

class PlayerPerformanceTrends : public KvWidget {
    Q_OBJECT
public:
    PlayerPerformanceTrends(const PlayerPerformance& performance, DistanceUnit distanceUnit, QWidget* parent = nullptr);
    void setPerformance(const PlayerPerformance& performance);

    static QString metricLabel(TrendMetric m);
    bool isShown(TrendMetric m) const { return shown_[size_t(m)]; }
    void setShown(TrendMetric m, bool on);
    std::vector<TrendMetric> shownMetrics() const;

    // What it shows.
    QString emptyText() const;    // "No performance trend data available" without points
    QString sessionsText() const; // "Last 28 sessions"
    QString chartMessage() const; // "Select at least one metric to display" with no metric
    QString axisTitle() const;
    QStringList tileTexts() const; // "Distance +12.3%"
    // The plotted y of every point of a shown metric, oldest first.
    std::vector<double> plottedValues(TrendMetric m) const;
    QWidget* toggle(TrendMetric m) const { return toggles_[size_t(m)]; }
    TrendChartView* chart() const { return chart_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void rebuild();
    PlayerPerformance performance_;
    DistanceUnit distanceUnit_;
    std::array<bool, 3> shown_{true, true, true};
    std::array<QWidget*, 3> toggles_{};
    QWidget* body_ = nullptr;
    TrendChartView* chart_ = nullptr;
    QWidget* tiles_ = nullptr;
    QStringList tileTexts_;
};

// The painted chart: a line with dots per shown metric, horizontal grid lines, left and bottom
// borders, the axis title and labels; a tooltip at the point under the pointer.
class TrendChartView : public KvWidget {
    Q_OBJECT
public:
    TrendChartView(std::vector<PerformanceDataPoint> points, std::vector<TrendMetric> shown, DistanceUnit distanceUnit,
                   QWidget* parent = nullptr);
    const std::vector<PerformanceDataPoint>& points() const { return points_; } // oldest first
    std::vector<double> plotted(TrendMetric m) const;
    QStringList bottomLabels() const; // the labels drawn, in order
    QString message() const;
    QString tooltipAt(int pointIndex) const;
    QSize sizeHint() const override { return {480, 240}; }
    QSize minimumSizeHint() const override { return {200, 200}; }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QRectF plotRect() const;
    std::vector<PerformanceDataPoint> points_;
    std::vector<TrendMetric> shown_;
    DistanceUnit distanceUnit_;
    int hover_ = -1;
};

} // namespace kv
