/*
 * Loads, reloads and updates the signed-in user's record and keeps overlapping requests from
 * overwriting each other. An operation takes a ticket before its first await and claims it just
 * before publishing; a claim fails once a newer one has published or a sign-out has come in
 * between. Results go both to userStateProvider, the record others watch, and to this holder's own
 * asynchronous value. A change of the sign-in state rebuilds the holder, which starts a new load
 * or clears the record.
 */
#include "app/providers/auth/user_providers.h"
#include "app/services/client_source.h"
#include "app/providers/graphql_client_provider.h"
#include "platform/base/log_categories.h"

#include "app/providers/auth_providers.h"
#include "app/providers/cloud_client_providers.h"
#include "app/providers/sign_out.h"
#include "app/services/auth_service.h"
#include "app/services/user_service.h"
#include "app/utils/error_texts.h"
#include "platform/cloud/auth_session.h"
#include "platform/base/task_guard.h"

#include <QDebug>

namespace kv {

namespace {

// With loads 1 and 2 under way, load 2 finishing first sets published to 2, and load 1 is then
// dropped because 1 > 2 is false. If load 1 finishes first, both may publish in turn. A sign-out
// raises generation, which makes every outstanding ticket stale whatever its sequence.
struct UserLoadCounters {
    std::uint64_t sequence = 0;
    std::uint64_t generation = 0;
    std::uint64_t published = 0;
};
// One set of counters for the whole process, shared by all containers. They are plain integers
// without a lock, so tickets belong on one thread.
UserLoadCounters& userLoadCounters() {
    static UserLoadCounters counters;
    return counters;
}

void userProvidersLog(const QString& line) { qCDebug(kvServices).noquote() << line; }

// The role tag of a record, "app" when it has none.
QString userProvidersRoleTag(const UserModel& user) {
    if (user.role && !user.role->tag.isEmpty()) return user.role->tag;
    return QStringLiteral("app");
}

// Goes by the text of the exception, not its type, so rewording either phrase where it is thrown
// changes which branch getUser takes.
bool userProvidersIsSignedOut(const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    return text.contains(QLatin1String("SignedOutException")) || text.contains(QLatin1String("No user is currently signed in"));
}

} // namespace

// Incremented before use: the first ticket is 1, above the initial published value of 0. A
// default-made ticket, with sequence 0, can therefore never be claimed.
UserLoadTicket beginUserLoad() {
    UserLoadCounters& c = userLoadCounters();
    return {++c.sequence, c.generation};
}

// The strict comparison also means a ticket cannot be claimed twice.
bool isCurrentUserLoad(const UserLoadTicket& ticket) {
    const UserLoadCounters& c = userLoadCounters();
    return ticket.generation == c.generation && ticket.sequence > c.published;
}

// Claim right before writing the result, with no co_await in between, or a newer load could
// publish first and be overwritten.
bool claimUserLoad(const UserLoadTicket& ticket) {
    if (!isCurrentUserLoad(ticket)) return false;
    userLoadCounters().published = ticket.sequence;
    return true;
}

// Sequence and published stay as they are; later tickets pick up the new generation and keep
// counting upwards.
void dropUserLoads() { ++userLoadCounters().generation; }

const NotifierProvider<UserRoleNotifier> userRoleProvider;
const NotifierProvider<IsUpdatingNotifier> isUpdatingProvider(Lifetime::keepAlive);
const NotifierProvider<UserNotifier> userProvider(Lifetime::keepAlive);

// Watching the sign-in state makes this run again whenever it changes. When signed out the value
// stays loading, since the posted step clears only the shared record.
AsyncValue<UserModel> UserNotifier::build() {
    const bool signedIn = ref().watch(authStateProvider) == AuthState::loggedIn;
    // Started after this build, so that its outcome never lands inside it; a load or clear
    // overtaken meanwhile is dropped by its ticket.
    const UserLoadTicket ticket = beginUserLoad();
    const LivenessGuard alive = guard();
    ref().container().post([this, alive, ticket, signedIn] {
        // The notifier may be gone by the time the posted step runs, so this comes before any use
        // of its members.
        if (!alive) return;
        if (signedIn) spawn(getUser(ticket), "UserNotifier.getUser");
        else if (claimUserLoad(ticket)) clearUserState();
    });
    return AsyncValue<UserModel>::loading();
}

// The tag is set before the record, so code that reacts to the new record already reads the
// matching tag. The holder's own value is left to the caller.
void UserNotifier::publish(const UserModel& user) {
    ProviderContainer& c = ref().container();
    c.notifier(userRoleProvider).set(userProvidersRoleTag(user));
    c.notifier(userStateProvider).set(user);
}

void UserNotifier::clearRecord() {
    ProviderContainer& c = ref().container();
    c.notifier(userStateProvider).clear();
    c.notifier(userRoleProvider).set(QStringLiteral("app"));
}

void UserNotifier::clearUserState() { clearRecord(); }

// An empty result means the load was overtaken, not that it failed; failures are thrown. Both
// clients are read before the first await, while the notifier is certain to exist.
QCoro::Task<std::optional<UserModel>> UserNotifier::loadRecord(UserLoadTicket ticket) {
    const LivenessGuard alive = guard();
    const ClientSource client = ref().read(graphQLClientProvider);
    AuthService auth(client, ref().read(userPoolClientProvider));
    const QString id = co_await auth.getAmplifyUserId();
    if (id.isEmpty()) throw SignedOutException();
    UserService users(client);
    UserModel user = co_await users.getAppUser(id);
    // A record overtaken by a sign-out or a newer load (possibly of someone else) is dropped.
    if (!alive || !claimUserLoad(ticket)) co_return std::nullopt;
    publish(user);
    co_return user;
}

// Sorts the failures of a load: a missing row signs the user out, a lost session clears the
// record, and anything else becomes the holder's error.
QCoro::Task<void> UserNotifier::getUser(UserLoadTicket ticket) {
    const LivenessGuard alive = guard();
    ProviderContainer* container = &ref().container();
    std::exception_ptr failure;
    try {
        std::optional<UserModel> user = co_await loadRecord(ticket);
        if (user && alive) setState(AsyncValue<UserModel>::data(std::move(*user)));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure is only classified inside the handlers, because C++ allows no co_await in a
    // catch block and the sign-out below has to be awaited.
    bool missingRow = false;
    bool signedOut = false;
    try {
        std::rethrow_exception(failure);
    } catch (const UserNotFoundException& e) {
        userProvidersLog(QStringLiteral("UserNotFoundException: ") + e.message);
        missingRow = true;
    } catch (const std::exception& e) {
        signedOut = userProvidersIsSignedOut(e);
    } catch (...) {
    }
    // A failure that was overtaken is dropped like a late record, so it cannot sign out whoever is
    // signed in now.
    if (!alive || !isCurrentUserLoad(ticket)) co_return;
    if (missingRow) {
        userProvidersLog(QStringLiteral("Signing out user and redirecting to login..."));
        co_await signOut(*container);
        if (!alive) co_return;
    }
    if (missingRow || signedOut) {
        // After a missing row the claim is skipped: the sign-out just awaited makes earlier
        // tickets stale, and the empty user would never be set.
        if (!missingRow && !claimUserLoad(ticket)) co_return;
        clearRecord();
        setState(AsyncValue<UserModel>::data(UserModel{}));
        co_return;
    }
    setState(AsyncValue<UserModel>::error(failure));
}

// The old value stays visible during the reload, as no loading state is set. A missing row only
// becomes an error here; signing out for it is left to getUser.
QCoro::Task<void> UserNotifier::refresh() {
    const LivenessGuard alive = guard();
    std::exception_ptr failure;
    try {
        std::optional<UserModel> user = co_await loadRecord(beginUserLoad());
        if (user && alive) setState(AsyncValue<UserModel>::data(std::move(*user)));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && alive) setState(AsyncValue<UserModel>::error(failure));
}

QCoro::Task<void> UserNotifier::updateUnsub(bool unsub) {
    const LivenessGuard alive = guard();
    // Taken before the update is sent, so a reload that started earlier but answers later cannot
    // bring back the old setting.
    const UserLoadTicket ticket = beginUserLoad();
    std::exception_ptr failure;
    try {
        const ClientSource client = ref().read(graphQLClientProvider);
        AuthService auth(client, ref().read(userPoolClientProvider));
        const QString id = co_await auth.getAmplifyUserId();
        UserService users(client);
        UserModel user = co_await users.updateUserNotifications(id, unsub);
        if (alive && claimUserLoad(ticket)) {
            ref().container().notifier(userStateProvider).set(user);
            setState(AsyncValue<UserModel>::data(std::move(user)));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && alive) setState(AsyncValue<UserModel>::error(failure));
}

QCoro::Task<void> UserNotifier::updateUserRole(int roleId) {
    const LivenessGuard alive = guard();
    ProviderContainer* container = &ref().container();
    const UserLoadTicket ticket = beginUserLoad();
    std::exception_ptr failure;
    try {
        AuthService auth(container->read(graphQLClientProvider), container->read(userPoolClientProvider));
        const QString id = co_await auth.getAmplifyUserId();
        const std::optional<UserModel> current = container->read(userStateProvider);
        // Leaving here with an unclaimed ticket is harmless: published moves only on a claim, so
        // other loads are not held back.
        if (current && current->role_id && *current->role_id == roleId) {
            ToastHelper::showErrorToast(QStringLiteral("Role Already Selected"));
            co_return;
        }
        UserService users(container->read(graphQLClientProvider));
        UserModel user = co_await users.updateUserRole(id, roleId);
        // The record of a user who signed out meanwhile is not put back.
        if (!claimUserLoad(ticket)) co_return;
        container->notifier(userStateProvider).set(user);
        // The shared record is updated through the container even when this notifier is gone; its
        // own value and the toast need it alive.
        if (!alive) co_return;
        setState(AsyncValue<UserModel>::data(std::move(user)));
        ToastHelper::showToast(QStringLiteral("Role Updated Succesfully"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        ToastHelper::showErrorToast(QStringLiteral("Try Again"));
        if (alive) setState(AsyncValue<UserModel>::error(failure));
    }
}

} // namespace kv
