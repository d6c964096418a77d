#pragma once

#include "app/components/banded_zone_datum.h"
#include "platform/base/json_fwd.h"

#include <optional>
#include <vector>

namespace kv {

// Bands of a session row's speed-zone column: keys "zone_<digits>" holding a map, in zone order,
// labelled "Z<n>", valued by "distance_m" (zones without it are skipped), coloured by their
// position in palette (which must not be empty).
std::vector<BandedZoneDatum> speedZonesFromJson(const std::optional<Json>& json, const std::vector<QColor>& palette);
// Low, Medium and High counts of one event kind of the inertial-movement column; empty when the
// kind has no counts.
std::vector<BandedZoneDatum> imaEventBandsFromJson(const Json& json, const QString& kind);
// Bands of the metabolic-power zone column's "zones" list (seconds per zone, W/kg ranges).
std::vector<BandedZoneDatum> metabolicPowerZonesFromJson(const std::optional<Json>& json);

} // namespace kv
