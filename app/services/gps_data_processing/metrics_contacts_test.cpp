// Impacts, collisions, power plays, deliveries, repeated efforts and the area covered.
#include "app/services/gps_data_processing/metrics_calculator_test_support.h"
#include "app/services/gps_data_processing/metrics_geometry.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace kv {
namespace {

using namespace metrics_test;

// 80 samples at 6 m/s with accelerometer data; `spike` marks samples of the given g.
Points impactTrace(std::vector<std::pair<size_t, double>> spikes, double speedAfter = 4, size_t n = 80) {
    Points out = build(n, [&](size_t i, F& f) {
        f.velocity = 6;
        f.distance = 0.5;
        f.accelX = 0;
        f.accelY = 0;
        f.accelZ = 1;
        // Only the spike samples differ from the resting 1 g, so a peak ends at the next sample
        // unless that one is a spike too.
        for (auto [at, g] : spikes)
            if (i == at) f.accelZ = g;
        // The spike sample keeps 6 m/s and the next five drop to `speedAfter`, which puts the
        // slowdown inside the look-ahead of ImpactStep::contact. After that the speed is 6 m/s
        // again, so a later spike finds its speed before contact.
        for (auto [at, g] : spikes)
            if (i > at && i <= at + 5) f.velocity = speedAfter;
    });
    return out;
}

TEST(MetricsCalculatorTest, ImpactAboveAndBelowThreshold) {
    // The two readings bracket the default limit: 5.8 g is above it, 5.7 g is not.
    const auto above = *MC::detectImpacts(impactTrace({{20, 5.8}}));
    ASSERT_EQ(above.size(), 1u);
    EXPECT_EQ(above[0].timestamp, at(2.0));
    EXPECT_EQ(above[0].peakG, 5.8);
    EXPECT_EQ(above[0].speedBeforeMs, 6);
    EXPECT_EQ(above[0].speedAfterMs, 4);
    EXPECT_EQ(above[0].speedDropMs, 2);
    // The 25.0 m are samples 21 to 70, 50 of them at 0.5 m each, since the player never drops to
    // standing speed.
    EXPECT_EQ(above[0].toJson().dump(),
              R"({"timestamp":"2024-03-05T10:00:02.000Z","peak_g":5.8,"speed_before_ms":6.0,)"
              R"("speed_after_ms":4.0,"speed_drop_ms":2.0,"post_contact_meters":25.0})");
    EXPECT_TRUE(MC::detectImpacts(impactTrace({{20, 5.7}}))->empty());
    EXPECT_EQ(MC::countImpactsGForce(impactTrace({{20, 5.8}})), 1);
}

TEST(MetricsCalculatorTest, ImpactRules) {
    // Slow up to sample 20, fast at 21 (and 22), then 3 m/s: an impact examined at 20 fails
    // the speed-before test, one examined at 21 or 22 would pass.
    auto lateFast = [](std::vector<size_t> spikes, bool lastFast) {
        // Only the timestamps of this trace survive; the loop below rebuilds each sample.
        Points pts = impactTrace({});
        for (size_t i = 0; i < pts.size(); ++i) {
            const double v = i <= 20 ? 1.0 : ((i == 21 || (lastFast && i == 22)) ? 6.0 : 3.0);
            double g = 1;
            for (size_t s : spikes)
                if (s == i) g = 6;
            pts[i] = GPSDataPoint(F{.timestamp = pts[i].timestamp(), .velocity = v, .distance = 0.5, .accelX = 0,
                                    .accelY = 0, .accelZ = g});
        }
        return pts;
    };
    // Sample 21 lacks its z axis, so ImpactStep::at returns before it touches `inPeak`, and the
    // spike at 22 still belongs to the peak refused at 20. Were the peak to end there, 22 would be
    // examined as a new one, with 6 m/s before and 3 m/s after, and would count.
    Points gap = lateFast({20, 22}, true);
    gap[21] = GPSDataPoint(F{.timestamp = gap[21].timestamp(), .velocity = 6, .accelX = 0, .accelY = 0});
    struct Case {
        const char* name;
        Points pts;
        size_t impacts;
    };
    // The pairs of cases sit on either side of a limit. With an impact at 10, a spike at 40 is 30
    // samples later and still blocked, while one at 41 is 31 later and counts. A drop from 6 to
    // 5.2 m/s is too small, one to 5.1 m/s is enough.
    const Case cases[] = {
        {"a peak is examined once", impactTrace({{20, 6}, {21, 6}, {22, 6}, {23, 6}, {24, 6}}), 1},
        {"a lone spike at 21 passes", lateFast({21}, false), 1},
        {"later samples of a failed peak are not examined", lateFast({20, 21, 22}, false), 0},
        {"a sample lacking an axis does not end the peak", gap, 0},
        {"30 samples after an impact", impactTrace({{10, 6}, {40, 6}}), 1},
        {"31 samples after an impact", impactTrace({{10, 6}, {41, 6}}), 2},
        {"drop of 0.8 m/s", impactTrace({{20, 6}}, 5.2), 0},
        {"drop of 0.9 m/s", impactTrace({{20, 6}}, 5.1), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(MC::detectImpacts(c.pts)->size(), c.impacts) << c.name;

    Points slow = impactTrace({{20, 6}});
    // One steady speed also removes the drop, so neither the speed before contact nor the slowdown
    // supports an impact.
    for (auto& p : slow) p = p.copyWith({.velocity = 1.4});
    EXPECT_TRUE(MC::detectImpacts(slow)->empty());
}

TEST(MetricsCalculatorTest, PostContactDistance) {
    // Slower than 0.5 m/s 3 samples after the impact: samples 21…23 count.
    Points stop = impactTrace({{20, 6}});
    // The distance is added before the speed is tested, so the sample that ends the sum still
    // contributes its own 0.04 m.
    stop[23] = stop[23].copyWith({.velocity = 0.4, .distance = 0.04});
    EXPECT_NEAR(MC::detectImpacts(stop)->at(0).postContactMeters, 0.5 + 0.5 + 0.04, 1e-12);
    // Never stopping: at most 50 samples ahead.
    const auto far = MC::detectImpacts(impactTrace({{20, 6}}, 4, 200))->at(0);
    EXPECT_EQ(far.postContactMeters, 25.0);
    // Here the recording ends first: samples 21 to 29 are nine steps of 0.5 m, which gives 4.5 m.
    const auto end = MC::detectImpacts(impactTrace({{20, 6}}, 4, 30))->at(0);
    EXPECT_EQ(end.postContactMeters, 4.5);
}

TEST(MetricsCalculatorTest, ImpactsNeedAccelerometerOnHalfThePoints) {
    // Replacing samples 0 to 5 leaves four of ten with accelerometer data, less than half, and
    // also removes the 8 g spike at 5.
    Points pts = impactTrace({{5, 8}}, 4, 10);
    for (size_t i = 0; i < 6; ++i)
        pts[i] = GPSDataPoint(F{.timestamp = pts[i].timestamp(), .velocity = 6, .deceleration = 4});
    EXPECT_FALSE(MC::detectImpacts(pts));
    EXPECT_FALSE(MC::calculateCollisionLoad(pts));
    EXPECT_FALSE(MC::countImpactsGForce(pts));
    EXPECT_EQ(MC::countImpacts(pts), 1); // from the 0.5 s of deceleration
    // The session metrics must report the deceleration count here, although the
    // accelerometer-based functions above give no value.
    EXPECT_EQ(MC::calculateSessionMetrics(pts).impactCount, 1);
}

TEST(MetricsCalculatorTest, CollisionLoad) {
    // The spikes lie 35 samples apart, clear of the 30-sample block. The 4 g one is under the
    // impact limit, so the load is 7.5 for 6 g, 12.5 for 12 g and 25 for 25 g, 45 in all.
    const auto pts = impactTrace({{10, 6}, {45, 12}, {80, 25}, {115, 4}}, 4, 150);
    EXPECT_EQ(MC::detectImpacts(pts)->size(), 3u);
    EXPECT_EQ(MC::calculateCollisionLoad(pts), 45.0);
    EXPECT_EQ(MC::calculateCollisionLoad(impactTrace({})), 0.0);
    std::vector<ImpactEvent> bands;
    // Each band includes its lower edge: 3.0 g already weighs 4.0, while 2.9 g weighs nothing. The
    // overload on a list applies no impact limit, so such small values can be tested.
    for (double g : {2.9, 3.0, 5.0, 10.0, 15.0, 20.0}) bands.push_back(ImpactEvent{.peakG = g});
    EXPECT_EQ(MC::calculateCollisionLoad(bands), 4.0 + 7.5 + 12.5 + 17.5 + 25.0);
}

TEST(MetricsCalculatorTest, PowerPlays) {
    auto run = [](double top) {
        // The acceleration lasts from sample 2 to 6 and the top speed falls on sample 5, inside
        // it, so it becomes the maximum velocity of that event.
        return build(10, [=](size_t i, F& f) {
            f.acceleration = (i >= 2 && i < 7) ? 1.5 : 0;
            f.velocity = i == 5 ? top : 2;
        });
    };
    EXPECT_EQ(MC::countPowerPlays(run(3.6)), 1);
    // Both limits are strict: a top speed of 3.5 m/s does not exceed the default, and in the next
    // case a peak of 1.5 m/s² does not exceed a limit of 1.5.
    EXPECT_EQ(MC::countPowerPlays(run(3.5)), 0);
    EXPECT_EQ(MC::countPowerPlays(run(3.6), defaults().copyWith({.powerPlayAccelMs2 = 1.5})), 0);
}

// Direct form of the delivery look-back, for comparison.
int deliveriesReference(const Points& pts) {
    int count = 0;
    std::optional<int64_t> last;
    for (size_t i = 0; i < pts.size(); ++i) {
        const auto& p = pts[i];
        if (!p.accelX() || !p.accelY() || !p.accelZ()) continue;
        const double g = std::sqrt(*p.accelX() * *p.accelX() + *p.accelY() * *p.accelY() + *p.accelZ() * *p.accelZ());
        // A spike inside the pause is skipped without moving `last`, so the pause runs from the
        // last counted delivery and not from the last spike.
        if (!(g > 4.0) || (last && (p.timestampUs() - *last) / 1000 < 8000)) continue;
        // Starts at the sample before the spike, so a spike cannot be its own run-up. The time
        // test comes first and ends the search at the first sample that is too early, even if a
        // later-timed one lies behind it; DeliveryStep keeps the earliest time since the last fast
        // sample to get the same answer in one pass.
        for (size_t j = i; j-- > 0;) {
            if (pts[j].timestampUs() < p.timestampUs() - 4'000'000) break;
            if (pts[j].velocity() >= 3.0) {
                ++count;
                last = p.timestampUs();
                break;
            }
        }
    }
    return count;
}


TEST(MetricsCalculatorTest, BowlingDeliveries) {
    struct Case {
        std::vector<double> spikes, fast;
        int deliveries;
    };
    // In the first two cases the spikes are 7.9 s and 8.0 s apart: the pause blocks the first pair
    // and ends exactly in time for the second.
    const Case cases[] = {
        {{5.0, 12.9}, {4.0, 11.9}, 1},
        {{5.0, 13.0}, {4.0, 12.0}, 2},
        {{5.0}, {0.9}, 0},      // last fast sample 4.1 s before
        {{5.0}, {1.0}, 1},      // exactly 4 s before
        {{5.0, 6.0}, {4.5}, 1}, // the second is within 8 s
        {{2.0, 9.0}, {8.5}, 1}, // no run-up for the first: it starts no pause
    };
    for (const Case& c : cases) {
        const Points pts = bowling(c.spikes, c.fast, 20);
        EXPECT_EQ(MC::detectBowlingDeliveries(pts), c.deliveries);
        EXPECT_EQ(deliveriesReference(pts), c.deliveries);
    }
}

TEST(MetricsCalculatorTest, BowlingMatchesTheDirectLookBackOnAnyTimes) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0, 1);
    for (int mode = 0; mode < 3; ++mode) {
        Points pts;
        for (int i = 0; i < 4000; ++i) {
            // Mode 0 has regular times and mode 1 a single time for all samples, where no spike
            // can clear the pause after a first delivery. Mode 2 has random times out of order, so
            // differences can be negative and a fast sample may be hidden behind one that is too
            // early.
            const double time = mode == 0 ? i * 0.1 : (mode == 1 ? 0.0 : u(rng) * 100);
            pts.emplace_back(F{.timestamp = at(time), .velocity = u(rng) < 0.05 ? 3.5 : 1.0, .accelX = 0,
                               .accelY = 0, .accelZ = u(rng) < 0.01 ? 5.0 : 1.0});
        }
        EXPECT_EQ(MC::detectBowlingDeliveries(pts), deliveriesReference(pts)) << "mode " << mode;
    }
}

// Efforts of one sample each (zero length) at the given times.
Points efforts(std::vector<double> starts) {
    Points out;
    // The extra 5 s add slow samples after the last effort, so its run closes during the walk.
    const double end = starts.back() + 5;
    for (double t = 0; t <= end + 1e-9; t += 0.5) {
        bool fast = false;
        for (double s : starts) fast |= std::abs(s - t) < 1e-9;
        out.emplace_back(F{.timestamp = at(t), .velocity = fast ? 3.0 : 1.0});
    }
    return out;
}

TEST(MetricsCalculatorTest, RepeatedHighIntensityEfforts) {
    const MetricThresholds t = defaults();
    // Starts 20 s apart chain into a bout, 21 s apart do not. In the third case the 40 s from 40
    // to 80 split six efforts into two bouts of three, the second of which is counted after the
    // loop.
    EXPECT_EQ(MC::detectRhieBouts(efforts({0, 20, 40}), t), 1);
    EXPECT_EQ(MC::detectRhieBouts(efforts({0, 21, 42}), t), 0);
    EXPECT_EQ(MC::detectRhieBouts(efforts({0, 20, 40, 80, 100, 120}), t), 2);
    EXPECT_EQ(MC::detectRhieBouts(efforts({0, 10}), t), 0);
    // Merging: efforts 3.000 s apart become one, 3.001 s apart stay apart.
    auto exact = [](double gap) {
        Points out;
        for (double s : {0.0, gap, 10.0}) {
            out.emplace_back(F{.timestamp = at(s), .velocity = 3});
            // The slow sample half a millisecond later closes the run, so each effort starts and
            // ends at `s` and the gap between efforts is exactly the difference of their times.
            // Without it the three fast samples would be one run.
            out.emplace_back(F{.timestamp = at(s + 0.0005), .velocity = 1});
        }
        return out;
    };
    EXPECT_EQ(MC::detectRhieBouts(exact(3.0), t), 0);   // two efforts remain
    EXPECT_EQ(MC::detectRhieBouts(exact(3.001), t), 1); // three efforts within 21 s
}

TEST(MetricsCalculatorTest, MovementArea) {
    // Positions lie within metres of the equator, where the cosine in the projection is
    // practically 1, so the areas can be worked out directly from x and y.
    auto at2d = [](std::vector<std::pair<double, double>> metres) {
        Points out;
        for (auto [x, y] : metres)
            out.emplace_back(F{.timestamp = kT0, .latitude = y / 111320.0, .longitude = x / 111320.0});
        return out;
    };
    EXPECT_NEAR(*MC::calculateMovementArea(at2d({{0, 0}, {10, 0}, {0, 20}})), 100, 1e-6);
    // The added points are inside the triangle: (1, 5) gives 1/10 + 5/20 = 0.35, below the 1 of
    // its slanted side. The area stays 10 × 20 / 2.
    EXPECT_NEAR(*MC::calculateMovementArea(at2d({{0, 0}, {10, 0}, {0, 20}, {2, 2}, {1, 5}})), 100, 1e-6);
    // A square walk, 10 m a side, sampled every metre.
    std::vector<std::pair<double, double>> walk;
    for (int k = 0; k < 10; ++k) walk.insert(walk.end(), {{k, 0}, {10, k}, {10 - k, 10}, {0, 10 - k}});
    EXPECT_NEAR(*MC::calculateMovementArea(at2d(walk)), 100, 1e-6);
    // Points that coincide, and in the next line points on one diagonal, leave fewer than three
    // hull corners, hence no value.
    EXPECT_FALSE(MC::calculateMovementArea(at2d({{1, 1}, {1, 1}, {1, 1}, {1, 1}})));
    EXPECT_FALSE(MC::calculateMovementArea(at2d({{0, 0}, {1, 1}, {2, 2}, {5, 5}})));

    Points partial = at2d({{0, 0}, {10, 0}, {0, 20}});
    // Neither extra sample is a usable position: one has no longitude, the other an infinite
    // latitude. In the mean, the infinity would spoil every projected point.
    partial.emplace_back(F{.timestamp = kT0, .latitude = 1.0});
    partial.emplace_back(F{.timestamp = kT0, .latitude = kInf, .longitude = 0.001});
    EXPECT_NEAR(*MC::calculateMovementArea(partial), 100, 1e-6);
    EXPECT_FALSE(MC::calculateMovementArea(at2d({{0, 0}, {10, 0}})));
}

// The hull merges the runs of rising and falling x a track comes in instead of sorting: the
// same corners in the same order as from the points in any order (std::sort's path), for
// tracks of long runs, of one run each way, and of runs too short to merge.
TEST(MetricsCalculatorTest, HullOfATrackIsTheHullOfItsPointsInAnyOrder) {
    std::mt19937 rng(9);
    std::normal_distribution<double> wobble(0, 0.4);
    // Lays `leg` samples along x per lap. With `back` every second lap runs the other way, so x
    // rises and falls in turn; without it each lap starts again at 0.
    const auto track = [&](size_t n, double leg, bool back) {
        std::vector<geometry::Point2D> out;
        for (size_t i = 0; i < n; ++i) {
            const double along = double(i % size_t(leg)), lap = double(i / size_t(leg));
            const double x = back && size_t(lap) % 2 ? leg - along : along;
            out.push_back({x * 0.7, lap * 3 + std::sin(double(i) * 0.05) * 20 + wobble(rng)});
        }
        return out;
    };
    const struct {
        const char* name;
        std::vector<geometry::Point2D> pts;
    } cases[] = {
        {"runs across and back", track(20000, 400, true)},
        {"one rising run", track(5000, 5000, false)},
        {"one falling run", [&] { auto t = track(5000, 5000, false); std::reverse(t.begin(), t.end()); return t; }()},
        {"short runs", track(3000, 5, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shuffled = c.pts;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        const auto hull = geometry::convexHull(c.pts);
        EXPECT_GE(hull.size(), 3u);
        // Compared without tolerance: the same corners, bit for bit, from the same starting
        // corner.
        EXPECT_EQ(hull, geometry::convexHull(shuffled));
    }
}

// The hull drops the points inside the hull of a sample of them before the chain: its corners
// are those of the plain chain over every point, for the pod logs' track, a walk over a pitch,
// laps of a circle, a straight run and a track with points far out.
TEST(MetricsCalculatorTest, HullIsThePlainChainOverEveryPoint) {
    using geometry::Point2D;
    // The monotone chain over sorted distinct points: the first loop builds the lower side from
    // left to right, the second the upper side back. Popping at a cross product of 0 or less drops
    // points on a straight edge, so only true corners remain.
    const auto plainHull = [](std::vector<Point2D> pts) {
        std::sort(pts.begin(), pts.end(), [](const Point2D& a, const Point2D& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
        pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
        std::vector<Point2D> h(2 * pts.size() + 1);
        size_t k = 0;
        for (const auto& p : pts) {
            while (k >= 2 && geometry::cross(h[k - 2], h[k - 1], p) <= 0) --k;
            h[k++] = p;
        }
        // `lower` is one more than the length of the finished lower chain, which keeps this loop
        // from popping the rightmost corner.
        for (size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
            while (k >= lower && geometry::cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
            h[k++] = pts[i];
        }
        // The way back ends on the starting point, so its second copy is cut off.
        h.resize(k - 1);
        return h;
    };
    // The pod logs' track (lat/lon as the log writes them, projected as the area does).
    const auto pod = [](int lines, int seed) {
        std::vector<Point2D> lonLat;
        double lat = -26.092, lon = 27.776, sumLat = 0, sumLon = 0;
        for (int i = 0; i < lines; ++i) {
            const double v = 2.5 + 2.0 * std::sin((i + seed) * 0.01) + 0.3 * std::sin(i * 0.37);
            lat += v * 0.1 / 111000.0;
            lon += 0.2 * 0.1 / 111000.0;
            // Rounding to 1e-7 degrees puts the track on a grid. Longitude grows by 0.02 / 111000,
            // about 1.8e-7 degrees, per sample, so it moves one or two grid steps at a time and
            // makes many nearly straight stretches.
            const double la = std::round(lat * 1e7) / 1e7, lo = std::round(lon * 1e7) / 1e7;
            lonLat.push_back({lo, la});
            sumLat += la, sumLon += lo;
        }
        const double meanLat = sumLat / lines, meanLon = sumLon / lines, c = std::cos(meanLat * M_PI / 180);
        for (auto& q : lonLat) q = {c * 111320 * (q.x - meanLon), (q.y - meanLat) * 111320};
        return lonLat;
    };
    std::mt19937 rng(21);
    std::normal_distribution<double> step(0, 0.4);
    std::vector<Point2D> walk{{52, 34}};
    for (int i = 1; i < 72000; ++i) {
        const Point2D b = walk.back();
        // Clamping holds the walk to 105 by 68 m, so samples can pile up exactly on the borders,
        // giving duplicates and collinear edges.
        walk.push_back({std::clamp(b.x + step(rng), 0.0, 105.0), std::clamp(b.y + step(rng), 0.0, 68.0)});
    }
    std::vector<Point2D> laps, line, farOut = pod(20000, 3);
    for (int i = 0; i < 30000; ++i) {
        const double a = i * 0.002, r = 30 + 0.5 * std::sin(i * 0.37);
        laps.push_back({r * std::cos(a), r * std::sin(a)});
        // Multiples of 0.25 and 0.5 are exact in a double, so the cross products are exactly 0 and
        // only the two ends remain.
        line.push_back({i * 0.25, i * 0.5});
    }
    // One of these points has the largest x of the track and the other the largest y, so both must
    // be corners.
    farOut[9000] = {1e6, -3e5};
    farOut[15000] = {-2e4, 5e5};
    const struct {
        const char* name;
        std::vector<Point2D> pts;
    } cases[] = {
        {"pod log", pod(72000, 0)}, {"pod log, other seed", pod(72000, 97 * 7)}, {"walk over a pitch", walk},
        {"laps of a circle", laps}, {"straight run", line}, {"points far out", farOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto hull = geometry::convexHull(c.pts);
        EXPECT_EQ(hull, plainHull(c.pts));
    }
}

TEST(MetricsCalculatorTest, MovementAreaOfALargeCloud) {
    // A regular 720-gon of radius 40 m around many points inside it, near the equator where
    // the projection keeps metres: the area is the polygon's.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1, 1);
    Points pts;
    auto add = [&](double x, double y) {
        pts.emplace_back(F{.timestamp = kT0, .latitude = y / 111320.0, .longitude = x / 111320.0});
    };
    const int corners = 720;
    const double r = 40;
    for (int i = 0; i < 20000; ++i) {
        const double x = u(rng) * r, y = u(rng) * r;
        // Keeps points within about 0.95 r, well inside the polygon, whose sides come no nearer to
        // the centre than r × cos(π / 720).
        if (x * x + y * y < 0.9 * r * r) add(x, y);
        // Scatters copies of some corners among the inner points. For i above 720 the angle passes
        // a full turn, so a copy may differ from its corner in the last bits.
        if (i % 27 == 0) add(r * std::cos(i * 2 * M_PI / corners), r * std::sin(i * 2 * M_PI / corners));
    }
    for (int k = 0; k < corners; ++k) add(r * std::cos(k * 2 * M_PI / corners), r * std::sin(k * 2 * M_PI / corners));
    // The polygon is 720 triangles of r² × sin(2π / 720) / 2 each, about 5026.48 m² in all.
    const double expected = 0.5 * corners * r * r * std::sin(2 * M_PI / corners);
    EXPECT_NEAR(*MC::calculateMovementArea(pts), expected, expected * 1e-9);
}

TEST(MetricsCalculatorTest, SquaredLimitAgreesWithTheRoot) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(0, 2);
    // Beyond plain limits these take in the special cases: each square passes a negative limit,
    // none passes infinity or NaN, and 1e200 has a square too large for a double.
    const double limits[] = {0.0, -0.0, -1.0, 1e-300, 0.1, 1.0, 2.5, 3.0, 4.0, 8.0, 1e154, 1e200, kInf, kNaN};
    for (double limit : limits) {
        SCOPED_TRACE(limit);
        const double m0 = geometry::squaredLimit(limit);
        // Scales the random squares to lie between 0 and twice the limit, so they fall on both
        // sides of it.
        const double scale = std::isfinite(m0) && m0 > 1 ? m0 : 1.0;
        std::vector<double> squares = {0.0, 1e-320, 1e300, DBL_MAX, kInf};
        if (std::isfinite(m0) && m0 >= 0)
            for (double m = m0, n = m0, k = 0; k < 3; ++k) {
                // `m` climbs and `n` descends one double at a time, which tests the limit itself,
                // the three values above it and the two below, where rounding in the root could
                // change the answer.
                squares.push_back(m = std::nextafter(m, kInf));
                squares.push_back(n);
                n = std::nextafter(n, 0.0);
            }
        for (int k = 0; k < 200; ++k) squares.push_back(scale * u(rng));
        for (double m : squares) EXPECT_EQ(std::sqrt(m) > limit, m > m0) << m;
    }
}

} // namespace
} // namespace kv
