#pragma once

// Who plays in which team: the search for players that can join a team, and the mutations that
// add, create, remove and edit players and memberships. Each mutation keeps its holder alive
// for the whole call, passes through loading to data or error, writes its state only while the
// holder is still the same one, and (but for the managed-player update) refreshes the roster
// before it returns: the coach's roster and every session context are invalidated, and the team
// list and the team are reloaded.

#include "app/models/player_model.h"
#include "app/models/player_updates.h"
#include "app/models/sport_option_model.h"
#include "app/providers/players/create_player_result.h"
#include "platform/base/date_time.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace kv {

// The players that may join a team: the full list (at most 200) or, 300 ms after the last
// change of the search text, the matches of its words (at most 20); never a generic player.
class PlayerSearch : public Notifier<AsyncValue<std::vector<PlayerModel>>>, public FamilyMember<QString> {
public:
    AsyncValue<std::vector<PlayerModel>> build() override;
    // Replaces any pending search. Any text (spaces too) shows loading and searches 300 ms
    // later; an empty text loads the full list at once, without the loading state.
    void search(QString text);
    // Drops the pending search and loads the full list.
    void clearSearch();

private:
    QCoro::Task<void> loadAll(Ref owner);
    QCoro::Task<void> runSearch(Ref owner, QString text, uint64_t ticket);
    QString teamId_;
    uint64_t ticket_ = 0; // of the pending search; a new one makes it stale
};

// The create player page's busy flag.
class CreatePlayerLoading : public Notifier<bool> {
public:
    bool build() override { return false; }
    void startLoading() { setState(true); }
    void stopLoading() { setState(false); }
};

class AddPlayerToTeam : public Notifier<AsyncValue<std::monostate>> {
public:
    AsyncValue<std::monostate> build() override { return AsyncValue<std::monostate>::data({}); }
    // An active membership with role "player" (a former one is reactivated). False on failure.
    QCoro::Task<bool> addPlayer(QString playerId, QString teamId);
};

// What the create player page fills in.
struct CreatePlayerFormData {
    QString firstName;
    QString lastName;
    std::optional<QString> position = std::nullopt;
    std::optional<QString> contactNumber = std::nullopt;
    std::optional<QString> ageGroup = std::nullopt;
    std::optional<QString> school = std::nullopt;
    std::optional<QString> club = std::nullopt;
    std::optional<QString> idNumber = std::nullopt;
    std::optional<double> heightCm = std::nullopt;
    std::optional<double> weightKg = std::nullopt;
    std::optional<DateTime> dateOfBirth = std::nullopt;
    QString role = QStringLiteral("player"); // the membership is always made with role "player"
};

using CreateManagedPlayerResult = CreatePlayerResult;

class CreateManagedPlayer : public Notifier<AsyncValue<std::optional<QString>>> {
public:
    AsyncValue<std::optional<QString>> build() override { return AsyncValue<std::optional<QString>>::data(std::nullopt); }
    // A coach-managed player of the signed-in coach, with a membership of the team when the id
    // is not empty; `primarySport` becomes the preferred sport. Without a user: "User not
    // authenticated", nothing sent.
    QCoro::Task<CreateManagedPlayerResult> createPlayer(CreatePlayerFormData formData, QString primarySport,
                                                        std::vector<PlayerSportModel> sports, QString teamId);
};

class RemovePlayerFromTeam : public Notifier<AsyncValue<std::monostate>> {
public:
    AsyncValue<std::monostate> build() override { return AsyncValue<std::monostate>::data({}); }
    // Ends the membership (inactive, left now); a failure is thrown to the caller.
    QCoro::Task<void> removePlayer(QString teamPlayerId, QString teamId);
};

class UpdateTeamPlayer : public Notifier<AsyncValue<std::monostate>> {
public:
    AsyncValue<std::monostate> build() override { return AsyncValue<std::monostate>::data({}); }
    // The membership's role, and its jersey number and notes when given. False on failure.
    QCoro::Task<bool> updatePlayer(TeamPlayerUpdate update, QString teamId);
};

struct UpdateManagedPlayerResult {
    bool success = false;
    bool sportsSaved = true;                            // false only when the profile saved and the sports did not
    std::optional<QString> sportsError = std::nullopt; // the user's text of that failure
};

class UpdateManagedPlayer : public Notifier<AsyncValue<std::monostate>> {
public:
    AsyncValue<std::monostate> build() override { return AsyncValue<std::monostate>::data({}); }
    // Writes only the given profile fields, then replaces the sports when any are given. No
    // roster refresh; the player's sports holder is invalidated.
    QCoro::Task<UpdateManagedPlayerResult> updatePlayer(QString playerId, std::optional<QString> position,
                                                        ManagedPlayerUpdate update, std::vector<PlayerSportModel> sports);
};

extern const NotifierProviderFamily<PlayerSearch, QString> playerSearchProvider;
extern const NotifierProvider<CreatePlayerLoading> createPlayerLoadingProvider;
extern const NotifierProvider<AddPlayerToTeam> addPlayerToTeamProvider;
extern const NotifierProvider<CreateManagedPlayer> createManagedPlayerProvider;
extern const NotifierProvider<RemovePlayerFromTeam> removePlayerFromTeamProvider;
extern const NotifierProvider<UpdateTeamPlayer> updateTeamPlayerProvider;
extern const NotifierProvider<UpdateManagedPlayer> updateManagedPlayerProvider;

} // namespace kv
