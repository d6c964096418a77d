#include "app/pages/sessions/desktop/components/player_list_sync.h"

#include <QWidget>

namespace kv {

PlayerListSync::PlayerListSync(ProviderContainer& container, QString sessionId, QWidget* section,
                               std::function<void(const QString&)> onPlayerTap, QObject* parent)
    : QObject(parent), container_(container), sessionId_(std::move(sessionId)), section_(section),
      onPlayerTap_(std::move(onPlayerTap)) {}

void PlayerListSync::handlePlayerSyncTap(const MergedPlayer&) {}

} // namespace kv
