#pragma once
// The team's daily trend as one painted curve, with chips for the series (load, distance, HMLD).

#include "app/design_system/kv_widget.h"
#include "app/providers/teams/team_analytics_complete_provider.h"

#include <QPointF>
#include <QString>
#include <vector>

namespace kv {

class KvFilterChip;
class KvLabel;
class ProviderContainer;
class TeamTrendPlot;

class TeamTrendChart : public KvWidget {
    Q_OBJECT
public:
    enum class Series { load, distance, hmld };
    TeamTrendChart(ProviderContainer& container, std::vector<TeamLoadTrendPoint> trend, QWidget* parent = nullptr);
    ~TeamTrendChart() override;

    Series series() const { return series_; }
    void setSeries(Series series);
    static QString label(Series s);
    // "AVG PER PLAYER (AU) / DAY", "TEAM TOTAL (KM) / DAY", …
    QString caption() const;
    KvFilterChip* chip(Series s) const { return chips_[int(s)]; }

    // The plotted points: x the day's index, y the value in display units; days without a value
    // are left out.
    const std::vector<QPointF>& points() const { return points_; }
    // "Not enough … data to chart" while fewer than 2 points, else empty.
    QString notEnoughText() const;
    bool showsMarkers() const { return points_.size() <= 14; }
    // The axis top, the grid step and every how many days the bottom axis is labelled.
    double axisTop() const;
    double gridStep() const;
    int bottomLabelEvery() const;
    // The tooltip of the point at index i of points().
    QString tooltipText(std::size_t i) const;
    TeamTrendPlot* plot() const { return plot_; }
    const std::vector<TeamLoadTrendPoint>& trend() const { return trend_; }

private:
    void refresh();
    ProviderContainer& container_;
    std::vector<TeamLoadTrendPoint> trend_;
    Series series_ = Series::load;
    std::vector<QPointF> points_;
    KvFilterChip* chips_[3] = {};
    KvLabel* caption_ = nullptr;
    TeamTrendPlot* plot_ = nullptr;
    std::vector<ProviderSubscription> watches_;
};

// The 200-pixel plot area of the chart (or its too-few-points text).
class TeamTrendPlot : public KvWidget {
    Q_OBJECT
public:
    explicit TeamTrendPlot(const TeamTrendChart& chart, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(400, 200); }
    QSize minimumSizeHint() const override { return QSize(160, 200); }
    // Where the point at index i of the chart's points is drawn.
    QPointF pointAt(std::size_t i) const;

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    void mouseMoveEvent(QMouseEvent*) override;
    bool event(QEvent*) override;

private:
    QRectF plotRect() const;
    int nearest(const QPointF& pos) const;
    const TeamTrendChart& chart_;
};

} // namespace kv
