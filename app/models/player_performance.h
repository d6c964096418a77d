#pragma once

#include "app/models/performance_data_point.h"
#include "app/models/session_data_model.h"
#include "platform/base/clock.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class MatchBaseline;

// One player summed up over many sessions: load figures handed in, trends, and how the later
// half of the sessions compares with the earlier half.
class PlayerPerformance {
public:
    int64_t sessionCount = 0;
    double acwr = 0;
    double acuteLoad = 0;
    double chronicLoad = 0;
    double distanceChange = 0; // percent, later half against earlier half
    double hmldChange = 0;
    double hsrChange = 0;
    std::vector<PerformanceDataPoint> trendData{}; // oldest first
    std::vector<SessionDataModel> sessions{};      // as handed in
    std::shared_ptr<const MatchBaseline> matchBaseline = nullptr;
    std::optional<QString> recommendation = std::nullopt;

    // A row's date is its session date, else its creation time, else the clock's now.
    static PlayerPerformance fromSessionData(std::vector<SessionDataModel> rows,
                                             std::shared_ptr<const MatchBaseline> matchBaseline = nullptr,
                                             std::optional<QString> recommendation = std::nullopt,
                                             double acuteLoad = 0, double chronicLoad = 0, double acwr = 0,
                                             const Clock& clock = Clock::instance());
    static PlayerPerformance empty() { return {}; }

    QString toString() const;
};

} // namespace kv
