#pragma once

#include "app/models/admin_audit.h"
#include "app/models/user_model.h"
#include "platform/base/json.h"
#include "platform/state/provider.h"

#include <QString>
#include <memory>
#include <optional>

namespace kv {

class AuditSecurityService;

struct AuditRecordOptions {
    std::optional<QString> entityId;
    std::optional<QString> entityName;
    std::optional<Json> metadata; // an object of plain values
    AuditSeverity severity = AuditSeverity::medium;
};

// Leaves one audit row for a console change, written in the background: it never delays,
// fails or alters the change. Without a signed-in user with an id nothing is written.
class AuditRecorder {
public:
    explicit AuditRecorder(ProviderContainer& container) : container_(container) {}
    // Returns at once; a failed write is only logged.
    void record(AuditAction action, const QString& description, AuditEntityType entityType,
                AuditRecordOptions options = {});

private:
    ProviderContainer& container_;
};

// The user's first name and surname, each only when present and not empty, joined by one space.
QString auditUserName(const UserModel& user);

// Lives for the whole run.
extern const Provider<std::shared_ptr<AuditRecorder>> auditRecorderProvider;
// A new service whenever the holder is created.
extern const Provider<std::shared_ptr<AuditSecurityService>> auditSecurityServiceProvider;

} // namespace kv
