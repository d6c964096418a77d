#pragma once
// Test helpers of the template sheets: a dark 1400 × 900 window holding the state container with
// coach A signed in, the sheet's task and the sheet shown over the window, the snack bar, and
// snapshots at both sizes in both themes.

#include "app/components/components_test_window.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/auth_providers.h"
#include "app/services/service_test_support.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/testing/run_task.h"
#include "platform/testing/test_output.h"
#include "platform/testing/widget_actions.h"

#include <QApplication>
#include <QTest>
#include <memory>
#include <optional>

namespace kv::test {

template <typename Sheet, typename Result>
class TemplateSheetTest : public ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        openWindow();
        QApplication::setActiveWindow(window.get());
        signInUser(devserver::test::coachA);
    }
    // A fresh container attached to a dark 1400 × 900 window, shown.
    void openWindow() {
        container = std::make_unique<ProviderContainer>();
        window = std::make_unique<QWidget>();
        manager = new ThemeManager(window.get(), ThemeMode::dark);
        container->attachTo(window.get());
        window->resize(1400, 900);
        window->show();
    }
    void TearDown() override {
        if (task) runTask(std::move(*task));
        window.reset();
        container.reset();
        ServiceBackendTest::TearDown();
    }
    void signInUser(const std::string& id) {
        UserModel user;
        user.id = QString::fromStdString(id);
        container->notifier(userStateProvider).set(user);
    }
    // The sheet open over the window (its route not closing).
    Sheet* shownSheet() const {
        for (auto* s : window->findChildren<Sheet*>()) {
            const OverlayRoute* r = OverlayRoute::of(s);
            if (s->isVisible() && r && !r->isClosed()) return s;
        }
        return nullptr;
    }
    // Waits for the sheet and its entrance.
    Sheet* waitForSheet() {
        Sheet* sheet = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (sheet = shownSheet()) != nullptr; }));
        QTest::qWait(220);
        return sheet;
    }
    KvSnackBar* bar() const { return SnackbarMessenger::of(window.get())->current(); }
    QString snack() const { return bar() ? bar()->message() : QString(); }
    void snapshots(const QString& name) {
        for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
            window->resize(size);
            QTest::qWait(30);
            snapshotBothThemes(manager, window.get(), name + QStringLiteral("_%1x%2").arg(size.width()).arg(size.height()),
                               [] { QTest::qWait(30); });
        }
        window->resize(1400, 900);
        QTest::qWait(30);
    }

    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    ThemeManager* manager = nullptr;
    std::optional<QCoro::Task<Result>> task;
};

} // namespace kv::test
