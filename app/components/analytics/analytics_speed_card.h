#pragma once

#include "app/components/analytics/analytics_metric_card.h"
#include "app/models/display_units.h"
#include "app/models/session_data_model.h"

namespace kv {

// What the speed card derives from a row.
struct SpeedFigures {
    std::optional<double> percentage; // of the personal best; none when not above 0
    bool reached = false;             // reached 90 % of the personal best
    std::optional<int64_t> seconds;   // above 90 % of the personal best
    bool flagged = false;             // the top speed was held back as a GPS artefact
    // With the player's best top speed (m/s, from the personal bests) the share is the row's top
    // speed over it and 90 % is reached at 90; without one, the row's stored share and flag.
    static SpeedFigures of(const SessionDataModel& row, std::optional<double> personalBestMs = std::nullopt);
};

struct SpeedStatusBadge {
    QString text; // as shown, upper-cased
    KvColor color = KvColor::inkSubtle;
    char32_t glyph = 0;
    bool operator==(const SpeedStatusBadge&) const = default;
};
SpeedStatusBadge speedStatusBadge(const SpeedFigures& figures);
// The 90 % row of the detail: its label and value.
QString speedNinetyLabel(const SpeedFigures& figures);
QString speedNinetyValue(const SpeedFigures& figures);
// Where the band's marker sits, 0 (left end) to 1 (right end): P % of the way, kept inside.
double speedBandMarkerFraction(double percentage);

inline constexpr const char* kSpeedArtefactNotice =
    "This top speed looks like a GPS artefact, so it has not been recorded as a personal best. The session is otherwise unchanged.";

// How fast one player went: the share of the personal best as a ring, the top speed and the
// 90 % badge; in the detail the speed rows and the performance band. Follows the speed unit.
class AnalyticsSpeedCard : public AnalyticsMetricCard {
    Q_OBJECT
public:
    AnalyticsSpeedCard(ProviderContainer& container, SessionDataModel row, bool compact = false, QWidget* parent = nullptr);

private:
    void rebuild();
    SessionDataModel row_;
    ProviderSubscription unit_, bests_;
};

// The band of the detail: a red-amber-green bar, the marker at P (its label the true P) and the
// four rating labels.
class SpeedPerformanceBand : public KvWidget {
    Q_OBJECT
public:
    explicit SpeedPerformanceBand(double percentage, QWidget* parent = nullptr);
    QString markerText() const;
    // The marker's x in this widget.
    double markerX() const;
    QRectF barRect() const;

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    double percentage_;
};

} // namespace kv
