#pragma once
// Test helpers of the session edit and duplicate dialogs: a themed window holding the state
// container, the session they open on, the snack bar shown, the pickers answered as the coach
// would, a fixed clock and zone.

#include "app/components/components_test_window.h"
#include "app/design_system/recording_navigator.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/session_model.h"
#include "app/providers/auth_providers.h"
#include "app/services/session_context_service.h"
#include "app/services/service_test_support.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/base/clock.h"
#include "platform/state/provider.h"
#include "platform/testing/run_task.h"
#include "platform/testing/scoped_time_zone.h"
#include "platform/testing/widget_actions.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <ctime>
#include <memory>

namespace kv::test {

class SessionDialogTest : public ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        zone = std::make_unique<ScopedTimeZone>("UTC-2"); // two hours ahead of UTC, no summer time
        Clock::setInstance(std::make_shared<FixedClock>(DateTime::local(2026, 5, 20, 14, 45, 0)));
        container = std::make_unique<ProviderContainer>();
        container->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", devserver::test::coachA}, {"role_id", 2}}));
        window = std::make_unique<QWidget>();
        manager = new ThemeManager(window.get(), ThemeMode::dark);
        container->attachTo(window.get());
        KvNavigator::registerFor(window.get(), &navigator);
        window->resize(1400, 900);
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    void TearDown() override {
        KvNavigator::unregister(window.get());
        window.reset();
        container.reset();
        Clock::setInstance(nullptr);
        zone.reset();
        ServiceBackendTest::TearDown();
    }

    // A training session of coach A on 3 March 2026 from 07:30 UTC with the ball in play, its
    // other columns (and any of these) from fields.
    void insertDialogSession(const Json& fields) {
        Json row = {{"id", devserver::test::sessionA}, {"user_id", devserver::test::coachA}, {"activity", "training"},
                    {"date", "2026-03-03T07:00:00Z"}, {"start_time", "2026-03-03T07:30:00Z"}, {"ball_in_play", true}};
        row.update(fields);
        insertRow("sessions", row);
    }
    // That session with its context, as the pages hand it to the dialogs.
    SessionModel loadSession() {
        SessionContextService service(ClientSource(&svc::signedInClient));
        return runTask(service.getSessionWithContext(QString::fromStdString(devserver::test::sessionA)));
    }

    QString snack() const {
        KvSnackBar* bar = SnackbarMessenger::of(window.get())->current();
        return bar ? bar->message() : QString();
    }
    SnackbarType snackType() const { return SnackbarMessenger::of(window.get())->current()->type(); }
    int openRoutes() const { return int(OverlayHost::of(window.get())->routes().size()); }
    static void click(QWidget* w) { test::click(w); }

    // The visible widget of type W under the window (the newest when several are).
    template <typename W>
    W* shown() const {
        W* found = nullptr;
        for (W* w : window->findChildren<W*>())
            if (w->isVisible()) found = w;
        return found;
    }
    // Answers the open date picker with day (none: cancels it).
    bool answerDatePicker(std::optional<QDate> day, QDate* offeredFirst = nullptr, QDate* offeredLast = nullptr,
                          QDate* initial = nullptr) {
        QCalendarWidget* calendar = nullptr;
        if (!waitUntil([&] { return (calendar = shown<QCalendarWidget>()) != nullptr; })) return false;
        if (offeredFirst) *offeredFirst = calendar->minimumDate();
        if (offeredLast) *offeredLast = calendar->maximumDate();
        if (initial) *initial = calendar->selectedDate();
        if (day) calendar->setSelectedDate(*day);
        return pressPickerButton(day ? "OK" : "Cancel");
    }
    bool answerTimePicker(QTime time, QTime* initial = nullptr) {
        QTimeEdit* edit = nullptr;
        if (!waitUntil([&] { return (edit = shown<QTimeEdit>()) != nullptr; })) return false;
        if (initial) *initial = edit->time();
        edit->setTime(time);
        return pressPickerButton("OK");
    }
    bool pressPickerButton(const char* text) {
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == QLatin1String(text)) {
                click(b);
                settle(3);
                return true;
            }
        return false;
    }
    void snapshots(QWidget* target, const QString& name) {
        for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
            window->resize(size);
            settle(3);
            snapshotBothThemes(manager, target, name + QStringLiteral("_%1x%2").arg(size.width()).arg(size.height()),
                               [] { settle(2); });
        }
        window->resize(1400, 900);
        settle(2);
    }

    std::unique_ptr<ScopedTimeZone> zone;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    ThemeManager* manager = nullptr;
    RecordingNavigator navigator;
};

} // namespace kv::test
