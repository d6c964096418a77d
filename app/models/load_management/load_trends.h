#pragma once

#include "app/models/session_data_model.h"
#include "platform/base/date_time.h"

#include <QString>
#include <optional>
#include <vector>

namespace kv {

// One calendar week (Monday to Sunday) of a player's load series.
struct LoadTrendData {
    DateTime weekStart;       // the Monday 00:00 local that opens the week
    double acwr = 0;          // combined ACWR as of the end of the week's Sunday
    double acuteLoad = 0;     // acute HMLD as of then
    double fatigueIndex = 0;  // measured at the week's end (now for the running week)
    double recoveryScore = 0; // likewise
    std::optional<double> changePercent; // against the previous point; none for the first

    bool operator==(const LoadTrendData&) const = default;
    QString toString() const;
};

class LoadTrends {
public:
    // One point per week with rows, oldest first, for the newest row's week and up to `weeks`
    // weeks before it. Rows in any order; the input is not changed.
    static std::vector<LoadTrendData> calculateWeeklyTrends(const std::vector<SessionDataModel>& rows, int weeks);
};

} // namespace kv
