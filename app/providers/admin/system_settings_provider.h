#pragma once

#include "app/models/admin_settings.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

// The platform settings page's state, replaced whole on every change.
struct SystemSettingsState {
    std::vector<FeatureFlag> featureFlags;
    std::vector<SystemSetting> systemSettings;
    std::optional<MaintenanceMode> maintenanceMode;
    bool isLoading = false;
    std::optional<QString> error;

    struct Patch {
        std::optional<std::vector<FeatureFlag>> featureFlags = std::nullopt;
        std::optional<std::vector<SystemSetting>> systemSettings = std::nullopt;
        std::optional<MaintenanceMode> maintenanceMode = std::nullopt;
        std::optional<bool> isLoading = std::nullopt;
        std::optional<QString> error = std::nullopt; // cleared unless given
    };
    SystemSettingsState copyWith(Patch p) const;
};

// The flags, the settings and the maintenance switch of the platform settings page. Dropped when
// the page goes. Of overlapping loads of the same data only the newest one's reply is applied.
class SystemSettings : public Notifier<SystemSettingsState> {
public:
    // Schedules loadAll and returns the empty state.
    SystemSettingsState build() override;

    // These never throw: a failure sets `error`.
    QCoro::Task<void> loadAll();
    QCoro::Task<void> loadFeatureFlags();
    QCoro::Task<void> loadMaintenanceMode();
    QCoro::Task<void> refresh() { return loadAll(); }
    // Changes the flag, records it in the audit trail and reloads the flags. Throws on failure
    // (with `error` set); nothing is recorded then.
    QCoro::Task<void> toggleFeatureFlag(QString id, bool enabled);
    // Switches maintenance, records it (critical) and reloads the switch and the settings. Throws on failure (with
    // `error` set); nothing is recorded then.
    QCoro::Task<void> updateMaintenanceMode(bool enabled);

private:
    uint64_t allGeneration_ = 0;
    uint64_t flagsGeneration_ = 0;
    uint64_t maintenanceGeneration_ = 0;
};

extern const NotifierProvider<SystemSettings> systemSettingsProvider;

} // namespace kv
