#pragma once

// The roster's add player form: its record and its operations, the holder that creates the
// player with every ticked team, and the fixed position names of a sport.

#include "app/models/sport_option_model.h"
#include "app/models/team_model.h"
#include "app/providers/players/create_player_result.h"
#include "platform/base/date_time.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <vector>

namespace kv {

// One team the new player joins.
struct TeamAssignment {
    QString teamId{};
    std::optional<QString> jerseyNumber = std::nullopt;
    QString role = QStringLiteral("player");
    bool operator==(const TeamAssignment&) const = default;
};

struct DesktopAddPlayerFormData {
    QString firstName{};
    QString lastName{};
    QString position{}; // empty for none
    std::optional<QString> contactNumber = std::nullopt;
    QString ageGroup{};
    std::optional<QString> school = std::nullopt;
    std::optional<QString> club = std::nullopt;
    std::optional<QString> idNumber = std::nullopt;
    std::optional<double> heightCm = std::nullopt;
    std::optional<double> weightKg = std::nullopt;
    std::optional<DateTime> dateOfBirth = std::nullopt;
    std::vector<TeamAssignment> teamAssignments{}; // in the order the teams were ticked

    // Both names (trimmed) and the age group set, and at least one team.
    bool isValid() const;
    bool operator==(const DesktopAddPlayerFormData&) const = default;
};

class DesktopAddPlayerForm : public Notifier<DesktopAddPlayerFormData> {
public:
    DesktopAddPlayerFormData build() override { return {}; }
    void setFirstName(QString text);
    void setLastName(QString text);
    void setContactNumber(QString text);
    void setAgeGroup(QString text);
    void setPosition(QString text);
    void setSchool(std::optional<QString> text);
    void setClub(std::optional<QString> text);
    void setIdNumber(std::optional<QString> text);
    void setHeightCm(std::optional<double> value);
    void setWeightKg(std::optional<double> value);
    void setDateOfBirth(std::optional<DateTime> value);
    // Appends the team (role "player", no jersey) unless it has no id or is already there.
    void addTeamAssignment(const TeamModel& team);
    void removeTeamAssignment(const QString& teamId);
    void updateJerseyNumber(const QString& teamId, std::optional<QString> jerseyNumber);
    void updateRole(const QString& teamId, QString role);
    void reset();

private:
    template <typename F>
    void change(F&& edit) {
        DesktopAddPlayerFormData next = state();
        edit(next);
        setState(std::move(next));
    }
};

using DesktopCreatePlayerResult = CreatePlayerResult;

// Data holds the id of the player created last. A player made by an attempt whose further
// teams failed is kept: the next attempt with the same names adds only the memberships still
// missing, instead of making a second player.
class DesktopCreatePlayer : public Notifier<AsyncValue<std::optional<QString>>> {
public:
    AsyncValue<std::optional<QString>> build() override { return AsyncValue<std::optional<QString>>::data(std::nullopt); }
    // Never throws: a refused or failed attempt ends in the error state and a result without id.
    QCoro::Task<DesktopCreatePlayerResult> createPlayerWithTeams(DesktopAddPlayerFormData formData, std::vector<PlayerSportModel> sports);
    void reset();

private:
    std::optional<QString> createdId_;   // of a player whose memberships are not all made yet
    QString createdName_;                // its trimmed names
    std::set<QString> joinedTeams_;      // the teams it has joined so far
};

extern const NotifierProvider<DesktopAddPlayerForm> desktopAddPlayerFormProvider;
extern const NotifierProvider<DesktopCreatePlayer> desktopCreatePlayerProvider;

// The usual position names of a sport (compared in lower case); a generic list for any other.
QStringList getPositionsForSport(const QString& sport);

} // namespace kv
