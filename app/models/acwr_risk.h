#pragma once

#include <QString>
#include <optional>

namespace kv::AcwrRisk {

// The risk bands of the acute:chronic workload ratio.
inline constexpr double kLowLoadBelow = 0.8;  // under it: "LOW_LOAD"
inline constexpr double kElevatedAbove = 1.3; // over it: "ELEVATED_RISK"
inline constexpr double kHighRiskAbove = 1.5; // over it: "HIGH_RISK"

// "INSUFFICIENT_DATA" (no ratio, or 0), "LOW_LOAD", "OPTIMAL", "ELEVATED_RISK" or "HIGH_RISK".
inline QString levelOf(std::optional<double> acwr) {
    if (!acwr || *acwr == 0) return QStringLiteral("INSUFFICIENT_DATA");
    if (*acwr < kLowLoadBelow) return QStringLiteral("LOW_LOAD");
    if (*acwr > kHighRiskAbove) return QStringLiteral("HIGH_RISK");
    if (*acwr > kElevatedAbove) return QStringLiteral("ELEVATED_RISK");
    return QStringLiteral("OPTIMAL");
}

} // namespace kv::AcwrRisk
