#pragma once

// Internal to the metrics calculator: metabolic power, energy and high-intensity efforts.
// Shared by its single functions and the whole-row sweep; no other code includes it.

#include "app/services/gps_data_processing/metrics_internal.h"

#include "platform/base/json.h"

#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv::metrics {

// The power of a sample for its zone: the stored one, else computed when speed and
// acceleration are finite; false when there is none.
inline bool zonePower(bool stored, double storedPower, double v, double a, double computed, double& power) {
    if (stored) {
        power = storedPower;
    } else {
        if (!fin(v) || !fin(a)) return false;
        power = computed;
    }
    return fin(power);
}

struct PowerZonesStep : Step {
    std::array<int64_t, 5> zoneMs{};
    int64_t totalMs = 0;
    // A sample with a power, `ms` after the sample before.
    void at(double power, int64_t ms) {
        if (ms < 1 || ms > 2000) ms = kNominalIntervalMs;
        const size_t zone = size_t(power >= kMetabolicPowerZones[1].minWkg) +
                            size_t(power >= kMetabolicPowerZones[2].minWkg) +
                            size_t(power >= kMetabolicPowerZones[3].minWkg) +
                            size_t(power >= kMetabolicPowerZones[4].minWkg);
        zoneMs[zone] += ms;
        totalMs += ms;
    }
    void step(GPSPoints p, size_t i) {
        if (i == 0) return;
        const GPSDataPoint& q = p[i];
        double power;
        const bool stored = q.hasMetabolicPower();
        if (zonePower(stored, q.metabolicPowerOr0(), q.velocity(), q.acceleration(),
                      stored ? 0.0 : metabolicPower(q.velocity(), q.acceleration()), power))
            at(power, intervalMs(p[i - 1], q));
    }
    std::optional<Json> result(GPSPoints p) const {
        if (p.size() < 2 || totalMs == 0) return std::nullopt;
        const double totalSeconds = double(totalMs) / 1000.0;
        Json zones = Json::array();
        for (size_t z = 0; z < kMetabolicPowerZones.size(); ++z) {
            const auto& def = kMetabolicPowerZones[z];
            const double seconds = double(zoneMs[z]) / 1000.0;
            Json m = Json::object();
            m["zone"] = def.zone;
            m["label"] = def.label;
            m["min_wkg"] = def.minWkg;
            if (def.maxWkg) m["max_wkg"] = *def.maxWkg;
            m["seconds"] = seconds;
            m["percentage"] = seconds / totalSeconds * 100;
            zones.push_back(std::move(m));
        }
        return Json{{"total_seconds", totalSeconds}, {"zones", std::move(zones)}};
    }
};

// The stored power is not used here: it is recomputed from speed and acceleration.
struct HmldStep : Step {
    double threshold;
    double sum = 0;
    explicit HmldStep(double t) : threshold(t) {}
    // Every sample but the first, with its computed power.
    template <bool Finite = false>
    void at(double d, double computedPower) { sum += (Finite || fin(d)) && computedPower > threshold ? d : 0.0; }
    void step(GPSPoints p, size_t i) {
        if (i > 0) at(p[i].distance(), metabolicPower(p[i].velocity(), p[i].acceleration()));
    }
};

struct EnergyStep : Step {
    double joulesPerKg = 0;
    // Every sample but the first, `ms` after the sample before.
    void at(bool stored, double power, int64_t ms) {
        if (!stored || !fin(power)) return;
        const double len = (ms >= 1 && ms < 2000) ? double(ms) / 1000.0 : 0.1;
        joulesPerKg += power * len;
    }
    void step(GPSPoints p, size_t i) {
        if (i > 0) at(p[i].hasMetabolicPower(), p[i].metabolicPowerOr0(), intervalMs(p[i - 1], p[i]));
    }
    double result(GPSPoints p, std::optional<double> bodyMassKg) const {
        if (p.size() < 2) return 0;
        const double mass =
            (bodyMassKg && fin(*bodyMassKg) && *bodyMassKg > 0) ? *bodyMassKg : kDefaultBodyMassKg;
        return joulesPerKg / kJoulesPerKcal * mass;
    }
};

struct PowerScoreStep : Step {
    double sum = 0;
    size_t count = 0;
    void at(double v, bool stored, double power) {
        const double mp = stored ? power : 0.0;
        const bool counted = fin(v) && v > kPowerScoreMinSpeedMs && fin(mp);
        sum += counted ? mp : 0.0;
        count += counted;
    }
    void step(GPSPoints p, size_t i) { at(p[i].velocity(), p[i].hasMetabolicPower(), p[i].metabolicPowerOr0()); }
    std::optional<double> result() const {
        if (count == 0) return std::nullopt;
        return sum / double(count);
    }
};

