#pragma once

#include "app/models/sensor_log_model.h"

#include <vector>

namespace kv {

struct FilterPipelineResult {
    std::vector<SensorLog> logs;
    double healthPercentage = 0.0;
    bool operator==(const FilterPipelineResult&) const = default;
};

// Repairs a pod log with the trajectory filter and low-passes its six motion axes.
class FilterPipeline {
public:
    static FilterPipelineResult process(const std::vector<SensorLog>& logs);
    static FilterPipelineResult processWithConfig(const std::vector<SensorLog>& logs);
    static std::vector<SensorLog> _applyButterworth(const std::vector<SensorLog>& logs);
};

} // namespace kv
