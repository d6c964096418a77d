/*
 * Holds the signed-in user's team list, single teams by id and the form for a new team, and runs
 * the calls that create, change and remove them. Loads go through TeamService and end as loading,
 * data or error states; the browse list is derived by watching the full list. Writes go to the
 * service first and touch the holders only afterwards, so that they reload what the backend now
 * has. A wait can outlast the holder that started it, so the load methods check that their build
 * is still current before they write state.
 */
#include "app/providers/teams/teams_provider.h"

#include "app/providers/auth_providers.h"
#include "app/providers/players_provider.h"
#include "app/providers/service_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/services/service_support.h"
#include "app/services/team_service.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"
#include "platform/state/watch_value.h"

#include <set>

namespace kv {

namespace {

using TeamListState = AsyncValue<std::vector<TeamModel>>;

// A fault of our own (as opposed to a failure of the backend or of the way to it).
bool teamsIsFault(const std::exception_ptr& failure) {
    // Rethrowing is the only way to learn the type behind an exception_ptr. The logic_error
    // handler has to precede the one for std::exception, its base class, which would otherwise
    // take every case. Something thrown that is no std::exception counts as a fault too.
    try {
        std::rethrow_exception(failure);
    } catch (const std::logic_error&) {
        return true;
    } catch (const std::exception&) {
        return false;
    } catch (...) {
        return true;
    }
}

// The signed-in user when it has an id.
std::optional<UserModel> teamsSignedIn(const std::optional<UserModel>& user) {
    // A user whose id is missing or empty is treated as signed out, so code that gets a user from
    // here can dereference the id without checking.
    if (!user || !user->id || user->id->isEmpty()) return std::nullopt;
    return user;
}

// The co_return is never reached, but it makes this function a coroutine. The exception is
// therefore kept in the task and surfaces at the caller's co_await, inside its try block, instead
// of escaping at the call.
QCoro::Task<TeamModel> teamNoId() {
    throw ServiceException(QStringLiteral("Invalid team ID: ID cannot be empty"));
    co_return TeamModel{};
}

// A coroutine for the same reason as teamNoId: refresh() creates the task outside its try block
// and awaits it inside.
QCoro::Task<std::vector<TeamModel>> teamsNoUser() {
    throw ServiceException(QStringLiteral("User not authenticated"));
    co_return std::vector<TeamModel>{};
}

} // namespace

// ---- TeamsNotifier ----------------------------------------------------------------------------

QCoro::Task<std::vector<TeamModel>> TeamsNotifier::build() {
    const Ref r = ref();
    // Watching, not reading, ties this build to the user: signing in, signing out or switching
    // user runs it again.
    const std::optional<UserModel> watched = r.watch(userStateProvider);
    svc::log(QStringLiteral("[TeamsNotifier] build() called - user: ") +
             (watched && watched->id ? *watched->id : QStringLiteral("null")));
    const std::optional<UserModel> user = teamsSignedIn(watched);
    // Returning an empty list here would show a user who is still being loaded as one who has no
    // teams.
    if (!user) {
        svc::log(QStringLiteral("[TeamsNotifier] User not available yet - staying in loading state"));
        // The next user rebuilds this holder, which drops this build's outcome.
        co_await untilChanged(r, userStateProvider);
        throw StateError("no signed-in user");
    }
    // Taken before the wait, so that it covers the whole request; the check after the fetch relies
    // on it.
    const LivenessGuard alive = buildGuard();
    std::shared_ptr<TeamService> service = r.read(teamServiceProvider);
    svc::log(QStringLiteral("[TeamsNotifier] _getData() starting for user ") + *user->id);
    std::vector<TeamModel> teams;
    try {
        teams = co_await service->getTeams(*user);
    } catch (const std::exception& e) {
        // Only the log prefix depends on the kind of exception; both kinds are rethrown and become
        // the outcome of the build.
        svc::log((dynamic_cast<const std::logic_error*>(&e) ? QStringLiteral("[TeamsNotifier] Error: ")
                                                             : QStringLiteral("[TeamsNotifier] Exception: ")) +
                 exceptionText(e));
        throw;
    }
    svc::log(QStringLiteral("[TeamsNotifier] Got ") + QString::number(teams.size()) + QStringLiteral(" teams from service"));
    // The holder was rebuilt or dropped during the fetch, so these teams may belong to a previous
    // user. Throwing ends the coroutine without handing over a list.
    if (!alive) {
        svc::log(QStringLiteral("[TeamsNotifier] Provider not mounted after fetch - returning early"));
        throw StateError("holder dropped");
    }
    svc::log(QStringLiteral("[TeamsNotifier] State set to data with ") + QString::number(teams.size()) +
             QStringLiteral(" teams"));
    co_return teams;
}

// Fetches the list again without passing through loading, so the present list stays visible until
// the answer arrives.
QCoro::Task<void> TeamsNotifier::refresh() {
    // A rebuild (another user) or a drop makes this answer stale.
    const LivenessGuard alive = buildGuard();
    const std::optional<UserModel> user = teamsSignedIn(ref().read(userStateProvider));
    std::shared_ptr<TeamService> service = ref().read(teamServiceProvider);
    // Both branches yield a task, so a missing user takes the same path as a failed request and
    // ends as an error state.
    QCoro::Task<std::vector<TeamModel>> load = user ? service->getTeams(*user) : teamsNoUser();
    std::optional<std::vector<TeamModel>> teams;
    std::exception_ptr failure;
    try {
        teams = co_await std::move(load);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    // A programming fault goes to the caller and leaves the state untouched; only ordinary
    // failures are shown as the list's error.
    if (failure && teamsIsFault(failure)) std::rethrow_exception(failure);
    // Exactly one of the two is set at this point: either the await filled teams or the handler
    // filled failure, so the dereference happens only when there is a list.
    setState(failure ? TeamListState::error(failure) : TeamListState::data(std::move(*teams)));
}

// Unlike a bare refresh(), this shows loading first, for callers that want the reload to be
// visible.
QCoro::Task<void> TeamsNotifier::reloadData() {
    if (!mounted()) co_return;
    setState(TeamListState::loading());
    co_await refresh();
}

QCoro::Task<void> TeamsNotifier::deleteTeam(QString teamId) {
    const LivenessGuard alive = guard();
    std::shared_ptr<TeamService> service = ref().read(teamServiceProvider);
    try {
        co_await service->deleteTeam(teamId);
    } catch (const std::exception& e) {
        // The list stays as it is; the caller says what went wrong.
        svc::log(QStringLiteral("[TeamsNotifier] deleteTeam failed: ") + exceptionText(e));
        throw;
    }
    // Started but not awaited: the caller learns of the deletion without waiting for the new list,
    // and a failing reload is not mistaken for a failed deletion.
    if (alive) spawn(refresh(), "TeamsNotifier.refresh");
}

// ---- TeamNotifier -----------------------------------------------------------------------------

AsyncValue<TeamModel> TeamNotifier::build() {
    const Ref r = ref();
    TeamNotifier* self = this;
    // The load is posted so that it starts after build() has returned. An empty id fails without
    // suspending, so a load started right here could write its error before the returned loading
    // state was put in place. The ref is captured by value and tested before self is touched,
    // because the holder may be gone by the time the post runs.
    r.container().post([r, self] {
        if (r.mounted()) spawn(self->load(r), "TeamNotifier.load");
    });
    return AsyncValue<TeamModel>::loading();
}

// Loads on behalf of the current build, so an invalidation during the wait discards this answer as
// well.
QCoro::Task<void> TeamNotifier::refresh() { co_await load(ref()); }

// The ref is taken by value, so it lives in the coroutine's frame across the wait and still
// denotes the build that began the load, even if a newer one has replaced it.
QCoro::Task<void> TeamNotifier::load(Ref owner) {
    const QString teamId = arg();
    std::shared_ptr<TeamService> service = owner.read(teamServiceProvider);
    QCoro::Task<TeamModel> request = teamId.isEmpty() ? teamNoId() : service->getTeam(teamId);
    std::optional<TeamModel> team;
    std::exception_ptr failure;
    try {
        team = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    // Written only by the build it started on (an invalidation or a drop makes it stale).
    if (!owner.mounted()) co_return;
    setState(failure ? AsyncValue<TeamModel>::error(failure) : AsyncValue<TeamModel>::data(std::move(*team)));
}

// ---- CreateTeamState --------------------------------------------------------------------------

namespace {
// The held team with one field replaced; none (as the forms send an emptied field) clears it.
TeamModel createTeamWith(TeamModel team, std::optional<QString> TeamModel::*field, std::optional<QString> value) {
    team.*field = std::move(value);
    return team;
}
} // namespace

void CreateTeamState::setName(std::optional<QString> name) { setState(createTeamWith(state(), &TeamModel::name, std::move(name))); }
void CreateTeamState::setSport(std::optional<QString> sport) { setState(createTeamWith(state(), &TeamModel::sport, std::move(sport))); }
void CreateTeamState::setDescription(std::optional<QString> description) {
    setState(createTeamWith(state(), &TeamModel::description, std::move(description)));
}
void CreateTeamState::setAgeGroup(std::optional<QString> ageGroup) {
    setState(createTeamWith(state(), &TeamModel::age_group, std::move(ageGroup)));
}
void CreateTeamState::setLevel(std::optional<QString> level) { setState(createTeamWith(state(), &TeamModel::level, std::move(level))); }
void CreateTeamState::setLocation(std::optional<QString> location) {
    setState(createTeamWith(state(), &TeamModel::location, std::move(location)));
}
void CreateTeamState::setContactEmail(std::optional<QString> email) {
    setState(createTeamWith(state(), &TeamModel::contact_email, std::move(email)));
}
void CreateTeamState::setSeason(std::optional<QString> season) { setState(createTeamWith(state(), &TeamModel::season, std::move(season))); }

// Saves the team passed in, not the held form state. If the service throws, the exception goes to
// the caller and the list is not refreshed.
QCoro::Task<void> CreateTeamState::addTeam(TeamModel team) {
    const std::optional<UserModel> user = ref().read(userStateProvider);
    std::shared_ptr<TeamService> service = ref().read(teamServiceProvider);
    // The container and its alive token are fetched before the wait, because this notifier may be
    // dropped while the request runs. After the wait neither the notifier nor its ref is used, and
    // the token decides whether the container may still be touched.
    ProviderContainer* container = &ref().container();
    const std::weak_ptr<bool> containerAlive = container->aliveToken();
    Json fields = Json::object();
    fields["name"] = svc::orNull(team.name);
    fields["sport"] = svc::orNull(team.sport);
    fields["description"] = svc::orNull(team.description);
    fields["age_group"] = svc::orNull(team.age_group);
    fields["level"] = svc::orNull(team.level);
    fields["location"] = svc::orNull(team.location);
    fields["contact_email"] = svc::orNull(team.contact_email);
    fields["season"] = svc::orNull(team.season);
    // The owner comes from the signed-in user and not from the team argument, whatever coach that
    // may carry.
    fields["coach_user_id"] = user ? svc::orNull(user->id) : Json(nullptr);
    co_await service->addTeam(std::move(fields));
    if (containerAlive.expired()) co_return;
    co_await container->notifier(teamsProvider).refresh();
}

// ---- holders ----------------------------------------------------------------------------------

namespace {

TeamListState teamsWithoutGeneric(Ref& ref) {
    const TeamListState teams = ref.watch(teamsProvider);
    std::optional<TeamListState> filtered;
    // A list can be present while the state is loading or in error, namely the one from before. It
    // is filtered as well, so that generic teams do not reappear during a reload.
    if (const std::vector<TeamModel>* list = teams.valueOrNull()) {
        std::vector<TeamModel> kept;
        kept.reserve(list->size());
        for (const TeamModel& t : *list)
            if (!t.isGeneric()) kept.push_back(t);
        filtered = TeamListState::data(std::move(kept));
    }
    // The kind of the source state is kept and only its list is exchanged: loading and error carry
    // the filtered list as their previous value, or none if there was none.
    switch (teams.kind()) {
    case TeamListState::Kind::data: return *filtered;
    case TeamListState::Kind::loading:
        return filtered ? TeamListState::loading().copyWithPrevious(*filtered) : TeamListState::loading();
    case TeamListState::Kind::error: break;
    }
    const TeamListState error = TeamListState::error(teams.error());
    return filtered ? error.copyWithPrevious(*filtered) : error;
}

} // namespace

const AsyncNotifierProvider<TeamsNotifier> teamsProvider;
const Provider<TeamListState> browseableTeamsProvider(&teamsWithoutGeneric);
const NotifierProviderFamily<TeamNotifier, QString> teamProvider;
const NotifierProvider<TeamSortOrder> teamSortOrderProvider;
const NotifierProvider<TeamSportFilter> teamSportFilterProvider;
const NotifierProvider<CreateTeamState> createTeamStateProvider;
const NotifierProvider<CreateTeamLoading> createTeamLoadingProvider;

// The order matters: a failed update throws before either holder is touched. Then the single team
// is reloaded, and after it the list, which passes through loading.
QCoro::Task<void> updateTeam(ProviderContainer* container, TeamModel team) {
    // A team without an id ends up with the empty key, for which the single-team load reports an
    // error without asking the service.
    const QString id = team.id.value_or(QString());
    std::shared_ptr<TeamService> service = container->read(teamServiceProvider);
    co_await service->updateTeam(team);
    co_await container->notifier(teamProvider(id)).refresh();
    co_await container->notifier(teamsProvider).reloadData();
}

// Both hold data that depends on who belongs to which team. The whole session context family is
// invalidated, since the affected sessions are not known here.
void invalidateMembershipReaders(ProviderContainer& container) {
    container.invalidate(coachPlayersProvider);
    container.invalidateFamily(sessionContextProvider);
}

// Removes memberships one at a time and stops at the first failure. Of three where the second
// fails, the first is gone and the third was not tried, so the readers are invalidated in any case
// and the failure is rethrown last. The vector is taken by value because the loop refers to its
// elements across waits.
QCoro::Task<void> removePlayerMemberships(ProviderContainer* container, std::vector<PlayerTeamMembershipSummary> memberships) {
    std::shared_ptr<TeamService> service = container->read(teamServiceProvider);
    std::exception_ptr failure;
    for (const PlayerTeamMembershipSummary& m : memberships) {
        if (!m.id) continue;
        try {
            co_await service->removePlayerFromTeamById(*m.id);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) break;
    }
    invalidateMembershipReaders(*container);
    spawn(container->notifier(teamsProvider).refresh(), "removePlayerMemberships.refreshTeams");
    // A player may hold several memberships in one team; the set makes sure each team is
    // invalidated once. Teams whose membership was skipped or not reached are included.
    std::set<QString> teams;
    for (const PlayerTeamMembershipSummary& m : memberships)
        if (teams.insert(m.teamId).second) container->invalidate(teamProvider(m.teamId));
    if (failure) std::rethrow_exception(failure);
}

} // namespace kv
