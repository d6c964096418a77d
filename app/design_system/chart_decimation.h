#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv::ChartDecimation {

// The samples worth drawing when n values spread evenly over `columns` pixel columns (sample i
// at i / (n - 1) of the width): per column the first, lowest, highest and last finite sample, in
// index order, so every column's extremes survive. With few samples every finite one is kept.
// NaN and infinite samples are skipped. out is cleared and reused.
void minMaxColumns(const double* values, size_t n, int columns, std::vector<uint32_t>& out);

} // namespace kv::ChartDecimation
