#pragma once

#include "platform/base/clock.h"
#include "platform/base/date_time.h"

#include <QString>

namespace kv {

// How long ago a past time was, in English: "a moment ago", "2 minutes ago", "about an hour
// ago", "a day ago", "about a year ago", "3 years ago"; a time in the future reads "a moment ago".
// Counts are rounded to the nearest whole number, halves away from zero.
QString relativeTimeAgo(const DateTime& then, const Clock& clock = Clock::instance());
// The phrase alone for an elapsed number of seconds ("about an hour").
QString relativeTimePhrase(double elapsedSeconds);

} // namespace kv
