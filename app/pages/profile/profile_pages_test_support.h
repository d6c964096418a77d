/*
 * Gives each test a signed-in user, seeded sports and one window for the page under test. A test
 * usually signs in first, seeds rows with the returned user id, then shows a page and acts on it
 * through click and snack. The container comes from the base fixture and is attached to each new
 * window. The second fixture adds recorders for links and navigation, which have to be taken out
 * again before the window goes.
 */
#pragma once
// Test helper: the profile screens in a window, signed in against an in-process local backend.

#include "app/components/components_test_window.h"
#include "app/components/page_window_shots.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/recording_navigator.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/auth/auth_flow_test_support.h"
#include "app/providers/auth/user_providers.h"
#include "app/providers/auth_providers.h"
#include "platform/system/url_launcher.h"
#include "platform/testing/widget_actions.h"

#include <QTest>

namespace kv::test {

class ProfilePagesTest : public AuthFlowBackendTest {
protected:
    // The window and the page in it go first, while the container they use still exists in the
    // base fixture.
    void TearDown() override {
        window.reset();
        AuthFlowBackendTest::TearDown();
    }
    std::string signInCoach() {
        // Kept in a member so that the user provider stays listened to after this method returns.
        userKeep = container.listen(userProvider, [](const AsyncValue<UserModel>&) {});
        signInAs(QStringLiteral("profile@example.com"), QStringLiteral("Ada Moss"));
        // EXPECT is used because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(waitUntil([&] { return container.read(userStateProvider).has_value(); }, 10000));
        return container.read(userStateProvider)->id.value_or(QString()).toStdString();
    }
    void seedSports(const std::string& user, std::initializer_list<const char*> preferred) {
        // The same three options are inserted in this order whatever the user prefers, and tests
        // pick chips by that position.
        for (const auto& [value, title] : {std::pair{"rugby", "Rugby"}, {"soccer", "Soccer"}, {"hockey", "Hockey"}})
            insertRow("sports_enum", {{"value", value}, {"title", title}});
        for (const char* v : preferred) insertRow("user_preferred_sports", {{"user_id", user}, {"sport_value", v}});
    }
    QStringList stored(const std::string& user) {
        QStringList out;
        const Json d = seed("query($u: uuid!) { user_preferred_sports(where: {user_id: {_eq: $u}}) { sport_value } }", {{"u", user}});
        for (const Json& r : d["user_preferred_sports"]) out << QString::fromStdString(r["sport_value"].get<std::string>());
        // Sorted, because the query asks for no order and tests compare whole lists.
        out.sort();
        return out;
    }
    template <typename W>
    W* show(W* w, int width = 1400, int height = 900) {
        window = std::make_unique<PageWindow>(w, width, height);
        container.attachTo(window->window.get());
        return w;
    }
    void snapshotsBothSizes(const QString& name) {
        settle(30, 10); // chips and snack bars finish their animations
        // The test:: prefix is needed, as this method hides the free function of the same name.
        // The same goes for click below.
        test::snapshotsBothSizes(*window, name);
    }
    QString snack(QWidget* w) {
        auto* m = SnackbarMessenger::of(w);
        // No messenger and no bar on screen both give an empty string, so a missing message fails
        // a comparison without a crash.
        return m && m->current() ? m->current()->message() : QString();
    }
    void click(QWidget* w) {
        test::click(w);
        settle(2);
    }

    ProviderSubscription userKeep;
    std::unique_ptr<PageWindow> window;
};

// The same with the links a page opens recorded and its navigator recording.
class RecordingProfilePagesTest : public ProfilePagesTest {
protected:
    void SetUp() override {
        ProfilePagesTest::SetUp();
        UrlLauncher::setInstance(&launcher);
    }
    void TearDown() override {
        // The launcher is a member of this fixture, so the global pointer to it must not outlive
        // the test.
        UrlLauncher::setInstance(nullptr);
        // Needs the window as its key, so it runs before the base TearDown resets it. A test that
        // showed no page has none.
        if (window) KvNavigator::unregister(window->window.get());
        ProfilePagesTest::TearDown();
    }
    // The page in the window, its navigator the recording one.
    template <typename W>
    W* showPage(W* w) {
        show(w);
        // Registered after show, because the window it is registered for is made there.
        KvNavigator::registerFor(window->window.get(), &navigator);
        return w;
    }

    RecordingUrlLauncher launcher;
    RecordingNavigator navigator;
};

} // namespace kv::test
