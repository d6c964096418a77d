/*
 * Builds the route tables for pages that are reached by their own path: players, sessions,
 * templates, notifications and team setup, plus redirects from old paths. A page builder reads the
 * path parameters first and then the typed extras that the navigation carried. It answers a
 * missing required value with an error page and leaves out a missing optional one. The tables that
 * open pages capture a pointer to the container in their lambdas, so the container must outlive
 * the routes. Building the session table also registers two widget factories that pages use
 * outside the router.
 */
#include "app/root/routes/route_building.h"
#include "app/config/route_paths.h"
#include "app/root/routes/routes_config.h"
#include "app/models/coach_player_list_item.h"
#include "app/models/gps_data_point.h"
#include "app/models/player_model.h"
#include "app/models/session_model.h"
#include "app/models/session_segment_model.h"
#include "app/models/team_player_model.h"
#include "app/pages/notifications/desktop/macos_notifications_page.h"
#include "app/pages/players/forms/edit_player_page.h"
#include "app/pages/players/record/macos_player_details_page.h"
#include "app/pages/players/record/macos_player_performance_page.h"
#include "app/pages/sessions/comparison/macos_session_comparison_page.h"
#include "app/pages/sessions/desktop/macos_create_session_page.h"
#include "app/pages/sessions/desktop/macos_playback_history_page.h"
#include "app/pages/sessions/desktop/macos_player_analytics_page.h"
#include "app/pages/sessions/desktop/macos_session_playback_page.h"
#include "app/pages/sessions/desktop/macos_session_details_page.h"
#include "app/pages/sessions/desktop/macos_session_snipping_page.h"
#include "app/pages/sessions/desktop/components/session_toolbar_stand_ins.h"
#include "app/pages/metrics/metric_profile_override_panel.h"
#include "app/pages/profile/metrics_preferences_body.h"
#include "app/pages/teams/add_team.h"
#include "app/pages/teams/components/threshold_settings_page.h"
#include "app/pages/templates/desktop/macos_template_library_page.h"
#include "app/providers/feature_flags.h"

#include <vector>

