/*
 * Lets a user pull tracker data from a pod or a file into a player of a session. A tap opens the
 * device picker, and the jersey number in a USB pod's config is then matched against the session
 * to decide whether to sync the tapped player, redirect to another one, or open the assign sheet.
 * Progress lives in one state object that is copied, edited and put back, with a change signal
 * after each swap. The long steps are coroutines that hold the list through a guarded pointer, so
 * each must test it again after every wait. Most results are dropped once the section is hidden.
 */
#include "app/pages/sessions/desktop/components/player_list_sync.h"
#include "app/providers/session_data/desktop_sync_providers.h"
#include "platform/base/log_categories.h"

#include "app/components/kv_button.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_label.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/sessions/sheets/assign_pods_sheet.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace kv {

namespace {

// The resync dialog's confirming action: filled with the fixed accent red in both themes.
const QColor kResyncAccent = argb(0xFFFF4A3D);

// Builds the filled confirm button. The hover fill is the accent at a darker factor of 112, which
// divides its brightness by 1.12, and the text colour is worked out separately for each fill so
// that it suits both.
KvButton* resyncConfirmButton(QWidget* parent) {
    const QColor hot = kResyncAccent.darker(112);
    auto* b = new KvButton({.normal = {kResyncAccent, {}, KvTone::onFill(kResyncAccent)},
                            .hover = KvButtonColors{hot, {}, KvTone::onFill(hot)},
                            .radius = 4,
                            .focusColor = std::nullopt,
                            .text = KvButtonContent::labelStyle(12, 1.2),
                            .placeByMeasure = true,
                            .padX = 0,
                            .height = 32,
                            .minWidth = 96},
                           QStringLiteral("RESYNC"), {}, parent);
    b->setFixedHeight(32);
    return b;
}

// Makes a progress value for a stage set by this code rather than reported by the sync service.
// The fraction is 0.0 for every stage, even complete, so the stage carries the outcome and not the
// number.
SyncProgress playerSyncValue(SyncStage stage, std::optional<QString> error = std::nullopt,
                             std::optional<QString> warning = std::nullopt) {
    SyncProgress p;
    p.stage = stage;
    p.progress = 0.0;
    p.error = std::move(error);
    p.warning = std::move(warning);
    return p;
}

QString playerSyncJersey(int64_t n) { return QString::number(n); }

} // namespace

// Strips the marker wherever it occurs, not just at the start: "Exception: Pod not found" becomes
// "Pod not found". Only the snackbars use this form; the log and the stored progress error keep
// the full text.
QString playerSyncErrorText(const QString& text) {
    QString out = text;
    out.remove(QStringLiteral("Exception: "));
    return out;
}

// Turns the picker's result into a sync source and hands it to the desktop sync. The arguments are
// taken by value because the coroutine may outlive the caller's variables; the container is only
// pointed to, so it must stay alive until the sync ends.
QCoro::Task<void> runPlayerSync(ProviderContainer* container, DevicePickerResult result, bool forced,
                                std::function<void(const SyncProgress&)> progress, QString playerId, SessionModel session,
                                QString sessionId) {
    DesktopSyncSource source;
    source.deviceName = result.deviceName;
    // The type alone is not enough: the matching device or path must be present too. A result that
    // fits neither branch ends here without starting a sync.
    if (result.type == DeviceType::usb && result.usbDevice) {
        source.usbDevice = result.usbDevice;
        source.usbFile = result.usbFile;
    } else if (result.type == DeviceType::file && result.filePath) {
        source.filePath = result.filePath;
        source.podId = result.podId;
        source.direct.podLabel = result.podLabel;
        source.direct.podSerial = result.podSerial;
    } else {
        co_return;
    }
    co_await runDesktopSync(container, std::move(source), forced, std::move(progress), std::move(playerId), std::move(session),
                            std::move(sessionId));
}

PlayerListSync::PlayerListSync(ProviderContainer& container, QString sessionId, QWidget* section, QObject* parent)
    : QObject(parent), container_(container), sessionId_(std::move(sessionId)), section_(section),
      picker_(&DesktopDevicePickerDialog::show) {}

// Used as the test for whether results may still be shown. A null section counts as hidden, and so
// does one whose parent widget is hidden, since Qt's isVisible() covers the ancestors.
bool PlayerListSync::isShown() const { return section_ && section_->isVisible(); }

