#pragma once

#include "app/models/gps_import.h"
#include "app/models/session_data_model.h"

namespace kv {

// Impossible (errors) and implausible (warnings) metric values of one row, before it is stored.
class MetricValidator {
public:
    // Never throws; the row is not changed. validatedAt is the clock's local time.
    static ValidationResult validateMetrics(const SessionDataModel& row);
};

} // namespace kv
