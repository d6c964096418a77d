/*
 * Lays a session's samples out as parallel columns, where index i of each column belongs to sample
 * i. from() sizes the columns, fills them by index and finds out in the same pass whether the set
 * is complete and finite. The list of double columns is repeated in clear(), reserve() and from(),
 * so a new one has to join all three.
 */
#include "app/services/gps_data_processing/session_columns.h"

#include <cmath>

namespace kv {

void SessionColumns::clear() {
    for (auto* col : {&velocity, &acceleration, &deceleration, &distance, &metabolicPower, &accelX, &accelY, &accelZ})
        col->clear();
    timeUs.clear();
    flags.clear();
    // No samples means no flaw, so an emptied set counts as clean, just as from() reports for an
    // empty span.
    clean = true;
}

void SessionColumns::reserve(size_t n) {
    for (auto* col : {&velocity, &acceleration, &deceleration, &distance, &metabolicPower, &accelX, &accelY, &accelZ})
        col->reserve(n);
    timeUs.reserve(n);
    flags.reserve(n);
}

SessionColumns SessionColumns::from(std::span<const GPSDataPoint> points) {
    const size_t n = points.size();
    SessionColumns c;
    for (auto* col : {&c.velocity, &c.acceleration, &c.deceleration, &c.distance, &c.metabolicPower, &c.accelX,
                      &c.accelY, &c.accelZ})
        col->resize(n);
    c.timeUs.resize(n);
    c.flags.resize(n);
    // One test for the whole set: x * 0 is ±0 for a finite x and NaN otherwise, so the sum of
    // the products stays 0 exactly when every value is finite.
    double probe = 0;
    bool present = true;
    for (size_t i = 0; i < n; ++i) {
        const GPSDataPoint& p = points[i];
        c.timeUs[i] = p.timestampUs();
        c.velocity[i] = p.velocity();
        c.acceleration[i] = p.acceleration();
        c.deceleration[i] = p.deceleration();
        c.distance[i] = p.distance();
        c.metabolicPower[i] = p.metabolicPowerOr0();
        c.accelX[i] = p.accelXOr0();
        c.accelY[i] = p.accelYOr0();
        c.accelZ[i] = p.accelZOr0();
        const uint8_t f = uint8_t((p.hasMetabolicPower() ? kHasMetabolicPower : 0) | (p.hasAccelXYZ() ? kHasAccelXYZ : 0));
        c.flags[i] = f;
        // One sample lacking either bit turns this false for good.
        present &= f == (kHasMetabolicPower | kHasAccelXYZ);
        // Adding in pairs hides nothing: +inf plus -inf is NaN, which still fails the test below.
        probe += (p.velocity() + p.acceleration()) * 0 + (p.deceleration() + p.distance()) * 0 +
                 (p.metabolicPowerOr0() + p.accelXOr0()) * 0 + (p.accelYOr0() + p.accelZOr0()) * 0;
    }
    c.clean = present && probe == 0;
    return c;
}

} // namespace kv
