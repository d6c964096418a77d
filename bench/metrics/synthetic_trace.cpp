/*
 * Generates repeatable GPS sessions sample by sample from a seeded random generator. The football
 * loop carries speed, position, heading, heart rate and the current bout from one sample to the
 * next and derives the motion fields from them. Glitches touch only the reported speed, distance
 * and time, so the motion after them is undisturbed. The constant-time trace runs the same loop
 * and differs only in its timestamps, while the stationary trace has a simpler loop around a fixed
 * point.
 */
#include "bench/metrics/synthetic_trace.h"

#include "app/services/gps_data_processing/metrics_calculator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace kv::bench {

namespace {

constexpr double kDt = 0.1;
constexpr double kLat0 = 51.5;
constexpr double kLon0 = -0.12;
constexpr double kMetresPerDegree = 111320;
constexpr double kPitchX = 105, kPitchY = 68;

const DateTime kKickOff = DateTime::utc(2024, 9, 14, 15, 0, 0);

struct Bout {
    double minSpeed, maxSpeed, minSeconds, maxSeconds, weight;
};
constexpr Bout kBouts[] = {
    {0.0, 0.3, 3, 30, 15},  // standing
    {1.0, 1.8, 5, 40, 35},  // walking
    {2.0, 3.5, 4, 20, 28},  // jogging
    {3.5, 5.5, 2, 8, 15},   // running
    {5.5, 8.5, 1.5, 4, 7},  // sprinting
};

std::vector<GPSDataPoint> football(size_t n, unsigned seed, bool constantTime) {
    // All draws share this generator, so adding, removing or moving one changes every sample after
    // it for a given seed.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> noise(0, 1);
    // Draws an index into kBouts, so the weights must keep that table's order and length. They sum
    // to 100: 35% of bouts are walking, counted by bouts and not by time.
    std::discrete_distribution<int> pickBout({15, 35, 28, 15, 7});

    std::vector<GPSDataPoint> out;
    out.reserve(n);
    double v = 0, target = 0, boutLeft = 0;
    double x = kPitchX / 2, y = kPitchY / 2, heading = 0, turnRate = 0, turnLeft = 0;
    double hr = 70, stepPhase = 0;
    int64_t offsetUs = 0;
    int contactLeft = 0, jumpPhase = -1;
    const double cosLat = std::cos(kLat0 * M_PI / 180);

    for (size_t i = 0; i < n; ++i) {
        // boutLeft starts at zero, so the first sample already picks a bout.
        if (boutLeft <= 0) {
            const Bout& b = kBouts[pickBout(rng)];
            target = b.minSpeed + u(rng) * (b.maxSpeed - b.minSpeed);
            boutLeft = b.minSeconds + u(rng) * (b.maxSeconds - b.minSeconds);
            if (u(rng) < 0.6) { // a change of direction into the new bout
                // Turns left or right at 1.5 to 4 rad/s for 0.3 to 0.8 s.
                turnRate = (u(rng) < 0.5 ? -1 : 1) * (1.5 + 2.5 * u(rng));
                turnLeft = 0.3 + 0.5 * u(rng);
            }
        }
        boutLeft -= kDt;

        const double prev = v;
        // Closes a quarter of the gap to the target in each sample, limited to +4 and -5 m/s².
        // From 1 m/s towards 7 m/s the wanted step of 1.5 is cut to 0.4, giving 1.4 m/s.
        const double wanted = (target - v) * 0.25 + noise(rng) * 0.03;
        v = std::clamp(v + std::clamp(wanted, -5.0 * kDt, 4.0 * kDt), 0.0, 10.0);
        // Taken from the speed after clamping, so speed and acceleration always agree.
        const double a = (v - prev) / kDt;

        double yaw = noise(rng) * 0.05;
        if (turnLeft > 0) {
            yaw += turnRate;
            turnLeft -= kDt;
        }
        heading += yaw * kDt;
        x += v * kDt * std::cos(heading);
        y += v * kDt * std::sin(heading);
        // Mirrors the heading at the end line, which reverses the x direction and keeps y. The
        // clamp puts the player back on the line.
        if (x < 0 || x > kPitchX) {
            heading = M_PI - heading;
            x = std::clamp(x, 0.0, kPitchX);
        }
        if (y < 0 || y > kPitchY) {
            heading = -heading;
            y = std::clamp(y, 0.0, kPitchY);
        }

        // Accelerometer in g: steps, forward acceleration, contacts and jumps.
        stepPhase += kDt * (1.2 + v * 0.35) * 2 * M_PI;
        // At rest this reads 1 g. At 5 m/s the swing is 0.4 g at 1.2 + 5 * 0.35 = 2.95 cycles a
        // second; at the 10 m/s limit it is 4.7, still under half the sample rate.
        double az = 1 + 0.08 * v * std::sin(stepPhase) + noise(rng) * 0.05;
        double ax = a / 9.80665 + noise(rng) * 0.08;
        double ay = noise(rng) * 0.08 + 0.05 * yaw;
        if (contactLeft == 0 && v > 3 && u(rng) < 1.0 / 1200) contactLeft = 2; // a contact every few minutes
        if (contactLeft > 0) {
            az = 5.5 + 3 * u(rng);
            ax += 2 * noise(rng);
            // A contact spans two samples. After the second the player slows to 1 m/s or less, and
            // the bout is kept for at least 2 s so that a new one doesn't speed him up at once.
            if (--contactLeft == 0) target = std::min(target, 1.0), boutLeft = std::max(boutLeft, 2.0);
        }
        if (jumpPhase < 0 && v < 3.5 && u(rng) < 1.0 / 3000) jumpPhase = 0; // a jump every few minutes
        if (jumpPhase >= 0) {
            // Phases 0 to 2 are the flight, close to weightless, and 3 and 4 the landing; then -1
            // means no jump. This replaces any contact value in az.
            if (jumpPhase < 3) az = 0.1 + 0.2 * u(rng);
            else if (jumpPhase == 3 || jumpPhase == 4) az = 3 + 1.5 * u(rng);
            jumpPhase = jumpPhase >= 4 ? -1 : jumpPhase + 1;
        }

        // Moves 1% of the way to the rate for this speed: at 4 m/s the goal is 130, so from 70 the
        // first step adds 0.6.
        hr += ((70 + v * 15) - hr) * 0.01;
        // Copies for the glitches to change; v itself stays intact for the next sample.
        double speed = v, distance = v * kDt;
        // GPS glitches: a speed spike every 20 min, one NaN sample, holes, a repeated time.
        if (i % 12000 == 6000) speed = 15 + 3 * u(rng), distance = speed * kDt;
        if (i == n / 3) speed = std::numeric_limits<double>::quiet_NaN();
        // Only the clock jumps by 5 s; the position goes on as if no time were lost. With 72,000
        // points this happens at samples 25,000 and 50,000.
        if (i > 0 && i % 25000 == 0) offsetUs += 5'000'000;
        const bool repeated = i == n / 2;

        // With 72,000 points, sample 36,000 gets the time of sample 35,999.
        const int64_t us = constantTime ? 0 : int64_t(i) * 100'000 + offsetUs - (repeated ? 100'000 : 0);
        GPSDataPoint::Fields f;
        f.timestamp = kKickOff.add(Duration::fromMicroseconds(us));
        // The noise is added to the output only, so it never builds up in x and y.
        f.latitude = kLat0 + (y + noise(rng) * 0.3) / kMetresPerDegree;
        f.longitude = kLon0 + (x + noise(rng) * 0.3) / (kMetresPerDegree * cosLat);
        f.velocity = speed;
        // Splits the signed value into two non-negative fields: -2 gives acceleration 0 and
        // deceleration 2.
        f.acceleration = std::max(a, 0.0);
        f.deceleration = std::max(-a, 0.0);
        f.distance = distance;
        f.heartRate = int(std::lround(hr));
        // Uses the true speed, so spikes and the NaN sample don't reach the power.
        f.metabolicPower = MetricsCalculator::calculateMetabolicPower(v, a);
        f.gpsQuality = 70 + 30 * u(rng);
        f.accelX = ax;
        f.accelY = ay;
        f.accelZ = az;
        f.gyroX = noise(rng) * 0.1;
        f.gyroY = noise(rng) * 0.1;
        f.gyroZ = yaw;
        out.emplace_back(f);
    }
    return out;
}

} // namespace

