/*
 * Turns an impact event and a set of zone distances into JSON objects with fixed snake_case keys;
 * the timestamp becomes ISO 8601 text, while speeds, g values and metres go out as unrounded
 * numbers.
 */
#include "app/services/gps_data_processing/metrics_calculator.h"

#include "platform/base/json.h"

namespace kv {

Json ImpactEvent::toJson() const {
    return Json{{"timestamp", timestamp.toIso8601String().toStdString()},
                {"peak_g", peakG},
                {"speed_before_ms", speedBeforeMs},
                {"speed_after_ms", speedAfterMs},
                {"speed_drop_ms", speedDropMs},
                {"post_contact_meters", postContactMeters}};
}

Json ZoneDistances::toMap() const {
    return Json{{"total_distance", totalDistance},
                {"sprint_distance", sprintDistance},
                {"hsr_distance", hsrDistance},
                {"activity_distance", activityDistance}};
}

} // namespace kv
