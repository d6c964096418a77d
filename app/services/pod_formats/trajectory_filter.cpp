/*
 * Cleans pod records and smooths the track they describe, in two stages. First sanitizeAndRepair
 * drops invalid records, orders the rest by packet id, fills short gaps and puts the timestamps on
 * a regular grid. Then HybridTrajectoryPipeline waits for confirmed motion, runs a Kalman filter
 * over latitude and another over longitude, and smooths both backwards over their histories. Those
 * histories and the list of passes grow in step, which is what lets a smoothed position be matched
 * to its record. The grid must come first, as the filters take one step per record whatever the
 * time between them.
 */
#include "app/services/pod_formats/trajectory_filter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kv {

namespace {

// 51 ids give at most 50 differences to judge the step by.
constexpr int kStepSampleCount = 51;
constexpr int64_t kDefaultStep = 100;
constexpr int64_t kMaxStepDifference = 5000;
constexpr int64_t kMaxGapSteps = 499;

bool finite(double v) { return std::isfinite(v); }

// The measured fields, for interpolation.
constexpr double SensorLog::*kMeasured[] = {
    &SensorLog::latitude,       &SensorLog::longitude,      &SensorLog::speed,
    &SensorLog::accelX,         &SensorLog::accelY,         &SensorLog::accelZ,
    &SensorLog::gyroX,          &SensorLog::gyroY,          &SensorLog::gyroZ,
    &SensorLog::filteredAccelX, &SensorLog::filteredAccelY, &SensorLog::filteredAccelZ,
};

// Works on indices into logs, so sorting and removing duplicates move no records. If nothing valid
// remains, the result comes back as constructed, without logs.
TrajectoryResult sanitizeAndRepair(const std::vector<SensorLog>& logs) {
    TrajectoryResult result;
    if (logs.empty()) return result;

    std::vector<uint32_t> order;
    order.reserve(logs.size());
    for (size_t i = 0; i < logs.size(); ++i) {
        if (TrajectoryFilter::_isLogValid(logs[i])) order.push_back(uint32_t(i));
    }
    if (order.empty()) return result;
    // Counted before duplicate packet ids are removed, so it can exceed the number of real records
    // in the output.
    result.validCount = int(order.size());

    const auto byPacketId = [&logs](uint32_t a, uint32_t b) { return logs[a].packetId < logs[b].packetId; };
    if (!std::is_sorted(order.begin(), order.end(), byPacketId)) {
        // Stability matters: among equal ids the input order survives, so the one kept below is
        // the last in the input.
        std::stable_sort(order.begin(), order.end(), byPacketId);
    }
    // Of equal packet ids keep the one that sorts last.
    size_t kept = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i + 1 < order.size() && logs[order[i + 1]].packetId == logs[order[i]].packetId) continue;
        order[kept++] = order[i];
    }
    order.resize(kept);

    std::vector<int64_t> head;
    for (size_t i = 0; i < order.size() && i < size_t(kStepSampleCount); ++i) head.push_back(logs[order[i]].packetId);
    const int64_t step = TrajectoryFilter::_detectStep(head);
    // The grid follows the logging period: packet ids count milliseconds.
    const Duration interval = Duration::fromMilliseconds(step);

    std::vector<SensorLog>& out = result.logs;
    out.reserve(order.size() + order.size() / 16 + 16);
    out.push_back(logs[order[0]]);
    // Output times run on from the first record's timestamp; later records have theirs overwritten
    // unless a long gap restarts the grid.
    DateTime t = out.back().timestamp;
    for (size_t i = 1; i < order.size(); ++i) {
        const SensorLog& prev = logs[order[i - 1]];
        const SensorLog& cur = logs[order[i]];
        // Gap in whole steps. With a step of 100, ids 200 and 500 give g = 3: two records are
        // filled in, with ids 300 and 400, and t moves on by 300 ms.
        const double g = std::round(double(cur.packetId - prev.packetId) / double(step));
        if (g >= 2 && g <= kMaxGapSteps) {
            const int gaps = int(g);
            for (int j = 1; j < gaps; ++j) {
                SensorLog fill = prev;
                fill.timestamp = t.add(interval * j);
                fill.packetId = prev.packetId + step * j;
                // Linear between the neighbours: for g = 3 the first fill takes a third of the
                // change, the second two thirds.
                for (auto field : kMeasured) fill.*field = prev.*field + (cur.*field - prev.*field) * j / g;
                out.push_back(fill);
            }
            t = t.add(interval * gaps);
            result.interpolatedCount += gaps - 1;
        } else if (g < 2) {
            // Ids less than 1.5 steps apart still advance the grid by one full step: 140 ms at a
            // step of 100 counts as 100.
            t = t.add(interval);
        } else {
            // Beyond 499 steps nothing is invented; the grid restarts at the record's own
            // timestamp.
            t = cur.timestamp;
        }
        out.push_back(cur);
        out.back().timestamp = t;
    }
    const double c = double(out.size());
    // Share of real records in the output: three real and one filled give 75. At least one record
    // is present, so c is not 0.
    result.healthPercentage = (c - result.interpolatedCount) / c * 100.0;
    return result;
}

} // namespace

