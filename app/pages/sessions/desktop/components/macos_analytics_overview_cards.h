#pragma once
// The cards of the player analytics tabs: the overview grid (work rate with its distance over
// time, over the speed zones and the events), the speed zones in minutes, the intensity volume and
// the coach-logged events. Each card shows its own loading and "Load failed".

#include "app/config/metric_profile.h"
#include "app/models/display_units.h"
#include "app/models/session_data_model.h"
#include "app/models/session_event_model.h"
#include "app/pages/sessions/desktop/components/macos_analytics_history_cards.h"
#include "app/providers/session_data/gps_cache_providers.h"
#include "platform/state/provider.h"

#include <QString>
#include <optional>
#include <vector>

namespace kv {

class SessionModel;

// One band's share of the cached points.
struct AnalyticsZoneBreakdown {
    QString name;
    QString range;
    double minutes = 0;
    double distanceM = 0;
    bool operator==(const AnalyticsZoneBreakdown&) const = default;
};

// The work ratio with one decimal ("3.2"); "—" when missing.
QString analyticsWorkRatioText(std::optional<double> ratio);
// The running distance over the points, about 49 values from 0; empty below 2 points.
std::vector<double> analyticsCumulativeDistance(const std::vector<GpsHeatmapPoint>& points);
// A row's own distances from its HSR and its sprint threshold up (every sample), with those thresholds.
struct AnalyticsRowSpeedDistances {
    double hsrMs = 0, sprintMs = 0;
    double hsrDistanceM = 0, sprintDistanceM = 0;
    // From a row that has both distances and the thresholds that computed them; none otherwise.
    static std::optional<AnalyticsRowSpeedDistances> of(const SessionDataModel& row);
};

// Minutes and metres per band: each point in the highest band it reaches (the first below all).
// With the row's own distances, a band from its HSR to its sprint threshold and the open band
// from its sprint threshold take those distances instead of the cached samples' estimate.
std::vector<AnalyticsZoneBreakdown> analyticsZoneBreakdown(const std::vector<GpsHeatmapPoint>& points, const SpeedBandScheme& bands,
                                                           SpeedUnit unit,
                                                           const std::optional<AnalyticsRowSpeedDistances>& measured = std::nullopt);
// The band's speeds in the display unit: "7.0+ m/s", "7.2–14.4 km/h".
QString analyticsBandRange(const SpeedBand& band, SpeedUnit unit);
// In the display unit, as the headline writes it: whole metres or kilometres with 2 decimals;
// below 1 m reads 0.
QString analyticsZoneDistance(double metres, DistanceUnit unit);
// Zone i of n on the ramp inkSubtle, inkMuted, accent, amber, red (the top zone red).
KvColor analyticsZoneColor(int index, int count);
// The event's square: severe red, moderate amber, else by its type.
KvColor analyticsEventColor(const SessionEventModel& event);
// "01'" for 65 s.
QString analyticsEventMinute(int64_t seconds);
// The session-wide events and those of the player, by time.
std::vector<SessionEventModel> analyticsPlayerEvents(const std::vector<SessionEventModel>& events, const QString& playerId);

// A card that watches one holder and rebuilds its body; its state for tests.
class AnalyticsWatchingCard : public AnalyticsCardShell {
    Q_OBJECT
public:
    using AnalyticsCardShell::AnalyticsCardShell;
    ~AnalyticsWatchingCard() override;
    // "loading", "error", "empty", "no-sync" or "data".
    QString stateName() const { return state_; }
    // The texts the body shows now, in order (for tests).
    QStringList bodyTexts() const;

protected:
    QString state_;
    std::vector<ProviderSubscription> watches_;
};

class MacOSAnalyticsSpeedZonesCard : public AnalyticsWatchingCard {
    Q_OBJECT
public:
    // The row's cached samples; the bands are those of the session's resolved profile.
    MacOSAnalyticsSpeedZonesCard(ProviderContainer& container, const SessionDataModel& row, SpeedBandScheme bands,
                                 QWidget* parent = nullptr);
    const std::vector<AnalyticsZoneBreakdown>& zones() const { return zones_; }

private:
    void rebuild();
    ProviderContainer& container_;
    std::optional<QString> id_;
    SpeedBandScheme bands_;
    std::optional<AnalyticsRowSpeedDistances> measured_;
    std::vector<AnalyticsZoneBreakdown> zones_;
};

class MacOSAnalyticsZoneSupplementCard : public AnalyticsCardShell {
    Q_OBJECT
public:
    // Distances in `unit`.
    MacOSAnalyticsZoneSupplementCard(const SessionDataModel& row, bool compact, DistanceUnit unit = DistanceUnit::meters,
                                     QWidget* parent = nullptr);
    // The cells' labels, values and units, and the closing line ("" without one).
    QStringList labels() const { return labels_; }
    QStringList values() const { return values_; }
    QStringList units() const { return units_; }
    QString workRatioLine() const { return workLine_; }

private:
    QStringList labels_, values_, units_;
    QString workLine_;
};

class MacOSAnalyticsEventsCard : public AnalyticsWatchingCard {
    Q_OBJECT
public:
    MacOSAnalyticsEventsCard(ProviderContainer& container, QString sessionId, QString playerId, bool showAll, QWidget* parent = nullptr);
    // The rows' minutes and labels ("01' Injury"), the breakdown chips ("2 EVENTS") and the more line.
    QStringList rowTexts() const { return rows_; }
    QStringList chipTexts() const { return chips_; }
    QString moreLine() const { return more_; }

private:
    void rebuild();
    ProviderContainer& container_;
    QString sessionId_, playerId_;
    bool showAll_;
    QStringList rows_, chips_;
    QString more_;
};

// WORK RATE: five figures of the row and the distance over time.
class MacOSAnalyticsWorkRateCard : public AnalyticsWatchingCard {
    Q_OBJECT
public:
    MacOSAnalyticsWorkRateCard(ProviderContainer& container, SessionDataModel row, QWidget* parent = nullptr);
    QStringList values() const { return values_; }
    // The chart's state ("no-sync", "loading", "error", "empty", "data") and its series.
    QString chartState() const { return chartState_; }
    const std::vector<double>& series() const { return series_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();
    void place();
    ProviderContainer& container_;
    SessionDataModel row_;
    QStringList values_;
    QString chartState_;
    std::vector<double> series_;
    QWidget* stats_ = nullptr;
    QWidget* chart_ = nullptr;
    bool sideBySide_ = false;
};

// The overview tab's body: the work rate over the speed zones and the events, side by side.
class MacOSAnalyticsOverviewGrid : public QWidget {
    Q_OBJECT
public:
    MacOSAnalyticsOverviewGrid(ProviderContainer& container, const SessionModel& session, const QString& playerId,
                               const SessionDataModel& row, SpeedBandScheme bands, QWidget* parent = nullptr);
};

} // namespace kv
