/*
 * Derives new values from a set of replay figures without changing the original: an updated copy,
 * a split of the distance by speed zone, and a one-line text. The methods are const and share
 * nothing but the struct's own fields.
 */
#include "app/models/live_metrics.h"

#include "platform/base/number_format.h"

#include <algorithm>

namespace kv {

// Starts from a full copy, so thresholds, which the patch cannot carry, survive. An absent patch
// field means "keep", so a patch can replace sessionIntensity or recordedAt but cannot reset them
// to none.
LiveMetrics LiveMetrics::copyWith(const LiveMetricsPatch& p) const {
    LiveMetrics m = *this;
    m.totalDistance = p.totalDistance.value_or(totalDistance);
    m.currentSpeed = p.currentSpeed.value_or(currentSpeed);
    m.maxSpeed = p.maxSpeed.value_or(maxSpeed);
    m.currentAcceleration = p.currentAcceleration.value_or(currentAcceleration);
    m.maxAcceleration = p.maxAcceleration.value_or(maxAcceleration);
    m.hmldDistance = p.hmldDistance.value_or(hmldDistance);
    m.hsrDistance = p.hsrDistance.value_or(hsrDistance);
    m.sprintDistance = p.sprintDistance.value_or(sprintDistance);
    m.hieCount = p.hieCount.value_or(hieCount);
    m.sprintEfforts = p.sprintEfforts.value_or(sprintEfforts);
    m.hsrEfforts = p.hsrEfforts.value_or(hsrEfforts);
    m.activeTime = p.activeTime.value_or(activeTime);
    m.elapsedTime = p.elapsedTime.value_or(elapsedTime);
    m.metabolicPower = p.metabolicPower.value_or(metabolicPower);
    m.gpsQuality = p.gpsQuality.value_or(gpsQuality);
    m.activityDistance = p.activityDistance.value_or(activityDistance);
    m.hmldPerMinute = p.hmldPerMinute.value_or(hmldPerMinute);
    if (p.sessionIntensity) m.sessionIntensity = p.sessionIntensity;
    if (p.recordedAt) m.recordedAt = p.recordedAt;
    return m;
}

std::array<double, 4> LiveMetrics::zoneDistances() const {
    // The row's distances are nested (sprint within HSR within activity within the total).
    const auto atLeast0 = [](double v) { return std::max(0.0, v); };
    // Each zone is its distance minus the next faster one: totals of 5000, 3000, 800 and 200 m
    // give 2000, 2200, 600 and 200, again 5000 together.
    return {atLeast0(totalDistance - activityDistance), atLeast0(activityDistance - hsrDistance),
            atLeast0(hsrDistance - sprintDistance), atLeast0(sprintDistance)};
}

QString LiveMetrics::toString() const {
    // arg applies to the last literal only, so it cannot touch the text joined before it.
    return QStringLiteral("LiveMetrics(dist: ") + toStringAsFixed(totalDistance, 0) + QStringLiteral("m, speed: ") +
           toStringAsFixed(currentSpeed, 1) + QStringLiteral("m/s, max: ") + toStringAsFixed(maxSpeed, 1) +
           QStringLiteral("m/s, hmld: ") + toStringAsFixed(hmldDistance, 0) + QStringLiteral("m, hie: %1)").arg(hieCount);
}

} // namespace kv
