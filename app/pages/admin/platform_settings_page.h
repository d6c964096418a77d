#pragma once

#include "app/design_system/kv_widget.h"
#include "app/models/admin_settings.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <optional>
#include <vector>

class QHBoxLayout;
class QStackedLayout;
class QVBoxLayout;

namespace kv {

class AdminErrorStrip;
class KvChip;
class KvLabel;
class KvButton;
class KvSwitch;
struct SystemSettingsState;

// One feature flag: name, category chip, key, description and its switch. The switch shows the
// stored value and only asks for a change.
class FlagRow : public KvWidget {
    Q_OBJECT
public:
    explicit FlagRow(const FeatureFlag& flag, QWidget* parent = nullptr);
    void setFlag(const FeatureFlag& flag);
    const FeatureFlag& flag() const { return flag_; }
    KvSwitch* toggle() const { return switch_; }

signals:
    void flipRequested(const QString& id, bool enabled);

private:
    FeatureFlag flag_;
    QHBoxLayout* titleRow_;
    KvLabel* name_;
    KvChip* category_ = nullptr;
    KvLabel* key_;
    KvLabel* description_;
    KvSwitch* switch_;
};

// "/admin/settings/platform": the maintenance switch (confirmed), the feature flags (switched
// at once) and, read-only, every system setting.
class PlatformSettingsPage : public KvWidget {
    Q_OBJECT
public:
    explicit PlatformSettingsPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~PlatformSettingsPage() override;

    AdminErrorStrip* errorStrip() const { return error_; }
    KvChip* maintenanceChip() const { return maintenanceChip_; }
    KvLabel* maintenanceLine() const { return maintenanceLine_; }
    KvSwitch* maintenanceSwitch() const { return maintenanceSwitch_; }
    KvButton* refreshButton() const { return refresh_; }
    QList<FlagRow*> flagRows() const { return flagRows_; }
    QWidget* settingsBody() const { return settingsBody_; }
    bool showsLoading() const;

    // The confirmation of a new maintenance value; only a confirmed change is sent.
    QCoro::Task<void> confirmMaintenance(bool enabled);

private:
    void apply(const SystemSettingsState& s);
    void showFlags(const std::vector<FeatureFlag>& flags);
    void showSettings(const std::vector<SystemSetting>& settings);
    ProviderContainer& container_;
    ProviderSubscription watch_;
    QStackedLayout* body_;
    QWidget* loading_;
    QWidget* panel_;
    AdminErrorStrip* error_;
    KvButton* refresh_;
    QWidget* maintenanceBody_;
    QVBoxLayout* maintenanceColumn_;
    KvChip* maintenanceChip_ = nullptr;
    KvLabel* maintenanceLine_;
    KvSwitch* maintenanceSwitch_;
    std::optional<bool> shownMaintenance_;
    QWidget* flagsBody_;
    QVBoxLayout* flagsLayout_;
    QList<FlagRow*> flagRows_;
    QWidget* settingsBody_;
    QVBoxLayout* settingsLayout_;
    std::optional<std::vector<SystemSetting>> shownSettings_;
};

} // namespace kv
