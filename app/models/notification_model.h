#pragma once

#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <cstddef>
#include <optional>

namespace kv {

// One kind of notification from the backend's enumerated list.
class NotificationType {
public:
    QString value;
    QString title;

    static NotificationType fromMap(const Json& row); // both keys required
    Json toMap() const;
    QString toJson() const;
    bool operator==(const NotificationType&) const = default;
    size_t hashCode() const;
    QString toString() const;
};

// One notification of a user (the query renames created_at to "date", user_id to "userId").
class NotificationModel {
public:
    QString id;
    QString title;
    QString message;
    std::optional<bool> read;
    std::optional<QString> data;
    DateTime date; // as written
    std::optional<QString> topic;
    std::optional<QString> userId;
    NotificationType type; // row key "notification_type"

    // A missing or unparsable "date" and a missing type fail the row.
    static NotificationModel fromMap(const Json& row);
    // "date" as whole milliseconds since the epoch.
    Json toMap() const;
    QString toJson() const;
    bool operator==(const NotificationModel&) const = default;
    size_t hashCode() const;
    QString toString() const;
};

} // namespace kv
