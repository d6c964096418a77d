#pragma once

#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kv {

// One user of the console's user list.
class AdminUserRow {
public:
    QString id;
    int roleId = 0;
    bool disabled = false;
    bool isDemo = false;
    std::optional<QString> name;
    std::optional<QString> surname;
    std::optional<QString> email;
    std::optional<QString> roleName; // "name" of the nested "role"
    std::optional<DateTime> createdAt;
    std::optional<DateTime> lastSignInAt;
    int64_t teamCount = 0;
    int64_t sessionCount = 0;

    // Throws without an "id"; times that do not parse are left out.
    static AdminUserRow fromMap(const Json& row);
    // Name and surname joined, else the e-mail address, else "Unknown user".
    QString displayName() const;
    bool operator==(const AdminUserRow& o) const = default;
};

// A new portal user as the create page fills it in.
class RegisterPortalUser {
public:
    std::optional<QString> name;
    std::optional<QString> surname;
    std::optional<QString> email;
    std::optional<QString> contact_number;
    std::optional<int> role_id;

    struct Patch {
        std::optional<QString> name = std::nullopt;
        std::optional<QString> surname = std::nullopt;
        std::optional<QString> email = std::nullopt;
        std::optional<QString> contact_number = std::nullopt;
        std::optional<int> role_id = std::nullopt;
    };
    // A value that is not given keeps the old one.
    RegisterPortalUser copyWith(const Patch& p) const;
    Json toMap() const;
    QString toJson() const;
    bool operator==(const RegisterPortalUser& o) const = default;
    size_t hashCode() const;
    QString toString() const;
};

} // namespace kv
