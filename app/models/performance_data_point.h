#pragma once

#include "platform/base/clock.h"
#include "platform/base/date_time.h"

#include <QString>

namespace kv {

struct SessionDataModel;

// One point of a player's performance trend.
struct PerformanceDataPoint {
    DateTime date;
    double totalDistance = 0; // m
    double hmldDistance = 0;  // m
    double hsrDistance = 0;   // m

    // Date: the session's date, else the row's creation time, else now; absent distances as 0.
    static PerformanceDataPoint fromSessionData(const SessionDataModel& row, const Clock& clock = Clock::instance());

    bool operator==(const PerformanceDataPoint&) const = default;
    QString toString() const;
};

} // namespace kv
