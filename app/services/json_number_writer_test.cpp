/*
 * Checks writeShortestDouble character by character against std::to_chars, the reference for each
 * value here. Both go through small helpers that return strings, so a test compares two texts and
 * prints the expected one or the loop position on failure. The first test walks chosen values and
 * exact boundaries; the second takes random bit patterns, then a simulated recording. The fixed
 * lists use EXPECT and report each mismatch, while the long loops use ASSERT and stop at the
 * first.
 */
#include "app/services/json_number_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace kv {
namespace {

std::string numberByToChars(double v) {
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string numberByWriter(double v) {
    // The full room is required even for short texts: the writer stores whole eight-byte words and
    // may touch bytes past the end it returns.
    char buf[kShortestDoubleChars];
    return std::string(buf, writeShortestDouble(v, buf));
}

// The writer gives the characters of std::to_chars, the text the stored forms always had.
TEST(JsonNumberWriter, WritesWhatToCharsWrites) {
    const double inf = std::numeric_limits<double>::infinity();
    const double cases[] = {0.0, -0.0, 1.0, -1.0, 7.0, 10.0, 100.0, 1e15, 1e16, 1e17, 1e21, 1e22, 1e23, 0.1, 0.3,
                            1.0 / 3, 2.5, 1e-4, 1e-5, 1.5e-5, 0.001, 123456789012345680.0, 9007199254740992.0,
                            9007199254740993.0, 18446744073709551616.0, 5e-324, 2.2250738585072014e-308,
                            2.225073858507201e-308, 1.7976931348623157e308, 51.50734512345678, -0.12345678901234568,
                            std::nan(""), -std::nan(""), inf, -inf};
    // Comparing texts rather than doubles lets NaN match itself and catches a lost sign on -0.0.
    for (double v : cases) EXPECT_EQ(numberByWriter(v), numberByToChars(v)) << numberByToChars(v);
    // The writer's own paths: whole numbers below 10^5 and just past, fractions with one to
    // sixteen whole digits, the zeros after "0.", and every length of digits.
    const double paths[] = {2.0, 9.0, 42.0, 99.0, 100.0, 999.0, 1000.0, 4096.0, 9999.0, 10000.0, 65536.0,
                            99999.0, 100000.0, 120000.0, 131072.0, 1e5 + 1, -42.0, -99999.0, 0.5, 7.25, 51.5,
                            1234567.5, 12345678.5, 123456789.25, 1234567890123.5, 0.01, 0.0012, 0.00012345,
                            -0.000123456789012345, 0.1234567890123456, 1.2345678901234567, 98765432.123456789};
    // 100000 must come out as 1e+05 (five characters against six), but 120000 stays fixed (six
    // against seven for 1.2e+05).
    for (double v : paths) EXPECT_EQ(numberByWriter(v), numberByToChars(v)) << numberByToChars(v);
    for (int digits = 1; digits <= 17; ++digits) {
        double v = 0;
        for (int i = 0; i < digits; ++i) v = v * 10 + 1 + i % 9;
        // Each division moves the point one place: 123, 12.3, 1.23, 0.123 and on to about
        // 1.23e-20.
        for (int point = 0; point <= 22; ++point, v /= 10) ASSERT_EQ(numberByWriter(v), numberByToChars(v)) << digits << " " << point;
    }
    // Around every power of two and of ten.
    for (int e = -1074; e <= 1023; ++e) {
        const double p = std::ldexp(1.0, e);
        // Below a normal power of two the doubles lie closer together than above it, which the
        // writer handles as a separate case.
        for (double v : {p, std::nextafter(p, 0.0), std::nextafter(p, inf), -p})
            ASSERT_EQ(numberByWriter(v), numberByToChars(v)) << e;
    }
    // Exact up to 10^22; later products are rounded, so they may only be near the power.
    double ten = 1;
    for (int e = 0; e <= 308; ++e, ten *= 10)
        for (double v : {ten, 1 / ten, std::nextafter(ten, 0.0), std::nextafter(1 / ten, inf)})
            ASSERT_EQ(numberByWriter(v), numberByToChars(v)) << e;
}

TEST(JsonNumberWriter, WritesWhatToCharsWritesForAnyBitsAndSessionValues) {
    std::mt19937_64 bits(20240504);
    for (int i = 0; i < 400000; ++i) {
        // Exponents are spread evenly, so about one value in 2048 is NaN or infinite and few have
        // everyday sizes.
        const double v = std::bit_cast<double>(bits());
        ASSERT_EQ(numberByWriter(v), numberByToChars(v)) << i;
    }
    // Values of a recording: positions, speeds, derived figures, whole numbers and rounded ones.
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    double lat = 51.5073, lon = -0.1277, speed = 3;
    for (int i = 0; i < 200000; ++i) {
        speed = std::abs(speed + unit(bits) * 0.4);
        lat += speed * 0.1 / 111000.0;
        lon += unit(bits) * 1e-6;
        const double accel = (unit(bits) * 0.4) / 0.1;
        // A speed of 3.256 gives 3.26 rounded and 9 truncated, so short fractions and small whole
        // numbers are covered too.
        for (double v : {lat, lon, speed, accel, speed * 0.1, speed * speed * 0.37, std::round(speed * 100) / 100,
                         std::trunc(speed * 3), accel * 1e-9})
            ASSERT_EQ(numberByWriter(v), numberByToChars(v)) << i;
    }
}

} // namespace
} // namespace kv
