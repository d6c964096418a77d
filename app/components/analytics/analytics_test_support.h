#pragma once
// The analytics card tests: a themed window whose state container has in-memory preferences,
// and the density switch of the cards.

#include "app/components/components_test_window.h"
#include "app/design_system/overlay_host.h"
#include "app/providers/preferences_provider.h"
#include "app/providers/session_data/player_analytics_providers.h"
#include "platform/storage/preferences_store.h"
#include "platform/testing/run_task.h"

#include <QApplication>
#include <memory>

namespace kv::test {

struct AnalyticsWindow {
    explicit AnalyticsWindow(int w = 1400, int h = 900) : window(w, h) {
        container.overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>(
                                                             [s = store](Ref&) -> std::shared_ptr<PreferencesStore> { return s; },
                                                             Lifetime::keepAlive));
        container.attachTo(window.get());
        density = container.listen(playerAnalyticsUIProvider, [](const AnalyticsUIState&) {});
        QCoreApplication::processEvents();
    }
    void setDensity(AnalyticsDensity d) {
        runTask(container.notifier(playerAnalyticsUIProvider).setDensity(d));
        QCoreApplication::processEvents();
    }
    // The information sheets open over the window.
    QList<OverlayRoute*> routes() const { return OverlayHost::of(window.get())->routes(); }

    std::shared_ptr<InMemoryPreferencesStore> store = std::make_shared<InMemoryPreferencesStore>();
    ProviderContainer container;
    Window window;
    ProviderSubscription density;
};

} // namespace kv::test
