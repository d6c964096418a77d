/*
 * Searches the players who can join a team and carries out roster changes. A membership change
 * sets loading, starts its request and hands it to finishRosterChange, which awaits it, runs
 * refreshRosterData and sets the final state. Creating and updating managed players follow their
 * own path, as they return more than success or failure. Since a holder can be rebuilt or disposed
 * during any co_await, state is written only after a check that it is still there. A ticket
 * counter lets newer search input overtake a search that is still waiting.
 */
#include "app/providers/teams/add_player_provider.h"

#include "app/providers/auth_providers.h"
#include "app/providers/players_provider.h"
#include "app/providers/service_providers.h"
#include "app/services/team_service.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/providers/teams/manage_player_teams_provider.h"
#include "app/providers/teams/roster_mutation.h"
#include "app/providers/teams/teams_provider.h"
#include "app/services/service_support.h"
#include "app/utils/error_texts.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"
#include "platform/base/timer_source.h"

namespace kv {

namespace {

using NoValueState = AsyncValue<std::monostate>;
using PlayerListState = AsyncValue<std::vector<PlayerModel>>;

constexpr int64_t kSearchDebounceMs = 300;

// Takes the list by value to filter it in place. A player whose is_generic is not set counts as a
// real one.
std::vector<PlayerModel> withoutGenericPlayers(std::vector<PlayerModel> players) {
    std::erase_if(players, [](const PlayerModel& p) { return p.is_generic.value_or(false); });
    return players;
}

void rosterLog(const char* line, const std::exception_ptr& failure) {
    svc::log(QString::fromUtf8(line) + exceptionText(failure));
}

// Turns a task with a result into the Task<void> that finishRosterChange takes. The value is
// dropped, but an exception still passes through.
template <typename T>
QCoro::Task<void> withoutValue(QCoro::Task<T> task) {
    co_await std::move(task);
}

struct RosterChangeOutcome {
    std::exception_ptr failure; // none on success
};

// The steps after a membership change has been sent: waits for it, refreshes the roster while the
// holder is still the same one, then sets data, or (logged) the error state.
QCoro::Task<RosterChangeOutcome> finishRosterChange(Notifier<NoValueState>* holder, RosterMutationCall* call,
                                                   QCoro::Task<void> change, QString teamId, const char* logLine) {
    std::exception_ptr failure;
    try {
        co_await std::move(change);
        // The holder was replaced or dropped while the request ran. The change itself went
        // through, so the outcome has no failure and the caller reports success, but nothing is
        // refreshed.
        if (!call->alive()) co_return RosterChangeOutcome{};
        // Inside the same try as the change, so a reload that throws is also logged and reported
        // as a failure, even though the change is stored by then.
        co_await refreshRosterData(call->container(), teamId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) rosterLog(logLine, failure);
    // Asked again because the refresh suspended too, and the holder may have changed during it.
    if (call->alive()) holder->setState(failure ? NoValueState::error(failure) : NoValueState::data({}));
    co_return RosterChangeOutcome{failure};
}

} // namespace

QCoro::Task<void> refreshRosterData(ProviderContainer& container, QString teamId) {
    invalidateMembershipReaders(container);
    // Both start here and run together.
    QCoro::Task<void> teams = container.notifier(teamsProvider).refresh();
    QCoro::Task<void> team = container.notifier(teamProvider(teamId)).refresh();
    std::exception_ptr failure;
    try {
        co_await std::move(teams);
    } catch (...) {
        failure = std::current_exception();
    }
    // Awaited even when the team list failed, so neither reload is still running on return. It
    // stands outside the handler because co_await is not allowed in a catch block; hence the
    // stored exception. If both fail, the team's exception is the one thrown.
    co_await std::move(team);
    if (failure) std::rethrow_exception(failure);
}

// ---- PlayerSearch -----------------------------------------------------------------------------

AsyncValue<std::vector<PlayerModel>> PlayerSearch::build() {
    teamId_ = arg();
    // A search still sleeping from before a rebuild no longer matches and ends without a request.
    ++ticket_;
    const Ref r = ref();
    PlayerSearch* self = this;
    // Posted rather than started here because a QCoro task runs at once, and loadAll must not set
    // a state before build() has returned its own. By the time the post runs the holder may be
    // gone, so mounted() is asked before self is used.
    r.container().post([r, self] {
        if (r.mounted()) spawn(self->loadAll(r), "PlayerSearch.loadAll");
    });
    return PlayerListState::loading();
}

void PlayerSearch::search(QString text) {
    // Each change of the text takes a new number. With "b" as 5 and "be" as 6, the first search
    // wakes, finds 5 is not 6 and stops before any request.
    const uint64_t ticket = ++ticket_;
    if (text.isEmpty()) {
        spawn(loadAll(ref()), "PlayerSearch.loadAll");
        return;
    }
    setState(PlayerListState::loading());
    spawn(runSearch(ref(), std::move(text), ticket), "PlayerSearch.search");
}

void PlayerSearch::clearSearch() {
    ++ticket_;
    spawn(loadAll(ref()), "PlayerSearch.loadAll");
}

QCoro::Task<void> PlayerSearch::loadAll(Ref owner) {
    // The shared_ptr keeps the service alive during the request, even if its provider is disposed
    // meanwhile.
    std::shared_ptr<TeamService> service = owner.read(teamServiceProvider);
    std::optional<std::vector<PlayerModel>> players;
    std::exception_ptr failure;
    try {
        players = co_await service->getAvailablePlayers(teamId_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) rosterLog("[PlayerSearch] Error loading available players: ", failure);
    // The failure is logged above in any case; past this point `this` is used, which needs a
    // holder that is still mounted.
    if (!owner.mounted()) co_return;
    // players has a value exactly when failure is empty, so the dereference is reached only after
    // a successful request.
    setState(failure ? PlayerListState::error(failure) : PlayerListState::data(withoutGenericPlayers(std::move(*players))));
}

QCoro::Task<void> PlayerSearch::runSearch(Ref owner, QString text, uint64_t ticket) {
    co_await TimerSource::instance().sleep(Duration::fromMilliseconds(kSearchDebounceMs));
    // The order matters: ticket_ is a member and may be read only once the holder is known to be
    // mounted.
    if (!owner.mounted() || ticket != ticket_) co_return;
    std::shared_ptr<TeamService> service = owner.read(teamServiceProvider);
    std::optional<std::vector<PlayerModel>> players;
    std::exception_ptr failure;
    try {
        players = co_await service->searchAvailablePlayers(text, teamId_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) rosterLog("[PlayerSearch] Search error: ", failure);
    if (!owner.mounted()) co_return;
    setState(failure ? PlayerListState::error(failure) : PlayerListState::data(withoutGenericPlayers(std::move(*players))));
}

// ---- mutations --------------------------------------------------------------------------------

QCoro::Task<bool> AddPlayerToTeam::addPlayer(QString playerId, QString teamId) {
    // Lives in this coroutine's frame until the end, which keeps the holder alive through the
    // refresh. finishRosterChange gets a plain pointer to it, valid because it is awaited here.
    RosterMutationCall call(ref());
    setState(NoValueState::loading());
    std::shared_ptr<TeamService> service = ref().read(teamServiceProvider);
    QCoro::Task<void> change = withoutValue(service->addPlayerToTeam(playerId, teamId));
    const RosterChangeOutcome outcome =
        co_await finishRosterChange(this, &call, std::move(change), teamId, "[AddPlayerToTeam] Error adding player: ");
    co_return !outcome.failure;
}

QCoro::Task<CreateManagedPlayerResult> CreateManagedPlayer::createPlayer(CreatePlayerFormData formData, QString primarySport,
                                                                         std::vector<PlayerSportModel> sports,
                                                                         QString teamId) {
    using State = AsyncValue<std::optional<QString>>;
    RosterMutationCall call(ref());
    setState(State::loading());
    const std::optional<UserModel> user = ref().read(userStateProvider);
    std::shared_ptr<TeamService> service = ref().read(teamServiceProvider);
    std::optional<QString> playerId;
    std::exception_ptr failure;
    try {
        // Thrown inside the try so that a missing user takes the same way out as a failed request:
        // logged, error state, empty result. The service is not called.
        if (!user || !user->id || user->id->isEmpty()) throw ServiceException(QStringLiteral("User not authenticated"));
        ManagedPlayerInput input;
        input.firstName = formData.firstName;
        input.lastName = formData.lastName;
        input.position = formData.position;
        input.ageGroup = formData.ageGroup;
        input.contactNumber = formData.contactNumber;
        input.school = formData.school;
        input.club = formData.club;
        input.idNumber = formData.idNumber;
        input.heightCm = formData.heightCm;
        input.weightKg = formData.weightKg;
        input.dateOfBirth = formData.dateOfBirth;
        input.coachId = *user->id;
        input.createdByUserId = *user->id;
        input.preferredSport = primarySport;
        input.sports = std::move(sports);
        input.teamId = teamId;
        input.role = QStringLiteral("player");
        playerId = co_await service->createManagedPlayer(std::move(input));
        // Without an id there is no refresh: the state becomes data holding no id, and the result
        // has success false.
        if (playerId && call.alive()) co_await refreshRosterData(call.container(), teamId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        rosterLog("[CreateManagedPlayer] Error creating player: ", failure);
        if (call.alive()) setState(State::error(failure));
        co_return CreateManagedPlayerResult{};
    }
    if (call.alive()) setState(State::data(playerId));
    co_return CreateManagedPlayerResult{.playerId = playerId, .success = playerId.has_value()};
}

QCoro::Task<void> RemovePlayerFromTeam::removePlayer(QString teamPlayerId, QString teamId) {
    RosterMutationCall call(ref());
    setState(NoValueState::loading());
    std::shared_ptr<TeamService> service = ref().read(teamServiceProvider);
    QCoro::Task<void> change = service->removePlayerFromTeam(teamPlayerId);
    const RosterChangeOutcome outcome =
        co_await finishRosterChange(this, &call, std::move(change), teamId, "[RemovePlayerFromTeam] Error removing player: ");
    // Thrown only after the state was set, so the caller gets the exception and watchers see the
    // error.
    if (outcome.failure) std::rethrow_exception(outcome.failure);
}

QCoro::Task<bool> UpdateTeamPlayer::updatePlayer(TeamPlayerUpdate update, QString teamId) {
    RosterMutationCall call(ref());
    setState(NoValueState::loading());
    std::shared_ptr<TeamService> service = ref().read(teamServiceProvider);
    QCoro::Task<void> change = service->updateTeamPlayer(std::move(update));
    const RosterChangeOutcome outcome =
        co_await finishRosterChange(this, &call, std::move(change), teamId, "[UpdateTeamPlayer] Error updating player: ");
    co_return !outcome.failure;
}

QCoro::Task<UpdateManagedPlayerResult> UpdateManagedPlayer::updatePlayer(QString playerId, std::optional<QString> position,
                                                                         ManagedPlayerUpdate update,
                                                                         std::vector<PlayerSportModel> sports) {
    RosterMutationCall call(ref());
    setState(NoValueState::loading());
    std::shared_ptr<TeamService> service = ref().read(teamServiceProvider);
    std::exception_ptr failure;
    try {
        co_await service->updateManagedPlayer(playerId, std::move(position), std::move(update));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        rosterLog("[UpdateManagedPlayer] Error updating player: ", failure);
        if (call.alive()) setState(NoValueState::error(failure));
        // The sports are not tried after a failed profile write, so sportsSaved keeps its default
        // true and only success tells of the failure.
        co_return UpdateManagedPlayerResult{};
    }
    UpdateManagedPlayerResult result{.success = true};
    // An empty list means "leave the sports alone", not "remove them".
    if (!sports.empty()) {
        // Kept apart from the profile's failure: the profile is stored by now, so success stays
        // true, the holder ends in data, and only sportsSaved and sportsError report this one.
        std::exception_ptr sportsFailure;
        try {
            co_await service->replacePlayerSports(playerId, std::move(sports));
        } catch (...) {
            sportsFailure = std::current_exception();
        }
        if (sportsFailure) {
            rosterLog("[UpdateManagedPlayer] replacePlayerSports failed: ", sportsFailure);
            result.sportsSaved = false;
            result.sportsError = friendlyMessage(sportsFailure);
        }
        // Runs after a failed replacement as well, so readers load what is really stored.
        if (call.alive()) call.container().invalidate(playerSportsProvider(playerId));
    }
    if (call.alive()) setState(NoValueState::data({}));
    co_return result;
}

// A family keyed by team id: each team has its own holder, and so its own ticket and pending
// search.
const NotifierProviderFamily<PlayerSearch, QString> playerSearchProvider;
const NotifierProvider<CreatePlayerLoading> createPlayerLoadingProvider;
const NotifierProvider<AddPlayerToTeam> addPlayerToTeamProvider;
const NotifierProvider<CreateManagedPlayer> createManagedPlayerProvider;
const NotifierProvider<RemovePlayerFromTeam> removePlayerFromTeamProvider;
const NotifierProvider<UpdateTeamPlayer> updateTeamPlayerProvider;
const NotifierProvider<UpdateManagedPlayer> updateManagedPlayerProvider;

} // namespace kv
