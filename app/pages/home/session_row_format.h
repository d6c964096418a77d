#pragma once
// The texts and icons the home page's session rows share.

#include "app/design_system/kv_icon.h"
#include "app/models/display_units.h"
#include "platform/base/date_time.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace kv {

struct CalendarSession;

// "1 player", else "<n> players".
QString playerCountLabel(long long count);
// "Rugby", "Soccer" (also for football), "Hockey", "Netball", "Cricket"; anything else "General".
QString sportName(const std::optional<QString>& sport);
KvIcon sportIcon(const std::optional<QString>& sport);
// The weekday's English name from fixed lists: "Monday", or "MON" when short.
QString weekdayName(const DateTime& date, bool short_);
// "MON 18:30".
QString sessionDayTimeLabel(const DateTime& date);
// The stats after the player count: of a completed session, how many players synced when fewer
// than the players did, then the distance and top speed over them (a top speed above 12.5 m/s
// reads "—"), else the expected minutes and, when withTemplate, the template name.
QStringList sessionStats(const CalendarSession& session, DistanceUnit distance, SpeedUnit speed, bool withTemplate);

} // namespace kv
