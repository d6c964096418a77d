#pragma once

// Small pure functions that turn domain data into the words the screens show or into the keys
// they group by. None keeps state or fails on missing data.

#include "app/models/session_model.h"
#include "app/models/sport_option_model.h"
#include "platform/base/clock.h"
#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace kv {

// Position groups: a map from "position" and "sport|position" (lower case) to a group name.
using PositionGroupTable = std::map<QString, QString>;

// The built-in group of a position in a sport ("football" reads as soccer), else the first sport
// that knows the position; empty when none does.
QString fallbackPositionGroup(const std::optional<QString>& sport, const QString& position);
// Table of backend rows with "position", "position_group" and "sport"; later rows win.
PositionGroupTable tablePositionGroupsFromRows(const std::vector<Json>& rows);
// The table's "sport|position" entry, else its "position" entry, else the built-in group.
QString positionGroupFor(const QString& position, const std::optional<QString>& sport, const PositionGroupTable& table);

// Whole years since the date of birth (local calendar); none without a date or for a future one.
std::optional<int> chronologicalAgeYears(const std::optional<DateTime>& dateOfBirth, const Clock& clock = Clock::instance());
// "17 yrs · U18 · Wing": the parts present, joined with " · ".
QString formatPlayerIdentityLine(std::optional<int> age, const std::optional<QString>& category, const std::optional<QString>& position);
// The code of the category whose code, else label, equals the text ignoring case; else the
// trimmed text; none for no text.
std::optional<QString> normalizePlayingCategoryCode(const std::optional<QString>& text, const std::vector<PlayingCategoryModel>& categories);

// Names of at most 10 characters as they are; one long word cut to 10; else "First L.".
QString shortPlayerLabel(const QString& name);

// The number ending a generic player's name ("Player 12" -> 12); 2^30 without one.
int genericPlayerOrdinal(const std::optional<QString>& name);
// The list with only the first `limit` generic players (by their ordinal) kept, in place.
std::vector<SessionPlayerModel> applyGenericRosterLimit(const std::vector<SessionPlayerModel>& players, std::optional<int> limit);

// "Pod 7" for a name ending in five digits, "-" and a number; none otherwise.
std::optional<QString> formatPodName(const QString& name);

namespace UserRoles {
// 1 "Player", 2 "Coach", 3 "Parent", 4 "Admin"; none for any other id.
std::optional<QString> nameOf(std::optional<int> roleId);
} // namespace UserRoles

} // namespace kv
