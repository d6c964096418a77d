#pragma once

#include "app/models/coach_player_list_item.h"
#include "app/models/team_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

namespace kv {

// The signed-in coach's teams (own teams by name, then the generic ones) with their counts and
// last and next sessions. Rebuilt whenever the signed-in user changes; stays loading while no
// user with an id is known.
class TeamsNotifier : public AsyncNotifier<std::vector<TeamModel>> {
public:
    QCoro::Task<std::vector<TeamModel>> build() override;

    // The list again; the shown list stays until the new list or the error arrives. Without a
    // user the state becomes the error "User not authenticated".
    QCoro::Task<void> refresh();
    // The list again, through the loading state.
    QCoro::Task<void> reloadData();
    // Soft-deletes the team and starts a refresh without waiting for it. A failed delete leaves
    // the list as it is and is thrown to the caller.
    QCoro::Task<void> deleteTeam(QString teamId);
};

// One team by id with its active memberships. An unknown id gives an empty team (no id); an
// empty id the error "Invalid team ID: ID cannot be empty" without a request.
class TeamNotifier : public Notifier<AsyncValue<TeamModel>>, public FamilyMember<QString> {
public:
    AsyncValue<TeamModel> build() override;
    // The team again without passing through the loading state.
    QCoro::Task<void> refresh();

private:
    QCoro::Task<void> load(Ref owner);
};

// The team list's sort key: "name", "players", "sessions", "newest" or "sport".
class TeamSortOrder : public Notifier<QString> {
public:
    QString build() override { return QStringLiteral("name"); }
    void set(QString key) { setState(std::move(key)); }
};

// The team list's sport filter: "all" or a sport name in lower case.
class TeamSportFilter : public Notifier<QString> {
public:
    QString build() override { return QStringLiteral("all"); }
    void set(QString sport) { setState(std::move(sport)); }
};

// The team the create forms are filling in; starts as an empty team.
class CreateTeamState : public Notifier<TeamModel> {
public:
    TeamModel build() override { return TeamModel(); }

    // Each replaces one field of the held team; none clears it.
    void setName(std::optional<QString> name);
    void setSport(std::optional<QString> sport);
    void setDescription(std::optional<QString> description);
    void setAgeGroup(std::optional<QString> ageGroup);
    void setLevel(std::optional<QString> level);
    void setLocation(std::optional<QString> location);
    void setContactEmail(std::optional<QString> email);
    void setSeason(std::optional<QString> season);

    // Inserts the team for the signed-in coach, then waits for the team list's refresh. An
    // insert failure is thrown and leaves the list as it was. The held team is kept.
    QCoro::Task<void> addTeam(TeamModel team);
};

// The create forms' busy flag.
class CreateTeamLoading : public Notifier<bool> {
public:
    bool build() override { return false; }
    void startLoading() { setState(true); }
    void stopLoading() { setState(false); }
};

// Stores the team's changes, then reads the team and the team list afresh (waiting for both).
// A failed update is thrown and nothing is read again.
QCoro::Task<void> updateTeam(ProviderContainer* container, TeamModel team);
// Ends the memberships one after another, stopping at the first failure, which is thrown once
// the coach's roster, the team list and the teams of every given membership have been told to
// load afresh (which happens in any case).
QCoro::Task<void> removePlayerMemberships(ProviderContainer* container, std::vector<PlayerTeamMembershipSummary> memberships);

// After team memberships changed: the coach's roster and every session's context (its teams'
// players) are invalidated. The team holders are each caller's to read again.
void invalidateMembershipReaders(ProviderContainer& container);

extern const AsyncNotifierProvider<TeamsNotifier> teamsProvider;
// teamsProvider without the generic teams (order kept); loading and errors pass through.
extern const Provider<AsyncValue<std::vector<TeamModel>>> browseableTeamsProvider;
extern const NotifierProviderFamily<TeamNotifier, QString> teamProvider;
extern const NotifierProvider<TeamSortOrder> teamSortOrderProvider;
extern const NotifierProvider<TeamSportFilter> teamSportFilterProvider;
extern const NotifierProvider<CreateTeamState> createTeamStateProvider;
extern const NotifierProvider<CreateTeamLoading> createTeamLoadingProvider;

} // namespace kv
