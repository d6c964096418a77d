#pragma once

#include "app/models/display_units.h"
#include "app/theme/kv/kv_tokens.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace kv {

// What one headline tile of a session shows. "—" stands for a missing value.
struct HeroTileData {
    QString label;
    QString value;
    std::optional<QString> unit;
    QString caption;
    std::optional<KvColor> accent;

    // Sums are over the full-session rows, n is their count (the synced players).
    static HeroTileData load(std::optional<double> loadSum, int64_t n);
    static HeroTileData distance(std::optional<double> distanceSum, int64_t n, DistanceUnit unit);
    static HeroTileData topSpeed(std::optional<double> maxSpeedMs, SpeedUnit unit);
    static HeroTileData intensity(const std::optional<QString>& sessionIntensity);
    static HeroTileData synced(int64_t n, int64_t invited);
    static HeroTileData players(int64_t invited);

    // Below 1,000 the whole number; from there thousands with a "K" (one decimal below 10K).
    static QString formatLoad(double x);
    // "RED", "AMBER", "GREEN" (HIGH, MEDIUM, LOW count as those) or "—".
    static QString intensityBand(const std::optional<QString>& sessionIntensity);

    bool operator==(const HeroTileData&) const = default;
};

} // namespace kv
