/*
 * Turns a notification's type into a colour, icon and label, and its date into a short age for the
 * list rows or a long one for the detail panel. The functions keep no state and take now from the
 * caller.
 */
#include "app/pages/notifications/desktop/notification_presentation.h"

#include "app/utils/relative_time.h"

namespace kv {

NotificationTypeMeta notificationTypeMeta(const QString& type) {
    if (type == QLatin1String("general")) return {KvColor::blue, KvIcon::material(MaterialIcons::notificationsNone), QStringLiteral("GENERAL")};
    if (type == QLatin1String("session")) return {KvColor::green, KvIcon::material(MaterialIcons::fitnessCenter), QStringLiteral("SESSION")};
    if (type == QLatin1String("pod")) return {KvColor::amber, KvIcon::material(MaterialIcons::memory), QStringLiteral("POD")};
    if (type == QLatin1String("alert")) return {KvColor::red, KvIcon::material(MaterialIcons::warning), QStringLiteral("ALERT")};
    return {KvColor::inkMuted, KvIcon::material(MaterialIcons::infoOutline), type.toUpper()};
}

QString shortTimeAgo(const DateTime& date, const DateTime& now) {
    // Whole seconds, cut towards zero: 59.9 seconds give 59 and still read "NOW".
    const int64_t seconds = (now.microsecondsSinceEpoch() - date.microsecondsSinceEpoch()) / 1000000;
    if (seconds < 60) return QStringLiteral("NOW");
    const int64_t minutes = seconds / 60, hours = minutes / 60, days = hours / 24;
    if (minutes < 60) return QString::number(minutes) + QStringLiteral("m");
    if (hours < 24) return QString::number(hours) + QStringLiteral("h");
    if (days < 7) return QString::number(days) + QStringLiteral("d");
    // From here the units are fixed lengths of 7, 30 and 365 days, not calendar ones: 29 days give
    // "4w", 75 give "2mo" and 364 give "12mo".
    if (days < 30) return QString::number(days / 7) + QStringLiteral("w");
    if (days < 365) return QString::number(days / 30) + QStringLiteral("mo");
    return QString::number(days / 365) + QStringLiteral("y");
}

QString longTimeAgo(const DateTime& date, const DateTime& now) { return relativeTimePhrase(date, now).toUpper(); }

} // namespace kv
