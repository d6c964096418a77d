/*
 * Smooths a series with a second-order low-pass Butterworth filter run forwards and then
 * backwards, so the delays of the two passes cancel. The constructor computes the coefficients
 * once; filtfilt repairs and pads the input, filters it twice and cuts the padding off again.
 */
#include "app/services/pod_formats/butterworth_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {

namespace {
// Shorter series are returned untouched, non-finite values included.
constexpr size_t kMinLength = 6;
constexpr double kSqrt2 = 1.4142135623730951;
} // namespace

ButterworthFilter::ButterworthFilter(double cutoffHz, double sampleRateHz)
    : cutoffHz_(cutoffHz), sampleRateHz_(sampleRateHz) {
    _computeCoefficients();
}

void ButterworthFilter::_computeCoefficients() {
    // At or above Nyquist the bilinear pre-warp diverges (tan(π/2)): keep the identity.
    if (!(cutoffHz_ > 0.0) || !(sampleRateHz_ > 0.0) || cutoffHz_ >= sampleRateHz_ / 2.0) {
        passThrough_ = true;
        _b0 = 1.0;
        _b1 = _b2 = _a1 = _a2 = 0.0;
        return;
    }
    // For a cutoff at a quarter of the rate K is 1, giving b0 = 0.293, b1 = 0.586, a1 = 0 and a2 =
    // 0.172; a constant input keeps its level.
    const double K = std::tan(std::numbers::pi * cutoffHz_ / sampleRateHz_);
    const double A = K * K;
    const double T = K * kSqrt2;
    const double D = (T + 1.0) + A;
    _b0 = A / D;
    _b1 = (A * 2.0) / D;
    _b2 = _b0;
    _a1 = ((A - 1.0) * 2.0) / D;
    _a2 = ((1.0 - T) + A) / D;
}

std::vector<double> ButterworthFilter::_applyFilter(const std::vector<double>& x) const {
    const size_t n = x.size();
    std::vector<double> y(n);
    if (n == 0) return y;
    // The first two outputs copy the input, as the recursion needs two earlier values.
    y[0] = x[0];
    if (n > 1) y[1] = x[1];
    for (size_t i = 2; i < n; ++i) {
        y[i] = _b0 * x[i] + _b1 * x[i - 1] + _b2 * x[i - 2] - _a1 * y[i - 1] - _a2 * y[i - 2];
    }
    return y;
}

std::vector<double> ButterworthFilter::filtfilt(const std::vector<double>& series) const {
    const size_t n = series.size();
    if (n < kMinLength) return series;
    std::vector<double> x = series;
    double last = 0.0;
    for (double& v : x) {
        // Repeats the last good value, or 0 at the start: NaN, 2, inf becomes 0, 2, 2.
        if (!std::isfinite(v)) v = last;
        last = v;
    }
    if (passThrough_) return x;

    const size_t p = std::min<size_t>(3, n - 1);
    std::vector<double> ext;
    ext.reserve(n + 2 * p);
    // Mirrors the series through its end point to soften the start-up effect: 5, 7 is preceded by
    // 3.
    for (size_t k = p; k >= 1; --k) ext.push_back(2 * x[0] - x[k]);
    ext.insert(ext.end(), x.begin(), x.end());
    for (size_t k = 1; k <= p; ++k) ext.push_back(2 * x[n - 1] - x[n - 1 - k]);

    std::vector<double> y = _applyFilter(ext);
    std::reverse(y.begin(), y.end());
    y = _applyFilter(y);
    std::reverse(y.begin(), y.end());
    return std::vector<double>(y.begin() + std::ptrdiff_t(p), y.begin() + std::ptrdiff_t(p + n));
}

} // namespace kv