// Replaces the whole state before signalling, so listeners of changed() see the finished new
// state. Callers edit a copy and pass it here; changing state_ directly would leave listeners
// unaware.
void PlayerListSync::setState(PlayerListSyncState next) {
    state_ = std::move(next);
    emit changed();
}

// Returns a copy of the session, so a caller can keep it across a co_await even if the provider
// moves on. It is empty when the provider holds no value at the moment of the call.
std::optional<SessionModel> PlayerListSync::loadedSession() {
    const AsyncValue<SessionModel> v = container_.read(sessionContextProvider(sessionId_));
    if (const SessionModel* s = v.valueOrNull()) return *s;
    return std::nullopt;
}

void PlayerListSync::handlePlayerSyncTap(const MergedPlayer& player) {
    // A second tap on a player whose sync is running is ignored. Other players are not blocked, so
    // several syncs can run side by side.
    if (state_.syncingPlayers.count(player.playerId)) return;
    spawn(assignAndSync(QPointer<PlayerListSync>(this), player, player.hasData()), "PlayerListSync.assignAndSync");
}

// Asks for a device, then chooses the player who gets the data. It takes a guarded pointer instead
// of relying on the object, because the list may be destroyed while the picker is open.
QCoro::Task<void> PlayerListSync::assignAndSync(QPointer<PlayerListSync> self, MergedPlayer player, bool force) {
    if (!self) co_return;
    QPointer<QWidget> context = self->section_;
    // The picker is copied into the coroutine so that the callable stays alive while its dialog is
    // open, even if the list goes away.
    DevicePicker picker = self->picker_;
    std::optional<DevicePickerResult> result = co_await picker(context.data(), player.displayName);
    // Nothing has been written to the state yet, so a cancelled picker or a closed list can simply
    // stop here with nothing to undo.
    if (!result || !self || !self->isShown()) co_return;

    // Only a USB device with a config can supply a number. A file pick leaves this empty, and the
    // matcher is told so.
    std::optional<int64_t> jersey;
    if (result->usbDevice && result->usbDevice->config) jersey = result->usbDevice->config->playerNumber();

    const std::optional<SessionModel> session = self->loadedSession();
    const AutoAssignDecision decision =
        session ? PodPlayerMatcher::decide(player.playerId, jersey, *session) : AutoAssignDecision{};
    const QString number = decision.jerseyNumber ? playerSyncJersey(*decision.jerseyNumber) : QString();

    switch (decision.kind) {
    case AutoAssignKind::noConfig:
    case AutoAssignKind::confirmed:
        co_await startSync(self, player.playerId, player.displayName, *result, force);
        co_return;
    // No sync starts here. The empty set makes the sheet open with no player preselected, and the
    // hint tells the user why it appeared.
    case AutoAssignKind::noMatch: {
        qCDebug(kvSync).noquote() << QStringLiteral("[AutoAssign] no session player has jersey #") + number +
                                  QStringLiteral(" — opening manual picker");
        std::set<QString> none;
        co_await openAssignSheetForReview(self, std::move(none), QStringLiteral("No player with jersey #") + number +
                                                                     QStringLiteral(" in this session — pick manually"));
        co_return;
    }
    case AutoAssignKind::multipleMatches: {
        qCDebug(kvSync).noquote() << QStringLiteral("[AutoAssign] ") + QString::number(decision.candidates.size()) +
                                  QStringLiteral(" session players match #") + number +
                                  QStringLiteral(" — opening manual picker for review");
        // The sheet opens with every candidate preselected. If two session players wear 7 and the
        // pod is set to 7, both ids go in and the user picks one; no sync starts from this branch.
        std::set<QString> ids;
        for (const auto& c : decision.candidates) ids.insert(c.playerId);
        co_await openAssignSheetForReview(self, std::move(ids),
                                          QStringLiteral("Multiple players have jersey #") + number +
                                              QStringLiteral(" — pick one"));
        co_return;
    }
    case AutoAssignKind::redirect: {
        // Both the matched player and the jersey number are dereferenced unchecked in this branch,
        // so the matcher must fill both for a redirect. Example: the tapped player wears 10, the
        // pod is set to 7 and one other player wears 7, so the data goes to that player.
        const MatchedSessionPlayer matched = *decision.matchedPlayer;
        qCDebug(kvSync).noquote() << QStringLiteral("[AutoAssign] redirecting sync from \"") + player.displayName +
                                  QStringLiteral("\" to \"") + matched.playerName + QStringLiteral("\" (#") + number +
                                  QStringLiteral(") — pod config player_number matched exactly one different session player");
        // The sync is spawned, not awaited, so that the notice with UNDO comes up while it runs
        // rather than after it has finished.
        spawn(startSync(self, matched.playerId, matched.playerName, *result, force), "PlayerListSync.startSync");
        if (self) self->showAutoAssignSnackbar(matched, *decision.jerseyNumber);
        co_return;
    }
    }
}