bool TrajectoryFilter::_isLogValid(const SensorLog& l) {
    if (!finite(l.accelX) || !finite(l.gyroX) || !finite(l.speed)) return false;
    // A position that is not a number would poison the track filter.
    if (!finite(l.latitude) || !finite(l.longitude)) return false;
    // Both coordinates must be near zero to fail; a point on the equator or the Greenwich meridian
    // alone passes.
    if (std::abs(l.latitude) < 0.001 && std::abs(l.longitude) < 0.001) return false;
    if (std::abs(l.accelX) > 200 || std::abs(l.accelY) > 200 || std::abs(l.accelZ) > 200) return false;
    if (std::abs(l.gyroX) > 40 || std::abs(l.gyroY) > 40 || std::abs(l.gyroZ) > 40) return false;
    if (l.speed > 80) return false;
    // Six readings of exactly zero are treated as no measurement, since even a unit at rest has
    // gravity on its accelerometer.
    if (l.accelX == 0 && l.accelY == 0 && l.accelZ == 0 && l.gyroX == 0 && l.gyroY == 0 && l.gyroZ == 0) {
        return false;
    }
    return true;
}

// Estimates the logging period as the median id difference after removing outliers. The result is
// positive on each path, which the caller relies on when dividing by it.
int64_t TrajectoryFilter::_detectStep(const std::vector<int64_t>& ids) {
    const size_t m = std::min(ids.size(), size_t(kStepSampleCount));
    if (m < 2) return kDefaultStep;
    std::vector<int64_t> diffs;
    for (size_t i = 1; i < m; ++i) {
        const int64_t d = ids[i] - ids[i - 1];
        // Drops repeats, backward steps and differences of 5000 or more, so long pauses do not
        // count as a period.
        if (d > 0 && d < kMaxStepDifference) diffs.push_back(d);
    }
    if (diffs.empty()) return kDefaultStep;
    std::sort(diffs.begin(), diffs.end());
    const size_t count = diffs.size();
    // Too few for quartiles: of two differences the larger is returned.
    if (count < 3) return diffs[count / 2];
    const double q1 = double(diffs[count / 4]);
    const double q3 = double(diffs[3 * count / 4]);
    // Sorted differences 100, 100, 100, 100, 300 have both quartiles at 100, so k is 0 and 300 is
    // discarded. The quartiles themselves lie within the bounds, so kept is not empty.
    const double k = 1.5 * (q3 - q1);
    std::vector<int64_t> kept;
    for (int64_t d : diffs) {
        if (double(d) >= q1 - k && double(d) <= q3 + k) kept.push_back(d);
    }
    return kept[kept.size() / 2];
}

