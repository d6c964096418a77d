#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

// Folds over measured values only: an absent value is "not measured", never 0.
// Each gives no value when no value is present.
template <typename Range>
std::optional<double> sumMeasured(const Range& values) {
    std::optional<double> sum;
    for (const auto& v : values) {
        if (!v) continue;
        sum = sum.value_or(0.0) + double(*v);
    }
    return sum;
}

template <typename Range>
std::optional<double> meanMeasured(const Range& values) {
    double sum = 0.0;
    int64_t n = 0;
    for (const auto& v : values) {
        if (!v) continue;
        sum += double(*v);
        ++n;
    }
    if (n == 0) return std::nullopt;
    return sum / double(n);
}

template <typename Range>
std::optional<double> maxMeasured(const Range& values) {
    std::optional<double> best;
    for (const auto& v : values) {
        if (!v) continue;
        if (!best || double(*v) > *best) best = double(*v);
    }
    return best;
}

} // namespace kv
