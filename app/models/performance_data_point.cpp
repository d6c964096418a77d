/*
 * Turns one session row into a trend point, with fallbacks for a missing date or distance, and
 * gives the point a text form.
 */
#include "app/models/performance_data_point.h"

#include "app/models/record_support.h"
#include "app/models/session_data_model.h"

namespace kv {

PerformanceDataPoint PerformanceDataPoint::fromSessionData(const SessionDataModel& row, const Clock& clock) {
    // The clock is read only when the row has neither date; passing a fixed one makes that case
    // repeatable.
    return {
        .date = row.session_date ? *row.session_date : row.created_at ? *row.created_at : clock.now(),
        .totalDistance = row.total_distance_m.value_or(0.0),
        .hmldDistance = row.hmld_distance_m.value_or(0.0),
        .hsrDistance = row.hsr_distance_m.value_or(0.0),
    };
}

QString PerformanceDataPoint::toString() const {
    return rec::FieldText("PerformanceDataPoint")
        .add("date", date)
        .add("totalDistance", totalDistance)
        .add("hmldDistance", hmldDistance)
        .add("hsrDistance", hsrDistance)
        .str();
}

} // namespace kv
