#pragma once

#include "platform/base/json_fwd.h"

#include <QString>
#include <optional>

namespace kv {

struct PlayerAddModelPatch {
    std::optional<QString> id = std::nullopt;
    std::optional<QString> preferred_sport = std::nullopt;
    std::optional<QString> position = std::nullopt;
    std::optional<QString> age_group = std::nullopt;
    std::optional<QString> school = std::nullopt;
    std::optional<QString> club = std::nullopt;
    std::optional<QString> id_number = std::nullopt;
};

// The values of a new player profile; id is set after the insert.
class PlayerAddModel {
public:
    std::optional<QString> id;
    std::optional<QString> user_id;
    std::optional<QString> preferred_sport;
    std::optional<QString> position;
    std::optional<QString> age_group; // a playing-category code
    std::optional<QString> school;
    std::optional<QString> club;
    std::optional<QString> id_number;
    std::optional<QString> contact_number;

    // The insert object; id is not written.
    Json toMap() const;
    QString toJson() const;
    PlayerAddModel copyWith(const PlayerAddModelPatch& p) const;
    bool operator==(const PlayerAddModel&) const = default;
    size_t hashCode() const;
    QString toString() const;
};

struct EditProfileModelPatch {
    std::optional<QString> name = std::nullopt;
    std::optional<QString> surname = std::nullopt;
    std::optional<QString> dob = std::nullopt;
    std::optional<QString> contact_number = std::nullopt;
};

// The values a user changes in their own account.
class EditProfileModel {
public:
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> surname;
    std::optional<QString> dob;
    std::optional<QString> contact_number;

    Json toMap() const;
    // toMap() without "id" and without null values: the columns the update writes.
    Json toChangesMap() const;
    QString toJson() const;
    EditProfileModel copyWith(const EditProfileModelPatch& p) const;
    bool operator==(const EditProfileModel&) const = default;
    QString toString() const;
};

} // namespace kv
