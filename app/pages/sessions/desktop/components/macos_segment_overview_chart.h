#pragma once
// The session timeline of the overview tab: the player's cached samples on a time axis whose idle
// stretches are squeezed, as the speed or the acceleration trace, with the speed thresholds, the
// named segments as bands, the effort peaks as dots and a header of counts and peaks.

#include "app/config/metric_profile.h"
#include "app/design_system/kv_widget.h"
#include "app/models/display_units.h"
#include "app/models/session_segment_model.h"
#include "app/models/load_management/compressed_timeline.h"
#include "platform/base/json_fwd.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class KvButtonBase;

// The samples of one load, in elapsed-seconds order.
struct SegmentTimelineData {
    std::vector<double> elapsedSeconds;
    std::vector<int64_t> sequenceIndexes;
    std::vector<double> speeds;
    // The row's acceleration, else its negated deceleration; derived from the speeds when all are 0.
    std::vector<double> accelerations;
    CompressedTimeline timeline;

    // Cache rows as the backend sends them (missing numbers count as 0); none for no rows.
    static std::shared_ptr<const SegmentTimelineData> fromRows(const Json& rows);
    // Index of the first greatest value; -1 for none. Computed once.
    int64_t peakSpeedIndex() const;
    int64_t peakAccelerationIndex() const;

private:
    mutable std::optional<int64_t> peakSpeed_, peakAccel_;
};

enum class TimelineMode { velocity, acceleration };

// What one painting takes; the scale maxima are computed once per set of inputs.
struct SegmentTimelinePaintInputs {
    TimelineMode mode = TimelineMode::velocity;
    std::shared_ptr<const SegmentTimelineData> data = nullptr;
    std::optional<double> secondThreshold = std::nullopt;
    double sprintThreshold = 0;
    // What each line says: the band it starts and its speed ("HSR 19.8 km/h").
    QString secondLabel = {};
    QString sprintLabel = {};
    std::vector<SegmentModel> segments = {}; // the displayed ones
    SpeedUnit speedUnit = SpeedUnit::kmh;
};

class SegmentTimelinePainter {
public:
    explicit SegmentTimelinePainter(SegmentTimelinePaintInputs in);
    const SegmentTimelinePaintInputs& inputs() const { return in_; }
    double speedMax() const { return speedMax_; }
    double accelMax() const { return accelMax_; }
    // The points of the trace path in a canvas of that width (one per pixel column).
    std::vector<QPointF> tracePoints(double width) const;
    // Seconds of a segment's start and end percentages.
    std::pair<double, double> segmentSeconds(const SegmentModel& s) const;
    void paint(QPainter& p, const QSizeF& size, const KvTokens& tokens) const;

private:
    double speedY(double v) const;
    double accelY(double a) const;
    double xOf(double seconds, double plotWidth) const;
    const std::vector<double>& series() const;
    SegmentTimelinePaintInputs in_;
    double speedMax_ = 1, accelMax_ = 3.9;
};

// The sprint threshold (the last band's minimum) and the second one (the band before, from 3 bands).
std::pair<double, std::optional<double>> segmentTimelineThresholds(const SpeedBandScheme& bands);
// The labels of those two lines, in that order: the band's name and its lower speed in the unit
// ("Sprint 25.2 km/h"); the second empty below 3 bands, both empty without bands.
std::pair<QString, QString> segmentTimelineThresholdLabels(const SpeedBandScheme& bands, SpeedUnit unit);
// The titled segments, at most eight.
std::vector<SegmentModel> segmentTimelineDisplaySegments(const std::vector<SegmentModel>& segments);
// "PEAK 9.3 m/s @ 12:05", "PEAK —".
QString segmentTimelinePeakText(const std::optional<QString>& value, std::optional<double> seconds);

class MacOSSegmentOverviewChart : public KvWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString sessionDataId;
        std::vector<SegmentModel> segments;
        QString changeMarker;
        SpeedBandScheme speedBands; // of the session's resolved profile
        std::optional<double> peakSpeed;
        std::optional<int64_t> sprintCount;
        std::optional<double> peakAcceleration;
        std::optional<int64_t> accelerationCount;
        std::optional<int64_t> decelerationCount;
    };
    enum class State { loading, data, empty, failed };

    MacOSSegmentOverviewChart(ProviderContainer& container, Inputs inputs, QWidget* parent = nullptr);
    ~MacOSSegmentOverviewChart() override;
    // New inputs: a new row id or change marker loads again, anything else only rebuilds.
    void setInputs(Inputs inputs);

    State state() const { return state_; }
    TimelineMode mode() const { return mode_; }
    void setMode(TimelineMode mode);
    int loads() const { return loads_; }
    const SegmentTimelineData* data() const { return data_.get(); }
    // The header's statistics as shown ("ACTIVE 1:00 / 2:00", "SPRINTS 3", "PEAK ...").
    QStringList statTexts() const { return stats_; }
    KvButtonBase* toggle(const QString& label) const;
    const SegmentTimelinePainter* painter() const { return painter_.get(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QCoro::Task<void> load();
    void rebuild();
    ProviderContainer& container_;
    Inputs in_;
    State state_ = State::loading;
    TimelineMode mode_ = TimelineMode::velocity;
    std::shared_ptr<const SegmentTimelineData> data_;
    std::shared_ptr<const SegmentTimelinePainter> painter_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int loads_ = 0;
    int generation_ = 0;
    QStringList stats_;
    QWidget* content_ = nullptr;
    ProviderSubscription unitWatch_;
};

} // namespace kv
