#include "app/services/gps_data_processing/metrics_contact_steps.h"
#include "app/services/gps_data_processing/metrics_core_steps.h"
#include "app/services/gps_data_processing/metrics_event_steps.h"
#include "app/services/gps_data_processing/metrics_power_steps.h"
#include "app/services/gps_data_processing/metrics_speed_steps.h"

#include <algorithm>
#include <cstring>

namespace kv {

namespace metrics {

namespace {

// ---- The whole row from columns --------------------------------------------------------
//
// calculateSessionMetrics copies the values that several loops read, a block of samples at a
// time, into small columns and runs the steps over each block in a few loops, each step in
// the loop that reads what it needs; a value read by one loop only is read from the sample in
// place (the block is in the cache then). What several steps need of a sample (the computed
// metabolic power, the squared acceleration, which optional values are present and finite,
// the four kinds of hard work) is worked out once when the block is filled. A clean block
// (every value finite, the power and the three axes present) runs loops that test nothing
// for being finite. Each loop applies its steps' at(…) in sample order, so every figure is
// its single function's to the last bit.

constexpr size_t kRowBlockSize = 256;

enum RowBit : uint8_t {
    kRowAccelXYZ = 1 << 0, // the three axes present and finite
    kRowAccelZ = 1 << 1,   // accelZ present and finite
    kRowGyroZ = 1 << 2,    // gyroZ present and finite
    kRowQuality = 1 << 3,  // gpsQuality present and finite
    kRowPosition = 1 << 4, // latitude and longitude present and finite
    kRowPower = 1 << 5,    // metabolic power present
    kRowAccelX = 1 << 6,   // accelX present
    kRowAll = (1 << 7) - 1,
};

// The flags of a sample's presence mask (as if every value were finite).
constexpr uint16_t kRowPresenceBits = (GPSDataPoint::kGyroZ << 1) - 1;
constexpr auto kRowBitsOfPresence = [] {
    using P = GPSDataPoint;
    std::array<uint8_t, kRowPresenceBits + 1> t{};
    for (unsigned m = 0; m <= kRowPresenceBits; ++m) {
        const auto has = [m](unsigned bits) { return (m & bits) == bits; };
        t[m] = uint8_t((has(P::kAccelX | P::kAccelY | P::kAccelZ) ? kRowAccelXYZ : 0) | (has(P::kAccelZ) ? kRowAccelZ : 0) |
                       (has(P::kGyroZ) ? kRowGyroZ : 0) | (has(P::kGpsQuality) ? kRowQuality : 0) |
                       (has(P::kLatitude | P::kLongitude) ? kRowPosition : 0) |
                       (has(P::kMetabolicPower) ? kRowPower : 0) | (has(P::kAccelX) ? kRowAccelX : 0));
    }
    return t;
}();

// Slot k holds sample first + k − 1; slot 0 keeps the last sample of the block before.
struct RowBlock {
    size_t first = 0, count = 0;
    // One slot more than the samples, which metabolicPowers may read and write.
    std::array<double, kRowBlockSize + 2> v, acc, dec, dist, power, computedPower, accelSquared;
    std::array<uint8_t, kRowBlockSize + 1> bits;
    // Of a clean block only: which runs each sample belongs to (kRun… bits), and its kinds of
    // hard work (HieCriteria bits).
    std::array<uint8_t, kRowBlockSize + 2> runs, hard;
    bool clean = false;    // every value finite, the power and the three axes present, slot 0 included
    bool ownClean = false; // the same for the block's own samples
    uint8_t all = 0;       // the flags every sample of the block has (0 when a value is not finite)
};

// The runs of the row's sweep a sample can belong to, one bit each, in the order the sweep
// applies them to a sample.
constexpr unsigned kRunSprint = 1 << 0;      // v > sprint (SpeedRunStep)
constexpr unsigned kRunHsr = 1 << 1;         // v > hsr (SpeedRunStep)
constexpr unsigned kRunPowerPlay = 1 << 2;   // a > power play, d below it (RunStep)
constexpr unsigned kRunAccel2 = 1 << 3;      // a > 2, d < 2 (RunStep)
constexpr unsigned kRunImpactDecel = 1 << 4; // d > impact deceleration (RunStep)
constexpr unsigned kRunDecel2 = 1 << 5;      // d > 2 (RunStep)
constexpr unsigned kRunHighAccel = 1 << 6;   // a > high acceleration, d below it (CoreSweep)
constexpr unsigned kRunHighDecel = 1 << 7;   // d > high deceleration (CoreSweep)

struct RowLimits {
    double sprint, hsr, powerPlay, impactDecel, highAccel, highDecel, power;
    explicit RowLimits(const MetricThresholds& t)
        : sprint(t.sprintThresholdMs), hsr(t.hsrThresholdMs), powerPlay(t.powerPlayAccelMs2),
          impactDecel(t.impactDecelMs2), highAccel(t.highAccelMs2), highDecel(t.highDecelMs2), power(t.hmldWkg) {}
};

// The run bits and the hard-work bits of a clean block's samples, two at a time: the same
// comparisons as RunStep, SpeedRunStep, CoreSweep and HieCriteria make of finite values (which
// need no test for being finite). Writes slots 1 … count, and count + 1 when count is odd.
[[gnu::noinline]] void rowMasks(const double* __restrict cv, const double* __restrict cacc,
                                const double* __restrict cdec, const double* __restrict cpower, size_t count,
                                uint8_t* __restrict runs, uint8_t* __restrict hard, const RowLimits& l) {
#if defined(__SSE2__)
    const __m128d sprint = _mm_set1_pd(l.sprint), hsr = _mm_set1_pd(l.hsr), powerPlay = _mm_set1_pd(l.powerPlay),
                  two = _mm_set1_pd(kImaAccelThresholdMs2), impact = _mm_set1_pd(l.impactDecel),
                  highAccel = _mm_set1_pd(l.highAccel), highDecel = _mm_set1_pd(l.highDecel),
                  power = _mm_set1_pd(l.power);
    // The bits of a word, first the highest: each comparison (−1 or 0 per lane) is shifted in.
    const auto then = [](__m128i word, __m128d met) {
        return _mm_sub_epi64(_mm_add_epi64(word, word), _mm_castpd_si128(met));
    };
    for (size_t k = 1; k <= count; k += 2) {
        const __m128d v = _mm_loadu_pd(cv + k), a = _mm_loadu_pd(cacc + k), d = _mm_loadu_pd(cdec + k),
                      p = _mm_loadu_pd(cpower + k);
        const __m128d aboveSprint = _mm_cmpgt_pd(v, sprint), aboveAccel = _mm_cmpgt_pd(a, highAccel),
                      aboveDecel = _mm_cmpgt_pd(d, highDecel);
        // HieCriteria, bits 11 … 8: the stored power, v, d and a above their limits.
        __m128i w = _mm_sub_epi64(_mm_setzero_si128(), _mm_castpd_si128(_mm_cmpgt_pd(p, power)));
        w = then(w, aboveSprint);
        w = then(w, aboveDecel);
        w = then(w, aboveAccel);
        // The runs, bits 7 … 0.
        w = then(w, aboveDecel);
        w = then(w, _mm_and_pd(aboveAccel, _mm_cmplt_pd(d, highAccel)));
        w = then(w, _mm_cmpgt_pd(d, two));
        w = then(w, _mm_cmpgt_pd(d, impact));
        w = then(w, _mm_and_pd(_mm_cmpgt_pd(a, two), _mm_cmplt_pd(d, two)));
        w = then(w, _mm_and_pd(_mm_cmpgt_pd(a, powerPlay), _mm_cmplt_pd(d, powerPlay)));
        w = then(w, _mm_cmpgt_pd(v, hsr));
        w = then(w, aboveSprint);
        const unsigned first = unsigned(_mm_extract_epi16(w, 0)), second = unsigned(_mm_extract_epi16(w, 4));
        runs[k] = uint8_t(first), hard[k] = uint8_t(first >> 8);
        runs[k + 1] = uint8_t(second), hard[k + 1] = uint8_t(second >> 8);
    }
#else
    for (size_t k = 1; k <= count; ++k) {
        const double v = cv[k], a = cacc[k], d = cdec[k], p = cpower[k];
        runs[k] = uint8_t(unsigned(v > l.sprint) | unsigned(v > l.hsr) << 1 |
                          unsigned(a > l.powerPlay && d < l.powerPlay) << 2 |
                          unsigned(a > kImaAccelThresholdMs2 && d < kImaAccelThresholdMs2) << 3 |
                          unsigned(d > l.impactDecel) << 4 | unsigned(d > kImaAccelThresholdMs2) << 5 |
                          unsigned(a > l.highAccel && d < l.highAccel) << 6 | unsigned(d > l.highDecel) << 7);
        hard[k] = uint8_t(unsigned(a > l.highAccel) | unsigned(d > l.highDecel) << 1 | unsigned(v > l.sprint) << 2 |
                          unsigned(p > l.power) << 3);
    }
#endif
}

// Kept per thread between sessions, so that no session pays for fresh pages. The whole-
// session columns serve the steps that look back further than one sample.
struct RowBuffers {
    RowBlock block;
    std::vector<int64_t> timeUs;
    std::vector<double> distanceOr0;
    std::vector<uint8_t> hardWork; // HieCriteria bits

