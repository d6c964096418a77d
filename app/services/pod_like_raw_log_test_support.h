#pragma once
// A pod's raw text log as the benchmarks and the reader's tests write it: a plausible recording at
// 10 Hz, about 80 bytes a line, the same text for the same seed.

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace kv::test {

// `speed` turns each line's speed (m/s) into what the file holds (none: as it is).
inline std::string podLikeRawLog(int lines, int seed, const std::function<double(int, double)>& speed = {}) {
    std::string out;
    out.reserve(size_t(lines) * 84);
    char buf[160];
    double lat = -26.092, lon = 27.776;
    for (int i = 0; i < lines; ++i) {
        const int ms = i * 100;
        const double v = 2.5 + 2.0 * std::sin((i + seed) * 0.01) + 0.3 * std::sin(i * 0.37);
        lat += v * 0.1 / 111000.0;
        lon += 0.2 * 0.1 / 111000.0;
        const int n = std::snprintf(buf, sizeof buf, "$%02d:%02d:%02d.%03d,%.3f,%.3f,%.3f,%.7f,%.7f,%.2f,%.3f,%.3f,%.3f*\n",
                                    6 + ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000,
                                    0.4 + 0.1 * std::sin(i * 0.5), 0.9 + 0.05 * std::cos(i * 0.3), 0.003 * (i % 7),
                                    lat, lon, speed ? speed(i, v) : v, 0.01 * (i % 11), -0.02 * (i % 5), 0.03 * (i % 3));
        out.append(buf, size_t(n));
    }
    return out;
}

} // namespace kv::test
