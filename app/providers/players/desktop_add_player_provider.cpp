/*
 * Keeps the add player form and creates a player from it together with the team memberships. The
 * form's edits each copy the state, change the copy and set it. createPlayerWithTeams checks the
 * form, creates the player with the first team in one service call, then adds the other teams one
 * by one. createdId_, createdName_ and joinedTeams_ carry the progress of a half finished attempt
 * into the next call, and they are cleared once every team is joined.
 */
#include "app/providers/players/desktop_add_player_provider.h"
#include "app/utils/error_texts.h"

#include "app/providers/auth_providers.h"
#include "app/providers/players_provider.h"
#include "app/providers/service_providers.h"
#include "app/providers/teams/roster_mutation.h"
#include "app/providers/teams/teams_provider.h"
#include "app/services/service_support.h"
#include "app/services/team_service.h"
#include "platform/base/exception_text.h"

namespace kv {

namespace {

using CreateState = AsyncValue<std::optional<QString>>;

// Blank text becomes none, unlike in trimmedKept, where a value that trims to nothing stays as an
// empty string.
std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

std::optional<QString> trimmedKept(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    return text->trimmed();
}

// Wraps a message as an error state, for attempts turned down before any service call.
CreateState refusal(const QString& message) {
    return CreateState::error(std::make_exception_ptr(ServiceException(message)));
}

// The team's name as the list holds it, else "Team".
QString teamNameOf(ProviderContainer& container, const QString& teamId) {
    // Only reads the list as it stands and never waits for it; a list that failed or is not loaded
    // gives the fallback name.
    const AsyncValue<std::vector<TeamModel>> teams = container.read(teamsProvider);
    if (const std::vector<TeamModel>* list = teams.hasError() ? nullptr : teams.valueOrNull())
        for (const TeamModel& t : *list)
            if (t.id == teamId && t.name && !t.name->isEmpty()) return *t.name;
    return QStringLiteral("Team");
}

} // namespace

// The names are trimmed for the check only. The age group is tested as it stands, so one made of
// spaces would pass.
bool DesktopAddPlayerFormData::isValid() const {
    return !firstName.trimmed().isEmpty() && !lastName.trimmed().isEmpty() && !ageGroup.isEmpty() && !teamAssignments.empty();
}

// The setters store text exactly as typed, so a field can hold a trailing space while the user is
// still writing; trimming waits until the player is created.
void DesktopAddPlayerForm::setFirstName(QString text) { change([&](auto& d) { d.firstName = std::move(text); }); }
void DesktopAddPlayerForm::setLastName(QString text) { change([&](auto& d) { d.lastName = std::move(text); }); }
void DesktopAddPlayerForm::setContactNumber(QString text) { change([&](auto& d) { d.contactNumber = std::move(text); }); }
void DesktopAddPlayerForm::setAgeGroup(QString text) { change([&](auto& d) { d.ageGroup = std::move(text); }); }
void DesktopAddPlayerForm::setPosition(QString text) { change([&](auto& d) { d.position = std::move(text); }); }
void DesktopAddPlayerForm::setSchool(std::optional<QString> text) { change([&](auto& d) { d.school = std::move(text); }); }
void DesktopAddPlayerForm::setClub(std::optional<QString> text) { change([&](auto& d) { d.club = std::move(text); }); }
void DesktopAddPlayerForm::setIdNumber(std::optional<QString> text) { change([&](auto& d) { d.idNumber = std::move(text); }); }
void DesktopAddPlayerForm::setHeightCm(std::optional<double> value) { change([&](auto& d) { d.heightCm = value; }); }
void DesktopAddPlayerForm::setWeightKg(std::optional<double> value) { change([&](auto& d) { d.weightKg = value; }); }
void DesktopAddPlayerForm::setDateOfBirth(std::optional<DateTime> value) { change([&](auto& d) { d.dateOfBirth = value; }); }

void DesktopAddPlayerForm::addTeamAssignment(const TeamModel& team) {
    if (!team.id) return;
    // Keeps team ids unique in the list, so adding a team twice leaves its jersey number and role
    // as they were.
    for (const TeamAssignment& a : state().teamAssignments)
        if (a.teamId == *team.id) return;
    change([&](auto& d) { d.teamAssignments.push_back(TeamAssignment{.teamId = *team.id}); });
}

// An id that is not in the list changes nothing, though the state is still set again.
void DesktopAddPlayerForm::removeTeamAssignment(const QString& teamId) {
    change([&](auto& d) { std::erase_if(d.teamAssignments, [&](const TeamAssignment& a) { return a.teamId == teamId; }); });
}

void DesktopAddPlayerForm::updateJerseyNumber(const QString& teamId, std::optional<QString> jerseyNumber) {
    change([&](auto& d) {
        for (TeamAssignment& a : d.teamAssignments)
            if (a.teamId == teamId) a.jerseyNumber = jerseyNumber;
    });
}

void DesktopAddPlayerForm::updateRole(const QString& teamId, QString role) {
    change([&](auto& d) {
        for (TeamAssignment& a : d.teamAssignments)
            if (a.teamId == teamId) a.role = role;
    });
}

void DesktopAddPlayerForm::reset() { setState({}); }

// Also forgets a half finished player, so the next attempt creates a new one even under the same
// names.
void DesktopCreatePlayer::reset() {
    createdId_.reset();
    createdName_.clear();
    joinedTeams_.clear();
    setState(CreateState::data(std::nullopt));
}

QCoro::Task<DesktopCreatePlayerResult> DesktopCreatePlayer::createPlayerWithTeams(DesktopAddPlayerFormData formData,
                                                                                  std::vector<PlayerSportModel> sports) {
    // The two checks return before the loading state and before the kept player is looked at, so a
    // refused attempt does not lose the progress of an earlier one. They also guarantee that
    // front() on the teams and on the sports is valid further down.
    if (!formData.isValid()) {
        setState(refusal(QStringLiteral("Please fill in all required fields and select at least one team")));
        co_return DesktopCreatePlayerResult{};
    }
    if (sports.empty()) {
        setState(refusal(QStringLiteral("Select at least one sport")));
        co_return DesktopCreatePlayerResult{};
    }
    RosterMutationCall call(ref());
    setState(CreateState::loading());
    ProviderContainer* container = &call.container();
    const std::optional<UserModel> user = ref().read(userStateProvider);
    std::shared_ptr<TeamService> service = ref().read(teamServiceProvider);
    const QString first = formData.firstName.trimmed(), last = formData.lastName.trimmed();
    const QString name = first + QLatin1Char(' ') + last;
    // A kept player of other names is not this one: start afresh.
    if (createdId_ && createdName_ != name) {
        createdId_.reset();
        joinedTeams_.clear();
    }
    // Set when an earlier attempt created this player but not all memberships; the creation block
    // is then skipped and only memberships are worked on.
    std::optional<QString> playerId = createdId_;
    std::exception_ptr failure;
    try {
        // Thrown inside the try so that a missing login takes the same path as a service error:
        // logged, shown as the error state and returned as a result without id.
        if (!user || !user->id || user->id->isEmpty()) throw ServiceException(QStringLiteral("User not authenticated"));
        const TeamAssignment& firstTeam = formData.teamAssignments.front();
        if (!playerId) {
            // The first sport flagged primary gives the preferred sport, and without a flag the
            // first in the list does. For rugby followed by cricket with cricket flagged, it is
            // cricket.
            const PlayerSportModel* primary = &sports.front();
            for (const PlayerSportModel& s : sports)
                if (s.is_primary) {
                    primary = &s;
                    break;
                }
            ManagedPlayerInput input;
            input.firstName = first;
            input.lastName = last;
            input.position = formData.position;
            input.ageGroup = formData.ageGroup;
            input.preferredSport = primary->sport_value;
            input.contactNumber = trimmedOrNone(formData.contactNumber);
            input.school = trimmedKept(formData.school);
            input.club = trimmedKept(formData.club);
            input.idNumber = trimmedKept(formData.idNumber);
            input.heightCm = formData.heightCm;
            input.weightKg = formData.weightKg;
            input.dateOfBirth = formData.dateOfBirth;
            input.coachId = *user->id;
            input.createdByUserId = *user->id;
            // The first team travels with the creation itself, which is why joinedTeams_ starts
            // with it and the loop below skips it.
            input.teamId = firstTeam.teamId;
            input.jerseyNumber = firstTeam.jerseyNumber;
            input.role = firstTeam.role;
            input.sports = sports;
            playerId = co_await service->createManagedPlayer(std::move(input));
            if (!playerId) throw ServiceException(QStringLiteral("Failed to create player"));
            // Recorded right after the creation and before any further team is tried, because a
            // failure in the loop must leave enough behind for the next attempt to continue.
            createdId_ = playerId;
            createdName_ = name;
            joinedTeams_ = {firstTeam.teamId};
        }
        for (const TeamAssignment& a : formData.teamAssignments) {
            // With teams A, B and C where B fails, the set holds only A. The next attempt skips A
            // and tries B and C.
            if (joinedTeams_.count(a.teamId)) continue;
            std::exception_ptr teamFailure;
            try {
                co_await service->addPlayerToTeam(*playerId, a.teamId, a.jerseyNumber, a.role);
            } catch (...) {
                teamFailure = std::current_exception();
            }
            // The first team that fails ends the loop, so later teams are not tried in this
            // attempt. The new exception names the team and carries the cause's text; the outer
            // catch turns it into the error state.
            if (teamFailure)
                throw ServiceException(QStringLiteral("The player was created, but could not join ") + teamNameOf(*container, a.teamId) +
                                       QStringLiteral(": ") + userErrorText(teamFailure) +
                                       QStringLiteral(" Press CREATE PLAYER again to add the missing teams."));
            // Inserted only after the service call succeeded, so a failed team is tried again.
            joinedTeams_.insert(a.teamId);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        svc::log(QStringLiteral("[DesktopCreatePlayer] Error creating player: ") + exceptionText(failure));
        // When the call is no longer alive the failure is logged and returned, but the state is
        // left alone.
        if (call.alive()) setState(CreateState::error(failure));
        co_return DesktopCreatePlayerResult{};
    }
    if (call.alive()) {
        // The cached team list, the membership readers and each assigned team are out of date now.
        // They are invalidated before the new id is published, so whoever reacts to the id does
        // not find the old rosters.
        container->invalidate(teamsProvider);
        invalidateMembershipReaders(*container);
        for (const TeamAssignment& a : formData.teamAssignments) container->invalidate(teamProvider(a.teamId));
        setState(CreateState::data(playerId));
    }
    // Without this the next player with the same names would be taken for a retry and not be
    // created.
    createdId_.reset();
    createdName_.clear();
    joinedTeams_.clear();
    co_return DesktopCreatePlayerResult{.playerId = playerId, .success = true};
}

QStringList getPositionsForSport(const QString& sport) {
    // Only the case is evened out: "Rugby" finds its list, while a name with a space in front
    // falls through to the generic one.
    const QString s = sport.toLower();
    if (s == QLatin1String("rugby"))
        return {"Prop", "Hooker", "Lock", "Flanker", "Number 8", "Scrum-half", "Fly-half", "Centre", "Wing", "Fullback"};
    // These three sports share one list, so a change here affects all of them.
    if (s == QLatin1String("soccer") || s == QLatin1String("football") || s == QLatin1String("hockey"))
        return {"Goalkeeper", "Defender", "Midfielder", "Forward"};
    if (s == QLatin1String("netball")) return {"GS", "GA", "WA", "C", "WD", "GD", "GK"};
    if (s == QLatin1String("cricket")) return {"Batsman", "Bowler", "All-rounder", "Wicket-keeper"};
    if (s == QLatin1String("basketball")) return {"Point Guard", "Shooting Guard", "Small Forward", "Power Forward", "Center"};
    return {"Player", "Goalkeeper", "Defender", "Midfielder", "Forward", "All-rounder"};
}

const NotifierProvider<DesktopAddPlayerForm> desktopAddPlayerFormProvider;
const NotifierProvider<DesktopCreatePlayer> desktopCreatePlayerProvider;

} // namespace kv