    static RowBuffers& forThisThread() {
        thread_local RowBuffers kept;
        return kept;
    }
    void start(size_t n) {
        timeUs.resize(n);
        distanceOr0.resize(n);
        hardWork.resize(n);
        block.count = 0;
    }
};

// The fill's copy of samples q[1 … count] into the columns' slots 1 … count: the flags every
// sample has in `all`, and a sum of every value, finite exactly when every value is (overflow
// aside). Each value is read once, written to its column and added to the sum (in any order),
// in the order of the sample's fields, so that few values are held at a time.
[[gnu::noinline]] double rowColumns(const GPSDataPoint* q, size_t count, int64_t* __restrict timeUs,
                                    double* __restrict distanceOr0, double* __restrict cv, double* __restrict cacc,
                                    double* __restrict cdec, double* __restrict cdist, double* __restrict cpower,
                                    double* __restrict csquared, uint8_t* __restrict cbits, unsigned& all) {
    double probe = 0, probeLine2 = 0;
    unsigned every = 0xff;
    for (size_t k = 1; k <= count; ++k) {
        const GPSDataPoint& s = q[k];
        timeUs[k] = s.timestampUs();
        const double v = s.velocity(), a = s.acceleration();
        cv[k] = v;
        cacc[k] = a;
        const double d = s.deceleration(), dist = s.distance();
        cdec[k] = d;
        cdist[k] = dist;
        // As finiteOr0 gives it when every value is finite; redone otherwise.
        distanceOr0[k] = dist;
        const double power = s.metabolicPowerOr0();
        cpower[k] = power;
        probe += ((v + a) + (d + dist)) + power;
        const unsigned bits = kRowBitsOfPresence[s.presence() & kRowPresenceBits];
        every &= bits;
        const double lat = s.latitudeOr0(), lon = s.longitudeOr0(), quality = s.gpsQualityOr0();
        const double x = s.accelXOr0(), y = s.accelYOr0(), z = s.accelZOr0(), gz = s.gyroZOr0();
        csquared[k] = x * x + y * y + z * z;
        probeLine2 += ((lat + lon) + (quality + x)) + ((y + z) + gz);
        cbits[k] = uint8_t(bits);
    }
    all = every;
    return probe + probeLine2;
}

// Copies a block of samples into the columns. Which values are present comes from each
// sample; whether they are finite is told by one sum of them all for the block (a value not
// finite makes it infinite or NaN; a finite sum means every value is finite, and a sum that
// overflows only sends the block the slow way), and only a block with a sum not finite is
// looked at value by value.
void rowFill(GPSPoints p, size_t first, size_t count, RowBuffers& b, const HieCriteria& hardWork,
             const RowLimits& limits) {
    RowBlock& c = b.block;
    const bool beforeClean = c.count == 0 || c.ownClean;
    if (c.count > 0) {
        const size_t l = c.count;
        for (auto* col : {&c.v, &c.acc, &c.dec, &c.dist, &c.power, &c.computedPower, &c.accelSquared})
            (*col)[0] = (*col)[l];
        c.bits[0] = c.bits[l];
    }
    c.first = first;
    c.count = count;
    unsigned all = 0xff;
    int64_t* timeUs = b.timeUs.data() + first - 1;
    double* distanceOr0 = b.distanceOr0.data() + first - 1;
    uint8_t* hard = b.hardWork.data() + first - 1;
    const double probe = rowColumns(p.data() + first - 1, count, timeUs, distanceOr0, c.v.data(), c.acc.data(),
                                    c.dec.data(), c.dist.data(), c.power.data(), c.accelSquared.data(),
                                    c.bits.data(), all);
    const bool finite = fin(probe);
    if (!finite) {
        // The flags of a value not finite are cleared.
        for (size_t k = 1; k <= count; ++k) {
            const GPSDataPoint& q = p[first + k - 1];
            const unsigned bits = c.bits[k];
            const bool xyz = (bits & kRowAccelXYZ) && fin(q.accelXOr0()) && fin(q.accelYOr0()) && fin(q.accelZOr0());
            const bool z = (bits & kRowAccelZ) && fin(q.accelZOr0());
            const bool gz = (bits & kRowGyroZ) && fin(q.gyroZOr0());
            const bool quality = (bits & kRowQuality) && fin(q.gpsQualityOr0());
            const bool position = (bits & kRowPosition) && fin(q.latitudeOr0()) && fin(q.longitudeOr0());
            c.bits[k] = uint8_t((xyz ? kRowAccelXYZ : 0) | (z ? kRowAccelZ : 0) | (gz ? kRowGyroZ : 0) |
                                (quality ? kRowQuality : 0) | (position ? kRowPosition : 0) | (bits & kRowPower) |
                                (bits & kRowAccelX));
        }
    }
    // Clean: every value finite, the power and the three axes present, in this block and in
    // the sample kept from the block before.
    c.ownClean = finite && (all & kRowPower) && (all & kRowAccelXYZ);
    c.clean = c.ownClean && beforeClean;
    if (!finite)
        for (size_t k = 1; k <= count; ++k) distanceOr0[k] = finiteOr0(c.dist[k]);
    if (c.ownClean) {
        rowMasks(c.v.data(), c.acc.data(), c.dec.data(), c.power.data(), count, c.runs.data(), c.hard.data(), limits);
        std::memcpy(hard + 1, c.hard.data() + 1, count);
    } else {
        for (size_t k = 1; k <= count; ++k)
            hard[k] = uint8_t(hardWork(c.acc[k], c.dec[k], c.v[k], c.bits[k] & kRowPower, c.power[k]));
    }
    c.all = finite ? uint8_t(all) : 0;
    metabolicPowers(c.v.data() + 1, c.acc.data() + 1, c.computedPower.data() + 1, count);
}

// RunStep for the row: the run's peak and greatest speed are worked out when it closes, from
// its samples in order (every sample from its first to its last either belongs to the run or
// is passed over for a value not finite), which gives RunStep's values with nothing done per
// sample but the test. A clean block moves the run only where its bit changes.
struct RowRunStep : RunEvents {
    RowRunStep(double t, bool accel, std::vector<AccelerationEvent>* out = nullptr) : RunEvents(t, accel, out) {}

