#pragma once

#include "app/models/sync_progress.h"
#include "app/pages/sessions/desktop/components/desktop_device_picker_dialog.h"
#include "app/pages/sessions/desktop/components/merged_player.h"
#include "app/providers/session_data/desktop_sync_providers.h"
#include "app/models/pod_player_matcher.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>

class QWidget;

namespace kv {

// The error's text shown after "Sync failed: " or "Resync failed: " (every "Exception: " removed).
QString playerSyncErrorText(const QString& text);
// One run of the desktop sync for the picked source: a USB pod's file (none lets the service
// choose) or a picked file with its pod and typed label.
QCoro::Task<void> runPlayerSync(ProviderContainer* container, DevicePickerResult result, bool forced,
                                std::function<void(const SyncProgress&)> progress, QString playerId, SessionModel session,
                                QString sessionId);

// The pod sync bookkeeping of the session player list: per-player progress, the players whose
// sync runs, and those synced while the list lives.
struct PlayerListSyncState {
    std::map<QString, SyncProgress> syncProgress;
    std::set<QString> syncingPlayers;
    std::set<QString> syncedPlayers;
};

// Runs the pod sync of one player of the session player list: the source picker, the jersey
// match, the desktop sync with its progress, the resync question and the outcome messages.
// `section` is the list widget: once it is gone or hidden nothing more is shown or changed.
class PlayerListSync : public QObject {
    Q_OBJECT
public:
    // Asks the coach for the source of a player's recording; none when dismissed.
    using DevicePicker = std::function<QCoro::Task<std::optional<DevicePickerResult>>(const QWidget* context,
                                                                                     QString playerName)>;

    PlayerListSync(ProviderContainer& container, QString sessionId, QWidget* section, QObject* parent = nullptr);

    const PlayerListSyncState& state() const { return state_; }

    // The row's sync action; does nothing while that player's sync runs.
    void handlePlayerSyncTap(const MergedPlayer& player);

    // The source picker (DesktopDevicePickerDialog::show unless replaced).
    void setDevicePicker(DevicePicker picker) { picker_ = std::move(picker); }
    // How long a finished or failed sync's progress stays shown (5 s).
    void setProgressClearDelay(std::chrono::milliseconds delay) { clearDelay_ = delay; }

    // The steps of a sync request, in the order they run.
    static QCoro::Task<void> assignAndSync(QPointer<PlayerListSync> self, MergedPlayer player, bool force);
    static QCoro::Task<void> startSync(QPointer<PlayerListSync> self, QString playerId, QString playerName,
                                       DevicePickerResult result, bool force);
    // The resync question over context: true only when the coach confirms.
    static QCoro::Task<bool> showResyncConfirmation(QPointer<QWidget> context, QString sourceName);
    void updateProgress(const QString& playerId, const SyncProgress& progress);
    void showAutoAssignSnackbar(const MatchedSessionPlayer& matched, int64_t jerseyNumber);
    static QCoro::Task<void> undoAutoAssign(QPointer<PlayerListSync> self, MatchedSessionPlayer matched,
                                            int64_t jerseyNumber);
    // The pod assignment sheet with the players preselected and the hint; ends when it closes.
    static QCoro::Task<void> openAssignSheetForReview(QPointer<PlayerListSync> self, std::set<QString> preselected,
                                                      QString hint);

signals:
    // The state changed: the list rebuilds its rows.
    void changed();
    // A first sync of the player finished: his analytics open.
    void playerOpened(const QString& playerId);

private:
    // The section is there and visible.
    bool isShown() const;
    void setState(PlayerListSyncState next);
    // The session record of the context holder, when it has one.
    std::optional<SessionModel> loadedSession();
    // Removes the player's progress entry after the clean-up delay, when still shown.
    void scheduleProgressClear(const QString& playerId);

    ProviderContainer& container_;
    QString sessionId_;
    QPointer<QWidget> section_;
    PlayerListSyncState state_;
    DevicePicker picker_;
    std::chrono::milliseconds clearDelay_{5000};
};

} // namespace kv