// Runs one sync from start to cleanup: mark the player busy, try the sync, ask before replacing
// existing data, report the outcome, then release the player. Every failure path must reach the
// release step, or later taps on that player would be ignored.
QCoro::Task<void> PlayerListSync::startSync(QPointer<PlayerListSync> self, QString playerId, QString playerName,
                                            DevicePickerResult result, bool force) {
    // The busy test is repeated because time passed in the picker, and because a redirect can name
    // a player other than the tapped one, whom the tap handler never tested.
    if (!self || self->state_.syncingPlayers.count(playerId)) co_return;
    {
        PlayerListSyncState next = self->state_;
        next.syncingPlayers.insert(playerId);
        next.syncProgress[playerId] = playerSyncValue(SyncStage::loading);
        self->setState(std::move(next));
    }
    const std::optional<SessionModel> session = self->loadedSession();
    // The player was already marked busy above, so this early exit has to remove the mark itself.
    // The error entry stays in the progress map.
    if (!session) {
        PlayerListSyncState next = self->state_;
        next.syncingPlayers.erase(playerId);
        next.syncProgress[playerId] = playerSyncValue(SyncStage::error, QStringLiteral("Session not loaded"));
        self->setState(std::move(next));
        co_return;
    }

    // Taken out before the first wait, so the resync below can use them without going through the
    // list, which may be gone by then.
    ProviderContainer* container = &self->container_;
    const QString sessionId = self->sessionId_;
    const std::function<void(const SyncProgress&)> progress = [self, playerId](const SyncProgress& p) {
        if (self) self->updateProgress(playerId, p);
    };
    // The last value the service reported (the final one carries the chart cache warning).
    const auto lastWarning = [self, playerId]() -> std::optional<QString> {
        if (!self) return std::nullopt;
        auto it = self->state_.syncProgress.find(playerId);
        return it == self->state_.syncProgress.end() ? std::nullopt : it->second.warning;
    };
    // Shared success step for the first sync and the resync. Only a first sync adds the player to
    // the synced set and emits playerOpened; a resync just updates the progress and shows a
    // message.
    const auto finish = [self, playerId, lastWarning](const QString& deviceName, const QString& name, bool resync) {
        if (!self || !self->isShown()) return;
        // Read before the progress entry is replaced below. The new complete value carries the
        // warning on; otherwise the overwrite would lose it. A warning also takes the place of the
        // success message.
        const std::optional<QString> warning = lastWarning();
        if (!resync) {
            PlayerListSyncState next = self->state_;
            next.syncedPlayers.insert(playerId);
            self->setState(std::move(next));
        }
        self->updateProgress(playerId, playerSyncValue(SyncStage::complete, std::nullopt, warning));
        if (warning) StandardSnackbarVariants::warning(self->section_, *warning);
        else
            StandardSnackbarVariants::success(self->section_, deviceName + (resync ? QStringLiteral(" re-synced for ")
                                                                                   : QStringLiteral(" synced for ")) +
                                                                  name);
        if (!resync) emit self->playerOpened(playerId);
    };
    std::optional<QString> existingSource;
    // C++ does not allow co_await inside a catch block, so the handlers only store what happened.
    // The dialog and the second attempt follow after the try has ended.
    std::exception_ptr failure;
    try {
        // A file sync is never forced on its first attempt.
        co_await runPlayerSync(container, result, result.type == DeviceType::usb ? force : false, progress,
                               playerId, *session, sessionId);
        finish(result.deviceName, playerName, false);
    } catch (const ExistingDataException& e) {
        existingSource = e.sourceFilename;
    } catch (...) {
        failure = std::current_exception();
    }

    std::exception_ptr passOn;
    // Guards the whole follow-up, dialog included. An exception from it is kept until the busy
    // mark has been cleared and is rethrown at the very end.
    try {
        if (existingSource && self && self->isShown()) {
            // The section may be hidden or the list destroyed while the dialog is open, so a yes
            // counts only if both are still there afterwards.
            const bool confirmed = co_await showResyncConfirmation(self->section_, *existingSource);
            if (confirmed && self && self->isShown()) {
                self->updateProgress(playerId, playerSyncValue(SyncStage::loading));
                std::exception_ptr resyncFailure;
                try {
                    // Forced this time, since the user has just agreed to replace the data. A
                    // failure here gets its own message and does not lead to another question.
                    co_await runPlayerSync(container, result, true, progress, playerId, *session, sessionId);
                    finish(result.deviceName, playerName, true);
                } catch (...) {
                    resyncFailure = std::current_exception();
                }
                if (resyncFailure) {
                    const QString text = exceptionText(resyncFailure);
                    qCDebug(kvSync).noquote() << QStringLiteral("Resync error for player ") + playerId + QStringLiteral(": ") + text;
                    if (self && self->isShown()) {
                        self->updateProgress(playerId, playerSyncValue(SyncStage::error, text));
                        StandardSnackbarVariants::error(self->section_, QStringLiteral("Resync failed: ") + playerSyncErrorText(text));
                    }
                }
            } else if (self && self->isShown()) {
                // The user declined. That is not an error, so the loading entry is removed without
                // a message.
                PlayerListSyncState next = self->state_;
                next.syncProgress.erase(playerId);
                self->setState(std::move(next));
            }
        } else if (failure) {
            const QString text = exceptionText(failure);
            qCDebug(kvSync).noquote() << QStringLiteral("Sync error for player ") + playerId + QStringLiteral(": ") + text;
            if (self && self->isShown()) {
                self->updateProgress(playerId, playerSyncValue(SyncStage::error, text));
                StandardSnackbarVariants::error(self->section_, QStringLiteral("Sync failed: ") + playerSyncErrorText(text));
            }
        }
    } catch (...) {
        passOn = std::current_exception();
    }

    // Frees the player for new taps at once, but leaves the progress entry in place so that the
    // final stage stays visible until the timer removes it.
    if (self && self->isShown()) {
        PlayerListSyncState next = self->state_;
        next.syncingPlayers.erase(playerId);
        self->setState(std::move(next));
        self->scheduleProgressClear(playerId);
    }
    if (passOn) std::rethrow_exception(passOn);
}

