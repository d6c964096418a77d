/*
 * Builds the return-to-play tracker's route, whose page takes the player id from the path and an
 * optional name from the query.
 */
#include "app/config/route_paths.h"
#include "app/pages/return_to_play/return_to_play_tracker_page.h"
#include "app/root/routes/route_building.h"
#include "app/root/routes/routes_config.h"

namespace kv {

std::vector<GoRoute> returnToPlayRoutes(ProviderContainer& container) {
    // The builder runs after this function has returned, so it captures a pointer to the
    // container, which must outlive the routes.
    ProviderContainer* c = &container;
    return {pageRoute(paths::playerReturnToPlay(QStringLiteral(":id")), "player-return-to-play", [c](const RouterState& s) -> QWidget* {
        auto id = s.pathParam("id");
        if (!id) return routeErrorWithMessage(QStringLiteral("Player ID required"));
        return new ReturnToPlayTrackerPage(*c, *id, s.queryParam(QStringLiteral("name")).value_or(QString()));
    })};
}

} // namespace kv
