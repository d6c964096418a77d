#pragma once

#include "app/components/analytics/analytics_metric_card.h"
#include "app/models/session_data_model.h"
#include "app/providers/session_data/gps_cache_providers.h"

#include <QCoroTask>
#include <QPointF>
#include <functional>

class QVBoxLayout;

namespace kv {

// "1.23k" from 1000 on, else the whole number ("846").
QString momentumText(double momentum);
struct MomentumBand {
    QString label;
    KvColor color;
    bool operator==(const MomentumBand&) const = default;
};
MomentumBand momentumBand(double momentum);
// momentum / 1000 clamped to 0..1.
double momentumScalePosition(double momentum);

// The momentum-over-time chart's data: every step-th cached point (at most 100), x in minutes,
// y = speed x weight, the value axis top and the label intervals.
struct MomentumSeries {
    std::vector<QPointF> points;
    int step = 1;
    double top = 1;         // at least 1, so a flat series still has a range
    double valueInterval = 0.25;
    double timeInterval = 1; // whole minutes, at least 1
    double lastX = 0;
};
MomentumSeries momentumSeries(const std::vector<GpsHeatmapPoint>& points, double weight);

// What the weight sheet needs to know about the row and the player.
struct SetWeightRequest {
    QString playerId;
    QString playerName;
    QString sessionDataId;
    double maxSpeed = 0;
    std::optional<QString> sessionId;
    std::optional<double> currentWeight;
};
// Shows the weight sheet over context; ends with the momentum stored, or nothing when dismissed.
using SetWeightOpener = std::function<QCoro::Task<std::optional<double>>(QWidget* context, SetWeightRequest request)>;

// The line chart of momentum over the session from the row's cached GPS points.
class MomentumTimeSeriesChart : public KvWidget {
    Q_OBJECT
public:
    MomentumTimeSeriesChart(ProviderContainer& container, QString sessionDataId, double weight, double peak, QWidget* parent = nullptr);
    // The series plotted; empty until the points are there.
    const MomentumSeries& series() const { return series_; }
    // "loading", "error", "empty" or "chart".
    QString stateName() const { return state_; }
    QSize sizeHint() const override { return {480, 260}; }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    void apply(const AsyncValue<std::vector<GpsHeatmapPoint>>& value);
    double weight_, peak_;
    MomentumSeries series_;
    QString state_ = QStringLiteral("loading");
    ProviderSubscription points_;
};

// Peak momentum (weight x top speed) of one session row with its rating and a chart over time;
// without momentum or weight, the offer to set the weight.
class AnalyticsMomentumCard : public KvWidget {
    Q_OBJECT
public:
    AnalyticsMomentumCard(ProviderContainer& container, SessionDataModel row, std::optional<double> weight, QString playerId,
                          QString playerName, SetWeightOpener opener = {}, QWidget* parent = nullptr);
    AnalyticsMetricCard* frame() const { return frame_; }
    bool inValueState() const { return valueState_; }
    std::optional<double> currentMomentum() const;
    std::optional<double> resolvedWeight() const;
    // The weight button's action (the not-set state's button runs it).
    void showSetWeightSheet();

signals:
    void rebuilt();

private:
    void rebuild();
    SessionDataModel currentRow() const;
    ProviderContainer& container_;
    SessionDataModel row_;
    std::optional<double> weight_;
    QString playerId_, playerName_;
    SetWeightOpener opener_;
    QVBoxLayout* layout_;
    AnalyticsMetricCard* frame_ = nullptr;
    bool valueState_ = false;
    ProviderSubscription rows_, players_, unit_;
};

} // namespace kv
