/*
 * Keeps the feature flags, settings and maintenance switch of the platform in one state and writes
 * changes to them back through the settings service. Every load takes a ticket from a counter
 * before it waits and applies its reply only if that ticket is still the newest. A change goes to
 * the service first, is then recorded in the audit trail, and last triggers a reload, so the page
 * shows what the backend holds.
 */
#include "app/providers/admin/system_settings_provider.h"

#include "app/providers/admin/audit_recorder.h"
#include "app/providers/feature_flags.h"
#include "app/services/service_support.h"
#include "app/services/system_settings_service.h"
#include "app/utils/error_texts.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

namespace kv {

// An absent field keeps its old value, so a patch can replace maintenanceMode but not empty it.
SystemSettingsState SystemSettingsState::copyWith(Patch p) const {
    SystemSettingsState s = *this;
    if (p.featureFlags) s.featureFlags = std::move(*p.featureFlags);
    if (p.systemSettings) s.systemSettings = std::move(*p.systemSettings);
    if (p.maintenanceMode) s.maintenanceMode = std::move(*p.maintenanceMode);
    if (p.isLoading) s.isLoading = *p.isLoading;
    // Assigned without a check, unlike the others: any patch that gives no error clears the last
    // one.
    s.error = std::move(p.error);
    return s;
}

SystemSettingsState SystemSettings::build() {
    const Ref r = ref();
    SystemSettings* self = this;
    // Posted instead of called, so that the load's first setState comes after build has returned
    // the initial state.
    r.container().post([r, self] {
        // The holder may be gone by the time the post runs, and self is used only while it is
        // still mounted.
        if (r.mounted()) spawn(self->loadAll(), "SystemSettings.loadAll");
    });
    return SystemSettingsState{};
}

QCoro::Task<void> SystemSettings::loadAll() {
    const LivenessGuard alive = guard();
    const uint64_t mine = ++allGeneration_;
    // Taking the flags and maintenance tickets as well makes replies of older single loads void.
    const uint64_t flagsTicket = ++flagsGeneration_;
    const uint64_t maintenanceTicket = ++maintenanceGeneration_;
    setState(state().copyWith({.isLoading = true}));
    std::shared_ptr<SystemSettingsService> service = ref().read(systemSettingsServiceProvider);
    std::vector<FeatureFlag> flags;
    std::vector<SystemSetting> settings;
    MaintenanceMode maintenance;
    std::exception_ptr failure;
    try {
        flags = co_await service->getFeatureFlags();
        settings = co_await service->getSystemSettings();
        maintenance = co_await service->getMaintenanceMode();
    } catch (...) {
        failure = std::current_exception();
    }
    // Liveness is tested first, because the counter is a member and must not be read once the
    // holder is gone. An overtaken load leaves isLoading alone; the newer one ends it.
    if (!alive.alive() || mine != allGeneration_) co_return;
    // One failed call discards the results of all three, and the data already shown stays.
    if (failure) {
        setState(state().copyWith({.isLoading = false, .error = friendlyGraphQLError(failure)}));
        co_return;
    }
    SystemSettingsState::Patch patch{.systemSettings = std::move(settings), .isLoading = false};
    // A flag or maintenance load started after this one has the newer word on its part.
    if (flagsTicket == flagsGeneration_) patch.featureFlags = std::move(flags);
    // If loadAll took ticket 4 and a maintenance load then took 5, the switch is left out of this
    // patch and the rest still applies.
    if (maintenanceTicket == maintenanceGeneration_) patch.maintenanceMode = maintenance;
    setState(state().copyWith(std::move(patch)));
}

// Leaves isLoading untouched, so the page is not marked as loading for a flags-only reload.
QCoro::Task<void> SystemSettings::loadFeatureFlags() {
    const LivenessGuard alive = guard();
    const uint64_t mine = ++flagsGeneration_;
    std::shared_ptr<SystemSettingsService> service = ref().read(systemSettingsServiceProvider);
    std::vector<FeatureFlag> flags;
    std::exception_ptr failure;
    try {
        flags = co_await service->getFeatureFlags();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.alive() || mine != flagsGeneration_) co_return;
    if (failure) setState(state().copyWith({.error = friendlyGraphQLError(failure)}));
    else setState(state().copyWith({.featureFlags = std::move(flags)}));
}

// Works like the flags load but on its own counter, so the two never cancel each other.
QCoro::Task<void> SystemSettings::loadMaintenanceMode() {
    const LivenessGuard alive = guard();
    const uint64_t mine = ++maintenanceGeneration_;
    std::shared_ptr<SystemSettingsService> service = ref().read(systemSettingsServiceProvider);
    MaintenanceMode maintenance;
    std::exception_ptr failure;
    try {
        maintenance = co_await service->getMaintenanceMode();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.alive() || mine != maintenanceGeneration_) co_return;
    if (failure) setState(state().copyWith({.error = friendlyGraphQLError(failure)}));
    else setState(state().copyWith({.maintenanceMode = maintenance}));
}

QCoro::Task<void> SystemSettings::toggleFeatureFlag(QString id, bool enabled) {
    const LivenessGuard alive = guard();
    std::shared_ptr<SystemSettingsService> service = ref().read(systemSettingsServiceProvider);
    // Both are fetched before the wait, so the change can still be recorded if the holder goes
    // away meanwhile.
    std::shared_ptr<AuditRecorder> recorder = ref().read(auditRecorderProvider);
    std::exception_ptr failure;
    try {
        co_await service->toggleFeatureFlag(id, enabled);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        svc::log(QStringLiteral("[SystemSettings] Error toggling feature flag: ") + exceptionText(failure));
        if (alive.alive()) setState(state().copyWith({.error = friendlyGraphQLError(failure)}));
        // Rethrown even without a live holder, and before the record, so a failed change leaves no
        // trace in the trail.
        std::rethrow_exception(failure);
    }
    // Stays empty if the holder is gone or the flag is not in the loaded list; the description
    // then uses the id.
    std::optional<QString> key;
    if (alive.alive())
        for (const FeatureFlag& f : state().featureFlags)
            if (f.id == id) {
                key = f.key;
                break;
            }
    recorder->record(AuditAction::configChange,
                     (enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled")) + QStringLiteral(" flag ") + key.value_or(id),
                     AuditEntityType::featureFlag,
                     {.entityId = id, .entityName = key, .metadata = Json{{"enabled", enabled}}, .severity = AuditSeverity::medium});
    // Skipped when the holder is gone, since no state is left to update.
    if (alive.alive()) co_await loadFeatureFlags();
}

QCoro::Task<void> SystemSettings::updateMaintenanceMode(bool enabled) {
    const LivenessGuard alive = guard();
    std::shared_ptr<SystemSettingsService> service = ref().read(systemSettingsServiceProvider);
    std::shared_ptr<AuditRecorder> recorder = ref().read(auditRecorderProvider);
    std::exception_ptr failure;
    try {
        co_await service->updateMaintenanceMode(enabled);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        svc::log(QStringLiteral("[SystemSettings] Error updating maintenance mode: ") + exceptionText(failure));
        if (alive.alive()) setState(state().copyWith({.error = friendlyGraphQLError(failure)}));
        std::rethrow_exception(failure);
    }
    // Reached only after the service accepted the change, whether or not the holder still lives.
    recorder->record(AuditAction::configChange,
                     enabled ? QStringLiteral("Put the platform into maintenance mode") : QStringLiteral("Took the platform out of maintenance mode"),
                     AuditEntityType::setting,
                     {.entityId = std::nullopt, .entityName = QStringLiteral("maintenance_mode"), .metadata = Json{{"enabled", enabled}},
                      .severity = AuditSeverity::critical});
    // The settings list shows the switch's row too.
    if (alive.alive()) co_await loadAll();
}

const NotifierProvider<SystemSettings> systemSettingsProvider;

} // namespace kv