// The four kinds of hard work of one sample, as bits.
struct HieCriteria {
    double accel, decel, sprint, power;
    explicit HieCriteria(const MetricThresholds& t)
        : accel(t.highAccelMs2), decel(t.highDecelMs2), sprint(t.sprintThresholdMs), power(t.hmldWkg) {}
    unsigned operator()(double a, double d, double v, bool stored, double storedPower) const {
        const double mp = stored ? storedPower : 0.0;
        return unsigned(fin(a) && a > accel) | unsigned(fin(d) && d > decel) << 1 |
               unsigned(fin(v) && v > sprint) << 2 | unsigned(fin(mp) && mp > power) << 3;
    }
    unsigned operator()(const GPSDataPoint& p) const {
        return (*this)(p.acceleration(), p.deceleration(), p.velocity(), p.hasMetabolicPower(), p.metabolicPowerOr0());
    }
};

// The 5 s window walk while times never go back: each sample enters the window once, and a
// window is decided as soon as a sample at or past its end arrives. Gives up (valid false)
// at the first time that goes back. `timeUs(j)` and `bits(j)` read sample j.
struct HieStep : Step {
    HieCriteria criteria;
    // The samples in the window that meet each criterion, one lane per criterion.
    using Counts = int __attribute__((vector_size(16)));
    bool valid = true;
    size_t s = 0;
    Counts inWindow{};
    int count = 0;
    explicit HieStep(const MetricThresholds& t) : criteria(t) {}
    // The lanes of a sample's criteria bits.
    static Counts lanes(unsigned bits) {
        static constexpr auto table = [] {
            std::array<Counts, 16> t{};
            for (unsigned b = 0; b < 16; ++b) t[b] = Counts{int(b & 1), int(b >> 1 & 1), int(b >> 2 & 1), int(b >> 3 & 1)};
            return t;
        }();
        return table[bits & 15];
    }
    // Whether three or more of the criteria are met in a window with these counts.
    static bool threeMet(Counts window) {
        const Counts some = window > 0; // −1 where met
#if defined(__SSE2__)
        // One bit per lane; the masks with three or four bits.
        const int lanesMet = _mm_movemask_ps(_mm_castsi128_ps(__m128i(some)));
        return (0xE880u >> lanesMet) & 1;
#else
        return -(some[0] + some[1] + some[2] + some[3]) >= 3;
#endif
    }
    // The window [s, end) is complete.
    void decide(unsigned startBits, size_t end) {
        if (threeMet(inWindow)) {
            ++count;
            s = end;
            inWindow = Counts{};
        } else {
            inWindow -= lanes(startBits);
            ++s;
        }
    }
    template <typename TimeUs, typename Bits>
    void at(size_t i, const TimeUs& timeUs, const Bits& bits) {
        if (!valid) return;
        const int64_t ts = timeUs(i);
        if (i > 0 && ts < timeUs(i - 1)) {
            valid = false;
            return;
        }
        while (s < i && ts >= timeUs(s) + kHieWindowUs) decide(bits(s), i);
        inWindow += lanes(bits(i));
    }
    void step(GPSPoints p, size_t i) {
        at(i, [p](size_t j) { return p[j].timestampUs(); }, [p, this](size_t j) { return criteria(p[j]); });
    }
    // at(i, …) for i = from … to − 1 over columns, the walk's state held in locals meanwhile.
    void run(size_t from, size_t to, const int64_t* timeUs, const uint8_t* bits) {
        if (!valid) return;
        size_t start = s;
        Counts window = inWindow;
        int found = count;
        for (size_t i = from; i < to; ++i) {
            const int64_t ts = timeUs[i];
            if (i > 0 && ts < timeUs[i - 1]) {
                valid = false;
                break;
            }
            // ts ≥ timeUs[start] + kHieWindowUs (no recorded time is near the ends of the range).
            const int64_t windowFrom = ts - kHieWindowUs;
            while (start < i && timeUs[start] <= windowFrom) {
                // decide(bits[start], i)
                if (threeMet(window)) {
                    ++found;
                    start = i;
                    window = Counts{};
                } else {
                    window -= lanes(bits[start]);
                    ++start;
                }
            }
            window += lanes(bits[i]);
        }
        s = start, inWindow = window, count = found;
    }
    template <typename Bits>
    void finish(size_t n, const Bits& bits) {
        if (!valid) return;
        while (s < n) decide(bits(s), n);
    }
    void done(GPSPoints p) {
        finish(p.size(), [p, this](size_t j) { return criteria(p[j]); });
    }
};

// Times out of order: the window end comes from a max-tree, each criterion from the next
// sample that meets it.
int hieUnordered(GPSPoints points, const MetricThresholds& t);
// The count of a finished walk (the unordered walk when times went back).
int hieResult(GPSPoints points, const HieStep& step, const MetricThresholds& t);

} // namespace kv::metrics
