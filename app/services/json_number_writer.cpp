#include "app/services/json_number_writer.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kv {

namespace {

using NumberU128 = unsigned __int128;

// The powers of ten the method needs: 10^k for k in [kNumberPowMin, kNumberPowMax].
constexpr int kNumberPowMin = -292;
constexpr int kNumberPowMax = 326;

int numberFloorLog2Pow10(int e) { return (e * 1741647) >> 19; }
int numberFloorLog10Pow2(int e) { return (e * 1262611) >> 22; }
int numberFloorLog10ThreeQuartersPow2(int e) { return (e * 1262611 - 524031) >> 22; }

// A little-endian unsigned big number of 32-bit words, for making the table once.
using NumberBig = std::vector<uint32_t>;

void numberBigMul(NumberBig& v, uint32_t m) {
    uint64_t carry = 0;
    for (uint32_t& w : v) {
        const uint64_t x = uint64_t(w) * m + carry;
        w = uint32_t(x);
        carry = x >> 32;
    }
    if (carry) v.push_back(uint32_t(carry));
}

void numberBigDiv(NumberBig& v, uint32_t d) {
    uint64_t rest = 0;
    for (size_t i = v.size(); i-- > 0;) {
        const uint64_t x = rest << 32 | v[i];
        v[i] = uint32_t(x / d);
        rest = x % d;
    }
    while (!v.empty() && v.back() == 0) v.pop_back();
}

int numberBigBits(const NumberBig& v) { return v.empty() ? 0 : int(v.size() * 32) - std::countl_zero(v.back()); }

bool numberBigBit(const NumberBig& v, int i) {
    return i >= 0 && size_t(i / 32) < v.size() && (v[size_t(i / 32)] >> (i % 32) & 1);
}

// g(k) = floor(10^k · 2^(127 - floor(log2 10^k))) + 1, in [2^127, 2^128].
struct NumberPowers {
    NumberU128 g[kNumberPowMax - kNumberPowMin + 1];
    NumberPowers() {
        // Positive powers: the top 128 bits of 10^k.
        NumberBig p{1};
        for (int k = 0; k <= kNumberPowMax; ++k) {
            const int top = numberBigBits(p) - 1;
            NumberU128 x = 0;
            for (int i = 0; i < 128; ++i)
                if (numberBigBit(p, i + top - 127)) x |= NumberU128(1) << i;
            g[k - kNumberPowMin] = x + 1;
            numberBigMul(p, 10);
        }
        // Negative powers: floor(2^(127 + b) / 10^-k), b the bit length of 10^-k.
        NumberBig ten{1};
        for (int k = -1; k >= kNumberPowMin; --k) {
            numberBigMul(ten, 10);
            const int b = numberBigBits(ten);
            NumberBig q(size_t((127 + b) / 32 + 1), 0);
            q.back() = uint32_t(1) << ((127 + b) % 32);
            int left = -k;
            for (; left >= 9; left -= 9) numberBigDiv(q, 1000000000u);
            for (; left > 0; --left) numberBigDiv(q, 10);
            NumberU128 x = 0;
            for (int i = 0; i < 128; ++i)
                if (numberBigBit(q, i)) x |= NumberU128(1) << i;
            g[k - kNumberPowMin] = x + 1;
        }
    }
};

const NumberPowers& numberPowers() {
    static const NumberPowers table;
    return table;
}

// floor(g · cp / 2^128), its lowest bit set when the dropped part is not nothing.
uint64_t numberRoundToOdd(NumberU128 g, uint64_t cp) {
    const NumberU128 x = NumberU128(uint64_t(g)) * cp;
    const NumberU128 y = NumberU128(uint64_t(g >> 64)) * cp;
    const uint64_t z = uint64_t(y) + uint64_t(x >> 64);
    const uint64_t vb = uint64_t(y >> 64) + (z < uint64_t(y) ? 1 : 0);
    return vb | (z > 1 ? 1 : 0);
}

constexpr char kNumberPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                "8081828384858687888990919293949596979899";

// Exactly eight digits of `d` (below 10^8) at `out`: the two halves, their pairs and their
// digits split in lanes of one 64-bit word at once.
void numberEightDigits(uint32_t d, char* out) {
    const uint64_t halves = uint64_t(d / 10000) | uint64_t(d % 10000) << 32;
    const uint64_t hundreds = (halves * 10486) >> 20 & 0x0000007F0000007FULL;
    const uint64_t pairs = hundreds | (halves - hundreds * 100) << 16;
    const uint64_t tens = (pairs * 103) >> 10 & 0x000F000F000F000FULL;
    const uint64_t digits = (tens | (pairs - tens * 10) << 8) + 0x3030303030303030ULL;
    std::memcpy(out, &digits, 8);
}

constexpr uint64_t kNumberPow10[] = {1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL,
                                     100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL,
                                     1000000000000ULL, 10000000000000ULL, 100000000000000ULL,
                                     1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL,
                                     1000000000000000000ULL};

// The decimal digits of `d` (1 to below 10^17) ending at `end`; gives their start. Whole
// groups of eight are written, leading zeros included, before the start (24 bytes of room).
char* numberDigitsBefore(uint64_t d, char* end) {
    const int t = ((64 - std::countl_zero(d)) * 1233) >> 12;
    const int count = t + 1 - (d < kNumberPow10[t] ? 1 : 0);
    char* p = end;
    do {
        p -= 8;
        numberEightDigits(uint32_t(d % 100000000), p);
        d /= 100000000;
    } while (d);
    return end - count;
}

} // namespace

