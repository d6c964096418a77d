#pragma once

#include <vector>

namespace kv {

// Second-order Butterworth low-pass, run forwards and backwards (zero phase).
// A cut-off at or above half the sampling rate leaves nothing to remove: the filter is then the
// identity.
class ButterworthFilter {
public:
    explicit ButterworthFilter(double cutoffHz = 5.0, double sampleRateHz = 10.0);

    double cutoffHz() const { return cutoffHz_; }
    double sampleRateHz() const { return sampleRateHz_; }
    bool isPassThrough() const { return passThrough_; }
    double b0() const { return _b0; }
    double b1() const { return _b1; }
    double b2() const { return _b2; }
    double a1() const { return _a1; }
    double a2() const { return _a2; }

    // Same length as the input. Non-finite values are first replaced by the value before them.
    std::vector<double> filtfilt(const std::vector<double>& series) const;
    std::vector<double> _applyFilter(const std::vector<double>& x) const;

private:
    void _computeCoefficients();

    double cutoffHz_;
    double sampleRateHz_;
    bool passThrough_ = false;
    double _b0 = 1.0, _b1 = 0.0, _b2 = 0.0, _a1 = 0.0, _a2 = 0.0;
};

} // namespace kv
