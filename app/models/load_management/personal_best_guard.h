#pragma once

#include "app/models/session_data_model.h"
#include "app/models/speed_limits.h"

#include <QString>
#include <optional>

namespace kv {

enum class PersonalBestRejection { implausibleSpeed, implausibleJump };

// "PersonalBestRejection.implausibleSpeed" / "PersonalBestRejection.implausibleJump".
QString toString(PersonalBestRejection r);

struct PersonalBestVerdict {
    bool accepted = true;
    std::optional<PersonalBestRejection> rejection; // none when accepted

    // The three verdicts there are.
    static const PersonalBestVerdict kAccepted;
    static const PersonalBestVerdict kImplausibleSpeed;
    static const PersonalBestVerdict kImplausibleJump;

    bool operator==(const PersonalBestVerdict&) const = default;
    QString toString() const;
};

inline constexpr PersonalBestVerdict PersonalBestVerdict::kAccepted{true, std::nullopt};
inline constexpr PersonalBestVerdict PersonalBestVerdict::kImplausibleSpeed{false, PersonalBestRejection::implausibleSpeed};
inline constexpr PersonalBestVerdict PersonalBestVerdict::kImplausibleJump{false, PersonalBestRejection::implausibleJump};

// Judges new top speeds against a player's stored best and marks rejected rows.
class PersonalBestGuard {
public:
    static constexpr double kMaxPlausibleSpeedMs = kv::kMaxPlausibleSpeedMs;

    static PersonalBestVerdict assess(double newTopSpeedMs, std::optional<double> storedBestMs);
    // The row's detailed_metrics hold "max_speed_flagged": true.
    static bool isFlagged(const SessionDataModel& row);
    // An accepted verdict gives the row as it is; otherwise a copy with the flag entries.
    static SessionDataModel flag(const SessionDataModel& row, const PersonalBestVerdict& verdict);
};

} // namespace kv
