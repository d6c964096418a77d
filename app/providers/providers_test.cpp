/*
 * Checks the providers that need no real backend: display preferences, the cloud client holders,
 * unit texts, the return address and the auth refresh signal. The preference tests share an
 * in-memory store between containers, so a new container acts like a restart over the same stored
 * values. Loads are asynchronous, so a test keeps a provider watched and gives the store time
 * before it reads the result. The build flavour is global and has to be put back after each
 * preference test.
 */
#include "app/flavors.h"
#include "app/providers/auth_providers.h"
#include "app/providers/cloud_client_providers.h"
#include "app/providers/display_preferences.h"
#include "app/providers/preferences_provider.h"
#include "app/providers/service_providers.h"
#include "app/services/auth_service.h"
#include "app/services/avatar_service.h"
#include "platform/testing/run_task.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Gives each test an empty store and a container reading from it. The override captures the shared
// pointer, so values written to the store later are seen too.
class DisplayPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        F::setCurrentFlavor(Flavor::dev);
        store = std::make_shared<InMemoryPreferencesStore>();
        container.overrideWith(preferencesStoreProvider,
                               Provider<std::shared_ptr<PreferencesStore>>([s = store](Ref&) -> std::shared_ptr<PreferencesStore> { return s; },
                                                                           Lifetime::keepAlive));
    }
    // The flavour outlives the fixture, and a test that switches to prod would otherwise change
    // the ones after it.
    void TearDown() override { F::setCurrentFlavor(Flavor::dev); }
    // Reads the holder, then lets the store answer.
    template <typename P>
    typename P::State settle(const P& p) {
        auto sub = container.listen(p, [](const typename P::State&) {});
        // The condition is never true, so this is a plain wait of 30 ms in which the load can
        // finish. The subscription is still held when the value is read.
        test::waitUntil([&] { return false; }, 30);
        return container.read(p);
    }
    std::shared_ptr<InMemoryPreferencesStore> store;
    ProviderContainer container;
};

// With nothing stored every preference falls back to its default, and the effective desktop design
// is windows.
TEST_F(DisplayPreferencesTest, FreshInstallationDefaults) {
    EXPECT_EQ(settle(themeModeProvider), ThemeMode::system);
    EXPECT_EQ(settle(speedUnitProvider), SpeedUnit::kmh);
    EXPECT_EQ(settle(distanceUnitProvider), DistanceUnit::meters);
    EXPECT_EQ(settle(effectiveDesktopDesignSystemProvider), DesktopDesignSystem::windows);
}

TEST_F(DisplayPreferencesTest, StoredTextsAreRead) {
    struct Row {
        const char* theme;
        ThemeMode mode;
    } rows[] = {{"dark", ThemeMode::dark}, {"light", ThemeMode::light}, {"Dark", ThemeMode::system}, {"x", ThemeMode::system}};
    // Stored texts are matched exactly: "dark" is known, while "Dark" and "x" fall back to system.
    for (const auto& r : rows) {
        // A new container for each row, since one that has already loaded the theme would not show
        // that the changed text is read.
        ProviderContainer c;
        c.overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>(
                                                     [s = store](Ref&) -> std::shared_ptr<PreferencesStore> { return s; }));
        store->values["theme_mode"] = r.theme;
        auto sub = c.listen(themeModeProvider, [](const ThemeMode&) {});
        test::waitUntil([] { return false; }, 30);
        EXPECT_EQ(c.read(themeModeProvider), r.mode) << r.theme;
    }
    store->values["speed_unit"] = "m/s"; // the label is not a stored value
    store->values["distance_unit"] = "km";
    // An unknown text gives the default, just as a missing one does.
    EXPECT_EQ(settle(speedUnitProvider), SpeedUnit::kmh);
    EXPECT_EQ(settle(distanceUnitProvider), DistanceUnit::kilometers);
}

// A value set while the first load is still waiting must not be replaced when that load is
// answered.
TEST_F(DisplayPreferencesTest, SetterStoresAndWinsOverALateLoad) {
    store->values["speed_unit"] = "kmh";
    store->holdReads(true);
    auto sub = container.listen(speedUnitProvider, [](const SpeedUnit&) {});
    // The setter has to run while the read is pending, or the test would not cover the race.
    test::waitUntil([&] { return store->pendingReads > 0; });
    test::runTask(container.notifier(speedUnitProvider).set(SpeedUnit::ms));
    EXPECT_EQ(container.read(speedUnitProvider), SpeedUnit::ms);
    EXPECT_EQ(store->values["speed_unit"], "ms");
    store->release();
    test::waitUntil([&] { return store->pendingReads == 0; });
    // No pending read does not mean that the notifier has handled the answer, so it gets another
    // 20 ms to do so.
    test::waitUntil([] { return false; }, 20);
    EXPECT_EQ(container.read(speedUnitProvider), SpeedUnit::ms);
}

// In a prod build neither the stored override nor a newly set one takes effect; in a dev build the
// same stored text does.
TEST_F(DisplayPreferencesTest, DesignOverrideOnlyInDevelopmentBuilds) {
    store->values["desktop_design_system_override"] = "macos";
    F::setCurrentFlavor(Flavor::prod);
    EXPECT_FALSE(settle(useMacOSStylingProvider));
    test::runTask(container.notifier(platformOverrideProvider).setDesignSystem(DesktopDesignSystem::macos));
    EXPECT_FALSE(container.read(isPlatformOverrideActiveProvider));
    container.flushDisposals();

    F::setCurrentFlavor(Flavor::dev);
    // A second container starts over under the dev flavour and loads the override from the shared
    // store.
    ProviderContainer dev;
    dev.overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>(
                                                   [s = store](Ref&) -> std::shared_ptr<PreferencesStore> { return s; }));
    bool macos = false;
    auto sub = dev.listen(useMacOSStylingProvider, [&](const bool& v) { macos = v; }, true);
    test::waitUntil([&] { return macos; });
    EXPECT_TRUE(macos);
    test::runTask(dev.notifier(platformOverrideProvider).setDesignSystem(DesktopDesignSystem::auto_));
    // The listener, not a fresh read, has set macos back to false by the time the setter's task
    // ends.
    EXPECT_FALSE(macos); // every watcher switches at once
    EXPECT_EQ(store->values["desktop_design_system_override"], "auto");
}

