#pragma once

#include "app/models/material_icon.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class PlayerModel;

// Role ids of the role table.
namespace RoleId {
inline constexpr int64_t player = 1;
inline constexpr int64_t coach = 2;
inline constexpr int64_t parent = 3;
inline constexpr int64_t admin = 4; // platform administrator
} // namespace RoleId

// One row of the role table; all three keys are required.
class UserRole {
public:
    int64_t id = 0;
    QString name;
    QString tag;

    static UserRole fromMap(const Json& row);
    Json toMap() const;
    QString toJson() const;
    bool operator==(const UserRole&) const = default;
    size_t hashCode() const;
    QString toString() const;
};

struct CoachModelPatch {
    std::optional<QString> school = std::nullopt;
    std::optional<QString> club = std::nullopt;
    std::optional<QString> age_group = std::nullopt;
};

// The coach profile of a user (the profile row's id is not kept).
class CoachModel {
public:
    std::optional<QString> user_id;
    std::optional<QString> preferred_sport;
    std::optional<QString> id_number;
    std::optional<QString> contact_number;
    std::optional<QString> school;
    std::optional<QString> club;
    std::optional<QString> age_group;

    static CoachModel fromMap(const Json& row);
    Json toMap() const;
    QString toJson() const;
    CoachModel copyWith(const CoachModelPatch& p) const;
    bool operator==(const CoachModel&) const = default;
    size_t hashCode() const;
    QString toString() const;
};

// The parent profile form's values; never read from a row.
class ParentModel {
public:
    std::optional<QString> user_id;
    std::optional<QString> preferred_sport;
    std::optional<QString> id_number;
    std::optional<QString> contact_number;

    Json toMap() const;
    QString toJson() const;
    bool operator==(const ParentModel&) const = default;
    QString toString() const;
};

// One card of the role-selection page.
class RoleCardModel {
public:
    int64_t id = 0;
    QString name;
    uint32_t color = 0; // ARGB
    QString info;
    MaterialIcon icon;
    bool isVisible = true;

    Json toMap() const;
    bool operator==(const RoleCardModel&) const = default;
    size_t hashCode() const;
    QString toString() const;
};

// One page of the coach onboarding.
struct OnboardingPage {
    QString title;
    QString text;
    QString image; // asset path of the background picture
    bool operator==(const OnboardingPage&) const = default;
};

// The signed-in or listed user.
class UserModel {
public:
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> surname;
    std::optional<QString> email;
    std::shared_ptr<const UserRole> role;
    std::optional<QString> number;
    std::optional<int64_t> role_id;
    std::optional<QString> dob; // kept as the row's text
    std::optional<bool> unsub;  // false when read from a row without it
    std::optional<QString> coachId;
    std::optional<QString> avatar_key;
    std::optional<QString> playerId;
    std::shared_ptr<const PlayerModel> playerProfile;
    std::shared_ptr<const CoachModel> coachProfile;

    static UserModel fromMap(const Json& row);
    // Writes the profile ids under "coachId" and "playerId".
    Json toMap() const;
    QString toJson() const;

    // Compares every field but avatar_key.
    bool operator==(const UserModel& o) const;
    size_t hashCode() const;
    QString toString() const;

    // "name surname" trimmed; absent parts count as empty.
    QString fullName() const;
    static const std::vector<OnboardingPage>& onboardingPages();
};

} // namespace kv
