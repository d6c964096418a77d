#pragma once

#include "app/models/load_management/core_load_metrics.h"
#include "app/models/load_management/load_trends.h"

namespace kv {

// The load figures the screens use, in one place.
class LoadManagementService {
public:
    static Json calculateEnhancedACWR(const std::vector<SessionDataModel>& rows,
                                      std::optional<DateTime> asOf = std::nullopt) {
        return CoreLoadMetrics::calculateEnhancedACWR(rows, asOf);
    }
    // Eight weeks of weekly points.
    static std::vector<LoadTrendData> calculateWeeklyTrends(const std::vector<SessionDataModel>& rows) {
        return LoadTrends::calculateWeeklyTrends(rows, 8);
    }
};

} // namespace kv
