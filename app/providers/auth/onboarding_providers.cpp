/*
 * Saves the role profiles filled in on the onboarding forms. The setters build up a pending model
 * in the notifier's state; an add method then gets a model as its argument, puts the signed-in
 * user's id on it and sends it through UserService. After a successful insert the user record is
 * reloaded in the background, so the new profile reaches userStateProvider some time after the
 * insert. A failed insert reaches the caller, while a failure to save a player's sports is only
 * reported in the result.
 */
#include "app/providers/auth/onboarding_providers.h"
#include "app/providers/graphql_client_provider.h"
#include "platform/base/log_categories.h"

#include "app/providers/auth/user_providers.h"
#include "app/providers/auth_providers.h"
#include "app/services/team_service.h"
#include "app/services/user_service.h"
#include "platform/base/task_guard.h"

#include <QDebug>

namespace kv {

namespace {

void onboardingLog(const QString& line) { qCDebug(kvServices).noquote() << line; }

// Needs a non-null pointer, since rethrowing an empty exception_ptr is undefined;
// onboardingRethrow checks for that first.
QString onboardingErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

// A failed profile step is logged and goes on to the caller.
void onboardingRethrow(const std::exception_ptr& failure) {
    if (!failure) return;
    onboardingLog(onboardingErrorText(failure));
    std::rethrow_exception(failure);
}

// Reloads the user record without anyone waiting for it.
void onboardingRefreshUser(ProviderContainer& container) {
    spawn(container.notifier(userProvider).refresh(), "UserNotifier.refresh");
}

} // namespace

const NotifierProvider<CreatePlayerState> createPlayerStateProvider;
const NotifierProvider<CreateCoachState> createCoachStateProvider;
const NotifierProvider<CreateParentState> createParentStateProvider;
// Both outlive the screen that sets them: the pages that read them come later.
const NotifierProvider<FirstTimeOnboarding> firstTimeOnboardingProvider(Lifetime::keepAlive);
const NotifierProvider<SelectedValue> selectedValueProvider(Lifetime::keepAlive);

// Assigns the field directly, so that none really replaces the old value: "rugby" followed by none
// leaves preferred_sport empty.
void CreatePlayerState::setSport(std::optional<QString> sport) {
    PlayerAddModel next = state();
    next.preferred_sport = std::move(sport);
    setState(std::move(next));
}

// The two steps fail differently: a failed insert throws, a failed sports save returns sportsSaved
// false with the player row already stored.
QCoro::Task<AddPlayerProfileResult> CreatePlayerState::addPlayerProfile(PlayerAddModel profile, std::vector<PlayerSportModel> sports) {
    // Taken before the first co_await, so that the later steps need no ref() of a notifier that
    // may be gone by then.
    ProviderContainer* container = &ref().container();
    std::optional<QString> id;
    std::exception_ptr failure;
    try {
        const std::optional<UserModel> user = container->read(userStateProvider);
        // Filled field by field: a user_id in the argument is ignored in favour of the signed-in
        // user's.
        PlayerAddModel model;
        model.user_id = user ? user->id : std::nullopt;
        model.preferred_sport = profile.preferred_sport;
        model.position = profile.position;
        model.age_group = profile.age_group;
        model.school = profile.school;
        model.club = profile.club;
        model.id_number = profile.id_number;
        UserService users(container->read(graphQLClientProvider));
        const PlayerAddModel added = co_await users.addPlayerProfile(model);
        id = added.id;
        onboardingRefreshUser(*container);
    } catch (...) {
        failure = std::current_exception();
    }
    onboardingRethrow(failure);
    AddPlayerProfileResult result;
    if (sports.empty()) {
        result.sportsSaved = true;
    } else if (!id) {
        onboardingLog(QStringLiteral("[CreatePlayerState] addPlayerProfile returned null id; cannot insert player_sports rows"));
    } else {
        try {
            TeamService teams(container->read(graphQLClientProvider));
            co_await teams.setPlayerSports(*id, sports);
            result.sportsSaved = true;
        } catch (const std::exception& e) {
            onboardingLog(QStringLiteral("[CreatePlayerState] setPlayerSports failed: ") + QString::fromUtf8(e.what()));
        }
    }
    co_return result;
}

// Returns the model that was sent, with user_id filled in, not the backend's answer.
QCoro::Task<CoachModel> CreateCoachState::addCoachProfile(CoachModel profile) {
    ProviderContainer* container = &ref().container();
    std::exception_ptr failure;
    CoachModel model;
    try {
        const std::optional<UserModel> user = container->read(userStateProvider);
        model = profile;
        model.user_id = user ? user->id : std::nullopt;
        UserService users(container->read(graphQLClientProvider));
        co_await users.addCoachProfile(model);
        onboardingRefreshUser(*container);
    } catch (...) {
        failure = std::current_exception();
    }
    onboardingRethrow(failure);
    co_return model;
}

QCoro::Task<ParentModel> CreateParentState::addParentProfile() {
    const QString message = QStringLiteral("Parent profile creation is no longer supported");
    onboardingLog(message);
    throw std::logic_error(message.toStdString());
    // Not reached, but it makes the function a coroutine: the exception is kept in the task and
    // surfaces when the caller awaits it, not at the call.
    co_return ParentModel{};
}

} // namespace kv
