#pragma once

// The cards of the metrics only some sports record (jumps, repeated efforts, movement area,
// change of direction, collision load, peak periods, time on pitch, bowling, metabolic power),
// the section that picks them by the visible metric keys, and the low-GPS notice.

#include "app/components/analytics/analytics_metric_card.h"
#include "app/models/session_data_model.h"

#include <QPainterPath>
#include <QSet>
#include <QStringList>

namespace kv {

class EmptyState;

// Durations of the metabolic-power charts: below 60 s whole seconds and "s" (45s), from 60 s
// minutes with one decimal and "m" (90 s reads 1.5m).
QString sportSpecificDuration(double seconds);
// The position names a bowler (lower-cased, it holds "bowler" or "bowling").
bool isBowlingRole(const std::optional<QString>& position);
// The low-GPS notice shows: a quality below 60 % and a distance key visible.
bool sportSpecificShowsGpsNotice(const SessionDataModel& row, const QSet<QString>& visibleKeys);
// The object names of the cards the visible keys call for, in the section's order.
QStringList sportSpecificCardNames(const QSet<QString>& visibleKeys);

// The movement-area hexagon: its scale (√area clamped to 20..60, over 60) and its outline in a
// box, the first corner straight above the centre.
double movementHullScale(double areaM2);
QPainterPath movementHullPath(const QRectF& box, double scale);

// The hexagon preview, 80 × 60, filled with the colour at 15 % and outlined; its path is built
// again only when the scale changes.
class MovementHullPreview : public KvWidget {
    Q_OBJECT
public:
    MovementHullPreview(QColor color, double scale, QWidget* parent = nullptr);
    double scale() const { return scale_; }
    void setScale(double scale);
    int pathBuilds() const { return builds_; }
    QSize sizeHint() const override { return {80, 60}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    double scale_;
    QPainterPath path_;
    double builtFor_ = -1;
    int builds_ = 0;
};

// The nine cards; each takes the player's row.
class AnalyticsJumpCard : public AnalyticsMetricCard {
public:
    AnalyticsJumpCard(ProviderContainer& container, const SessionDataModel& row, QWidget* parent = nullptr);
};
class AnalyticsRhieCard : public AnalyticsMetricCard {
public:
    AnalyticsRhieCard(ProviderContainer& container, const SessionDataModel& row, QWidget* parent = nullptr);
};
class AnalyticsMovementAreaCard : public AnalyticsMetricCard {
public:
    AnalyticsMovementAreaCard(ProviderContainer& container, const SessionDataModel& row, QWidget* parent = nullptr);
};
class AnalyticsChangeOfDirectionCard : public AnalyticsMetricCard {
public:
    AnalyticsChangeOfDirectionCard(ProviderContainer& container, const SessionDataModel& row, QWidget* parent = nullptr);
};
class AnalyticsCollisionLoadCard : public AnalyticsMetricCard {
public:
    AnalyticsCollisionLoadCard(ProviderContainer& container, const SessionDataModel& row, QWidget* parent = nullptr);
};
class AnalyticsPeakPeriodCard : public AnalyticsMetricCard {
public:
    AnalyticsPeakPeriodCard(ProviderContainer& container, const SessionDataModel& row, QWidget* parent = nullptr);
};
class AnalyticsTimeOnPitchCard : public AnalyticsMetricCard {
public:
    AnalyticsTimeOnPitchCard(ProviderContainer& container, const SessionDataModel& row, QWidget* parent = nullptr);
};
class AnalyticsBowlingDeliveriesCard : public AnalyticsMetricCard {
public:
    AnalyticsBowlingDeliveriesCard(ProviderContainer& container, const SessionDataModel& row, QWidget* parent = nullptr);
};
class AnalyticsMetabolicPowerZonesCard : public AnalyticsMetricCard {
public:
    AnalyticsMetabolicPowerZonesCard(ProviderContainer& container, const SessionDataModel& row, QWidget* parent = nullptr);
};

// The notice (when the GPS quality is low) over the cards the visible keys call for: two
// columns from 720 wide with two cards or more, else one. Nothing to show: zero size.
class SportSpecificAnalyticsSection : public QWidget {
    Q_OBJECT
public:
    SportSpecificAnalyticsSection(ProviderContainer& container, SessionDataModel row, QSet<QString> visibleKeys,
                                  QWidget* parent = nullptr);
    const QList<AnalyticsMetricCard*>& cards() const { return cards_; }
    EmptyState* gpsNotice() const { return notice_; }
    bool isEmpty() const { return cards_.isEmpty() && !notice_; }
    bool inTwoColumns() const { return twoColumns_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void arrange(int width);
    QList<AnalyticsMetricCard*> cards_;
    EmptyState* notice_ = nullptr;
    QWidget* body_ = nullptr;
    bool twoColumns_ = false;
};

} // namespace kv
