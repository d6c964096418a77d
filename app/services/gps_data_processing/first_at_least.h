#pragma once

#include "app/models/gps_data_point.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kv {

// Max-tree over timestamps: the first index at or after `from` whose time reaches a limit,
// in O(log n) whatever the order of the times.
class FirstAtLeast {
public:
    explicit FirstAtLeast(std::span<const GPSDataPoint> points);
    // n when none.
    size_t find(size_t from, int64_t limit) const;

private:
    static constexpr size_t npos = size_t(-1);
    size_t descend(size_t node, size_t l, size_t r, size_t from, int64_t limit) const;
    size_t n_;
    size_t size_;
    std::vector<int64_t> tree_;
};

} // namespace kv