namespace kv {

namespace {

// A map extra's value of type T, or none; a value of another type is a caller's mistake.
template <typename T>
const T* standaloneOptional(const RouterState& s, const QString& key) {
    // A missing extra and one of the wrong type are told apart by wrongType. Without that check a
    // caller's mistake would pass for an extra that was simply not sent.
    ExtraField<T> f = extraField<T>(s, key);
    if (f.wrongType) throw RouteArgumentError(QStringLiteral("navigation extra \"") + key + QStringLiteral("\" has the wrong type"));
    return f.value;
}

// "/players/:id": the record page with the records the navigation brought, else the page that
// loads the player by id.
QWidget* standalonePlayerDetails(ProviderContainer* c, const RouterState& s) {
    auto id = s.pathParam("id");
    if (!id) return routeErrorWithMessage(QStringLiteral("Player ID required"));
    PlayerRecordInput input;
    // The extra comes in two shapes. A bare PlayerModel is enough to open the record page, and in
    // that case the team fields stay at their defaults. Otherwise the extra is read as a map with
    // the player under "player".
    if (const auto* player = s.extraAs<PlayerModel>()) {
        input.player = *player;
        return new MacOSPlayerDetailsPage(*c, std::move(input), routeNavigator(*c));
    }
    const TeamPlayerModel* teamPlayer = extraField<TeamPlayerModel>(s, "teamPlayer").value;
    // Copied into an optional because it goes to one of two places: the loading wrapper or the
    // record input. Each is moved into on its own path, since the wrapper case returns before the
    // second move.
    std::optional<TeamPlayerModel> membership = teamPlayer ? std::optional<TeamPlayerModel>(*teamPlayer) : std::nullopt;
    const PlayerModel* player = s.extraAs<ExtraMap>() ? extraField<PlayerModel>(s, "player").value : nullptr;
    // Without a player record the path id is all there is to go on, so the wrapper gets it along
    // with any membership that was sent.
    if (!player) return new PlayerDetailsPageWrapper(*c, *id, std::move(membership), routeNavigator(*c));
    input.player = *player;
    input.teamPlayer = std::move(membership);
    if (const auto* teamId = extraField<QString>(s, "teamId").value) input.teamId = *teamId;
    if (const auto* memberships = extraField<std::vector<PlayerTeamMembershipSummary>>(s, "memberships").value) input.memberships = *memberships;
    return new MacOSPlayerDetailsPage(*c, std::move(input), routeNavigator(*c));
}

// Reads an optional number from a map extra. No map, no such key or an empty value gives nullopt,
// while a value that is neither double nor int throws.
std::optional<double> standaloneReal(const RouterState& s, const QString& key) {
    const auto* map = s.extraAs<ExtraMap>();
    if (!map || !map->count(key) || !map->at(key).has_value()) return std::nullopt;
    const std::any& v = map->at(key);
    // any_cast matches the exact stored type and does not convert, so an int 70 fails the double
    // cast and is picked up by the next line as 70.0. A float or a string matches neither and
    // reaches the throw.
    if (const auto* d = std::any_cast<double>(&v)) return *d;
    if (const auto* i = std::any_cast<int>(&v)) return double(*i);
    throw RouteArgumentError(QStringLiteral("navigation extra \"") + key + QStringLiteral("\" is not a number"));
}

// "/sessions/details/:id/snipping/:dataId": the segment editor over the points the opener brought.
QWidget* standaloneSnipping(ProviderContainer* c, const RouterState& s) {
    auto sessionId = s.pathParam("id");
    auto dataId = s.pathParam("dataId");
    if (!sessionId || !dataId) return routeErrorWithMessage(QStringLiteral("Session ID and data ID required"));
    const auto* points = extraField<SharedGpsPoints>(s, "gpsDataPoints").value;
    // Two different gaps are caught here: the extra was not sent, or it was sent but the
    // SharedGpsPoints in it is itself empty. The points come only from the opener, so the page
    // cannot be built from the path alone.
    if (!points || !*points) return routeErrorWithMessage(QStringLiteral("GPS data required. Please navigate from session details."));
    SnippingPageInputs inputs;
    inputs.sessionId = *sessionId;
    inputs.dataId = *dataId;
    inputs.points = *points;
    // The pointer tests whether the extra was sent, not its value, so an explicit false is still
    // copied. Extras that were not sent leave the defaults of SnippingPageInputs in place, and the
    // same holds for applyToAll below.
    if (const bool* cache = standaloneOptional<bool>(s, "pointsFromChartCache")) inputs.pointsFromChartCache = *cache;
    if (const SessionModel* session = standaloneOptional<SessionModel>(s, "session")) inputs.session = *session;
    inputs.playerId = optionalExtraText(s, "playerId");
    inputs.playerMaxSpeed = standaloneReal(s, "playerMaxSpeed");
    inputs.playerWeight = standaloneReal(s, "playerWeight");
    if (const auto* segments = standaloneOptional<std::vector<SegmentModel>>(s, "existingSegments")) inputs.existingSegments = *segments;
    if (const bool* applyToAll = standaloneOptional<bool>(s, "applyToAll")) inputs.applyToAll = *applyToAll;
    return new MacOSSessionSnippingPage(*c, std::move(inputs), routeNavigator(*c));
}

QWidget* standaloneEditPlayer(ProviderContainer& container, const RouterState& s) {
    if (!s.hasExtra()) return routeErrorWithMessage(QStringLiteral("Player data required"));
    const PlayerModel* player = extraField<PlayerModel>(s, "player").value;
    if (!player) return routeErrorWithMessage(QStringLiteral("Player data required"));
    // Read before the input is built, so a membership of the wrong type throws before any page is
    // created.
    const TeamPlayerModel* teamPlayer = standaloneOptional<TeamPlayerModel>(s, "teamPlayer");
    // Designated initialisers must follow the order in which EditPlayerInput declares its members,
    // so reordering that struct breaks this line.
    EditPlayerInput input{.player = *player, .teamId = optionalExtraText(s, "teamId"), .sport = optionalExtraText(s, "teamSport")};
    if (teamPlayer) input.membership = *teamPlayer;
    return new EditPlayerPage(container, std::move(input));
}

} // namespace

std::vector<GoRoute> playerStandaloneRoutes(ProviderContainer& container) {
    ProviderContainer* c = &container;
    // Nested under the details route, so its "id" is the one declared by the parent's ":id"
    // segment, as in /players/p1/performance.
    GoRoute performance = pageRoute("performance", "player-performance", [c](const RouterState& s) -> QWidget* {
        auto id = s.pathParam("id");
        if (!id) return routeErrorWithMessage(QStringLiteral("Player ID required"));
        return new MacOSPlayerPerformancePage(*c, *id, routeNavigator(*c));
    });
    GoRoute details = pageRoute(
        paths::playerDetails(QStringLiteral(":id")), "player-details", [c](const RouterState& s) { return standalonePlayerDetails(c, s); },
        {performance});
    details.redirect = &genericPlayerDetailRedirect;
    return {details};
}

std::vector<GoRoute> sessionStandaloneRoutes(ProviderContainer& container) {
    ProviderContainer* c = &container;
    GoRoute snipping = pageRoute("snipping/:dataId", "session-snipping", [c](const RouterState& s) { return standaloneSnipping(c, s); });
    // Has to be set before snipping is copied into the children of details below; a redirect
    // assigned after that would not reach the copy. The count check matters because at() throws
    // for a missing key, and here a missing id is passed on as an empty string instead.
    snipping.redirect = [](const RouterState& s) {
        return snippingRedirect(s.pathParameters.count("id") ? s.pathParameters.at("id") : QString(), s);
    };
    GoRoute analytics = pageRoute("analytics/:playerId", "session-data", [c](const RouterState& s) -> QWidget* {
        auto id = s.pathParam("id");
        auto playerId = s.pathParam("playerId");
        if (!id || !playerId) return routeErrorWithMessage(QStringLiteral("Session ID and Player ID required"));
        return new MacOSPlayerAnalyticsPage(*c, *id, *playerId, routeNavigator(*c));
    });
    // This factory captures nothing and uses the container it is handed on each call.
    MetricsPreferencesBody::setDefaultPanelFactory(
        [](ProviderContainer& container, QWidget* parent) -> QWidget* { return new MetricProfileOverridePanel(container, parent); });
    // Unlike the panel factory, this one keeps the container pointer and is stored outside the
    // returned routes. The container must therefore stay alive for as long as a threshold editor
    // can be opened, even if the routes are gone.
    setThresholdEditorFactory([c](std::optional<QString> teamId, QString sessionId, std::function<void(const MetricThresholds&)> onSaved) -> QWidget* {
        return new ThresholdSettingsPage(*c, std::move(teamId), std::move(sessionId), std::move(onSaved));
    });
    GoRoute details = pageRoute(paths::sessionDetails(QStringLiteral(":id")), "session-details", [c](const RouterState& s) -> QWidget* {
        auto id = s.pathParam("id");
        if (!id) return routeErrorWithMessage(QStringLiteral("Session ID required"));
        return new MacOSSessionDetailsPage(*c, *id, routeNavigator(*c));
    }, {analytics, snipping});
    return {
        pageRoute(paths::createSession(), "create-session", [c](const RouterState& s) -> QWidget* {
            return new MacOSCreateSessionPage(*c, routeNavigator(*c), optionalExtraText(s, "teamId"),
                                              optionalExtraText(s, "sport"));
        }),
        pageRoute(paths::sessionCompare(), "session-compare", [c](const RouterState& s) -> QWidget* {
            const QStringList ids = parseCompareSessionIds(s);
            // The page takes a std::vector, so the parsed list is copied over in order. The number
            // of ids is not checked here.
            return new MacOSSessionComparisonPage(*c, std::vector<QString>(ids.begin(), ids.end()), routeNavigator(*c));
        }),
        details,
        pageRoute(paths::sessionPlayback(), "session-playback", [c](const RouterState& s) -> QWidget* {
            // The file path travels in the extra and not in the URL, so opening this route by its
            // path alone ends at the error page.
            auto filePath = extraField<QString>(s, "filePath").value;
            if (!filePath) return routeErrorWithMessage(QStringLiteral("File path required. Please open playback from Playback History."));
            auto* page = new MacOSSessionPlaybackPage(*c, *filePath, optionalExtraText(s, "sessionName"), routeNavigator(*c));
            // The player name and session id are set before the page is returned, so the router
            // never receives a page without them.
            page->setPlayerName(optionalExtraText(s, "playerName"));
            page->setSessionId(optionalExtraText(s, "sessionId"));
            return page;
        }),
        pageRoute(paths::playbackHistory(), "playback-history",
                  [c](const RouterState&) -> QWidget* { return new MacOSPlaybackHistoryPage(*c, routeNavigator(*c)); }),
    };
}

std::vector<GoRoute> miscRoutes(ProviderContainer& container) {
    ProviderContainer* c = &container;
    GoRoute templates = pageRoute(paths::templates(), "templates", [c](const RouterState& s) -> QWidget* {
        // Only the exact text "true" turns selection on; "True", "1" or a missing parameter leaves
        // it off.
        const bool selectMode = s.queryParam("selectMode") == QStringLiteral("true");
        return new MacOSTemplateLibraryPage(*c, routeNavigator(*c), selectMode, optionalExtraText(s, "teamId"));
    });
    // The flag is read each time the redirect runs, not once when the table is built. Returning
    // nullopt lets the navigation go on, and a closed feature sends it home.
    templates.redirect = [c](const RouterState&) -> std::optional<QString> {
        if (featureRouteOpen(*c, templatesEnabledProvider)) return std::nullopt;
        return paths::home();
    };
    GoRoute inbox = pageRoute(paths::notifications(), "notifications", [c](const RouterState&) -> QWidget* {
        return new MacOSNotificationsPage(*c, [c] {
            auto router = c->read(routerProvider);
            // pop() reports false when it could not go back, for example when the inbox was opened
            // directly, and then home is the way out.
            if (!router->pop()) router->go(paths::home());
        });
    });
    return {inbox, templates};
}

std::vector<GoRoute> teamStandaloneRoutes(ProviderContainer& container) {
    ProviderContainer* c = &container;
    return {pageRoute(paths::teamSetup(), "team-setup", [c](const RouterState&) -> QWidget* { return new AddTeam(*c, routeNavigator(*c)); }),
            pageRoute(paths::editPlayer(), "edit-player", [c](const RouterState& s) { return standaloneEditPlayer(*c, s); })};
}

// Needs no container because these routes open no page; they only turn an old path into a new one.
std::vector<GoRoute> legacyRedirectRoutes() {
    // Gives an empty string when the path has no id, where at() alone would throw. The redirects
    // capture this lambda by copy because they outlive the function.
    auto idOf = [](const RouterState& s) { return s.pathParameters.count("id") ? s.pathParameters.at("id") : QString(); };
    // Every path below the old team route arrives at the team itself: the outer redirect answers first.
    std::vector<GoRoute> teamChildren;
    for (const char* child : {"add-player", "add-user", "edit", "create-player"}) {
        const QString suffix = QString::fromLatin1(child);
        // The suffix is both the child's pattern and the tail of its target: for team "t1" and
        // "edit" this redirect yields the details path of t1 followed by "/edit". It is captured
        // by value since the loop variable is gone when the redirect runs.
        teamChildren.push_back(redirectRoute(suffix, {}, [idOf, suffix](const RouterState& s) -> std::optional<QString> {
            return paths::teamDetails(idOf(s)) + QLatin1Char('/') + suffix;
        }));
    }
    return {
        redirectRoute(paths::legacyTeamManagement(QStringLiteral(":id")), {}, [idOf](const RouterState& s) -> std::optional<QString> {
            return paths::teamDetails(idOf(s));
        }, std::move(teamChildren)),
        redirectRoute(paths::legacyPlayerDetails(QStringLiteral(":id")), {}, [idOf](const RouterState& s) -> std::optional<QString> {
            return paths::playerDetails(idOf(s));
        }),
        redirectRoute(paths::legacyMetrics(), "metrics", [](const RouterState&) -> std::optional<QString> {
            // A fixed target, as the old metrics path carries no id to pass on.
            return paths::profileMetrics();
        }),
    };
}

} // namespace kv
