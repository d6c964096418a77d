#pragma once

// Display preferences: theme mode, units (with their formatters) and, in development builds,
// the desktop design-system override. Each holder starts with its default at once and takes the
// stored value when the store answers, unless a setter already ran: a choice the user made
// before the store answered is never overwritten by that late answer.

#include "app/models/display_units.h"
#include "app/models/theme_mode.h"
#include "platform/state/provider.h"

#include <QString>
#include <optional>

namespace kv {

enum class DesktopDesignSystem { auto_, macos, windows };

QString toString(DesktopDesignSystem value); // "DesktopDesignSystem.auto" …

// Speeds in m/s, distances in metres.
QString formatSpeed(SpeedUnit unit, double metresPerSecond);
QString formatSpeedWithUnit(SpeedUnit unit, double metresPerSecond);
QString formatDistance(DistanceUnit unit, double metres, std::optional<int> decimals = std::nullopt);
QString formatDistanceWithUnit(DistanceUnit unit, double metres, std::optional<int> decimals = std::nullopt);

// Shared loading: reads `key` once per build and applies it unless a setter ran first.
template <typename T>
class StoredPreferenceNotifier : public Notifier<T> {
protected:
    // Starts the read; `parse` maps the stored text to a value (nullopt keeps the state).
    void startLoad(const char* key, std::optional<T> (*parse)(const QString&));
    QCoro::Task<void> store(const char* key, QString text);
    void userChanged() { ++changes_; }

private:
    static QCoro::Task<void> load(StoredPreferenceNotifier* self, LivenessGuard alive, uint64_t changesAtStart,
                                  QString key, std::optional<T> (*parse)(const QString&));
    uint64_t changes_ = 0;
};

class ThemeModeNotifier : public StoredPreferenceNotifier<ThemeMode> {
public:
    ThemeMode build() override;
    QCoro::Task<void> setThemeMode(ThemeMode mode);
};
extern const NotifierProvider<ThemeModeNotifier> themeModeProvider;

class SpeedUnitNotifier : public StoredPreferenceNotifier<SpeedUnit> {
public:
    SpeedUnit build() override;
    QCoro::Task<void> set(SpeedUnit unit);
};
extern const NotifierProvider<SpeedUnitNotifier> speedUnitProvider;

class DistanceUnitNotifier : public StoredPreferenceNotifier<DistanceUnit> {
public:
    DistanceUnit build() override;
    QCoro::Task<void> set(DistanceUnit unit);
};
extern const NotifierProvider<DistanceUnitNotifier> distanceUnitProvider;

// Development builds only: in production it never loads and its setter does nothing.
class PlatformOverrideNotifier : public StoredPreferenceNotifier<DesktopDesignSystem> {
public:
    DesktopDesignSystem build() override;
    QCoro::Task<void> setDesignSystem(DesktopDesignSystem value);
};
extern const NotifierProvider<PlatformOverrideNotifier> platformOverrideProvider;

extern const Provider<DesktopDesignSystem> effectiveDesktopDesignSystemProvider;
extern const Provider<bool> useMacOSStylingProvider;
extern const Provider<bool> isPlatformOverrideActiveProvider;

} // namespace kv
