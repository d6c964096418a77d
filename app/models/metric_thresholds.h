#pragma once

#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <cstddef>
#include <functional>
#include <optional>

namespace kv {

// How the sprint or HSR threshold is set.
enum class ThresholdMode { fixed, percentOfMax };

// "fixed" / "percent_of_max".
QString thresholdModeRowText(ThresholdMode mode);
// "fixed" / "percentOfMax".
QString thresholdModeName(ThresholdMode mode);
// "ThresholdMode.fixed" / "ThresholdMode.percentOfMax".
QString toString(ThresholdMode mode);

struct MetricThresholdsPatch {
    std::optional<QString> teamId = std::nullopt;
    std::optional<QString> sessionId = std::nullopt;
    std::optional<ThresholdMode> sprintMode = std::nullopt;
    std::optional<ThresholdMode> hsrMode = std::nullopt;
    std::optional<double> sprintThresholdMs = std::nullopt;
    std::optional<double> hsrThresholdMs = std::nullopt;
    std::optional<double> activityThresholdMs = std::nullopt;
    std::optional<double> jogRunBoundaryMs = std::nullopt;
    std::optional<double> sprintPercentOfMax = std::nullopt;
    std::optional<double> hsrPercentOfMax = std::nullopt;
    std::optional<double> highAccelMs2 = std::nullopt;
    std::optional<double> highDecelMs2 = std::nullopt;
    std::optional<double> accelZone2Ms2 = std::nullopt;
    std::optional<double> accelZone3Ms2 = std::nullopt;
    std::optional<double> hmldWkg = std::nullopt;
    std::optional<double> powerPlayVelocityMs = std::nullopt;
    std::optional<double> powerPlayAccelMs2 = std::nullopt;
    std::optional<double> impactDecelMs2 = std::nullopt;
    std::optional<double> impactThresholdG = std::nullopt;
    std::optional<QString> ageGroupPreset = std::nullopt;
    std::optional<QString> label = std::nullopt;
};

// The limits GPS samples are classified against. A default-constructed set is the built-in one.
struct MetricThresholds {
    std::optional<QString> id = std::nullopt;
    std::optional<QString> teamId = std::nullopt;
    std::optional<QString> sessionId = std::nullopt;
    ThresholdMode sprintMode = ThresholdMode::fixed;
    ThresholdMode hsrMode = ThresholdMode::fixed;
    double sprintThresholdMs = 4.4;
    double hsrThresholdMs = 2.5;
    double activityThresholdMs = 1.5;
    double jogRunBoundaryMs = 2.0;
    double sprintPercentOfMax = 70.0;
    double hsrPercentOfMax = 55.0;
    double highAccelMs2 = 3.0;
    double highDecelMs2 = 3.0;
    double accelZone2Ms2 = 3.0;
    double accelZone3Ms2 = 4.0;
    double hmldWkg = 25.5;
    double powerPlayVelocityMs = 3.5;
    double powerPlayAccelMs2 = 1.0;
    double impactDecelMs2 = 2.75;
    double impactThresholdG = 5.7;
    double impactMinSpeedDropMs = 0.83;
    double ecms = 0.9;
    std::optional<QString> ageGroupPreset = std::nullopt;
    std::optional<QString> label = std::nullopt;
    std::optional<DateTime> createdAt = std::nullopt;
    std::optional<DateTime> updatedAt = std::nullopt;

    static MetricThresholds defaults() { return MetricThresholds{}; }

    // Reads a backend row, a local copy or an audit map; missing numbers take their defaults.
    // Throws RowFormatException for a value of the wrong kind.
    static MetricThresholds fromJson(const Json& map);
    Json toJson() const;
    // Throws FormatException for text that is not JSON, RowFormatException when it is not an object.
    static MetricThresholds fromJsonString(const QString& text);
    QString toJsonString() const;

    // What a computed row stores as "thresholds_used".
    Json toAuditMap() const;
    // The set that computed a row, from its detailed metrics; the defaults when it holds none.
    static MetricThresholds usedBy(const Json* detailedMetrics);
    static MetricThresholds usedBy(const std::optional<Json>& detailedMetrics);

    // Absolute sprint and HSR thresholds for a player with the given personal maximum speed (m/s).
    MetricThresholds resolvedForPlayer(std::optional<double> personalMaxSpeed) const;

    MetricThresholds copyWith(const MetricThresholdsPatch& patch) const;

    bool operator==(const MetricThresholds& other) const;
    std::size_t hashCode() const;
    QString toString() const;
};

} // namespace kv

template <>
struct std::hash<kv::MetricThresholds> {
    std::size_t operator()(const kv::MetricThresholds& t) const noexcept { return t.hashCode(); }
};
