#pragma once

#include "app/config/metric_catalog.h"
#include "app/config/sport_metric_config.h"
#include "app/models/metric_thresholds.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

// A named speed range; the top band has no upper limit.
struct SpeedBand {
    QString name;
    double minMs = 0;
    std::optional<double> maxMs = std::nullopt;

    // Throws RowFormatException for a value of the wrong kind.
    static SpeedBand fromJson(const Json& map);
    Json toJson() const;
    // Same name, limits within 0.03 m/s.
    bool equalsApprox(const SpeedBand& other) const;

    bool operator==(const SpeedBand&) const = default;
    std::size_t hashCode() const;
    QString toString() const; // "SpeedBand(Sprint, 7.0–∞ m/s)"
};

struct SpeedBandScheme {
    std::vector<SpeedBand> bands;

    // A list of band objects, in order. Throws RowFormatException for a wrong kind.
    static SpeedBandScheme fromJson(const Json& list);
    Json toJson() const;
    int bandCount() const { return int(bands.size()); }
    // Every limit multiplied by the factor; an open band stays open.
    SpeedBandScheme scaled(double factor) const;
    bool equalsApprox(const SpeedBandScheme& other) const;
    // The "HSR" band from hsrMs to sprintMs and the "Sprint" band from sprintMs up; the bands
    // below end at hsrMs at the latest (those starting at or above it are left out). Unchanged
    // without both bands, with the HSR band not just below the Sprint band, or with the speeds
    // out of order.
    SpeedBandScheme withSpeedThresholds(double hsrMs, double sprintMs) const;

    bool operator==(const SpeedBandScheme&) const = default;
    QString toString() const;
};

struct IntensityBandsPatch {
    std::optional<double> amberMinHmldPerMin = std::nullopt;
    std::optional<double> redMinHmldPerMin = std::nullopt;
};

// HMLD metres per minute from which a session is amber and from which it is red.
struct IntensityBands {
    double amberMinHmldPerMin = 10;
    double redMinHmldPerMin = 15;

    // Missing keys take their defaults; throws RowFormatException for a wrong kind.
    static IntensityBands fromJson(const Json& map);
    Json toJson() const;
    IntensityBands copyWith(const IntensityBandsPatch& patch) const;
    // Both limits within 0.06.
    bool equalsApprox(const IntensityBands& other) const;

    bool operator==(const IntensityBands&) const = default;
    QString toString() const;
};

struct MetricProfileUpdate {
    std::optional<QString> id = std::nullopt;
    std::optional<QString> sport = std::nullopt;
    std::optional<std::vector<HighlightMetricDef>> highlightMetrics = std::nullopt;
    std::optional<MetricColumns> visibleColumns = std::nullopt;
    std::optional<MetricThresholds> thresholds = std::nullopt;
    std::optional<SpeedBandScheme> speedBands = std::nullopt;
    std::optional<IntensityBands> intensity = std::nullopt;
};

// How a sport is presented and measured. Columns are the catalogue's shared objects.
struct MetricProfile {
    QString id; // "general" or the sport key
    std::optional<QString> sport = std::nullopt;
    std::vector<HighlightMetricDef> highlightMetrics = {};
    MetricColumns visibleColumns = {};
    MetricColumns allColumns = {};
    MetricThresholds thresholds = {};
    SpeedBandScheme speedBands = {};
    IntensityBands intensity = {};

    // allColumns always carries over.
    MetricProfile copyWith(const MetricProfileUpdate& update) const;
    // The profile measuring with these thresholds: they replace its own, and with fixed HSR and
    // sprint speeds its HSR and Sprint bands start at them.
    MetricProfile withThresholds(const MetricThresholds& thresholds) const;
};

// The changes of one override, applied on top of a built-in profile.
struct MetricProfilePatch {
    std::optional<SpeedBandScheme> speedBands = std::nullopt;
    std::optional<IntensityBands> intensity = std::nullopt;
    std::optional<MetricThresholds> thresholds = std::nullopt;
    std::optional<QStringList> visibleColumns = std::nullopt; // column keys in display order

    // Throws RowFormatException for a wrong kind inside a part it reads.
    static MetricProfilePatch fromJson(const Json& map);
    Json toJson() const;
    bool isEmpty() const;
    bool isNotEmpty() const { return !isEmpty(); }
    MetricProfile applyTo(const MetricProfile& profile) const;
    // The patch that turns base into the edited values; thresholds are never part of it.
    static MetricProfilePatch diff(const MetricProfile& base, const IntensityBands& intensity,
                                   const SpeedBandScheme& speedBands, const QStringList& visibleColumnKeys);

    QString toString() const;
};

// One row of metric_profile_overrides: a team's (no session id) or a session's override.
struct MetricProfileOverride {
    std::optional<QString> id = std::nullopt;
    std::optional<QString> teamId = std::nullopt;
    std::optional<QString> sessionId = std::nullopt;
    std::optional<QString> sport = std::nullopt;
    std::optional<QString> ageGroup = std::nullopt;
    MetricProfilePatch overrides = {};
    std::optional<QString> label = std::nullopt;
    std::optional<DateTime> createdAt = std::nullopt;
    std::optional<DateTime> updatedAt = std::nullopt;

    // "overrides" may be an object or the JSON text of one. Throws RowFormatException for a
    // wrong kind and FormatException for malformed JSON text.
    static MetricProfileOverride fromJson(const Json& row);
    static MetricProfileOverride fromJsonString(const QString& text);
    Json toJson() const;
    MetricProfile applyTo(const MetricProfile& profile) const { return overrides.applyTo(profile); }

    QString toString() const;
};

} // namespace kv

template <>
struct std::hash<kv::SpeedBand> {
    std::size_t operator()(const kv::SpeedBand& b) const noexcept { return b.hashCode(); }
};
