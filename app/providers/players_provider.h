#pragma once

#include "app/models/coach_player_list_item.h"
#include "app/models/player_model.h"
#include "platform/state/provider.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class PlayerPerformance;
struct CoachPlayerWithTeams;

// The signed-in coach's roster: every player the coach owns, created or has in an active team,
// by first name (absent names last), then id. Rebuilt when the user changes; fails with "User
// not authenticated" while nobody is signed in.
extern const FutureProvider<std::vector<CoachPlayerListItem>> coachPlayersProvider;
// The roster without its generic players.
extern const FutureProvider<std::vector<CoachPlayerListItem>> browseablePlayersProvider;
// The number of the coach's players every page shows: the players of the roster without its
// generic ones (each once, whatever his teams).
int64_t squadPlayerCount(const std::vector<CoachPlayerListItem>& roster);
// The roster's player with that id, or none when the roster has none.
extern const FutureProviderFamily<std::optional<PlayerModel>, QString> playerByIdProvider;

// The roster page's sort key: "name", "team", "position", "age_group" or "last_session".
class PlayerSortOrder : public Notifier<QString> {
public:
    QString build() override { return QStringLiteral("name"); }
    void set(QString key) { setState(std::move(key)); }
};
// The roster's team filter: "all", or a team's id or name.
class PlayerTeamFilter : public Notifier<QString> {
public:
    QString build() override { return QStringLiteral("all"); }
    void set(QString team) { setState(std::move(team)); }
};
extern const NotifierProvider<PlayerSortOrder> playerSortOrderProvider;
extern const NotifierProvider<PlayerTeamFilter> playerTeamFilterProvider;

// A player's load snapshot from the row alone (sessions, ACWR, acute and chronic HMLD), or none
// when the player has neither load figures nor any history.
std::shared_ptr<const PlayerPerformance> playerPerformanceSnapshot(const PlayerModel& player);
// The roster entries of the service's rows, in order.
std::vector<CoachPlayerListItem> coachPlayerListItems(std::vector<CoachPlayerWithTeams> rows);

} // namespace kv
