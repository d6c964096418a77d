/*
 * Judges a new top speed against a fixed ceiling and the stored best, and records a rejection
 * inside the row's detailed_metrics. A verdict from assess goes to flag, which writes the marker
 * that isFlagged later reads, so both must use the same key.
 */
#include "app/models/load_management/personal_best_guard.h"

namespace kv {

QString toString(PersonalBestRejection r) {
    return r == PersonalBestRejection::implausibleSpeed ? QStringLiteral("PersonalBestRejection.implausibleSpeed")
                                                        : QStringLiteral("PersonalBestRejection.implausibleJump");
}

QString PersonalBestVerdict::toString() const {
    return QStringLiteral("PersonalBestVerdict(accepted: %1, rejection: %2)")
        .arg(accepted ? "true" : "false", rejection ? kv::toString(*rejection) : QStringLiteral("null"));
}

PersonalBestVerdict PersonalBestGuard::assess(double speed, std::optional<double> best) {
    // Comes first so that the ceiling also holds for a player without a stored best.
    if (speed > kMaxPlausibleSpeedMs) return PersonalBestVerdict::kImplausibleSpeed;
    if (!best) return PersonalBestVerdict::kAccepted;
    // With a best of 8.0, 10.0 passes and 10.1 is a jump. A best below 5.0 skips this test.
    if (*best >= 5.0 && speed > 1.25 * *best) return PersonalBestVerdict::kImplausibleJump;
    return PersonalBestVerdict::kAccepted;
}

bool PersonalBestGuard::isFlagged(const SessionDataModel& row) {
    if (!row.detailed_metrics || !row.detailed_metrics->is_object()) return false;
    const auto it = row.detailed_metrics->find("max_speed_flagged");
    // The type is checked before get<bool>, which throws on other types.
    return it != row.detailed_metrics->end() && it->is_boolean() && it->get<bool>();
}

SessionDataModel PersonalBestGuard::flag(const SessionDataModel& row, const PersonalBestVerdict& verdict) {
    if (verdict.accepted) return row;
    Json metrics = Json::object();
    // Existing entries are kept; anything but an object gives way to a new one.
    if (row.detailed_metrics && row.detailed_metrics->is_object()) metrics = *row.detailed_metrics;
    metrics["max_speed_flagged"] = true;
    if (!verdict.rejection) metrics["max_speed_flag_reason"] = nullptr;
    else if (*verdict.rejection == PersonalBestRejection::implausibleSpeed) metrics["max_speed_flag_reason"] = "implausible_speed";
    else metrics["max_speed_flag_reason"] = "implausible_jump";
    return row.copyWith({.detailed_metrics = std::move(metrics)});
}

} // namespace kv