TrajectoryResult TrajectoryFilter::sanitizeAndRepairOnly(const std::vector<SensorLog>& logs) {
    return sanitizeAndRepair(logs);
}

TrajectoryResult TrajectoryFilter::process(const std::vector<SensorLog>& logs) {
    return processWithConfig(logs, TrajectoryConfig{});
}

TrajectoryResult TrajectoryFilter::processWithConfig(const std::vector<SensorLog>& logs,
                                                     const TrajectoryConfig& config) {
    TrajectoryResult repaired = sanitizeAndRepair(logs);
    if (repaired.logs.empty()) return repaired;
    trajectory::HybridTrajectoryPipeline pipeline(config);
    // Replaces the logs alone: the counts and the health percentage still describe the repair
    // stage, even if the pipeline returns fewer records.
    repaired.logs = pipeline.processStream(repaired.logs);
    return repaired;
}

namespace trajectory {

void KalmanFilter1D::update(double z) {
    double y = z - x;
    // Limits how far one measurement can pull the estimate while keeping the direction.
    if (std::abs(y) > maxInnovation) y = std::copysign(maxInnovation, y);
    // The weight of the measurement: P = 1 and R = 3 give K = 0.25, so x moves a quarter of the
    // way and P falls to 0.75.
    const double K = P / (P + R);
    x = x + K * y;
    P = (1 - K) * P;
    // The smoother needs P and Q as they were at this step, because Q changes between moving and
    // still.
    history.push_back({x, P, Q});
}

// Walks back from the last estimate, pulling each earlier one towards its smoothed successor: x =
// 10, P = Q = 1 and a successor of 12 give 11. Fewer than two steps yield an empty result.
std::vector<double> KalmanFilter1D::rtsSmooth() const {
    const size_t n = history.size();
    if (n < 2) return {};
    std::vector<double> s(n);
    s[n - 1] = history[n - 1].x;
    // Tests before decrementing, so the unsigned index runs from n - 2 down to 0 without wrapping.
    for (size_t i = n - 1; i-- > 0;) {
        const Step& h = history[i];
        const double gain = h.P + h.Q > 1e-9 ? h.P / (h.P + h.Q) : 0.0;
        s[i] = h.x + gain * (s[i + 1] - h.x);
    }
    return s;
}

void RollingWindow::push(double v) {
    if (values_.size() < size_t(size_)) {
        values_.push_back(v);
    } else {
        // Once full, the window overwrites in place, so the values are no longer in time order;
        // mean and variance do not depend on it.
        values_[next_] = v;
        next_ = (next_ + 1) % size_t(size_);
    }
}

double SpeedSmoother::push(double v) {
    window_.push(v);
    const auto& values = window_.values();
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

double VarianceCalculator::push(double v) {
    window_.push(v);
    const auto& values = window_.values();
    if (values.size() < 2) return 0.0;
    const double n = double(values.size());
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / n;
    double sum = 0.0;
    for (double x : values) sum += (x - mean) * (x - mean);
    // Divides by n, not n - 1: the values 1 and 3 give a variance of 1.
    return sum / n;
}

void HybridTrajectoryPipeline::gateAndUpdate(KalmanFilter1D& f, double z) const {
    const double spread = f.P + f.R;
    // An outlier is replaced by the current estimate instead of being skipped. The update then
    // leaves x alone but still adds a history entry, keeping the history aligned with the passes.
    if (spread > 0 && (z - f.x) * (z - f.x) / spread > config_.outlierGate) z = f.x;
    f.update(z);
}

void HybridTrajectoryPipeline::_runFilterStep(bool stationary, double latitude, double longitude) {
    const double Q = stationary ? config_.stationaryProcessNoise : config_.movingProcessNoise;
    const double R = stationary ? config_.stationaryMeasurementNoise : config_.movingMeasurementNoise;
    for (KalmanFilter1D* f : {&*latFilter, &*lonFilter}) {
        f->Q = Q;
        f->R = R;
        // Runs after the noise values are set and before the gate, which reads the resulting P.
        f->predict();
    }
    gateAndUpdate(*latFilter, latitude);
    gateAndUpdate(*lonFilter, longitude);
}

// Yields records from the first confirmed run of motion onwards, and none if motion is not
// confirmed.
std::vector<SensorLog> HybridTrajectoryPipeline::processStream(const std::vector<SensorLog>& stream) {
    latFilter.reset();
    lonFilter.reset();
    bool started = false;
    int movingCount = 0;
    std::vector<size_t> buffer;
    VarianceCalculator variance(10);
    SpeedSmoother smoother(5);
    std::vector<Pass> passes;
    passes.reserve(stream.size());

    for (size_t i = 0; i < stream.size(); ++i) {
        const SensorLog& r = stream[i];
        // Skipped before the windows and the run counter, so such a record neither breaks nor
        // extends a run of motion.
        if (std::abs(r.latitude) < 0.1) continue;
        if (!latFilter) {
            latFilter.emplace(r.latitude, config_.maxInnovation);
            lonFilter.emplace(r.longitude, config_.maxInnovation);
        }
        const double v = variance.push(std::sqrt(r.filteredAccelX * r.filteredAccelX +
                                                 r.filteredAccelY * r.filteredAccelY +
                                                 r.filteredAccelZ * r.filteredAccelZ));
        const double h = smoother.push(std::min(r.speed, config_.maxSpeed));
        // Starting needs both signs, shaking and speed; afterwards either one counts as moving, so
        // a steady glide does not switch to the still settings.
        const bool moving = started
                                ? (v > config_.motionVarianceThreshold || h > config_.motionSpeedThreshold)
                                : (v > config_.motionVarianceThreshold && h > config_.motionSpeedThreshold);
        if (started) {
            _runFilterStep(!moving, r.latitude, r.longitude);
            passes.push_back({h, i});
        } else if (moving) {
            ++movingCount;
            buffer.push_back(i);
            if (movingCount >= config_.motionConfirmSamples) {
                started = true;
                const SensorLog& first = stream[buffer.front()];
                // Restarts at the first record of the confirmed run. The histories must be empty
                // here, so that their entry j belongs to passes[j]; the confirming record is
                // already in the buffer and is filtered once.
                latFilter->x = first.latitude;
                lonFilter->x = first.longitude;
                latFilter->history.clear();
                lonFilter->history.clear();
                for (size_t b : buffer) {
                    const SensorLog& rec = stream[b];
                    _runFilterStep(false, rec.latitude, rec.longitude);
                    // The buffered run keeps its own speeds, within the same limit as the rest.
                    passes.push_back({std::min(rec.speed, config_.maxSpeed), b});
                }
                buffer.clear();
            }
        } else {
            // Confirmation needs consecutive moving records; one still record starts the count
            // over.
            movingCount = 0;
            buffer.clear();
        }
    }

    if (!latFilter || passes.empty()) return {};
    const std::vector<double> L = latFilter->rtsSmooth();
    const std::vector<double> G = lonFilter->rtsSmooth();
    // With a single pass the smoother returns nothing, so n becomes 0 and the output is empty.
    const size_t n = std::min(passes.size(), L.size());
    std::vector<SensorLog> out;
    out.reserve(n);
    for (size_t j = 0; j < n; ++j) {
        const SensorLog& rec = stream[passes[j].index];
        // Exact equality is intended: a smoothed position that did not change at all gets speed 0,
        // whatever the sensor reported.
        const bool still = j > 0 && L[j] == L[j - 1] && G[j] == G[j - 1];
        SensorLog s = rec;
        s.latitude = L[j];
        s.longitude = G[j];
        s.speed = still ? 0.0 : passes[j].speed;
        out.push_back(s);
    }
    return out;
}

} // namespace trajectory

} // namespace kv
