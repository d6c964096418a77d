/*
 * Turns the full list of notifications into what the inbox shows: one function filters by type and
 * search text and sorts by date, the other counts the records of each type. Both work on the list
 * they are given and leave it unchanged.
 */
#include "app/providers/notifications/notification_filters.h"

#include <algorithm>

namespace kv {

std::vector<NotificationModel> applyNotificationFilters(const std::vector<NotificationModel>& list, const QString& search,
                                                        const QString& category) {
    // Trimming makes a search of spaces alone equal to no search.
    const QString q = search.trimmed().toLower();
    const bool anyType = category == kAllNotificationTypes;
    std::vector<NotificationModel> out;
    out.reserve(list.size());
    QString haystack;
    for (const NotificationModel& n : list) {
        if (!anyType && n.type.value != category) continue;
        if (!q.isEmpty()) {
            // One buffer serves all records; the space keeps the end of a title from joining the
            // start of the message into a false match.
            haystack.clear();
            haystack.append(n.title).append(QLatin1Char(' ')).append(n.message);
            if (!haystack.contains(q, Qt::CaseInsensitive)) continue;
        }
        out.push_back(n);
    }
    std::stable_sort(out.begin(), out.end(), [](const NotificationModel& a, const NotificationModel& b) {
        return a.date.microsecondsSinceEpoch() > b.date.microsecondsSinceEpoch();
    });
    return out;
}

std::vector<NotificationTypeCount> notificationTypeCounts(const std::vector<NotificationModel>& list) {
    std::vector<NotificationTypeCount> types;
    for (const NotificationModel& n : list) {
        auto it = std::find_if(types.begin(), types.end(), [&](const NotificationTypeCount& t) { return t.value == n.type.value; });
        if (it == types.end()) types.push_back({n.type.value, 1});
        else ++it->count;
    }
    std::stable_sort(types.begin(), types.end(), [](const NotificationTypeCount& a, const NotificationTypeCount& b) { return a.count > b.count; });
    // Added after sorting, so it stays first: types a, b, b give all 3, b 2, a 1.
    types.insert(types.begin(), {kAllNotificationTypes, int(list.size())});
    return types;
}

} // namespace kv