// Object storage that gives every key an address of its own.
class AddressOnlyStorage final : public ObjectStorageClient {
public:
    QCoro::Task<QString> uploadProtectedFile(QString, QString path) override { co_return path; }
    QCoro::Task<QUrl> getUrl(QString key) override { co_return QUrl(QStringLiteral("http://storage.local/") + key); }
    QCoro::Task<void> remove(QString) override { co_return; }
};

// Clients belong to a container: without an install, calls fail with CloudNotConfiguredException,
// and an install in one container does not reach another.
TEST(CloudClientHolders, UnconfiguredUntilInstalledInTheContainer) {
    ProviderContainer container;
    EXPECT_THROW(test::runTask(container.read(authServiceProvider)->signOut()), CloudNotConfiguredException);
    EXPECT_THROW(test::runTask(container.read(avatarServiceProvider)->urlFor(QStringLiteral("k"))), CloudNotConfiguredException);
    // The long-lived avatar service is rebuilt over the installed storage, and over none again.
    container.notifier(objectStorageClientProvider).install(std::make_shared<AddressOnlyStorage>());
    EXPECT_EQ(test::runTask(container.read(avatarServiceProvider)->urlFor(QStringLiteral("k"))), QUrl(QStringLiteral("http://storage.local/k")));
    ProviderContainer other;
    EXPECT_THROW(test::runTask(other.read(avatarServiceProvider)->urlFor(QStringLiteral("k"))), CloudNotConfiguredException);
    // Installing null takes the storage away again, and the avatar service read afterwards must
    // not keep the earlier one.
    container.notifier(objectStorageClientProvider).install(nullptr);
    EXPECT_THROW(test::runTask(container.read(avatarServiceProvider)->urlFor(QStringLiteral("k"))), CloudNotConfiguredException);
}

TEST(UnitFormatting, Texts) {
    // Speeds are given in metres per second: 7.0 * 3.6 = 25.2, shown with one decimal.
    EXPECT_EQ(formatSpeedWithUnit(SpeedUnit::kmh, 7.0), "25.2 km/h");
    EXPECT_EQ(formatSpeed(SpeedUnit::kmh, 0), "0.0");
    EXPECT_EQ(formatSpeed(SpeedUnit::ms, 0), "0.0");
    EXPECT_EQ(formatDistanceWithUnit(DistanceUnit::kilometers, 5432), "5.43 km");
    EXPECT_EQ(formatDistanceWithUnit(DistanceUnit::meters, 5432), "5432 m");
    // Kilometres have two decimals unless told otherwise, so 0.999 rounds up to 1.00; metres have
    // none, so 999.6 becomes 1000.
    EXPECT_EQ(formatDistance(DistanceUnit::kilometers, 999), "1.00");
    EXPECT_EQ(formatDistance(DistanceUnit::meters, 999.6), "1000");
    EXPECT_EQ(formatDistance(DistanceUnit::kilometers, 1234, 1), "1.2");
    EXPECT_EQ(toString(DesktopDesignSystem::auto_), "DesktopDesignSystem.auto");
}

// Sign-in paths are not remembered as return addresses, reading one with consumeReturnUrl uses it
// up, and a sign-out clears it.
TEST(ReturnUrl, IgnoresSignInPathsAndIsClearedAtSignOut) {
    ProviderContainer c;
    auto& r = c.notifier(returnUrlProvider);
    for (const char* ignored : {"/welcome", "/login", "/register", "/otp", "/reset-password", "/confirm-new-password", "/", ""}) {
        r.setReturnUrl(ignored);
        EXPECT_FALSE(r.peek()) << ignored;
    }
    // The whole text is compared, so a sign-in path with a query is not among the ignored ones and
    // is kept.
    r.setReturnUrl("/login?next=1");
    EXPECT_EQ(r.peek(), QString("/login?next=1"));
    r.setReturnUrl("/home");
    // waiting -> loggedOut at start keeps it
    c.notifier(authStateProvider).set(AuthState::loggedOut);
    EXPECT_EQ(r.peek(), QString("/home"));
    c.notifier(authStateProvider).set(AuthState::loggedIn);
    EXPECT_EQ(r.consumeReturnUrl(), QString("/home"));
    EXPECT_FALSE(r.consumeReturnUrl());
    r.setReturnUrl("/admin/users");
    // Only the step from loggedIn to loggedOut clears the address; the same call above, made
    // before any sign-in, left "/home" in place.
    c.notifier(authStateProvider).set(AuthState::loggedOut); // a sign-out
    EXPECT_FALSE(r.peek());
}

TEST(AuthRefresh, FiresOnEveryStateAndUserChange) {
    ProviderContainer c;
    int fired = 0;
    auto sub = c.listen(authRefreshProvider, [&](const int&) { ++fired; });
    c.notifier(authStateProvider).set(AuthState::loggedIn);
    c.notifier(userStateProvider).set(UserModel{});
    c.notifier(userStateProvider).set(UserModel{}); // equal records still count
    // One for the auth state and two for the user, whose second record equals the first.
    EXPECT_EQ(fired, 3);
}

} // namespace
} // namespace kv
