#pragma once
// What the team page and its two tables show of a team, a membership and a session, and the
// orders the tables sort in.

#include "app/models/session_model.h"
#include "app/models/team_model.h"
#include "app/models/team_player_model.h"
#include "platform/base/clock.h"

#include <QString>
#include <optional>
#include <vector>

namespace kv {

// "SOCCER · ACADEMY · U16": sport, level and age group trimmed, the empty ones left out.
QString teamBannerFacts(const TeamModel& team);
// The trimmed name, else "Untitled Team".
QString teamBannerTitle(const TeamModel& team);

// "Captain", "Vice Captain", "Starter", "Reserve", else "Player".
QString teamRoleLabel(const std::optional<QString>& role);
// The first letters of the first and last words of a name, "?" without one.
QString teamPlayerInitials(const QString& displayName);
// "TODAY", "YESTERDAY", "3 DAYS AGO", "1 WEEK AGO", "12 MONTHS AGO", "1 YEAR AGO"; "—" without a date.
QString teamJoinedLabel(const std::optional<DateTime>& joinedAt, const Clock& clock = Clock::instance());
// Memberships with a player, sorted by "name", "position", "role" or "joined" (the latest
// first when ascending; undated last).
std::vector<TeamPlayerModel> sortTeamPlayers(std::vector<TeamPlayerModel> rows, const QString& key, bool ascending);

// A session whose activity is exactly "match".
bool teamSessionIsMatch(const SessionModel& session);
// The trimmed name, else "Untitled Session".
QString teamSessionTitle(const SessionModel& session);
// "TODAY", "YESTERDAY", the weekday within six days, else "MAR 5, 2025"; "—" without a date.
QString teamSessionDateText(const std::optional<DateTime>& date, const Clock& clock = Clock::instance());
// "90m" from the expected minutes, else from start to end; "—" when neither gives minutes.
QString teamSessionDurationText(const SessionModel& session);
// Sessions by "name", "type" (matches first) or "date" (undated last when ascending).
std::vector<SessionModel> sortTeamSessions(std::vector<SessionModel> rows, const QString& key, bool ascending);

} // namespace kv
