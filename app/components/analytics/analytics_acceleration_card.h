#pragma once

#include "app/components/analytics/analytics_metric_card.h"
#include "app/models/session_data_model.h"

namespace kv {

// Accelerations against decelerations above 3 m/s² of one row.
struct AccelDecelBalance {
    double ratio = 0;
    bool decelHeavy = false;
    // Only with both counts and at least one deceleration.
    static std::optional<AccelDecelBalance> forSession(const SessionDataModel& row);
};

// The playing-style sentence of an acceleration / deceleration ratio, with its colour.
struct AccelInsight {
    KvColor color;
    char32_t glyph;
    QString sentence;
};
AccelInsight accelInsight(double ratio);

// Two bars, accelerations and decelerations, on a scale of 1.2 x the larger (1 when both are 0).
class AccelDecelBars : public KvWidget {
    Q_OBJECT
public:
    AccelDecelBars(int64_t accelerations, int64_t decelerations, bool large, QWidget* parent = nullptr);
    double scaleTop() const;
    QSize sizeHint() const override;
    // The bar under a point, -1 for none.
    int barAt(const QPointF& pos) const;

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    bool event(QEvent*) override;

private:
    QRectF barRect(int index) const;
    double plotBottom() const;
    int64_t a_, d_;
    bool large_;
};

// Accelerations and decelerations compared, with the playing style their ratio suggests.
class AnalyticsAccelerationCard : public AnalyticsMetricCard {
    Q_OBJECT
public:
    AnalyticsAccelerationCard(ProviderContainer& container, SessionDataModel row, bool compact = false, QWidget* parent = nullptr);

private:
    SessionDataModel row_;
};

} // namespace kv
