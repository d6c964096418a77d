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

constexpr uint64_t kNumberPow10[] = {1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL,
                                     100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL,
                                     1000000000000ULL, 10000000000000ULL, 100000000000000ULL,
                                     1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL,
                                     1000000000000000000ULL};

// The ASCII digits of `d` (below 10^8), eight with leading zeros, the first in the lowest byte.
[[gnu::always_inline]] inline uint64_t numberEightDigitsWord(uint32_t d) {
    const uint64_t halves = uint64_t(d / 10000) | uint64_t(d % 10000) << 32;
    const uint64_t hundreds = (halves * 10486) >> 20 & 0x0000007F0000007FULL;
    const uint64_t pairs = hundreds | (halves - hundreds * 100) << 16;
    const uint64_t tens = (pairs * 103) >> 10 & 0x000F000F000F000FULL;
    return (tens | (pairs - tens * 10) << 8) + 0x3030303030303030ULL;
}

void numberStore(char* to, uint64_t word) { std::memcpy(to, &word, 8); }

// The `n` digits of `d` (1 to 17 of them, no leading zero) stored at `at` (24 bytes of room);
// gives the first eight of them in one word (zero bytes after the last digit). The seventeen
// places are made whatever `n` is and the leading zeros shifted out in registers: no branch on
// the length, which is near to random, and nothing read back from memory.
uint64_t numberStoreDigits(uint64_t d, int n, char* at) {
    const uint64_t top = d / 10000000000000000ULL;
    const uint64_t rest = d - top * 10000000000000000ULL;
    const uint64_t mid = rest / 100000000;
    const NumberU128 tail =
        NumberU128(numberEightDigitsWord(uint32_t(mid))) |
        NumberU128(numberEightDigitsWord(uint32_t(rest - mid * 100000000))) << 64; // places 1 to 16
    const int drop = 17 - n;
    const NumberU128 all = NumberU128(uint64_t('0' + top)) | tail << 8;
    const NumberU128 keepAll = NumberU128(0) - NumberU128(drop == 0);
    const NumberU128 digits = (keepAll & all) | (~keepAll & tail >> ((8 * (drop - 1)) & 127));
    const uint64_t low = uint64_t(digits);
    numberStore(at, low);
    numberStore(at + 8, uint64_t(digits >> 64));
    at[16] = char(tail >> 120); // the last of seventeen
    return low;
}

// The digits with a point after the first `whole` of them (1 to `n` - 1) at `out`; gives the
// end. The digits go one place on, and the first word is written again over them with the point
// put in, so that nothing is read back from memory.
char* numberWithPoint(uint64_t d, int n, int whole, char* out) {
    const uint64_t first8 = numberStoreDigits(d, n, out + 1);
    if (whole < 8) {
        const uint64_t below = (uint64_t(1) << (8 * whole)) - 1;
        const uint64_t w = (first8 & below) | uint64_t('.') << (8 * whole) | (first8 << 8 & ~(below << 8 | 0xff));
        numberStore(out, w);
    } else {
        for (int i = 0; i < whole; ++i) out[i] = out[i + 1];
        out[whole] = '.';
    }
    return out + n + 1;
}

// Whole numbers below 10^5: their digits (the shorter form is always the fixed one).
char* numberSmallWhole(uint32_t m, char* out) {
    if (m < 10) {
        *out = char('0' + m);
        return out + 1;
    }
    if (m < 100) {
        std::memcpy(out, kNumberPairs + 2 * m, 2);
        return out + 2;
    }
    if (m < 1000) {
        *out = char('0' + m / 100);
        std::memcpy(out + 1, kNumberPairs + 2 * (m % 100), 2);
        return out + 3;
    }
    if (m < 10000) {
        std::memcpy(out, kNumberPairs + 2 * (m / 100), 2);
        std::memcpy(out + 2, kNumberPairs + 2 * (m % 100), 2);
        return out + 4;
    }
    *out = char('0' + m / 10000);
    std::memcpy(out + 1, kNumberPairs + 2 * (m / 100 % 100), 2);
    std::memcpy(out + 3, kNumberPairs + 2 * (m % 100), 2);
    return out + 5;
}

} // namespace

char* writeShortestDouble(double value, char* out) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    const int biased = int(bits >> 52 & 0x7ff);
    if (biased == 0x7ff) return std::to_chars(out, out + kShortestDoubleChars, value).ptr;
    char* p = out;
    *p = '-';
    p += bits >> 63;
    if (biased == 0 && fraction == 0) {
        *p++ = '0';
        return p;
    }
    // Whole numbers from 1 to below 10^5 (no bits of the fraction below the point): one test
    // seldom taken.
    const unsigned wholeBits = unsigned(biased - 1023);
    if (((wholeBits < 17) & ((fraction << ((12 + wholeBits) & 63)) == 0)) != 0) {
        const uint32_t m = uint32_t((fraction | uint64_t(1) << 52) >> (52 - wholeBits));
        if (m < 100000) return numberSmallWhole(m, p);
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
    // Worked out both ways and picked without branches (which way is near to random).
    const uint64_t sp = s / 10;
    const bool upInside = lower <= 40 * sp;
    const bool wpInside = 40 * sp + 40 <= upper;
    const bool uInside = lower <= 4 * s;
    const bool wInside = 4 * s + 4 <= upper;
    const uint64_t mid = 4 * s + 2;
    const uint64_t roundUp = uint64_t(vb > mid) | (uint64_t(vb == mid) & s);
    const uint64_t oneInside = uint64_t(uInside != wInside);
    const bool shorter = (s >= 10) & (upInside != wpInside);
    const uint64_t nearest = s + ((oneInside & uint64_t(wInside)) | (~oneInside & roundUp & 1));
    const uint64_t takeShorter = uint64_t(0) - uint64_t(shorter);
    uint64_t d = (takeShorter & (sp + uint64_t(wpInside))) | (~takeShorter & nearest);
    int e = k + (shorter ? 1 : 0);
    while (d % 10 == 0) {
        d /= 10;
        ++e;
    }

    const int t = ((64 - std::countl_zero(d)) * 1233) >> 12;
    const int n = t + 1 - (d < kNumberPow10[t] ? 1 : 0);
    const int x = e + n - 1; // the scientific exponent
    const int sciChars = n + (n > 1 ? 1 : 0) + 2 + (x >= 100 || x <= -100 ? 3 : 2);
    const int fixedChars = e >= 0 ? n + e : x >= 0 ? n + 1 : n + 1 - x;
    if (fixedChars <= sciChars) {
        if (x >= 0 && e < 0) return numberWithPoint(d, n, x + 1, p);
        if (e < 0) {
            // 0.000ddd: at most three zeros after the point (the scientific form is shorter
            // beyond).
            std::memcpy(p, "0.000000", 8);
            p += 1 - x;
            numberStoreDigits(d, n, p);
            return p + n;
        }
        // A whole number: printed exactly, which the digits are only below 2^53.
        if (q > 0) return std::to_chars(out, out + kShortestDoubleChars, value).ptr;
        numberStoreDigits(d, n, p);
        // At most five zeros (the scientific form is shorter beyond).
        std::memcpy(p + n, "00000000", 8);
        return p + n + e;
    }
    if (n > 1) {
        p = numberWithPoint(d, n, 1, p);
    } else {
        *p++ = char('0' + d);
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
