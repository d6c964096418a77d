#include "app/providers/display_preferences.h"

#include "app/flavors.h"
#include "app/providers/preferences_provider.h"
#include "platform/base/number_format.h"
#include "platform/base/task_guard.h"

namespace kv {

const Provider<std::shared_ptr<PreferencesStore>> preferencesStoreProvider(
    [](Ref&) -> std::shared_ptr<PreferencesStore> { return std::make_shared<QSettingsPreferencesStore>(); },
    Lifetime::keepAlive);

QString toString(DesktopDesignSystem value) {
    switch (value) {
    case DesktopDesignSystem::auto_: return QStringLiteral("DesktopDesignSystem.auto");
    case DesktopDesignSystem::macos: return QStringLiteral("DesktopDesignSystem.macos");
    case DesktopDesignSystem::windows: break;
    }
    return QStringLiteral("DesktopDesignSystem.windows");
}

QString formatSpeed(SpeedUnit unit, double mps) { return toStringAsFixed(mps * factor(unit), 1); }
QString formatSpeedWithUnit(SpeedUnit unit, double mps) { return formatSpeed(unit, mps) + QLatin1Char(' ') + label(unit); }
QString formatDistance(DistanceUnit unit, double metres, std::optional<int> decimals) {
    int d = decimals.value_or(unit == DistanceUnit::kilometers ? 2 : 0);
    return toStringAsFixed(metres * factor(unit), d);
}
QString formatDistanceWithUnit(DistanceUnit unit, double metres, std::optional<int> decimals) {
    return formatDistance(unit, metres, decimals) + QLatin1Char(' ') + label(unit);
}

// ---- loading --------------------------------------------------------------------------------

template <typename T>
void StoredPreferenceNotifier<T>::startLoad(const char* key, std::optional<T> (*parse)(const QString&)) {
    // Read at the next turn, after the build has installed the default.
    auto alive = this->guard();
    auto* self = this;
    const uint64_t changes = changes_;
    const QString k = QString::fromLatin1(key);
    this->ref().container().post([alive, self, changes, k, parse] {
        if (alive) spawn(load(self, alive, changes, k, parse), "StoredPreference.load");
    });
}

template <typename T>
QCoro::Task<void> StoredPreferenceNotifier<T>::load(StoredPreferenceNotifier* self, LivenessGuard alive,
                                                    uint64_t changesAtStart, QString key,
                                                    std::optional<T> (*parse)(const QString&)) {
    auto store = self->ref().read(preferencesStoreProvider);
    std::optional<QString> text = co_await store->getString(key);
    if (!alive) co_return;
    if (self->changes_ != changesAtStart) co_return; // the user chose meanwhile
    if (!text) co_return;
    if (auto value = parse(*text)) self->setState(*value);
}

template <typename T>
QCoro::Task<void> StoredPreferenceNotifier<T>::store(const char* key, QString text) {
    auto store = this->ref().read(preferencesStoreProvider);
    co_await store->setString(QString::fromLatin1(key), text);
}

// ---- theme ----------------------------------------------------------------------------------

namespace {
std::optional<ThemeMode> parseTheme(const QString& t) {
    if (t == QLatin1String("light")) return ThemeMode::light;
    if (t == QLatin1String("dark")) return ThemeMode::dark;
    return ThemeMode::system;
}
std::optional<SpeedUnit> parseSpeed(const QString& t) {
    if (t == QLatin1String("ms")) return SpeedUnit::ms;
    return std::nullopt;
}
std::optional<DistanceUnit> parseDistance(const QString& t) {
    if (t == QLatin1String("km")) return DistanceUnit::kilometers;
    return std::nullopt;
}
std::optional<DesktopDesignSystem> parseDesign(const QString& t) {
    if (t == QLatin1String("macos")) return DesktopDesignSystem::macos;
    if (t == QLatin1String("windows")) return DesktopDesignSystem::windows;
    return DesktopDesignSystem::auto_;
}
} // namespace

ThemeMode ThemeModeNotifier::build() {
    startLoad("theme_mode", &parseTheme);
    return ThemeMode::system;
}

QCoro::Task<void> ThemeModeNotifier::setThemeMode(ThemeMode mode) {
    userChanged();
    setState(mode);
    QString text = mode == ThemeMode::light ? QStringLiteral("light")
                   : mode == ThemeMode::dark ? QStringLiteral("dark")
                                             : QStringLiteral("system");
    co_await store("theme_mode", text);
}

SpeedUnit SpeedUnitNotifier::build() {
    startLoad("speed_unit", &parseSpeed);
    return SpeedUnit::kmh;
}

QCoro::Task<void> SpeedUnitNotifier::set(SpeedUnit unit) {
    userChanged();
    setState(unit);
    // Named before the co_await: GCC 12 destroys a conditional's temporary there twice.
    const QString stored = unit == SpeedUnit::ms ? QStringLiteral("ms") : QStringLiteral("kmh");
    co_await store("speed_unit", stored);
}

DistanceUnit DistanceUnitNotifier::build() {
    startLoad("distance_unit", &parseDistance);
    return DistanceUnit::meters;
}

QCoro::Task<void> DistanceUnitNotifier::set(DistanceUnit unit) {
    userChanged();
    setState(unit);
    const QString stored = unit == DistanceUnit::kilometers ? QStringLiteral("km") : QStringLiteral("m");
    co_await store("distance_unit", stored);
}

DesktopDesignSystem PlatformOverrideNotifier::build() {
    if (F::currentFlavor() == Flavor::dev) startLoad("desktop_design_system_override", &parseDesign);
    return DesktopDesignSystem::auto_;
}

QCoro::Task<void> PlatformOverrideNotifier::setDesignSystem(DesktopDesignSystem value) {
    if (F::currentFlavor() != Flavor::dev) co_return;
    userChanged();
    setState(value);
    QString text = value == DesktopDesignSystem::macos     ? QStringLiteral("macos")
                   : value == DesktopDesignSystem::windows ? QStringLiteral("windows")
                                                           : QStringLiteral("auto");
    co_await store("desktop_design_system_override", text);
}

template class StoredPreferenceNotifier<ThemeMode>;
template class StoredPreferenceNotifier<SpeedUnit>;
template class StoredPreferenceNotifier<DistanceUnit>;
template class StoredPreferenceNotifier<DesktopDesignSystem>;
template class StoredPreferenceNotifier<bool>;

const NotifierProvider<ThemeModeNotifier> themeModeProvider;
const NotifierProvider<SpeedUnitNotifier> speedUnitProvider(Lifetime::keepAlive);
const NotifierProvider<DistanceUnitNotifier> distanceUnitProvider(Lifetime::keepAlive);
const NotifierProvider<PlatformOverrideNotifier> platformOverrideProvider;

const Provider<DesktopDesignSystem> effectiveDesktopDesignSystemProvider([](Ref& ref) {
    auto value = ref.watch(platformOverrideProvider);
    if (F::currentFlavor() == Flavor::dev && value != DesktopDesignSystem::auto_) return value;
    return DesktopDesignSystem::windows;
});

const Provider<bool> useMacOSStylingProvider(
    [](Ref& ref) { return ref.watch(effectiveDesktopDesignSystemProvider) == DesktopDesignSystem::macos; });

const Provider<bool> isPlatformOverrideActiveProvider([](Ref& ref) {
    return F::currentFlavor() == Flavor::dev && ref.watch(platformOverrideProvider) != DesktopDesignSystem::auto_;
});

} // namespace kv
