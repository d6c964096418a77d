#pragma once
// Fixture of the administration page tests: the backend with the administrator Ada, her sign-in,
// the page's container and themed window, and the snack bar shown in it.

#include "app/components/components_test_window.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/admin/admin_test_support.h"
#include "app/services/service_test_support.h"
#include "platform/state/provider.h"
#include "platform/testing/run_task.h"

#include <QString>

#include <memory>

namespace kv::test {

// A new page over the container in a new window (in `window`), whose navigator is `navigator`.
template <typename Page>
Page* openAdminPage(ProviderContainer& container, KvNavigator& navigator, std::unique_ptr<PageWindow>& window, int w, int h) {
    auto* page = new Page(container);
    window = std::make_unique<PageWindow>(page, w, h);
    container.attachTo(window->window.get());
    KvNavigator::registerFor(window->window.get(), &navigator);
    return page;
}

class AdminPageTest : public ServiceBackendTest {
protected:
    bool seedsTwoCoaches() const override { return false; }
    void SetUp() override {
        ServiceBackendTest::SetUp();
        insertUser(devserver::test::adminAda, "Ada", 4);
    }
    void TearDown() override {
        window.reset();
        container.reset();
        ServiceBackendTest::TearDown();
    }
    // Ada's token for the backend, and a new container with her as its signed-in user (or none).
    void signInAda(bool publishUser = true) {
        auth->token = QString::fromStdString(tokenFor(devserver::test::adminAda, {"platform_admin", "user"}));
        container = publishUser ? adminContainer(devserver::test::adminAda) : std::make_unique<ProviderContainer>();
    }
    QString snack() const {
        KvSnackBar* bar = SnackbarMessenger::of(window->window.get())->current();
        return bar ? bar->message() : QString();
    }
    bool waitSnack(const QString& text) { return waitUntil([&] { return snack() == text; }, 10000); }
    // The style of the bar on screen (info when none).
    SnackbarType snackType() const {
        KvSnackBar* bar = SnackbarMessenger::of(window->window.get())->current();
        return bar ? bar->type() : SnackbarType::info;
    }

    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<PageWindow> window;
};

} // namespace kv::test
