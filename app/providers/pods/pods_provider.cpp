/*
 * Holds the signed-in user's pod list as loading, data or error, and carries out changes to it.
 * Create, update and relink pass their request to finishChange, which awaits it and then reloads
 * the list through refresh; unlink starts its reload without waiting for it. Each request keeps
 * its own hold on the service. After an await, a guard tells whether the notifier still exists,
 * and its state may be set only if so.
 */
#include "app/providers/pods/pods_provider.h"
#include "app/providers/graphql_client_provider.h"
#include "platform/base/log_categories.h"

#include "app/graphql/operation_exception.h"
#include "app/providers/auth_providers.h"
#include "app/services/pod_service.h"
#include "app/services/service_support.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

#include <QDebug>

namespace kv {

namespace {

using PodListState = AsyncValue<std::vector<PodModel>>;

void podListLog(const QString& line) { qCDebug(kvServices).noquote() << line; }

// A failure of the backend or of the way to it (as opposed to a fault of our own).
bool podListIsBackendFailure(const std::exception_ptr& failure) {
    // Rethrowing is how the type behind an exception_ptr is found. A new kind of backend failure
    // needs its own catch here, or refresh will throw it to the caller and not show it as an error
    // state.
    try {
        std::rethrow_exception(failure);
    } catch (const OperationException&) {
        return true;
    } catch (const LinkException&) {
        return true;
    } catch (const ServiceException&) {
        return true;
    } catch (const NotFoundException&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The signed-in user's id, or none.
std::optional<QString> podListUserId(const Ref& ref) {
    const std::optional<UserModel> user = ref.read(userStateProvider);
    if (!user || !user->id || user->id->isEmpty()) return std::nullopt;
    return user->id;
}

// The failure of a create without a signed-in user.
QCoro::Task<PodModel> podListNoUser() {
    // The co_return below is never reached, but it makes this a coroutine. The exception is
    // therefore kept in the task and comes out where finishChange awaits it, not at the call.
    throw ServiceException(QStringLiteral("User not authenticated"));
    co_return PodModel{};
}

} // namespace

namespace pods {

std::shared_ptr<PodService> PodNotifier::service() const { return ref().read(podServiceProvider); }

// Without a signed-in user the result is an empty list, not a failure. Failures are rethrown for
// both kinds of load; only the first build logs them here.
QCoro::Task<std::vector<PodModel>> PodNotifier::getData(LoadKind kind) {
    const std::optional<QString> userId = podListUserId(ref());
    if (!userId) co_return {};
    std::shared_ptr<PodService> svc = service();
    try {
        co_return co_await svc->getPods(*userId);
    } catch (const std::exception& e) {
        if (kind == LoadKind::build) podListLog(QString::fromUtf8(e.what()));
        throw;
    }
}

QCoro::Task<std::vector<PodModel>> PodNotifier::build() { co_return co_await getData(LoadKind::build); }

QCoro::Task<void> PodNotifier::refresh() {
    // Taken before the first suspension, because the notifier may be gone by the time the request
    // ends.
    auto alive = guard();
    std::optional<std::vector<PodModel>> list;
    std::exception_ptr failure;
    try {
        list = co_await getData(LoadKind::refresh);
    } catch (...) {
        // Kept and not handled here, so that the guard is checked before the failure is acted on.
        failure = std::current_exception();
    }
    // With the notifier gone, the result is dropped, and so is a failure.
    if (!alive) co_return;
    // A fault of our own leaves the state as it is and goes to the caller.
    if (failure && !podListIsBackendFailure(failure)) std::rethrow_exception(failure);
    // With no failure the list was assigned above, so it can be dereferenced.
    setState(failure ? PodListState::error(failure) : PodListState::data(std::move(*list)));
}

QCoro::Task<void> PodNotifier::reloadData() {
    if (!mounted()) co_return;
    // Shows loading while the request runs; a plain refresh leaves the old list visible until the
    // new one arrives.
    setState(PodListState::loading());
    co_await refresh();
}

// Awaits a change that the caller has prepared. On success the list is reloaded before the changed
// pod is returned; on failure the error becomes the list's state and the caller gets nullopt, not
// an exception.
QCoro::Task<std::optional<PodModel>> PodNotifier::finishChange(QCoro::Task<PodModel> change, QString name) {
    auto alive = guard();
    std::optional<PodModel> changed;
    std::exception_ptr failure;
    try {
        changed = co_await std::move(change);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Logged even when the notifier is gone; only setting the state needs it alive.
        podListLog(name + QStringLiteral(" error: ") + exceptionText(failure));
        if (alive) setState(PodListState::error(failure));
        co_return std::nullopt;
    }
    if (alive) co_await refresh();
    // The change has gone through by now, so the pod is returned even if the notifier no longer
    // exists.
    co_return changed;
}

QCoro::Task<std::optional<PodModel>> PodNotifier::createPod(std::optional<QString> deviceSerial, QString name,
                                                           std::optional<QString> firmwareVersion,
                                                           std::optional<QString> gpsModuleType, QString status,
                                                           bool linked) {
    // A missing user takes the same path as a failed request: finishChange logs "createPod error:
    // ..." and sets the error state.
    const std::optional<QString> userId = podListUserId(ref());
    std::shared_ptr<PodService> svc = service(); // outlives the request
    QCoro::Task<PodModel> create = userId ? svc->createPod(std::move(deviceSerial), std::move(name), std::move(status),
                                                           *userId, std::move(firmwareVersion), std::move(gpsModuleType), linked)
                                          : podListNoUser();
    co_return co_await finishChange(std::move(create), QStringLiteral("createPod"));
}

QCoro::Task<std::optional<PodModel>> PodNotifier::updatePod(QString id, PodFieldsUpdate fields) {
    std::shared_ptr<PodService> svc = service(); // outlives the request
    QCoro::Task<PodModel> update = svc->updatePod(std::move(id), std::move(fields));
    co_return co_await finishChange(std::move(update), QStringLiteral("updatePod"));
}

// Doesn't use finishChange, as there is no changed pod to return. A failed request ends up in the
// state and isn't thrown to the caller.
QCoro::Task<void> PodNotifier::unlinkPod(QString id) {
    auto alive = guard();
    std::shared_ptr<PodService> svc = service();
    std::exception_ptr failure;
    try {
        co_await svc->unlinkPod(std::move(id));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    if (failure) {
        setState(PodListState::error(failure));
        co_return;
    }
    // Runs on its own, so awaiting unlinkPod ends before the list has been reloaded.
    spawn(refresh(), "PodNotifier.refresh");
}

QCoro::Task<std::optional<PodModel>> PodNotifier::relinkPod(QString id) {
    const std::optional<QString> userId = podListUserId(ref());
    std::shared_ptr<PodService> svc = service(); // outlives the request
    QCoro::Task<PodModel> relink = userId ? svc->relinkPod(std::move(id), *userId) : podListNoUser();
    co_return co_await finishChange(std::move(relink), QStringLiteral("relinkPod"));
}

// Leaves the list's state alone; a failure goes to the caller.
QCoro::Task<DeviceSerialStatus> PodNotifier::checkDeviceSerial(QString deviceSerial) {
    std::shared_ptr<PodService> svc = service(); // outlives the request
    co_return co_await svc->checkDeviceSerial(std::move(deviceSerial));
}

// A failed check is logged and answered with false, so false means either that the serial wasn't
// found or that it couldn't be checked.
QCoro::Task<bool> PodNotifier::checkDeviceSerialExists(QString deviceSerial) {
    std::shared_ptr<PodService> svc = service();
    try {
        co_return co_await svc->checkDeviceSerialExists(std::move(deviceSerial));
    } catch (const std::exception& e) {
        podListLog(QStringLiteral("checkDeviceSerialExists error: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

} // namespace pods

const AsyncNotifierProvider<pods::PodNotifier> podProvider;
const Provider<std::shared_ptr<PodService>> podServiceProvider([](Ref& ref) { return std::make_shared<PodService>(ref.read(graphQLClientProvider)); });

// A snapshot for callers outside the provider graph. Loading and error also give an empty vector,
// so an empty result doesn't prove that the user has no pods.
std::vector<PodModel> currentPods(ProviderContainer& container) {
    const PodListState state = container.read(podProvider);
    if (state.kind() != PodListState::Kind::data) return {};
    return state.requireValue();
}

} // namespace kv
