#pragma once

#include "app/models/coach_player_list_item.h"
#include "app/models/player_updates.h"
#include "app/models/player_model.h"
#include "app/models/sport_option_model.h"
#include "app/models/team_model.h"
#include "app/models/team_player_model.h"
#include "app/models/user_model.h"
#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

namespace kv {

// One player of the coach's roster with the player's active memberships.
struct CoachPlayerWithTeams {
    PlayerModel player;
    std::vector<PlayerTeamMembershipSummary> teams;
};

// Arguments of TeamService::createManagedPlayer.
struct ManagedPlayerInput {
    std::optional<QString> firstName = std::nullopt;
    std::optional<QString> lastName = std::nullopt;
    std::optional<QString> position = std::nullopt;
    std::optional<QString> ageGroup = std::nullopt;
    std::optional<QString> preferredSport = std::nullopt;
    std::optional<QString> contactNumber = std::nullopt;
    std::optional<QString> school = std::nullopt;
    std::optional<QString> club = std::nullopt;
    std::optional<QString> idNumber = std::nullopt;
    std::optional<double> heightCm = std::nullopt;
    std::optional<double> weightKg = std::nullopt;
    std::optional<DateTime> dateOfBirth = std::nullopt;
    QString coachId;
    QString createdByUserId;
    std::optional<QString> teamId = std::nullopt;
    std::optional<QString> jerseyNumber = std::nullopt;
    std::optional<QString> role = std::nullopt;
    std::vector<PlayerSportModel> sports;
};

// Teams, memberships, players and player sports of the signed-in coach.
class TeamService {
public:
    explicit TeamService(ClientSource client) : client_(std::move(client)) {}
    QCoro::Task<std::vector<TeamModel>> getTeams(UserModel user);
    // An empty TeamModel when the team does not exist (or may not be read).
    QCoro::Task<TeamModel> getTeam(QString teamId);
    QCoro::Task<void> addTeam(Json object);
    // Throws NotFoundException when no team the user may change has the id.
    QCoro::Task<void> updateTeam(TeamModel team);
    QCoro::Task<void> deleteTeam(QString teamId);

    QCoro::Task<std::vector<TeamPlayerModel>> getTeamPlayers(QString teamId);
    // Maps {"id", "team_id"} of the player's active memberships.
    QCoro::Task<std::vector<Json>> getPlayerTeamIds(QString playerId);
    // A player who left the team gets his old membership back, active, with its jersey number and
    // role unless new ones are given; a first membership without a role is a "player".
    QCoro::Task<TeamPlayerModel> addPlayerToTeam(QString playerId, QString teamId,
                                                 std::optional<QString> jerseyNumber = std::nullopt,
                                                 std::optional<QString> role = std::nullopt);
    QCoro::Task<void> removePlayerFromTeamById(QString teamPlayerId);
    QCoro::Task<void> removePlayerFromTeam(QString teamPlayerId);
    QCoro::Task<void> updateTeamPlayer(TeamPlayerUpdate update);
    QCoro::Task<std::vector<CoachPlayerWithTeams>> getCoachPlayers(QString coachId);
    QCoro::Task<std::vector<PlayerModel>> getAvailablePlayers(QString teamId);
    QCoro::Task<std::vector<PlayerModel>> searchAvailablePlayers(QString text, QString teamId);
    QCoro::Task<std::vector<PlayerModel>> getGenericPlayers();

    // The id of the new player (none when the returned row has no id).
    QCoro::Task<std::optional<QString>> createManagedPlayer(ManagedPlayerInput input);
    QCoro::Task<void> updateManagedPlayer(QString playerId, std::optional<QString> position,
                                          ManagedPlayerUpdate update = {});
    QCoro::Task<void> updatePlayerWeight(QString playerId, double weightKg);
    QCoro::Task<std::vector<PlayerSportModel>> getPlayerSports(QString playerId);
    QCoro::Task<void> setPlayerSports(QString playerId, std::vector<PlayerSportModel> sports);
    QCoro::Task<void> replacePlayerSports(QString playerId, std::vector<PlayerSportModel> sports);

    // The $where of SearchAvailablePlayers for the words of `text` (null when no word is left).
    static Json searchAvailableWhere(const QString& text, const QString& teamId);

private:
    ClientSource client_;
};

} // namespace kv
