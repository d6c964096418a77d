#pragma once

#include "app/models/sensor_log_model.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

struct TrajectoryResult {
    std::vector<SensorLog> logs;
    double healthPercentage = 0.0; // share of real (not interpolated) records, 0…100
    int validCount = 0;            // input records that passed the validity test
    int interpolatedCount = 0;     // records inserted by the gap repair
    bool operator==(const TrajectoryResult&) const = default;
};

struct TrajectoryConfig {
    double maxInnovation = 0.001;
    double stationaryProcessNoise = 0.01;
    double stationaryMeasurementNoise = 10.0;
    double movingProcessNoise = 1.0;
    double movingMeasurementNoise = 3.0;
    double outlierGate = 25.0;
    double motionVarianceThreshold = 2.5;
    double motionSpeedThreshold = 3.0;
    double maxSpeed = 45.0;
    int motionConfirmSamples = 20;
};

// Cleans a decoded pod log: validity test, de-duplication, a regular time grid with short gaps
// interpolated, then (in the full form) Kalman smoothing of the track. Pure functions.
class TrajectoryFilter {
public:
    static TrajectoryResult process(const std::vector<SensorLog>& logs);
    static TrajectoryResult processWithConfig(const std::vector<SensorLog>& logs,
                                              const TrajectoryConfig& config = {});
    static TrajectoryResult sanitizeAndRepairOnly(const std::vector<SensorLog>& logs);

    static bool _isLogValid(const SensorLog& log);
    // The packet-id increase of one logging period, from the first 51 ids of a sorted list.
    static int64_t _detectStep(const std::vector<int64_t>& sortedPacketIds);
};

namespace trajectory {

// One-dimensional random-walk Kalman filter with a limited innovation and an RTS smoother.
struct KalmanFilter1D {
    struct Step {
        double x, P, Q;
    };
    double x = 0.0;
    double P = 1.0;
    double Q = 1.0;
    double R = 3.0;
    double maxInnovation = 0.001;
    std::vector<Step> history;

    KalmanFilter1D() = default;
    KalmanFilter1D(double initial, double maxInnovation) : x(initial), maxInnovation(maxInnovation) {}

    void predict() { P += Q; }
    void update(double z);
    // Backward smoothing of the history; empty with fewer than two steps.
    std::vector<double> rtsSmooth() const;
};

// The last `size` values pushed (every one until there are that many), in ring order.
class RollingWindow {
public:
    explicit RollingWindow(int size) : size_(size) {}
    void push(double v);
    const std::vector<double>& values() const { return values_; }

private:
    int size_;
    std::vector<double> values_;
    size_t next_ = 0;
};

// Moving average over the last `window` values.
class SpeedSmoother {
public:
    explicit SpeedSmoother(int window = 5) : window_(window) {}
    double push(double v);

private:
    RollingWindow window_;
};

// Population variance over the last `window` values (0 with fewer than two).
class VarianceCalculator {
public:
    explicit VarianceCalculator(int window = 10) : window_(window) {}
    double push(double v);

private:
    RollingWindow window_;
};

class HybridTrajectoryPipeline {
public:
    explicit HybridTrajectoryPipeline(TrajectoryConfig config = {}) : config_(config) {}

    std::vector<SensorLog> processStream(const std::vector<SensorLog>& stream);
    // Predict, gate and update both filters with one position.
    void _runFilterStep(bool stationary, double latitude, double longitude);

    std::optional<KalmanFilter1D> latFilter;
    std::optional<KalmanFilter1D> lonFilter;

private:
    struct Pass {
        double speed;
        size_t index; // into the stream
    };
    void gateAndUpdate(KalmanFilter1D& f, double z) const;

    TrajectoryConfig config_;
};

} // namespace trajectory

} // namespace kv