char* writeShortestDouble(double value, char* out) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    const int biased = int(bits >> 52 & 0x7ff);
    if (biased == 0x7ff) return std::to_chars(out, out + kShortestDoubleChars, value).ptr;
    char* p = out;
    if (bits >> 63) *p++ = '-';
    if (biased == 0 && fraction == 0) {
        *p++ = '0';
        return p;
    }
    const uint64_t c = biased ? fraction | uint64_t(1) << 52 : fraction;
    const int q = biased ? biased - 1075 : -1074;
    const bool even = (c & 1) == 0;
    const bool closer = fraction == 0 && biased > 1; // the lower neighbour is nearer
    const int k = closer ? numberFloorLog10ThreeQuartersPow2(q) : numberFloorLog10Pow2(q);
    const int h = q + numberFloorLog2Pow10(-k) + 1;
    const NumberU128 g = numberPowers().g[-k - kNumberPowMin];
    const uint64_t vbl = numberRoundToOdd(g, (4 * c - 2 + (closer ? 1 : 0)) << h);
    const uint64_t vb = numberRoundToOdd(g, (4 * c) << h);
    const uint64_t vbr = numberRoundToOdd(g, (4 * c + 2) << h);
    const uint64_t lower = vbl + (even ? 0 : 1);
    const uint64_t upper = vbr - (even ? 0 : 1);

    // The shortest decimal in the rounding interval, and of those the nearest: d · 10^e.
    const uint64_t s = vb / 4;
    uint64_t d = 0;
    int e = k;
    bool found = false;
    if (s >= 10) {
        const uint64_t sp = s / 10;
        const bool upInside = lower <= 40 * sp;
        const bool wpInside = 40 * sp + 40 <= upper;
        if (upInside != wpInside) {
            d = sp + (wpInside ? 1 : 0);
            e = k + 1;
            found = true;
        }
    }
    if (!found) {
        const bool uInside = lower <= 4 * s;
        const bool wInside = 4 * s + 4 <= upper;
        if (uInside != wInside) {
            d = s + (wInside ? 1 : 0);
        } else {
            const uint64_t mid = 4 * s + 2;
            d = s + ((vb > mid || (vb == mid && (s & 1) != 0)) ? 1 : 0);
        }
    }
    while (d % 10 == 0) {
        d /= 10;
        ++e;
    }

    // The digits end at the middle of the buffer, so that copies of a fixed 24 bytes from any
    // digit stay inside it (the caller's room takes them too).
    char digits[48];
    char* const end = digits + 24;
    const char* first = numberDigitsBefore(d, end);
    const auto put = [](char* to, const char* from, int count) {
        std::memcpy(to, from, 24);
        return to + count;
    };
    const int n = int(end - first);
    const int x = e + n - 1; // the scientific exponent
    const int sciChars = n + (n > 1 ? 1 : 0) + 2 + (x >= 100 || x <= -100 ? 3 : 2);
    const int fixedChars = e >= 0 ? n + e : x >= 0 ? n + 1 : n + 1 - x;
    if (fixedChars <= sciChars) {
        if (e >= 0) {
            // A whole number: printed exactly, which the digits are only below 2^53.
            if (q > 0) return std::to_chars(out, out + kShortestDoubleChars, value).ptr;
            p = put(p, first, n);
            std::memset(p, '0', size_t(e));
            return p + e;
        }
        if (x >= 0) {
            p = put(p, first, x + 1);
            *p++ = '.';
            return put(p, first + x + 1, n - x - 1);
        }
        *p++ = '0';
        *p++ = '.';
        std::memset(p, '0', size_t(-x - 1));
        p += -x - 1;
        return put(p, first, n);
    }
    *p++ = *first;
    if (n > 1) {
        *p++ = '.';
        p = put(p, first + 1, n - 1);
    }
    *p++ = 'e';
    *p++ = x < 0 ? '-' : '+';
    const int ax = x < 0 ? -x : x;
    if (ax >= 100) {
        *p++ = char('0' + ax / 100);
        std::memcpy(p, kNumberPairs + 2 * (ax % 100), 2);
    } else {
        std::memcpy(p, kNumberPairs + 2 * ax, 2);
    }
    return p + 2;
}

} // namespace kv