void PlayerListSync::scheduleProgressClear(const QString& playerId) {
    // Passing this as the timer's context makes Qt drop the call if the list is destroyed first,
    // which is what makes capturing this valid here.
    QTimer::singleShot(clearDelay_, this, [this, playerId] {
        if (!isShown()) return;
        PlayerListSyncState next = state_;
        next.syncProgress.erase(playerId);
        setState(std::move(next));
    });
}

// Asks whether existing data may be replaced and gives true only for RESYNC. Without a widget to
// show the dialog on, the answer is no, so nothing is overwritten unasked.
QCoro::Task<bool> PlayerListSync::showResyncConfirmation(QPointer<QWidget> context, QString sourceName) {
    if (!context) co_return false;
    auto* content = new KvWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(18);
    auto* text = KvLabel::wrapping(
        QStringLiteral("This pod already has synced data for this session. Resync will replace the existing data."),
        AppTypography::body(context), KvColor::inkMuted, content);
    // The dialog is 360 wide: the text's lines at the width it gets, so that nothing scrolls.
    text->setMinimumHeight(text->heightForWidth(360 - 2 - 40));
    column->addWidget(text);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    auto* cancel = new KvButton(QStringLiteral("CANCEL"), KvButtonVariant::ghost, {}, content);
    auto* resync = resyncConfirmButton(content);
    actions->addWidget(cancel);
    actions->addWidget(resync);
    column->addLayout(actions);
    // Each button closes the dialog's route with a bool, and that value is what the awaited show()
    // below returns.
    QObject::connect(cancel, &KvButtonBase::tapped, content, [content] { closeRouteOf(content, false); });
    QObject::connect(resync, &KvButtonBase::tapped, content, [content] { closeRouteOf(content, true); });

    KvDialog::Options options;
    options.width = 360;
    auto* dialog = new KvDialog(QStringLiteral("RESYNC ") + sourceName.toUpper() + QStringLiteral("?"), content, options);
    dialog->setObjectName(QStringLiteral("resyncConfirmation"));
    const std::optional<bool> answer = co_await dialog->show<bool>(context.data());
    // Closing the dialog without a value counts as a refusal.
    co_return answer.value_or(false);
}

