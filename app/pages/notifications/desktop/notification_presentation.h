#pragma once
// How the inbox shows a notification's type and age.

#include "app/design_system/kv_icon.h"
#include "app/theme/kv/kv_tokens.h"
#include "platform/base/date_time.h"

#include <QString>

namespace kv {

struct NotificationTypeMeta {
    KvColor color;
    KvIcon icon;
    QString label;
};
// general, session, pod and alert have their own colour, icon and label; any other value the
// muted ink, the information icon and the value in upper case.
NotificationTypeMeta notificationTypeMeta(const QString& type);

// "NOW", "5m", "3h", "2d", "1w", "4mo", "2y" (whole units, truncated; the future is "NOW").
QString shortTimeAgo(const DateTime& date, const DateTime& now);
// The relative time phrase in capitals: "5 MINUTES AGO".
QString longTimeAgo(const DateTime& date, const DateTime& now);

} // namespace kv
