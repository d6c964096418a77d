/*
 * Holds one page of the user list with its filters and selection, and carries out an
 * administrator's changes to accounts. A page, filter or search change writes the new state first
 * and then calls loadUsers, which takes its query from that state. One counter drops the replies
 * of overtaken loads, another the searches still waiting out their pause. A change to an account
 * calls the service, then records an audit entry and, except for a password reset, reloads the
 * list if the notifier is still alive. A failed change records nothing and is rethrown, while a
 * failed load ends up in the state only.
 */
#include "app/providers/admin/user_management_provider.h"
#include "app/services/admin_service.h"
#include "app/providers/graphql_client_provider.h"

#include "app/providers/admin/audit_recorder.h"
#include "app/providers/sign_out.h"
#include "app/services/service_support.h"
#include "app/utils/domain_display.h"
#include "app/utils/error_texts.h"
#include "app/utils/plural_text.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"
#include "platform/base/timer_source.h"

namespace kv {

// getUsers is given an offset but no limit, so loadUsers and the service must agree on the page
// length. If they differed, paging would skip or repeat rows.
static_assert(UserManagementState::pageSize == AdminService::kPageSize);

namespace {

// Quiet time before a search runs; each further call to search starts it again.
constexpr int64_t kUserSearchDebounceMs = 300;

// Starts as an array, so an empty list becomes [] in the audit metadata and not null.
Json usersIdsJson(const QStringList& ids) {
    Json out = Json::array();
    for (const QString& id : ids) out.push_back(id.toStdString());
    return out;
}

// Only the new role counts: giving role 4, the administrator's, is critical, while taking it away
// is high like any other change.
AuditSeverity usersRoleSeverity(int roleId) { return roleId == 4 ? AuditSeverity::critical : AuditSeverity::high; }

} // namespace

QString roleLabel(int roleId) {
    return UserRoles::nameOf(roleId).value_or(QStringLiteral("role ") + QString::number(roleId));
}

// Copies the state and overwrites the fields the patch carries. The patch comes by value so that
// its lists can be moved out.
UserManagementState UserManagementState::copyWith(Patch p) const {
    UserManagementState s = *this;
    if (p.users) s.users = std::move(*p.users);
    if (p.totalCount) s.totalCount = *p.totalCount;
    if (p.currentPage) s.currentPage = *p.currentPage;
    if (p.searchQuery) s.searchQuery = *p.searchQuery;
    // The outer optional says whether the filter changes, the inner one is the new filter. A patch
    // holding an empty inner value clears the filter; an absent one leaves it alone.
    if (p.roleFilter) s.roleFilter = *p.roleFilter;
    if (p.showDisabled) s.showDisabled = *p.showDisabled;
    if (p.isLoading) s.isLoading = *p.isLoading;
    // Assigned without a test, unlike the other fields, so a patch without an error removes the
    // old one. Even a toggled selection does that.
    s.error = p.error;
    if (p.selectedUserIds) s.selectedUserIds = std::move(*p.selectedUserIds);
    return s;
}

// Adding pageSize - 1 rounds up: 25 users give 44 / 20 = 2 pages, 20 give 39 / 20 = 1. No users
// give 0 pages, and hasNextPage is then false because 0 < -1 fails.
int UserManagementState::pageCount() const { return int((totalCount + pageSize - 1) / pageSize); }

// Returns the default state at once and posts the first load, because loadUsers works on the state
// that this method has yet to return. The provider may be gone when the posted call runs, hence
// the mounted test.
UserManagementState UserManagementNotifier::build() {
    const Ref r = ref();
    // Moves the ticket on, so a search still asleep no longer matches it and gives up.
    r.onDispose([this] { ++searchTicket_; });
    UserManagementNotifier* self = this;
    r.container().post([r, self] {
        if (r.mounted()) spawn(self->loadUsers(), "UserManagementNotifier.loadUsers");
    });
    return UserManagementState{};
}

QCoro::Task<void> UserManagementNotifier::loadUsers() {
    const LivenessGuard alive = guard();
    // A later call raises generation_, and this load then finds after its await that its number is
    // old.
    const uint64_t mine = ++generation_;
    setState(state().copyWith({.isLoading = true}));
    // Without a filter the four role ids are listed out, so the service gets an explicit list
    // either way.
    std::vector<int> roleIds = state().roleFilter ? std::vector<int>{*state().roleFilter} : std::vector<int>{1, 2, 3, 4};
    // Copied before the await, so the request is built from one consistent set of filters.
    const UserManagementState asked = state();
    std::shared_ptr<AdminService> service = ref().read(adminServiceProvider);
    std::optional<std::pair<int64_t, std::vector<AdminUserRow>>> reply;
    // Carried out of the handler so that success and failure pass the same test for an overtaken
    // load.
    std::exception_ptr failure;
    try {
        // An empty text is sent as no search, not as an empty pattern.
        std::optional<QString> search;
        if (!asked.searchQuery.isEmpty()) search = asked.searchQuery;
        // The offset counts rows: page 2 starts at 2 * 20 = 40.
        reply = co_await service->getUsers(asked.showDisabled, asked.currentPage * UserManagementState::pageSize, std::move(roleIds),
                                           std::move(search));
    } catch (...) {
        failure = std::current_exception();
    }
    // Logged before the test below, so the failure of an overtaken load still leaves a trace.
    if (failure) svc::log(QStringLiteral("[UserManagementNotifier] Error loading users: ") + exceptionText(failure));
    // The liveness test comes first because generation_ belongs to the notifier. An overtaken load
    // leaves isLoading set, as the newest load is the one to end it.
    if (!alive.alive() || mine != generation_) co_return;
    if (failure) {
        // The users and total of the last good load stay in place beside the error.
        setState(state().copyWith({.isLoading = false, .error = friendlyGraphQLError(failure)}));
        co_return;
    }
    setState(state().copyWith({.users = std::move(reply->second), .totalCount = reply->first, .isLoading = false}));
}

QCoro::Task<void> UserManagementNotifier::nextPage() {
    // The limit comes from the last applied total. Before the first reply that is 0, so the call
    // does nothing.
    if (!state().hasNextPage()) co_return;
    // The selection is not in the patch and so carries over from page to page; the search and
    // filter methods clear it.
    setState(state().copyWith({.currentPage = state().currentPage + 1}));
    co_await loadUsers();
}

QCoro::Task<void> UserManagementNotifier::previousPage() {
    if (state().currentPage <= 0) co_return;
    setState(state().copyWith({.currentPage = state().currentPage - 1}));
    co_await loadUsers();
}

// Each call starts its own sleeping task with a ticket, and only the task whose ticket is still
// the newest on waking goes on to applySearch.
void UserManagementNotifier::search(QString text) {
    const uint64_t ticket = ++searchTicket_;
    const LivenessGuard alive = guard();
    UserManagementNotifier* self = this;
    // Captures nothing and takes what it needs as parameters. Those are copied into the
    // coroutine's frame, while captures would be lost with the lambda when search returns.
    auto wait = [](UserManagementNotifier* self, LivenessGuard alive, uint64_t ticket, QString text) -> QCoro::Task<void> {
        co_await TimerSource::instance().sleep(Duration::fromMilliseconds(kUserSearchDebounceMs));
        // self may be read only while the notifier lives, so alive is tested first.
        if (!alive.alive() || ticket != self->searchTicket_) co_return;
        co_await self->applySearch(std::move(text));
    };
    spawn(wait(self, alive, ticket, std::move(text)), "UserManagementNotifier.search");
}

QCoro::Task<void> UserManagementNotifier::applySearch(QString text) {
    // The old page number could lie past the end of a shorter result, and the old selection could
    // hold users the new list does not show.
    setState(state().copyWith({.currentPage = 0, .searchQuery = text, .selectedUserIds = QStringList{}}));
    co_await loadUsers();
}

QCoro::Task<void> UserManagementNotifier::setRoleFilter(std::optional<int> roleId) {
    // Choosing the filter already in force neither loads nor clears the selection.
    if (roleId == state().roleFilter) co_return;
    // An empty roleId still arrives as a present patch value, which is how going back to every
    // role counts as a change.
    setState(state().copyWith({.currentPage = 0, .roleFilter = roleId, .selectedUserIds = QStringList{}}));
    co_await loadUsers();
}

QCoro::Task<void> UserManagementNotifier::setShowDisabled(bool disabled) {
    if (disabled == state().showDisabled) co_return;
    setState(state().copyWith({.currentPage = 0, .showDisabled = disabled, .selectedUserIds = QStringList{}}));
    co_await loadUsers();
}

void UserManagementNotifier::toggleUserSelection(const QString& id) {
    QStringList ids = state().selectedUserIds;
    // removeOne reports whether the id was there, so one call both tests and removes. A new id
    // goes to the end, which keeps the order of picking and each id in once.
    if (!ids.removeOne(id)) ids.append(id);
    setState(state().copyWith({.selectedUserIds = std::move(ids)}));
}

void UserManagementNotifier::clearSelection() { setState(state().copyWith({.selectedUserIds = QStringList{}})); }

// Changes the error alone, so the selection survives a refused change and can be tried again.
void UserManagementNotifier::fail(const std::exception_ptr& failure) {
    setState(state().copyWith({.error = friendlyGraphQLError(failure)}));
}

// Common body of the three bulk operations; roleId counts only for BulkKind::role, and the others
// pass 0. With nothing selected there is neither a call nor an audit entry.
QCoro::Task<void> UserManagementNotifier::runBulk(BulkKind kind, int roleId) {
    if (!state().hasSelection()) co_return;
    const LivenessGuard alive = guard();
    // A copy, so the call, the count and the audit metadata name the same users even if the
    // selection changes during the await.
    const QStringList ids = state().selectedUserIds;
    std::shared_ptr<AdminService> service = ref().read(adminServiceProvider);
    // Fetched before the await, since the notifier may be gone afterwards and the change must
    // still be recorded.
    std::shared_ptr<AuditRecorder> recorder = ref().read(auditRecorderProvider);
    std::exception_ptr failure;
    try {
        if (kind == BulkKind::disable) co_await service->bulkDisableUsers(ids);
        else if (kind == BulkKind::enable) co_await service->bulkEnableUsers(ids);
        else co_await service->bulkUpdateUserRoles(ids, roleId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Only the write to the state needs a living notifier; the caller gets the exception
        // either way.
        if (alive.alive()) fail(failure);
        std::rethrow_exception(failure);
    }
    const QString n = countOf(qint64(ids.size()), QStringLiteral("user"));
    if (kind == BulkKind::role) {
        recorder->record(AuditAction::permissionChange, QStringLiteral("Changed ") + n + QStringLiteral(" to ") + roleLabel(roleId),
                         AuditEntityType::user,
                         {.entityId = std::nullopt, .entityName = std::nullopt, .metadata = Json{{"user_ids", usersIdsJson(ids)}, {"role_id", roleId}}, .severity = usersRoleSeverity(roleId)});
    } else {
        const QString verb = kind == BulkKind::disable ? QStringLiteral("Disabled ") : QStringLiteral("Re-enabled ");
        recorder->record(AuditAction::bulkUpdate, verb + n, AuditEntityType::user,
                         {.entityId = std::nullopt, .entityName = std::nullopt, .metadata = Json{{"user_ids", usersIdsJson(ids)}}, .severity = AuditSeverity::high});
    }
    // The audit entry above is made even when the notifier has gone, because the change has taken
    // place. From here on only the state is touched.
    if (!alive.alive()) co_return;
    clearSelection();
    co_await loadUsers();
}

QCoro::Task<void> UserManagementNotifier::bulkDisableSelected() { return runBulk(BulkKind::disable, 0); }
QCoro::Task<void> UserManagementNotifier::bulkEnableSelected() { return runBulk(BulkKind::enable, 0); }
QCoro::Task<void> UserManagementNotifier::bulkUpdateRolesForSelected(int roleId) { return runBulk(BulkKind::role, roleId); }

// The id is taken by value so that it lives in the coroutine's frame across the await.
QCoro::Task<void> UserManagementNotifier::disableUser(QString id) {
    const LivenessGuard alive = guard();
    std::shared_ptr<AdminService> service = ref().read(adminServiceProvider);
    std::shared_ptr<AuditRecorder> recorder = ref().read(auditRecorderProvider);
    std::exception_ptr failure;
    try {
        co_await service->disableUser(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (alive.alive()) fail(failure);
        std::rethrow_exception(failure);
    }
    recorder->record(AuditAction::update, QStringLiteral("Disabled a user"), AuditEntityType::user,
                     {.entityId = id, .entityName = std::nullopt, .metadata = std::nullopt, .severity = AuditSeverity::high});
    if (alive.alive()) co_await loadUsers();
}

QCoro::Task<void> UserManagementNotifier::enableUser(QString id) {
    const LivenessGuard alive = guard();
    std::shared_ptr<AdminService> service = ref().read(adminServiceProvider);
    std::shared_ptr<AuditRecorder> recorder = ref().read(auditRecorderProvider);
    std::exception_ptr failure;
    try {
        co_await service->enableUser(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (alive.alive()) fail(failure);
        std::rethrow_exception(failure);
    }
    recorder->record(AuditAction::update, QStringLiteral("Re-enabled a user"), AuditEntityType::user,
                     {.entityId = id, .entityName = std::nullopt, .metadata = std::nullopt, .severity = AuditSeverity::high});
    if (alive.alive()) co_await loadUsers();
}

// Uses the bulk call with a list of one, but the audit entry names the user in entityId instead of
// listing ids in the metadata.
QCoro::Task<void> UserManagementNotifier::setRole(QString id, int roleId) {
    const LivenessGuard alive = guard();
    std::shared_ptr<AdminService> service = ref().read(adminServiceProvider);
    std::shared_ptr<AuditRecorder> recorder = ref().read(auditRecorderProvider);
    const QStringList ids{id};
    std::exception_ptr failure;
    try {
        co_await service->bulkUpdateUserRoles(ids, roleId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (alive.alive()) fail(failure);
        std::rethrow_exception(failure);
    }
    recorder->record(AuditAction::permissionChange, QStringLiteral("Changed a user to ") + roleLabel(roleId), AuditEntityType::user,
                     {.entityId = id, .entityName = std::nullopt, .metadata = Json{{"role_id", roleId}}, .severity = usersRoleSeverity(roleId)});
    if (alive.alive()) co_await loadUsers();
}

QCoro::Task<QString> UserManagementNotifier::resetPassword(QString id) {
    std::shared_ptr<AdminService> service = ref().read(adminServiceProvider);
    std::shared_ptr<AuditRecorder> recorder = ref().read(auditRecorderProvider);
    // A throw here goes straight to the caller and skips the record. Nothing after it touches the
    // state, so no guard is needed.
    const QString sentTo = co_await service->resetUserPassword(id);
    recorder->record(AuditAction::update, QStringLiteral("Triggered a password reset"), AuditEntityType::user,
                     {.entityId = id, .entityName = std::nullopt, .metadata = Json{{"sent_to", sentTo.toStdString()}}, .severity = AuditSeverity::critical});
    co_return sentTo;
}

// Takes the whole row, because the audit entry still needs its address and role once the account
// is deleted.
QCoro::Task<void> UserManagementNotifier::removeUser(AdminUserRow row) {
    const LivenessGuard alive = guard();
    std::shared_ptr<AdminService> service = ref().read(adminServiceProvider);
    std::shared_ptr<AuditRecorder> recorder = ref().read(auditRecorderProvider);
    const QString label = row.email.value_or(row.displayName());
    std::exception_ptr failure;
    try {
        co_await service->removeUser(row.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (alive.alive()) fail(failure);
        std::rethrow_exception(failure);
    }
    AuditRecordOptions options{.entityId = row.id, .entityName = std::nullopt, .metadata = Json{{"role_id", row.roleId}}, .severity = AuditSeverity::critical};
    // An empty label is left out of the entry, and the sentence names the id instead.
    if (!label.isEmpty()) options.entityName = label;
    recorder->record(AuditAction::delete_, QStringLiteral("Deleted the account for ") + (label.isEmpty() ? row.id : label),
                     AuditEntityType::user, std::move(options));
    if (alive.alive()) co_await loadUsers();
}

const Provider<std::shared_ptr<AdminService>> adminServiceProvider([](Ref& ref) { return std::make_shared<AdminService>(ref.read(graphQLClientProvider)); });

// The static inside is initialised once, when the first notifier is made, so the reset is
// registered a single time however often the provider is built again.
const NotifierProvider<UserManagementNotifier> userManagementProvider(Lifetime::keepAlive, [] {
    // The next administrator starts with a list of their own.
    static const bool registered = (addSignOutReset([](ProviderContainer& c) { c.invalidate(userManagementProvider); }), true);
    (void)registered;
    return std::make_unique<UserManagementNotifier>();
});

} // namespace kv