std::vector<GPSDataPoint> footballTrace(size_t points, unsigned seed) { return football(points, seed, false); }

std::vector<GPSDataPoint> constantTimeTrace(size_t points, unsigned seed) { return football(points, seed, true); }

std::vector<GPSDataPoint> stationaryTrace(size_t points, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, 1);
    const double cosLat = std::cos(kLat0 * M_PI / 180);
    std::vector<GPSDataPoint> out;
    out.reserve(points);
    for (size_t i = 0; i < points; ++i) {
        GPSDataPoint::Fields f;
        f.timestamp = kKickOff.add(Duration::fromMicroseconds(int64_t(i) * 100'000));
        f.latitude = kLat0 + noise(rng) * 0.5 / kMetresPerDegree;
        f.longitude = kLon0 + noise(rng) * 0.5 / (kMetresPerDegree * cosLat);
        f.velocity = std::abs(noise(rng)) * 0.05;
        // Follows the noisy speed, not the positions, so it still adds up: about 0.004 m a sample,
        // or some 290 m over 72,000 samples.
        f.distance = f.velocity * kDt;
        f.heartRate = 62;
        f.metabolicPower = MetricsCalculator::calculateMetabolicPower(f.velocity, 0);
        f.gpsQuality = 95;
        f.accelX = noise(rng) * 0.02;
        f.accelY = noise(rng) * 0.02;
        f.accelZ = 1 + noise(rng) * 0.02;
        f.gyroX = noise(rng) * 0.01;
        f.gyroY = noise(rng) * 0.01;
        f.gyroZ = noise(rng) * 0.01;
        out.emplace_back(f);
    }
    return out;
}

} // namespace kv::bench
