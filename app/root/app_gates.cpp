/*
 * Decides whether the application's pages are shown, covered or topped with a banner, for
 * maintenance and for updates. Both gates wrap a child widget and listen to a provider: the
 * maintenance gate keeps its screen built and switches visibility, while the update gate discards
 * its banner or screen and builds it anew on each change. An install runs as a coroutine that can
 * outlive its gate, and reports a failure back through the gate's fields and another rebuild. The
 * exit handler and download folder are static slots shared by all update gates.
 */
#include "app/root/app_gates.h"
#include "platform/base/log_categories.h"

#include "app/components/kv_button.h"
#include "app/components/kv_overline.h"
#include "app/components/kv_label.h"
#include "app/design_system/adaptive.h"
#include "app/providers/auth_providers.h"
#include "app/providers/maintenance_provider.h"
#include "app/providers/sign_out.h"
#include "app/providers/windows_update_provider.h"
#include "app/services/windows_update/windows_update_service.h"
#include "platform/base/task_guard.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace kv {

namespace {

// The default handler only asks the event loop to end, so control still comes back to the caller.
WindowsUpdateGate::ExitHandler& gateExitSlot() {
    static WindowsUpdateGate::ExitHandler handler = [](int code) { QCoreApplication::exit(code); };
    return handler;
}

QString& gateFolderSlot() {
    static QString folder;
    return folder;
}

// Takes the container and not the gate, so a sign-out in progress does not depend on the gate
// still existing. The container has to outlive it.
QCoro::Task<void> signOutFromGate(ProviderContainer* container) { co_await signOutOrLog(*container); }

// A full page on the background holding a narrow left-aligned column, centred.
class GateScreen : public KvWidget {
public:
    GateScreen(const QString& objectName, const QString& overline, const QString& title, const QString& text) {
        setObjectName(objectName);
        auto* column = new QWidget();
        column_ = new QVBoxLayout(column);
        column_->setContentsMargins(32, 32, 32, 32);
        column_->setSpacing(12);
        column_->addStretch(1);
        column_->addWidget(new KvOverline(overline));
        auto* heading = new KvLabel(title, KorvaneTypography::headlineLarge(QColor()), KvColor::ink);
        heading->setMaxLines(0);
        column_->addWidget(heading);
        auto* body = new KvLabel(text, KorvaneTypography::bodyMedium(QColor()), KvColor::inkMuted);
        body->setObjectName(QStringLiteral("gateText"));
        body->setMaxLines(0);
        column_->addWidget(body);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(new KvPageWidth(column, 480, Qt::AlignCenter));
    }
    // Adds below the text, above the bottom stretch.
    void addRow(QWidget* w) { column_->addWidget(w, 0, Qt::AlignLeft); }
    // Call once, after the last addRow. The stretch added here balances the one at the top and
    // centres the column; a row added later would land beneath it.
    void finish() { column_->addStretch(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokens().background);
    }

private:
    QVBoxLayout* column_;
};

// The strip across the top: the text, then "Later" and "Update" unless installing.
class UpdateBanner : public KvWidget {
public:
    // An error takes precedence over the other two texts. While installing, neither button is
    // created, so the banner offers no way to start a second download or to be put off.
    UpdateBanner(const QString& version, bool installing, const std::optional<QString>& error, std::function<void()> onUpdate,
                 std::function<void()> onLater) {
        setObjectName(QStringLiteral("UpdateBanner"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(8);
        QString text;
        if (error) text = *error;
        else if (installing) text = QStringLiteral("Downloading Korvane ") + version + QStringLiteral("…");
        else text = QStringLiteral("Korvane ") + version + QStringLiteral(" is available.");
        label_ = new KvLabel(text, KorvaneTypography::bodyMedium(QColor()), error ? KvColor::red : KvColor::ink);
        label_->setObjectName(QStringLiteral("bannerText"));
        label_->setEllipsis(true);
        row->addWidget(label_, 1);
        if (!installing) {
            auto* later = new KvButton(QStringLiteral("Later"), KvButtonVariant::ghost);
            connect(later, &KvButtonBase::tapped, this, std::move(onLater));
            later->setObjectName(QStringLiteral("later"));
            auto* update = new KvButton(QStringLiteral("Update"), KvButtonVariant::primary);
            connect(update, &KvButtonBase::tapped, this, std::move(onUpdate));
            update->setObjectName(QStringLiteral("update"));
            row->addWidget(later);
            row->addWidget(update);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokens().raised);
    }

private:
    KvLabel* label_;
};

} // namespace

// ---- MaintenanceGate ------------------------------------------------------------------------

MaintenanceGate::MaintenanceGate(ProviderContainer& container, QWidget* child, QWidget* parent)
    : QWidget(parent), container_(container), child_(child) {
    setObjectName(QStringLiteral("MaintenanceGate"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* screen = new GateScreen(QStringLiteral("MaintenanceScreen"), QStringLiteral("MAINTENANCE"),
                                  QStringLiteral("Korvane is being worked on"),
                                  QStringLiteral("We are making some changes and will be back shortly. Any sessions already on "
                                                 "your device are safe."));
    auto* actions = new QWidget();
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(8);
    auto* again = KvButton::primary(QStringLiteral("Try again"));
    again->setObjectName(QStringLiteral("tryAgain"));
    connect(again, &KvButtonBase::tapped, this, [this] { checkPlatformStateAgain(container_); });
    auto* leave = new KvButton(QStringLiteral("Sign out"), KvButtonVariant::ghost);
    leave->setObjectName(QStringLiteral("signOut"));
    connect(leave, &KvButtonBase::tapped, this, [this] { spawn(signOutFromGate(&container_), "MaintenanceGate.signOut"); });
    row->addWidget(again);
    row->addWidget(leave);
    screen->addRow(actions);
    screen->finish();
    screen_ = screen;
    layout->addWidget(child_);
    layout->addWidget(screen_);
    screen_->hide();
    // The listener reports later changes; the direct call after it sets the state for the user
    // already present.
    user_ = container_.listen(userStateProvider, [this](const std::optional<UserModel>&) { follow(); });
    follow();
}

// Asks for the explicit hidden flag, not for visibility: isVisible would also be false while the
// window itself has not been shown.
bool MaintenanceGate::showsMaintenance() const { return !screen_->isHidden(); }

bool MaintenanceGate::event(QEvent* e) {
    // Back to the window: the platform may have changed meanwhile.
    if (e->type() == QEvent::WindowActivate) checkPlatformStateAgain(container_);
    return QWidget::event(e);
}

// Works out the visible side from the current user and the current check, and is run again when
// either changes. With a check of true, role 4 still sees the child, while role 2 or no user sees
// the screen. An error, or no answer yet, shows the child.
void MaintenanceGate::follow() {
    const std::optional<UserModel> user = container_.read(userStateProvider);
    const bool administrator = user && user->role_id && *user->role_id == 4;
    // The check runs for everyone signed in: its timer also carries the flags and, asked with the
    // user's session, finds one the backend has ended. Administrators are never stopped.
    if (!maintenance_.isOpen())
        maintenance_ = container_.listen(underMaintenanceProvider, [this](const AsyncValue<bool>&) { follow(); });
    // While it is read again, the last answer stands.
    const AsyncValue<bool> state = container_.read(underMaintenanceProvider);
    const bool maintenance = !administrator && !state.hasError() && state.valueOrNull() && *state.valueOrNull();
    // Both widgets are switched from the same value, so exactly one of them is unhidden.
    screen_->setVisible(maintenance);
    child_->setVisible(!maintenance);
}

// ---- WindowsUpdateGate ----------------------------------------------------------------------

WindowsUpdateGate::WindowsUpdateGate(ProviderContainer& container, QWidget* child, QWidget* parent)
    : QWidget(parent), container_(container), child_(child) {
    setObjectName(QStringLiteral("WindowsUpdateGate"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(child_, 1);
    check_ = container_.listen(windowsUpdateCheckProvider, [this](const AsyncValue<std::optional<WindowsUpdateCheck>>& v) {
        // An answer that holds no check clears the previous one, and the rebuild then shows the
        // child alone.
        last_ = v.valueOrNull() ? *v.valueOrNull() : std::nullopt;
        rebuild();
    });
    // Picks up a result that was there before the gate started listening; without one last_ stays
    // empty.
    const auto state = container_.read(windowsUpdateCheckProvider);
    if (state.valueOrNull()) last_ = *state.valueOrNull();
    rebuild();
}

WindowsUpdateGate::~WindowsUpdateGate() = default;

void WindowsUpdateGate::setExitHandler(ExitHandler handler) { gateExitSlot() = std::move(handler); }
void WindowsUpdateGate::setDownloadFolder(const QString& folder) { gateFolderSlot() = folder; }

// Nothing here sets the flag back, so it also covers the results of later checks for as long as
// this gate lives. The update-required screen ignores it.
void WindowsUpdateGate::dismiss() {
    dismissed_ = true;
    rebuild();
}

void WindowsUpdateGate::install(const WindowsUpdateManifest& manifest) {
    if (!container_.read(windowsUpdateServiceProvider)) return;
    // State is set and drawn before the coroutine starts, so a failure that comes back at once is
    // not overwritten. Clearing the old error lets the banner show the download text again.
    installing_ = true;
    error_.reset();
    rebuild();
    spawn(runInstall(QPointer<WindowsUpdateGate>(this), &container_, manifest), "WindowsUpdateGate.install");
}

// Static, with a guarded pointer to the gate, because the gate may be destroyed while the download
// is awaited. The manifest is taken by value: the caller's copy belongs to a button's handler, and
// that button is discarded by the rebuild that precedes this call.
QCoro::Task<void> WindowsUpdateGate::runInstall(QPointer<WindowsUpdateGate> self, ProviderContainer* container,
                                                WindowsUpdateManifest manifest) {
    std::shared_ptr<WindowsUpdateService> service = container->read(windowsUpdateServiceProvider);
    QString failure;
    try {
        QString folder = gateFolderSlot();
        if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        const QString file = co_await service->downloadInstaller(manifest, folder);
        // The exit comes only after the installer has started without throwing; a failure here
        // leaves the application running and goes to the handler below.
        co_await service->startInstaller(file);
        gateExitSlot()(0);
        // On success installing_ stays set, so the buttons do not come back while the process is
        // ending.
        co_return;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    qCDebug(kvApp).noquote() << QStringLiteral("[WindowsUpdate] update to ") + QString::number(manifest.build) +
                              QStringLiteral(" failed: ") + failure;
    // The failure has been logged by now, but nothing of the gate may be touched once it is gone.
    if (!self) co_return;
    self->installing_ = false;
    self->error_ = QStringLiteral("The update couldn't be installed. Check your connection and try again. You can also "
                                  "download it from ") +
                   updateDownloadPageUrl(service ? service->manifestUrl() : QString()) + QStringLiteral(".");
    self->rebuild();
}

// Starts from the plain child each time and adds at most one of the two update widgets, as last_,
// error_, installing_ and dismissed_ ask for. Call it after changing any of these, because the
// widgets take their texts and buttons when they are built.
void WindowsUpdateGate::rebuild() {
    if (banner_) {
        // Often reached from a tap on a button inside this very banner, so the deletion waits for
        // the event loop. Hiding it now keeps the old and new widgets from showing side by side
        // until then.
        banner_->hide();
        banner_->deleteLater();
        banner_ = nullptr;
    }
    if (required_) {
        required_->hide();
        required_->deleteLater();
        required_ = nullptr;
    }
    child_->show();
    if (!last_) return;
    // Copied so that the button handlers below can carry a manifest of their own, whatever a later
    // check puts into last_.
    const WindowsUpdateManifest manifest = last_->manifest;
    if (last_->status == WindowsUpdateStatus::required) {
        auto* screen = new GateScreen(QStringLiteral("UpdateRequiredScreen"), QStringLiteral("UPDATE REQUIRED"),
                                      QStringLiteral("This version of Korvane is no longer supported"),
                                      QStringLiteral("Update to ") + manifest.version +
                                          QStringLiteral(" to keep using it. Your sessions and settings stay as they are."));
        if (error_) {
            auto* error = new KvLabel(*error_, KorvaneTypography::bodyMedium(QColor()), KvColor::red);
            error->setObjectName(QStringLiteral("gateError"));
            error->setMaxLines(0);
            screen->addRow(error);
        }
        auto* button = KvButton::primary(installing_ ? QStringLiteral("Downloading…") : QStringLiteral("Update now"));
        button->setObjectName(QStringLiteral("updateNow"));
        // While a download runs the button stays as a label for the progress; left unconnected, a
        // tap on it does nothing.
        if (!installing_) connect(button, &KvButtonBase::tapped, this, [this, manifest] { install(manifest); });
        screen->addRow(button);
        screen->finish();
        required_ = screen;
        child_->hide();
        layout_->addWidget(required_, 1);
        // Returning here keeps the blocking screen and the banner from being shown together.
        return;
    }
    if (last_->status == WindowsUpdateStatus::available && !dismissed_) {
        banner_ = new UpdateBanner(manifest.version, installing_, error_, [this, manifest] { install(manifest); },
                                   [this] { dismiss(); });
        // Position 0 puts the banner above the child. It gets no stretch, so the child, added with
        // a stretch of 1, takes the remaining height.
        layout_->insertWidget(0, banner_);
    }
}

} // namespace kv
