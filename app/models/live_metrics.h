#pragma once

// The running figures of a replay and its state.

#include "app/models/metric_thresholds.h"
#include "platform/base/date_time.h"
#include "platform/base/duration.h"

#include <QString>
#include <array>
#include <optional>

namespace kv {

enum class SimulationState { idle, loading, ready, playing, paused, completed, error };

struct LiveMetricsPatch {
    std::optional<double> totalDistance = std::nullopt;
    std::optional<double> currentSpeed = std::nullopt;
    std::optional<double> maxSpeed = std::nullopt;
    std::optional<double> currentAcceleration = std::nullopt;
    std::optional<double> maxAcceleration = std::nullopt;
    std::optional<double> hmldDistance = std::nullopt;
    std::optional<double> hsrDistance = std::nullopt;
    std::optional<double> sprintDistance = std::nullopt;
    std::optional<int> hieCount = std::nullopt;
    std::optional<int> sprintEfforts = std::nullopt;
    std::optional<int> hsrEfforts = std::nullopt;
    std::optional<Duration> activeTime = std::nullopt;
    std::optional<Duration> elapsedTime = std::nullopt;
    std::optional<double> metabolicPower = std::nullopt;
    std::optional<double> gpsQuality = std::nullopt;
    std::optional<double> activityDistance = std::nullopt;
    std::optional<double> hmldPerMinute = std::nullopt;
    std::optional<QString> sessionIntensity = std::nullopt;
    std::optional<DateTime> recordedAt = std::nullopt;
};

// Running metrics of a replay. The session figures (distances, efforts, HIE, maxima, HMLD per
// minute, intensity) are the session row's, computed by the row code over the samples played.
struct LiveMetrics {
    double totalDistance = 0.0;
    double currentSpeed = 0.0;
    double maxSpeed = 0.0;
    double currentAcceleration = 0.0;
    double maxAcceleration = 0.0;
    double hmldDistance = 0.0;
    double hsrDistance = 0.0;
    double sprintDistance = 0.0;
    int hieCount = 0;
    int sprintEfforts = 0;
    int hsrEfforts = 0;
    Duration activeTime;
    Duration elapsedTime;
    double metabolicPower = 0.0;
    double gpsQuality = 100.0;
    double activityDistance = 0.0; // above the activity speed; includes the HSR distance
    double hmldPerMinute = 0.0;
    // The row's band ("GREEN", "AMBER", "RED"); none under a minute or 50 m.
    std::optional<QString> sessionIntensity = std::nullopt;
    std::optional<DateTime> recordedAt = std::nullopt; // the recording's first sample
    // The thresholds the figures were computed with; none: the defaults.
    std::optional<MetricThresholds> thresholds = std::nullopt;

    LiveMetrics copyWith(const LiveMetricsPatch& p) const;
    double hmldPerMin() const { return hmldPerMinute; }
    std::optional<QString> intensity() const { return sessionIntensity; }
    // The distance below the activity speed, from it to HSR, HSR below sprint and sprint (each
    // at least 0): they add up to the total distance.
    std::array<double, 4> zoneDistances() const;
    QString toString() const;
    bool operator==(const LiveMetrics&) const = default;
};

// Whose recording a replay (and its reports) is about.
struct PlaybackSubject {
    std::optional<QString> sessionName = std::nullopt;
    std::optional<QString> playerName = std::nullopt;
};

} // namespace kv
