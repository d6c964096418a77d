#pragma once
// Fixture of the pod page tests: the backend with a coach signed in, a kept pod holder and a
// themed window holding the page.

#include "app/components/components_test_window.h"
#include "app/components/page_window_shots.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/user_model.h"
#include "app/providers/auth_providers.h"
#include "app/services/service_test_support.h"
#include "platform/state/provider.h"

#include <QSize>
#include <QString>

#include <memory>

namespace kv::test {

class PodPagesTest : public ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        c = std::make_unique<ProviderContainer>();
        c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", devserver::test::coachA}, {"role_id", 2}}));
    }
    void TearDown() override {
        window.reset();
        keep.close();
        c.reset();
        ServiceBackendTest::TearDown();
    }
    template <typename W>
    W* open(W* w, int width = 1400, int height = 900) {
        return openPageWindow(window, *c, w, width, height);
    }
    void bothSizes(const QString& name) {
        snapshotsBothSizes(*window, name);
    }
    QString snack() { return shownSnack(*window); }

    std::unique_ptr<ProviderContainer> c;
    ProviderSubscription keep;
    std::unique_ptr<PageWindow> window;
};

} // namespace kv::test
