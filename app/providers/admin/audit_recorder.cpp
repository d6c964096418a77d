/*
 * Turns a console change into an audit row in the signed-in user's name and writes it without
 * making the caller wait. record() reads the user from the container, fills the entry and starts a
 * separate task, which sends it through the audit service and turns a failure into a debug log
 * line. The service is looked up for each record, so the recorder holds nothing but the container,
 * which must outlive it.
 */
#include "app/providers/admin/audit_recorder.h"
#include "app/providers/graphql_client_provider.h"

#include "app/providers/auth_providers.h"
#include "app/providers/sign_out.h"
#include "app/services/audit_security_service.h"
#include "platform/base/log_categories.h"
#include "platform/base/task_guard.h"

#include <QDebug>

namespace kv {

namespace {

// Both parameters are taken by value because the task goes on after record() has returned and its
// locals are gone.
QCoro::Task<void> writeAuditRow(std::shared_ptr<AuditSecurityService> service, AuditEntry entry) {
    QString failure;
    try {
        co_await service->createAuditLog(entry);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty())
        qCDebug(kvServices).noquote() << "audit write failed (" + auditActionName(entry.action) + QLatin1Char(' ') +
                                             auditEntityTypeName(entry.entityType) + "): " + failure;
}

} // namespace

QString auditUserName(const UserModel& user) {
    QStringList parts;
    if (user.name && !user.name->isEmpty()) parts << *user.name;
    if (user.surname && !user.surname->isEmpty()) parts << *user.surname;
    return parts.join(QLatin1Char(' '));
}

void AuditRecorder::record(AuditAction action, const QString& description, AuditEntityType entityType,
                           AuditRecordOptions options) {
    const std::optional<UserModel> user = container_.read(userStateProvider);
    if (!user || !user->id || user->id->isEmpty()) return;
    AuditEntry entry;
    entry.action = action;
    entry.description = description;
    entry.entityType = entityType;
    entry.entityId = std::move(options.entityId);
    entry.entityName = std::move(options.entityName);
    entry.metadata = std::move(options.metadata);
    entry.severity = options.severity;
    entry.userId = *user->id;
    const QString name = auditUserName(*user);
    // A user without any name leaves the field unset, not an empty string.
    if (!name.isEmpty()) entry.userName = name;
    spawn(writeAuditRow(container_.read(auditSecurityServiceProvider), std::move(entry)), "AuditRecorder.record");
}

// The function runs again after each sign-out reset, but the static inside registers that reset
// only once per process.
const Provider<std::shared_ptr<AuditRecorder>> auditRecorderProvider(
    [](Ref& ref) {
        // The next administrator starts with a recorder of their own.
        static const bool registered = (addSignOutReset([](ProviderContainer& c) { c.invalidate(auditRecorderProvider); }), true);
        (void)registered;
        return std::make_shared<AuditRecorder>(ref.container());
    },
    Lifetime::keepAlive);

const Provider<std::shared_ptr<AuditSecurityService>> auditSecurityServiceProvider(
    [](Ref& ref) { return std::make_shared<AuditSecurityService>(ref.read(graphQLClientProvider)); });

} // namespace kv
