/*
 * Thins a long series for drawing in one forward pass: it walks the samples column by column and
 * keeps at most four indices from each.
 */
#include "app/design_system/chart_decimation.h"

#include <algorithm>
#include <cmath>

namespace kv::ChartDecimation {

void minMaxColumns(const double* values, size_t n, int columns, std::vector<uint32_t>& out) {
    out.clear();
    if (n == 0) return;
    columns = std::max(columns, 1);
    if (n <= size_t(columns) * 4) {
        out.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            if (std::isfinite(values[i])) out.push_back(uint32_t(i));
        }
        return;
    }
    out.reserve(size_t(columns) * 4);
    // n is above 4 × columns here, so n - 1 is not zero. With 9 samples in 2 columns this is 0.25:
    // samples 0 to 3 go to column 0, 4 to 8 to column 1, where the clamp pulls in sample 8.
    const double perSample = double(columns) / double(n - 1);
    size_t i = 0;
    while (i < n) {
        const auto column = std::min<size_t>(size_t(double(i) * perSample), size_t(columns - 1));
        // Samples of this column: up to the first whose column is greater.
        size_t end = i + 1;
        while (end < n && std::min<size_t>(size_t(double(end) * perSample), size_t(columns - 1)) == column) ++end;
        size_t first = n, last = n, lo = n, hi = n;
        for (size_t k = i; k < end; ++k) {
            const double v = values[k];
            if (!std::isfinite(v)) continue;
            if (first == n) first = k;
            last = k;
            if (lo == n || v < values[lo]) lo = k;
            if (hi == n || v > values[hi]) hi = k;
        }
        if (first != n) {
            size_t picks[4] = {first, lo, hi, last};
            std::sort(picks, picks + 4);
            for (size_t p : picks) {
                // One sample can fill several roles; after the sort its copies are neighbours, so
                // comparing with the last index drops them.
                if (out.empty() || out.back() != uint32_t(p)) out.push_back(uint32_t(p));
            }
        }
        i = end;
    }
}

} // namespace kv::ChartDecimation
