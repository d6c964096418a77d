#pragma once
// Test helpers of the session pages.

#include "app/components/components_test_window.h"
#include "app/design_system/kv_button_base.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/recording_navigator.h"
#include "app/models/user_model.h"
#include "app/providers/auth_providers.h"
#include "app/providers/preferences_provider.h"
#include "app/services/service_test_support.h"
#include "platform/state/provider.h"
#include "platform/storage/preferences_store.h"
#include "platform/testing/scoped_time_zone.h"

#include <memory>
#include <optional>

namespace kv::test {

// Makes container keep its preferences in store for as long as it lives.
inline void keepPreferencesIn(ProviderContainer& container, std::shared_ptr<PreferencesStore> store) {
    container.overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>(
                                                         [store](Ref&) -> std::shared_ptr<PreferencesStore> { return store; }, Lifetime::keepAlive));
}

// A container keeping its preferences in a fresh in-memory store, which store is set to.
inline std::unique_ptr<ProviderContainer> containerWithPreferences(std::shared_ptr<InMemoryPreferencesStore>& store) {
    store = std::make_shared<InMemoryPreferencesStore>();
    auto container = std::make_unique<ProviderContainer>();
    keepPreferencesIn(*container, store);
    return container;
}

// What a page test holds: the container, the navigator the page records to, the page in its window.
template <class Page, class Navigator = RecordingNavigator, class Window = PageWindow>
struct PageHolder {
    // The page and its window gone, then the container, then the time zone.
    void closePage() {
        page = nullptr;
        window.reset();
        c.reset();
        zone.reset();
    }
    // The topmost overlay route over the window that is not closing.
    OverlayRoute* topRoute() const {
        const QList<OverlayRoute*> r = OverlayHost::of(window->window.get())->routes();
        for (auto it = r.rbegin(); it != r.rend(); ++it)
            if (*it && !(*it)->isClosed()) return *it;
        return nullptr;
    }
    // The action of the playback action sheet on top with this label.
    KvButtonBase* sheetAction(const QString& label) const {
        OverlayRoute* r = topRoute();
        if (!r) return nullptr;
        for (auto* b : r->content()->findChildren<KvButtonBase*>(QStringLiteral("playbackSheetAction")))
            if (b->accessibleName() == label) return b;
        return nullptr;
    }

    std::optional<ScopedTimeZone> zone;
    std::shared_ptr<InMemoryPreferencesStore> prefs;
    std::unique_ptr<ProviderContainer> c;
    Navigator nav;
    std::unique_ptr<Window> window;
    Page* page = nullptr;
    QStringList& pushed = nav.pushed;
    QStringList& went = nav.went;
    int& backs = nav.backs;
};

// A page against the local backend, with a fresh container for each test.
template <class Page, class Navigator = RecordingNavigator, class Window = PageWindow>
class BackendPageTest : public ServiceBackendTest, public PageHolder<Page, Navigator, Window> {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        this->c = std::make_unique<ProviderContainer>();
    }
    void TearDown() override {
        this->closePage();
        ServiceBackendTest::TearDown();
    }
    // The container anew, keeping its preferences in memory, the clock in UTC.
    void useUtcAndPreferences() {
        this->zone.emplace("UTC");
        this->c = containerWithPreferences(this->prefs);
    }
    void signIn() { this->c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", devserver::test::coachA}, {"role_id", 2}})); }
    // Coach A signed in, with team A "Hawks".
    void signInWithTeam() {
        signIn();
        insertRow("teams", {{"id", devserver::test::teamA}, {"name", "Hawks"}, {"coach_user_id", devserver::test::coachA}});
    }
    // Coach A's "Tuesday Training" of team A on 3 March 2026 at 09:00 UTC, with the fields of extra.
    void insertTuesdayTraining(const Json& extra = Json::object()) {
        using namespace devserver::test;
        Json row{{"id", sessionA}, {"name", "Tuesday Training"}, {"user_id", coachA}, {"activity", "training"}, {"date", "2026-03-03T09:00:00Z"}};
        row.update(extra);
        insertRow("sessions", row);
        insertRow("session_teams", {{"session_id", sessionA}, {"team_id", teamA}});
    }
};

} // namespace kv::test
