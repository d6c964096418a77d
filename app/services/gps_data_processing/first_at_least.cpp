/*
 * Answers "which is the first point from here on whose time reaches a limit" with a tree of maxima
 * built once in the constructor; find then skips each subtree whose maximum is too small.
 */
#include "app/services/gps_data_processing/first_at_least.h"

#include <algorithm>
#include <limits>

namespace kv {

FirstAtLeast::FirstAtLeast(std::span<const GPSDataPoint> points) : n_(points.size()) {
    size_ = 1;
    while (size_ < n_) size_ <<= 1;
    tree_.assign(2 * size_, std::numeric_limits<int64_t>::min());
    for (size_t i = 0; i < n_; ++i) tree_[size_ + i] = points[i].timestampUs();
    for (size_t i = size_ - 1; i >= 1; --i) tree_[i] = std::max(tree_[2 * i], tree_[2 * i + 1]);
}

size_t FirstAtLeast::find(size_t from, int64_t limit) const {
    const size_t r = descend(1, 0, size_, from, limit);
    return r == npos ? n_ : r;
}

size_t FirstAtLeast::descend(size_t node, size_t l, size_t r, size_t from, int64_t limit) const {
    if (r <= from || tree_[node] < limit) return npos;
    // Padding leaves hold the lowest int64_t, which a limit of that same value would match, hence
    // the bound check.
    if (r - l == 1) return l < n_ ? l : npos;
    const size_t mid = (l + r) / 2;
    const size_t left = descend(2 * node, l, mid, from, limit);
    return left != npos ? left : descend(2 * node + 1, mid, r, from, limit);
}

} // namespace kv
