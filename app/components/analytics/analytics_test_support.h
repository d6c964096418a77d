#pragma once
// The analytics card tests: a themed window whose state container has in-memory preferences,
// and the density switch of the cards.

#include "app/components/components_test_window.h"
#include "app/components/analytics/visible_metrics_scope.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/overlay_host.h"
#include "app/providers/preferences_provider.h"
#include "app/providers/session_data/player_analytics_providers.h"
#include "platform/storage/preferences_store.h"
#include "platform/testing/run_task.h"

#include <QApplication>
#include <functional>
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

// Shows content in a scroll area filling the window and saves it at 1400 × 900 and 1024 × 768 in
// both themes as <name>_<density>_<width>x<height>, content as wide as the window's column;
// check runs at each size before the snapshot.
inline void snapshotAtBothSizes(AnalyticsWindow& w, QWidget* content, const QString& name, AnalyticsDensity density,
                                const std::function<void()>& check = {}) {
    w.window.add(new KvScrollArea(new VisibleMetricsScope(nullptr, content)));
    w.window.column->setStretch(0, 1);
    for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
        w.window->resize(size);
        QCoreApplication::processEvents();
        content->setFixedWidth(size.width() - 48); // the window's column, less its margins
        content->adjustSize();
        QCoreApplication::processEvents();
        if (check) check();
        w.window.snapshotBothThemes(content, QStringLiteral("%1_%2_%3x%4")
                                                 .arg(name, density == AnalyticsDensity::basic ? QStringLiteral("basic") : QStringLiteral("advanced"))
                                                 .arg(size.width())
                                                 .arg(size.height()));
    }
}

} // namespace kv::test
