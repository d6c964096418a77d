/*
 * Gives each display unit its conversion factor, label and name. The conditionals test for one
 * unit and treat everything else as the other, so a third unit would need a case in each function.
 */
#pragma once

#include <QString>

namespace kv {

// Display units; speeds are held in m/s and distances in metres everywhere.
enum class SpeedUnit { kmh, ms };
enum class DistanceUnit { meters, kilometers };

// Multiply a stored value by the factor to get the shown one: 5 m/s times 3.6 is 18 km/h.
inline double factor(SpeedUnit u) { return u == SpeedUnit::kmh ? 3.6 : 1.0; }
inline double factor(DistanceUnit u) { return u == DistanceUnit::kilometers ? 0.001 : 1.0; }
inline QString label(SpeedUnit u) { return u == SpeedUnit::kmh ? QStringLiteral("km/h") : QStringLiteral("m/s"); }
inline QString label(DistanceUnit u) { return u == DistanceUnit::kilometers ? QStringLiteral("km") : QStringLiteral("m"); }
inline QString toString(SpeedUnit u) { return u == SpeedUnit::kmh ? QStringLiteral("SpeedUnit.kmh") : QStringLiteral("SpeedUnit.ms"); }
inline QString toString(DistanceUnit u) {
    return u == DistanceUnit::kilometers ? QStringLiteral("DistanceUnit.kilometers") : QStringLiteral("DistanceUnit.meters");
}

} // namespace kv