// Replaces the player's whole entry, including any error or warning from the previous value.
// Reports that arrive while the section is hidden are dropped.
void PlayerListSync::updateProgress(const QString& playerId, const SyncProgress& progress) {
    if (!isShown()) return;
    PlayerListSyncState next = state_;
    next.syncProgress[playerId] = progress;
    setState(std::move(next));
}

void PlayerListSync::showAutoAssignSnackbar(const MatchedSessionPlayer& matched, int64_t jerseyNumber) {
    if (!section_) return;
    SnackbarMessenger* messenger = SnackbarMessenger::of(section_);
    if (!messenger) return;
    // The current message is hidden first, so the notice does not have to wait behind an older
    // one.
    messenger->hideCurrent();
    auto* bar = new KvSnackBar(QStringLiteral("Auto-assigned to ") + matched.playerName + QStringLiteral(" #") +
                                   playerSyncJersey(jerseyNumber),
                               SnackbarType::success, std::chrono::seconds(6), section_->window());
    bar->setObjectName(QStringLiteral("autoAssignSnackbar"));
    bar->setPersistent(true);
    // A short file syncs in a moment: the message that ends the sync waits until the notice has
    // had its display time, so that UNDO can be read and pressed.
    bar->setMinimumShown(bar->duration());
    // The bar's action may be pressed after the list is gone, so the lambda holds a guarded
    // pointer and the undo coroutine checks it first.
    QPointer<PlayerListSync> self(this);
    bar->setAction(QStringLiteral("UNDO"), [self, matched, jerseyNumber] {
        spawn(undoAutoAssign(self, matched, jerseyNumber), "PlayerListSync.undoAutoAssign");
    });
    messenger->show(bar);
}

// Removes the matched player's pod assignment, then opens the assign sheet with that player
// preselected so that the user can choose again.
QCoro::Task<void> PlayerListSync::undoAutoAssign(QPointer<PlayerListSync> self, MatchedSessionPlayer matched,
                                                 int64_t jerseyNumber) {
    if (!self) co_return;
    const QString sessionId = self->sessionId_;
    std::optional<QString> failure;
    try {
        co_await unassignSessionPlayerPods(&self->container_, sessionId, matched.playerId);
    } catch (const std::exception& e) {
        // A failed unassign is only logged and the sheet still opens, so the user can correct the
        // assignment by hand. Only std::exception types are handled this way; anything else leaves
        // the coroutine.
        failure = exceptionText(e);
    }
    if (failure) qCDebug(kvSync).noquote() << QStringLiteral("[AutoAssign] UNDO unassign failed (continuing): ") + *failure;
    if (!self || !self->isShown()) co_return;
    std::set<QString> ids;
    ids.insert(matched.playerId);
    co_await openAssignSheetForReview(self, std::move(ids),
                                      QStringLiteral("Auto-assign undone — pick a player for #") +
                                          playerSyncJersey(jerseyNumber));
}

// Opens the manual picker with a hint and waits until it closes. The guarded pointer is tested
// first, as callers may arrive here after a wait.
QCoro::Task<void> PlayerListSync::openAssignSheetForReview(QPointer<PlayerListSync> self, std::set<QString> preselected,
                                                           QString hint) {
    if (!self || !self->section_) co_return;
    // An empty set is turned into no value at all, so the sheet is told that there is no
    // preselection rather than given a set with nobody in it.
    std::optional<std::set<QString>> ids;
    if (!preselected.empty()) ids = std::move(preselected);
    auto* sheet = new AssignPodsSheet(self->container_, self->sessionId_, std::move(ids), std::move(hint));
    co_await AssignPodsSheet::showModal(self->section_, sheet);
}

} // namespace kv
