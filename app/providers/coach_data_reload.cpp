/*
 * Invalidates the coach's providers in the given container so that their data is read again,
 * either the full set or just the three that depend on account access.
 */
#include "app/providers/coach_data_reload.h"

#include "app/providers/metric_selection.h"
#include "app/providers/notifications/notifications_provider.h"
#include "app/providers/players_provider.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/providers/teams/teams_provider.h"

namespace kv {

void reloadCoachData(ProviderContainer& container) {
    container.invalidate(sessionProvider);
    container.invalidate(teamsProvider);
    container.invalidate(coachPlayersProvider);
    container.invalidate(notificationsProvider);
    container.invalidate(visibleMetricsProvider);
    // This provider is a family with an entry per argument, so the whole family is invalidated,
    // not a single entry.
    container.invalidateFamily(sessionMetricSelectionProvider);
}

void reloadCoachReach(ProviderContainer& container) {
    container.invalidate(teamsProvider);
    container.invalidate(sessionProvider);
    container.invalidate(coachPlayersProvider);
}

} // namespace kv
