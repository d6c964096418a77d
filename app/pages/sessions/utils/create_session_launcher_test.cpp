// The launcher opens the new-session dialog without a team or sport.
#include "app/pages/sessions/utils/create_session_launcher.h"

#include "app/components/kv_dialog.h"
#include "app/design_system/recording_navigator.h"
#include "app/pages/sessions/desktop/components/macos_create_session_dialog.h"
#include "app/providers/auth_providers.h"
#include "app/services/service_test_support.h"
#include "app/theme/kv/theme_manager.h"

#include <QApplication>
#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;

class CreateSessionLauncherTest : public test::ServiceBackendTest {};

TEST_F(CreateSessionLauncherTest, OpensTheDialogWithoutTeamOrSport) {
    // Declared before the window, so the window and its widgets are destroyed first.
    ProviderContainer container;
    container.notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}}));
    auto window = std::make_unique<QWidget>();
    new ThemeManager(window.get(), ThemeMode::light);
    container.attachTo(window.get());
    window->resize(1024, 768);
    window->show();
    QApplication::setActiveWindow(window.get());
    test::RecordingNavigator nav;
    // The task is kept rather than awaited here, so the test can work the dialog while it is open.
    QCoro::Task<std::optional<bool>> task = openCreateSessionFlow(window.get(), nav);
    MacOSCreateSessionDialog* form = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (form = window->findChild<MacOSCreateSessionDialog*>()) != nullptr; }));
    test::settle(5);
    // With no team or sport given, the form offers a team picker and has no sport set; in a window
    // 1024 wide it is a dialog, not a bottom sheet.
    EXPECT_NE(form->teamPicker(), nullptr);
    EXPECT_FALSE(form->sport().has_value());
    EXPECT_FALSE(form->asBottomSheet());
    // The secondary button is CANCEL, which gives false; a dismissed dialog would give none.
    QTest::mouseClick(form->frame()->secondaryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return task.isReady(); }));
    EXPECT_EQ(test::runTask(std::move(task)), std::optional<bool>(false));
}

} // namespace
} // namespace kv