    [[gnu::noinline]] void finish(GPSPoints p) {
        if (openLongEnough(p)) {
            double peak = 0, maxVelocity = 0;
            for (size_t j = first; j <= last; ++j) {
                const GPSDataPoint& q = p[j];
                const double a = q.acceleration(), d = q.deceleration(), v = q.velocity();
                if (acceleration ? !fin(a) || !fin(d) : !fin(d)) continue;
                peak = std::max(peak, acceleration ? a : d);
                if (fin(v)) maxVelocity = std::max(maxVelocity, v);
            }
            record(p, peak, maxVelocity);
        }
        open = false;
    }
    // RunStep::at<false, Acceleration>, the peak and speed left for finish.
    template <bool Acceleration>
    [[gnu::always_inline]] void at(GPSPoints p, size_t i, double a, double d) {
        bool belongs;
        if (Acceleration) {
            if (!fin(a) || !fin(d)) return;
            belongs = inRun<true>(a, d);
        } else {
            if (!fin(d)) return;
            belongs = inRun<false>(a, d);
        }
        bool opened;
        follow(*this, p, i, belongs, opened);
    }
    void done(GPSPoints p) { finish(p); }
};

template <typename... Steps>
void doneAll(GPSPoints points, Steps&... steps) {
    (steps.done(points), ...);
}

// ---- Core figures from columns (the sweep: metrics_core_steps.h) ---------------------------

CoreSessionFigures coreFigures(const SessionColumns& c, const MetricThresholds& t, std::optional<double> bodyMassKg) {
    CoreSweep sweep(t);
    sweep.run(CoreColumns{c.timeUs.data(), c.velocity.data(), c.distance.data(), c.acceleration.data(),
                          c.deceleration.data(), c.metabolicPower.data(), c.accelX.data(), c.accelY.data(),
                          c.accelZ.data(), c.flags.data(), SessionColumns::kHasMetabolicPower,
                          SessionColumns::kHasAccelXYZ, c.size(), c.clean});
    return sweep.result(c.size(), bodyMassKg);
}

// The same from the points, a block at a time: one look over the block (in the cache from then
// on) tells whether it is clean, then the sweep reads the samples in place.
CoreSessionFigures coreFigures(GPSPoints points, const MetricThresholds& t, std::optional<double> bodyMassKg) {
    constexpr size_t kBlock = 256;
    CoreSweep sweep(t);
    const size_t n = points.size();
    for (size_t first = 0; first < n; first += kBlock) {
        const size_t count = std::min(kBlock, n - first);
        const GPSDataPoint* p = points.data() + first;
        // x * 0 is ±0 for a finite x and NaN otherwise, so the sum of the products stays 0
        // exactly when every value is finite.
        double probe = 0;
        bool present = true;
        for (size_t k = 0; k < count; ++k) {
            const GPSDataPoint& q = p[k];
            present &= q.hasMetabolicPower() & int(q.hasAccelXYZ()); // both, without a branch (clang warns on & of two bools)
            probe += (q.velocity() + q.acceleration()) * 0 + (q.deceleration() + q.distance()) * 0 +
                     (q.metabolicPowerOr0() + q.accelXOr0()) * 0 + (q.accelYOr0() + q.accelZOr0()) * 0;
        }
        sweep.run(CorePoints{p, count, present && probe == 0});
    }
    return sweep.result(n, bodyMassKg);
}

// ---- The whole set -------------------------------------------------------------------

SessionSampleMetrics sessionMetrics(GPSPoints points, const MetricThresholds& t, std::optional<double> personalMaxSpeed,
                                    std::optional<double> bodyMassKg) {
    using MC = MetricsCalculator;
    const size_t n = points.size();
    SessionSampleMetrics m;
    if (n >= 2) m.duration = points.back().timestamp().difference(points.front().timestamp());

    // One sweep for everything, block by block over columns. Acceleration runs are detected
    // once per threshold and kind; the sensor detectors run on every list and their results
    // are kept only when enough samples carry the sensor, which is known after the sweep.
    CoreSweep core(t);
    MaxAccelerationStep maxAccel;
    Above90Step above90(personalMaxSpeed);
    TopSpeedStep top;
    PeakWindowStep peak1(Duration::fromSeconds(60)), peak3(Duration::fromSeconds(180)),
        peak5(Duration::fromSeconds(300));
    TimeOnPitchStep onPitch;
    DataGapsStep gaps;
    GpsQualityStep quality;
    PowerZonesStep powerZones;
    HmldStep hmld(t.hmldWkg);
    PlayerLoadFromAccelerationStep playerLoadFromAccel;
    PresenceStep presence;
    MeanPositionStep mean(n);
    HieStep hie(t);
    std::vector<Interval> efforts;
    SpeedRunStep sprintRuns(t.sprintThresholdMs, &efforts), hsrRuns(t.hsrThresholdMs, &efforts);
    std::vector<AccelerationEvent> powerPlayEvents, accelAt2, decelAt2;
    RowRunStep impactDecel(t.impactDecelMs2, false), powerPlay(t.powerPlayAccelMs2, true, &powerPlayEvents),
        accel2(kImaAccelThresholdMs2, true, &accelAt2), decel2(kImaAccelThresholdMs2, false, &decelAt2);
    JumpStep jumps(true);
    TurnStep turns(true);
    ImpactStep impacts(true, t);
    DeliveryStep deliveries(true);
    const RowLimits limits(t);
    RowBuffers& buffers = RowBuffers::forThisThread();
    buffers.start(n);
    const int64_t* ts = buffers.timeUs.data();
    const double* distanceOr0 = buffers.distanceOr0.data();
    const uint8_t* hardWork = buffers.hardWork.data();
    // The steps over one block; in a clean block no value is tested for being finite.
    const auto runBlock = [&]<bool Clean>(const RowBlock& c) {
        const size_t first = c.first, count = c.count;
        // From the second sample on: slot k0 is the first whose sample has one before it.
        const size_t k0 = first == 0 ? 2 : 1;
        const int64_t* t = ts + first - 1; // t[k]: the time of slot k
        const GPSDataPoint* P = points.data() + first - 1; // P[k]: the sample of slot k
        // The steps' state in locals while the block is walked, so that it stays in registers.
        MaxAccelerationStep bMaxAccel = maxAccel;
        TopSpeedStep bTop = top;
        Above90Step bAbove90 = above90;
        TimeOnPitchStep bOnPitch = onPitch;
        DataGapsStep bGaps = gaps;
        PowerZonesStep bPowerZones = powerZones;
        HmldStep bHmld = hmld;
        PlayerLoadFromAccelerationStep bPlayerLoadFromAccel = playerLoadFromAccel;
        GpsQualityStep bQuality = quality;
        PresenceStep bPresence = presence;
        MeanPositionStep bMean = mean;
        DeliveryStep bDeliveries = deliveries;
        // The core figures of a block with a value not finite come from the core sweep over its
        // samples; those of a clean block from the loops below, with the sweep's state in locals
        // meanwhile (the rules of CoreSweep::run<true>, each sum in sample order).
        if (!Clean) core.run<false>(CorePoints{P + 1, count, false});
        ZoneDistances zones = core.z;
        bool anySpeed = core.anySpeed;
        double maxSpeed = core.maxSpeed, joulesPerKg = core.joulesPerKg, powerSum = core.powerSum,
               loadSum = core.loadSum, len = core.len;
        size_t powerCount = core.powerCount;
        int64_t lenMs = core.lenMs;
        CoreSweep::RunCount accelRuns = core.accelRuns, decelRuns = core.decelRuns;
        const double activityMs = core.activityMs, hsrMs = core.hsrMs, sprintMs = core.sprintMs;
        // The next block's samples are fetched while this one is worked on, a sample per
        // sample, so that the fetches overlap the work instead of waiting on each other.
        const bool ahead = first + 2 * kRowBlockSize <= n;
        // The runs open before the block, as run bits.
        unsigned runsBefore = (sprintRuns.inRun ? kRunSprint : 0) | (hsrRuns.inRun ? kRunHsr : 0) |
                              (powerPlay.open ? kRunPowerPlay : 0) | (accel2.open ? kRunAccel2 : 0) |
                              (impactDecel.open ? kRunImpactDecel : 0) | (decel2.open ? kRunDecel2 : 0) |
                              (accelRuns.open ? kRunHighAccel : 0) | (decelRuns.open ? kRunHighDecel : 0);
        // The runs whose bit changes at slot k: one begins at the sample, or ends at the one
        // before (the last one it had, kept from the block before for slot 1).
        const auto changeRuns = [&](unsigned changed, unsigned now, size_t k, size_t i) {
            const bool before = k > 1;
            const auto speedRun = [&](SpeedRunStep& r, unsigned bit) {
                if (!(changed & bit)) return;
                if (now & bit) {
                    r.inRun = true, r.firstUs = t[k], ++r.entries;
                } else {
                    if (before) r.lastUs = t[k - 1];
                    r.out->emplace_back(r.firstUs, r.lastUs);
                    r.inRun = false;
                }
            };
            const auto eventRun = [&](RowRunStep& r, unsigned bit) {
                if (!(changed & bit)) return;
                if (now & bit) {
                    r.open = true, r.first = i;
                } else {
                    if (before) r.last = i - 1;
                    r.finish(points);
                }
            };
            const auto countRun = [&](CoreSweep::RunCount& r, unsigned bit) {
                if (!(changed & bit)) return;
                if (now & bit) {
                    r.open = true, r.firstUs = t[k];
                } else {
                    if (before) r.lastUs = t[k - 1];
                    r.close();
                }
            };
            speedRun(sprintRuns, kRunSprint);
            speedRun(hsrRuns, kRunHsr);
            eventRun(powerPlay, kRunPowerPlay);
            eventRun(accel2, kRunAccel2);
            eventRun(impactDecel, kRunImpactDecel);
            eventRun(decel2, kRunDecel2);
            countRun(accelRuns, kRunHighAccel);
            countRun(decelRuns, kRunHighDecel);
        };
        for (size_t k = 1; k <= count; ++k) {
            const size_t i = first + k - 1;
            if (ahead) {
                const char* next = reinterpret_cast<const char*>(P + k + kRowBlockSize);
                __builtin_prefetch(next);
                __builtin_prefetch(next + 64);
            }
            const double v = c.v[k], a = c.acc[k], d = c.dec[k];
            bMaxAccel.at<Clean>(a);
            bTop.at<Clean>(i, v);
            if constexpr (!Clean) {
                sprintRuns.at(v, t[k]);
                hsrRuns.at(v, t[k]);
                powerPlay.at<true>(points, i, a, d);
                accel2.at<true>(points, i, a, d);
                impactDecel.at<false>(points, i, a, d);
                decel2.at<false>(points, i, a, d);
            }
            if constexpr (Clean) {
                const unsigned runsNow = c.runs[k];
                if (runsNow != runsBefore) [[unlikely]] {
                    changeRuns(runsNow ^ runsBefore, runsNow, k, i);
                    runsBefore = runsNow;
                }
                const double di = c.dist[k];
                const bool plausible = v <= kSpeedCeilingMs;
                zones.totalDistance += plausible ? di : 0.0;
                zones.activityDistance += plausible && v > activityMs ? di : 0.0;
                zones.hsrDistance += plausible && v > hsrMs ? di : 0.0;
                zones.sprintDistance += plausible && v > sprintMs ? di : 0.0;
                if (!anySpeed || v > maxSpeed) {
                    maxSpeed = v;
                    anySpeed = true;
                }
                const double power = c.power[k];
                const bool moving = v > kPowerScoreMinSpeedMs;
                powerSum += moving ? power : 0.0;
                powerCount += moving;
            }
        }
        if constexpr (Clean) {
            // The runs still open have every sample of the block.
            const size_t last = first + count - 1;
            if (sprintRuns.inRun) sprintRuns.lastUs = t[count];
            if (hsrRuns.inRun) hsrRuns.lastUs = t[count];
            for (RowRunStep* r : {&powerPlay, &accel2, &impactDecel, &decel2})
                if (r->open) r->last = last;
            if (accelRuns.open) accelRuns.lastUs = t[count];
            if (decelRuns.open) decelRuns.lastUs = t[count];
        }
        runPeakWindows(peak1, peak3, peak5, first, first + count, ts, distanceOr0);
        // Nearly every interval is the one before, whose milliseconds are kept.
        int64_t seenUs = 0, seenMs = 0;
        for (size_t k = k0; k <= count; ++k) {
            const int64_t lenUs = t[k] - t[k - 1];
            if (lenUs != seenUs) seenUs = lenUs, seenMs = lenUs / 1000;
            const int64_t ms = seenMs;
            if (bAbove90.enabled) bAbove90.at<Clean>(lenUs, c.v[k - 1]);
            bOnPitch.at<Clean>(ms, c.v[k - 1], c.v[k]);
            bGaps.at(lenUs);
            if (Clean) {
                bPowerZones.at(c.power[k], ms);
            } else {
                double power;
                if (zonePower(c.bits[k] & kRowPower, c.power[k], c.v[k], c.acc[k], c.computedPower[k],
                              power))
                    bPowerZones.at(power, ms);
            }
            bHmld.at<Clean>(c.dist[k], c.computedPower[k]);
            bPlayerLoadFromAccel.at<Clean>(c.acc[k - 1], c.acc[k]);
            if (turns.enabled) turns.at<Clean>(c.bits[k] & kRowGyroZ, P[k].gyroZOr0(), ms, c.dist[k]);
            if constexpr (Clean) {
                // Every sample but the session's first; the one before has its power and axes.
                if (ms != lenMs) {
                    lenMs = ms;
                    len = (ms >= 1 && ms < 2000) ? double(ms) / 1000.0 : 0.1;
                }
                joulesPerKg += c.power[k] * len;
                const double dx = P[k].accelXOr0() - P[k - 1].accelXOr0(), dy = P[k].accelYOr0() - P[k - 1].accelYOr0(),
                             dz = P[k].accelZOr0() - P[k - 1].accelZOr0();
                loadSum += std::sqrt(dx * dx + dy * dy + dz * dz);
            }
        }
        if constexpr (Clean) {
            core.z = zones;
            core.anySpeed = anySpeed;
            core.maxSpeed = maxSpeed, core.joulesPerKg = joulesPerKg, core.powerSum = powerSum;
            core.loadSum = loadSum, core.len = len, core.lenMs = lenMs;
            core.powerCount = powerCount;
            core.accelRuns = accelRuns, core.decelRuns = decelRuns;
            core.started = true, core.prevXYZ = true;
            core.prevUs = t[count];
            core.prevX = P[count].accelXOr0(), core.prevY = P[count].accelYOr0(), core.prevZ = P[count].accelZOr0();
        }
        if (c.all == kRowAll) {
            // Every flag on every sample.
            bPresence.accelXYZ += count, bPresence.accelZ += count, bPresence.gyroZ += count;
            bPresence.anyAccelX = true;
            bQuality.scored += count;
            for (size_t k = 1; k <= count; ++k) {
                bQuality.good += P[k].gpsQualityOr0() > kGoodGpsQuality;
                bMean.at(true, P[k].latitudeOr0(), P[k].longitudeOr0());
            }
        } else {
            for (size_t k = 1; k <= count; ++k) {
                const uint8_t bits = c.bits[k];
                bQuality.at(bits & kRowQuality, P[k].gpsQualityOr0());
                bPresence.at(bits & kRowAccelXYZ, bits & kRowAccelZ, bits & kRowGyroZ, bits & kRowAccelX);
                bMean.at(bits & kRowPosition, P[k].latitudeOr0(), P[k].longitudeOr0());
            }
        }
        hie.run(first, first + count, ts, hardWork);
        for (size_t k = 1; k <= count; ++k) {
            const size_t i = first + k - 1;
            const bool xyz = c.bits[k] & kRowAccelXYZ;
            jumps.at<Clean>(c.bits[k] & kRowAccelZ, P[k].accelZOr0(), c.v[k]);
            impacts.at(points, i, xyz, c.accelSquared[k]);
            bDeliveries.at<Clean>(t[k], xyz, c.accelSquared[k], c.v[k]);
        }
        maxAccel = bMaxAccel;
        top = bTop;
        above90 = bAbove90;
        onPitch = bOnPitch;
        gaps = bGaps;
        powerZones = bPowerZones;
        hmld = bHmld;
        playerLoadFromAccel = bPlayerLoadFromAccel;
        quality = bQuality;
        presence = bPresence;
        mean = bMean;
        deliveries = bDeliveries;
    };
    for (size_t first = 0; first < n; first += kRowBlockSize) {
        rowFill(points, first, std::min(kRowBlockSize, n - first), buffers, hie.criteria, limits);
        const RowBlock& c = buffers.block;
        if (c.clean) runBlock.template operator()<true>(c);
        else runBlock.template operator()<false>(c);
    }
    doneAll(points, maxAccel, above90, top, peak1, peak3, peak5, onPitch, gaps, quality, powerZones, hmld,
            playerLoadFromAccel, presence, mean, hie, sprintRuns, hsrRuns, impactDecel, powerPlay, accel2, decel2, jumps,
            turns, impacts, deliveries);
    const CoreSessionFigures coreFigures = core.result(n, bodyMassKg);
    const bool accelXYZ = n > 0 && PresenceStep::half(presence.accelXYZ, n);
    jumps.enabled = n >= 3 && PresenceStep::half(presence.accelZ, n);
    turns.enabled = n >= 3 && PresenceStep::half(presence.gyroZ, n);
    impacts.enabled = accelXYZ;
    deliveries.enabled = n >= 3 && accelXYZ;

    m.distances = coreFigures.distances;
    m.maxSpeedMs = coreFigures.maxSpeedMs;
    m.maxAcceleration = maxAccel.best;
    m.sprintEfforts = sprintRuns.entries;
    m.hsrEfforts = hsrRuns.entries;
    m.timeAbove90PercentMax = above90.result();
    m.distanceToMaxSpeedM = top.runUpDistance(points);
    m.peakDistance1minM = peak1.result(points);
    m.peakDistance3minM = peak3.result(points);
    m.peakDistance5minM = peak5.result(points);
    m.timeOnPitchSeconds = onPitch.result(points);
    m.dataGapsCount = gaps.gaps;
    m.gpsQualityPercentage = quality.result();

    m.metabolicPowerZoneDistribution = powerZones.result(points);
    m.hmldDistanceM = hmld.sum;
    m.hmldPerMin = MC::calculateHMLDPerMin(m.duration, m.hmldDistanceM);
    m.hieCount = hieResult(points, hie, t);
    m.hiePerMin = MC::calculateHIEPerMin(m.hieCount, m.duration);
    m.energyKcal = coreFigures.energyKcal;
    m.metabolicPowerAvg = coreFigures.powerScore;

    m.accelerations3ms = coreFigures.accelerations;
    m.decelerations3ms = coreFigures.decelerations;
    m.powerPlayCount = n > 0 ? MC::countPowerPlays(powerPlayEvents, t) : 0;
    m.loadScore = MC::calculateLoadScore(m.accelerations3ms, m.duration, m.hieCount, m.sprintEfforts, m.hmldDistanceM);
    m.sessionIntensity = MC::classifySessionIntensityOrNull(m.hmldPerMin, double(m.duration.inSeconds()) / 60.0,
                                                        m.distances.totalDistance);

    m.playerLoadTriaxial = presence.anyAccelX;
    m.playerLoad = presence.anyAccelX ? coreFigures.playerLoad
                                      : std::optional<double>(playerLoadFromAccel.result(points));
    if (jumps.enabled) m.jumps = std::move(jumps.result);
    if (turns.enabled) m.changeOfDirection = codResult(turns, accelAt2, decelAt2, m.jumps);

    if (impacts.enabled) {
        m.impacts = std::move(impacts.impacts);
        m.impactCount = int(m.impacts->size());
        m.collisionLoad = MC::calculateCollisionLoad(*m.impacts);
    } else {
        m.impactCount = impactDecel.countAbove;
    }
    if (deliveries.enabled) m.bowlingDeliveryCount = deliveries.count;
    m.rhieBoutCount = n > 0 ? rhieFromEfforts(std::move(efforts), t, accelAt2, decelAt2) : 0;
    m.movementAreaM2 = movementArea(mean);
    return m;
}

} // namespace

} // namespace metrics

CoreSessionFigures MetricsCalculator::calculateCoreFigures(const SessionColumns& columns, const Thresholds& thresholds,
                                                          std::optional<double> bodyMassKg) {
    return metrics::coreFigures(columns, metrics::resolved(thresholds), bodyMassKg);
}

CoreSessionFigures MetricsCalculator::calculateCoreFigures(GPSPoints points, const Thresholds& thresholds,
                                                          std::optional<double> bodyMassKg) {
    return metrics::coreFigures(points, metrics::resolved(thresholds), bodyMassKg);
}

SessionSampleMetrics MetricsCalculator::calculateSessionMetrics(GPSPoints points, const Thresholds& thresholds,
                                                                std::optional<double> personalMaxSpeed,
                                                                std::optional<double> bodyMassKg) {
    return metrics::sessionMetrics(points, metrics::resolved(thresholds), personalMaxSpeed, bodyMassKg);
}

} // namespace kv
