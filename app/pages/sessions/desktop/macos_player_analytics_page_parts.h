#pragma once

// What the player analytics page's files share: the rows it derives and its column keys.

#include "app/models/player_model.h"
#include "app/models/session_data_model.h"
#include "app/models/session_model.h"
#include "app/pages/sessions/desktop/macos_player_analytics_page.h"
#include "app/theme/kv/kv_tokens.h"
#include "app/providers/metric_selection.h"
#include "platform/state/provider.h"

#include <QString>

#include <optional>
#include <vector>

namespace kv {

class ProviderContainer;

inline QColor analyticsPageAccent() { return argb(MacOSPlayerAnalyticsPage::kAccent); }

// The session's column keys (those its tables show).
extern const ProviderFamily<std::optional<MetricKeySet>, QString> analyticsPageColumnKeysProvider;

// What the page derives from its holders on every refresh.
struct AnalyticsPageRows {
    const SessionModel* session = nullptr;
    SessionDataModel shown, full, team;
    const SessionPlayerModel* sessionPlayer = nullptr;
    std::vector<SegmentModel> playerSegments;
    std::optional<PlayerModel> playerRecord;
    const PlayerModel* player() const { return playerRecord ? &*playerRecord : nullptr; }
};

AnalyticsPageRows analyticsPageRows(ProviderContainer& c, const QString& sessionId, const QString& playerId);

} // namespace kv
