/*
 * Loads the user's preferred sports and the backend's sport options and positions, and derives
 * from the first two the options a user is offered. The preferred list watches the user state, so
 * it is built again when the user changes; the filtered options watch both loads in the same way.
 * Option and position loads also copy a successful result into plain holders, which a failed load
 * leaves untouched. A save writes first and then publishes a fresh read, so the holder shows the
 * stored rows, not the submitted values.
 */
#include "app/providers/preferred_sports_provider.h"
#include "platform/base/log_categories.h"

#include "app/providers/auth_providers.h"
#include "app/providers/service_providers.h"
#include "app/services/preferences_service.h"
#include "app/services/profile_service.h"
#include "app/services/service_support.h"

#include <QDebug>

namespace kv {

namespace {

void sportsLog(const QString& line) { qCDebug(kvServices).noquote() << line; }

// An empty id counts as signed out, just like a missing user or id, so callers have one case to
// test.
std::optional<QString> signedInUserId(const std::optional<UserModel>& user) {
    if (!user || !user->id || user->id->isEmpty()) return std::nullopt;
    return user->id;
}

} // namespace

QCoro::Task<std::vector<UserPreferredSportModel>> PreferredSports::build() {
    const std::optional<QString> userId = signedInUserId(ref().watch(userStateProvider));
    if (!userId) co_return {};
    std::shared_ptr<PreferredSportsService> service = ref().read(preferredSportsServiceProvider);
    try {
        co_return co_await service->getPreferredSports(*userId);
    } catch (const std::exception& e) {
        sportsLog(QStringLiteral("Error loading preferred sports: ") + QString::fromUtf8(e.what()));
        throw;
    }
}

QCoro::Task<void> PreferredSports::setPreferredSports(QStringList sports) {
    // Taken before the first suspension, because the holder may be dropped while the save is
    // awaited. The user id and service are kept in locals so that the later steps need nothing
    // from ref().
    const LivenessGuard alive = guard();
    const std::optional<QString> userId = signedInUserId(ref().read(userStateProvider));
    // Without a user nothing can be stored: the caller reports the failure.
    if (!userId) throw ServiceException(QStringLiteral("User not authenticated"));
    std::shared_ptr<PreferredSportsService> service = ref().read(preferredSportsServiceProvider);
    std::exception_ptr failure;
    try {
        co_await service->replacePreferredSports(sports, *userId);
    } catch (const std::exception& e) {
        sportsLog(QStringLiteral("Error setting preferred sports: ") + QString::fromUtf8(e.what()));
        failure = std::current_exception();
    }
    // Comes before the liveness check, so a failed write reaches the caller even when the holder
    // is gone. The reload is then skipped and the held list stays as it was.
    if (failure) std::rethrow_exception(failure);
    if (!alive) co_return;
    AsyncValue<std::vector<UserPreferredSportModel>> reloaded =
        co_await AsyncValue<std::vector<UserPreferredSportModel>>::guard(service->getPreferredSports(*userId));
    if (reloaded.hasError()) sportsLog(QStringLiteral("Error loading preferred sports: ") + reloaded.errorText());
    // Checked again, since the reload is a second suspension during which the holder can go away.
    if (alive) setState(std::move(reloaded));
}

const AsyncNotifierProvider<PreferredSports> preferredSportsProvider;
const NotifierProvider<UpdatedSportOptionsModel> updatedSportOptionsModelProvider;
const NotifierProvider<UpdatedSportPositionsModel> updatedSportPositionsModelProvider;

QCoro::Task<std::vector<SportOptionModel>> SportOptionState::build() {
    const LivenessGuard alive = buildGuard();
    ProviderContainer* container = &ref().container();
    std::shared_ptr<ProfileService> service = ref().read(profileServiceProvider);
    std::vector<SportOptionModel> options;
    try {
        options = co_await service->getSportOptions();
    } catch (const std::exception& e) {
        sportsLog(QString::fromUtf8(e.what()));
        throw;
    }
    // The container was fetched before the await, so ref() is not needed here; a build whose guard
    // has lapsed publishes nothing.
    if (alive) container->notifier(updatedSportOptionsModelProvider).set(options);
    co_return options;
}

QCoro::Task<std::vector<SportPositionModel>> SportPositionsState::build() {
    const LivenessGuard alive = buildGuard();
    ProviderContainer* container = &ref().container();
    std::shared_ptr<ProfileService> service = ref().read(profileServiceProvider);
    std::vector<SportPositionModel> positions;
    try {
        positions = co_await service->getSportPositions();
    } catch (const std::exception& e) {
        sportsLog(QString::fromUtf8(e.what()));
        throw;
    }
    sportsLog(QStringLiteral("Sport positions: %1").arg(positions.size()));
    if (alive) container->notifier(updatedSportPositionsModelProvider).set(positions);
    co_return positions;
}

const AsyncNotifierProvider<SportOptionState> sportOptionStateProvider;
const AsyncNotifierProvider<SportPositionsState> sportPositionsStateProvider;

const Provider<std::vector<SportOptionModel>> filteredSportOptionsProvider([](Ref& ref) {
    const AsyncValue<std::vector<SportOptionModel>> options = ref.watch(sportOptionStateProvider);
    const AsyncValue<std::vector<UserPreferredSportModel>> preferred = ref.watch(preferredSportsProvider);
    if (!options.valueOrNull() || options.hasError()) return std::vector<SportOptionModel>{};
    const std::vector<SportOptionModel>& all = *options.valueOrNull();
    // A preferred list that failed or has no value yet is treated like an empty one: every option
    // is offered rather than none.
    const auto* chosen = preferred.hasError() ? nullptr : preferred.valueOrNull();
    if (!chosen || chosen->empty()) return all;
    std::vector<SportOptionModel> out;
    // Looping over the options outside keeps the backend's order, and the break adds an option
    // once even if preferred rows repeat. Options rugby, soccer, hockey with preferred hockey,
    // netball, rugby give rugby, hockey.
    for (const SportOptionModel& o : all)
        for (const UserPreferredSportModel& p : *chosen)
            if (p.sport_value == o.value) {
                out.push_back(o);
                break;
            }
    return out;
});

std::vector<SportPositionModel> positionsOfSport(const std::vector<SportPositionModel>& all, const std::optional<QString>& sport) {
    std::vector<SportPositionModel> out;
    if (!sport) return out;
    for (const SportPositionModel& p : all)
        if (p.sportName == sport) out.push_back(p);
    return out;
}

} // namespace kv
