#pragma once

#include "app/models/sync_progress.h"
#include "app/pages/sessions/desktop/components/merged_player.h"
#include "platform/state/provider.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <set>

class QWidget;

namespace kv {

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
    PlayerListSync(ProviderContainer& container, QString sessionId, QWidget* section,
                   std::function<void(const QString& playerId)> onPlayerTap, QObject* parent = nullptr);

    const PlayerListSyncState& state() const { return state_; }

    // The row's sync action; does nothing while that player's sync runs.
    void handlePlayerSyncTap(const MergedPlayer& player);

signals:
    // The state changed: the list rebuilds its rows.
    void changed();

private:
    ProviderContainer& container_;
    QString sessionId_;
    QPointer<QWidget> section_;
    std::function<void(const QString&)> onPlayerTap_;
    PlayerListSyncState state_;
};

} // namespace kv
