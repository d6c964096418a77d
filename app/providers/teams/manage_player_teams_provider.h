#pragma once

// A player's active memberships and sports, and the membership toggle of the manage-teams
// dialog.

#include "app/models/sport_option_model.h"
#include "platform/base/json_fwd.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <variant>
#include <vector>

namespace kv {

// The player's active memberships as maps of "id" (the membership row) and "team_id".
extern const FutureProviderFamily<std::vector<Json>, QString> playerTeamIdsProvider;
// The player's memberships read again (after a failed load).
void reloadPlayerTeamIds(ProviderContainer& container, const QString& playerId);
// The player's sports, oldest first.
extern const FutureProviderFamily<std::vector<PlayerSportModel>, QString> playerSportsProvider;

class TogglePlayerTeam : public Notifier<AsyncValue<std::monostate>> {
public:
    AsyncValue<std::monostate> build() override { return AsyncValue<std::monostate>::data({}); }
    // Ends the player's membership of the team when `memberships` (the player's current list)
    // has one, else adds an active one. Then starts reloading the team list and the team
    // without waiting, and invalidates the player's memberships; the coach's roster is left to
    // the caller. False on failure.
    QCoro::Task<bool> toggle(std::vector<Json> memberships, QString playerId, QString teamId);
};
extern const NotifierProvider<TogglePlayerTeam> togglePlayerTeamProvider;

} // namespace kv
