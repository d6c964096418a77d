#pragma once
// What the inbox shows of the list: the records kept by the search and the type, newest first,
// and the type chips with their counts.

#include "app/models/notification_model.h"

#include <QString>
#include <vector>

namespace kv {

inline const QString kAllNotificationTypes = QStringLiteral("all");

// The records of category ("all" or a type value, exactly) whose title, a space and message,
// lower-cased, contain the trimmed, lower-cased search; newest first.
std::vector<NotificationModel> applyNotificationFilters(const std::vector<NotificationModel>& list, const QString& search,
                                                        const QString& category);

struct NotificationTypeCount {
    QString value; // "all" for the first chip
    int count = 0;
    bool operator==(const NotificationTypeCount&) const = default;
};
// "all" with the total, then every type present by count, largest first (ties keep the order of
// their first occurrence in the list). Search and category do not change them.
std::vector<NotificationTypeCount> notificationTypeCounts(const std::vector<NotificationModel>& list);

} // namespace kv
