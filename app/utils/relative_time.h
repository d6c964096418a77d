#pragma once

#include "platform/base/date_time.h"

#include <QString>

namespace kv {

// The English phrase for the time from moment to now, ending in " ago" ("5 minutes ago",
// "about an hour ago"); a moment in the future reads as "a moment ago".
QString relativeTimePhrase(const DateTime& moment, const DateTime& now);

} // namespace kv
