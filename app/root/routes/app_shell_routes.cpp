/*
 * Assembles the main application shell from five branches: home, sessions, teams, players and
 * profile. Each branch function returns a navigator key with its routes, and appShellRoute
 * collects them and wraps them in the AppShell widget. The pod routes join the sessions branch,
 * and the role routes built elsewhere join the profile page's children. Routes that receive the
 * root navigator's key are tied to that navigator instead of their branch's own. All builders keep
 * a pointer to the container, which must therefore outlive the routes.
 */
#include "app/root/routes/route_building.h"
#include "app/config/help_paths.h"
#include "app/config/route_paths.h"
#include "app/root/routes/routes_config.h"
#include "app/models/team_model.h"
#include "app/pages/account_access/team_access_page.h"
#include "app/pages/metrics/metrics_glossary_page.h"
#include "app/pages/home/home_page.h"
#include "app/pages/load_management/desktop/macos_load_management_page.h"
#include "app/pages/players/add_player_page_unified.h"
#include "app/pages/players/forms/add_player_dialog.h"
#include "app/pages/players/forms/create_player_form.h"
#include "app/pages/players/roster/macos_players_page.h"
#include "app/pages/players/roster/players_page.h"
#include "app/pages/pods/desktop/macos_linked_pods_page.h"
#include "app/pages/pods/desktop/macos_pod_data_page.h"
#include "app/pages/pods/desktop/macos_pod_management_page.h"
#include "app/pages/pods/desktop/macos_pod_details_page.h"
#include "app/pages/pods/pod_pairing_page.h"
#include "app/pages/profile/pages/edit_profile_page.h"
#include "app/pages/profile/pages/notification_settings_page.h"
#include "app/pages/profile/pages/password_reset_page.h"
#include "app/pages/profile/pages/preferred_sports_page.h"
#include "app/pages/profile/pages/about_page.h"
#include "app/pages/profile/profile_page.h"
#include "app/pages/support/faq_page.h"
#include "app/providers/auth/auth_flow.h"
#include "app/pages/sessions/desktop/macos_sessions_page.h"
#include "app/pages/sessions/sheets/export_settings_sheet.h"
#include "app/pages/sessions/utils/csv_import_launcher.h"
#include "app/pages/shells/app_shell.h"
#include "app/pages/teams/edit/edit_team_page.h"
#include "app/pages/teams/team_details_page.h"
#include "app/pages/teams/teams_list_page.h"
#include "app/pages/teams/teams_page.h"
#include "app/providers/feature_flags.h"
#include "platform/base/task_guard.h"

namespace kv {

// The plainest branch shows the pattern the others follow: the container is captured as a pointer,
// and routeNavigator is called inside the builder. The navigator is thus fetched when the page is
// made, not while the tree is still being put together.
ShellBranch homeShellBranch(ProviderContainer& container) {
    ProviderContainer* c = &container;
    return {&homeNavigatorKey,
            {pageRoute(paths::home(), "home", [c](const RouterState&) -> QWidget* { return new HomePage(*c, routeNavigator(*c)); })},
            {}};
}

// The session list's row EXPORT: the export settings sheet of that session.
QCoro::Task<void> appShellExportSession(const QWidget* context, SessionModel session) {
    // The session is a by-value parameter because a coroutine keeps its parameters in its own
    // frame. A reference to the signal's argument could be gone by the time the wait ends. A
    // session without an id goes on with an empty string.
    const QString id = session.id.value_or(QString());
    auto shown = ExportSettingsSheet::show(context, session, id);
    // Waiting here keeps session and id alive in this frame until the sheet's task has finished,
    // so that task may go on referring to them. After the call to show, this coroutine does not
    // touch context again.
    co_await std::move(shown);
}

// Returns two sibling routes for the sessions branch. Details, data and pairing hang below the
// linked pods route and get the root navigator's key, while the management route has no children
// and stays with the branch's navigator.
std::vector<GoRoute> podRoutes(ProviderContainer& container) {
    ProviderContainer* c = &container;
    GoRoute details = pageRoute(QString::fromLatin1(podPaths::kDetailsPattern), "pod-details", [c](const RouterState& s) -> QWidget* {
        const std::optional<QString> id = s.pathParam("id");
        // A missing id and an empty one are treated alike: both give the general page with no pod
        // chosen. Past this line the optional holds text, so it can be dereferenced; an id of "A1"
        // opens the page for A1.
        if (!id || id->isEmpty()) return new PodDetailsPage(*c, std::nullopt, routeNavigator(*c));
        return new MacOSPodDetailsPage(*c, *id, routeNavigator(*c));
    }, {}, &rootNavigatorKey);
    GoRoute data = pageRoute(QString::fromLatin1(podPaths::kDataPattern), "pod-data", [c](const RouterState& s) -> QWidget* {
        const std::optional<QString> id = s.pathParam("id");
        // The same test as for the details route: without it, dereferencing an absent id would be
        // undefined behaviour.
        if (!id || id->isEmpty()) return new PodDataPage(*c, std::nullopt, routeNavigator(*c));
        return new MacOSPodDataPage(*c, *id, routeNavigator(*c));
    }, {}, &rootNavigatorKey);
    GoRoute pairing = pageRoute(QString::fromLatin1(podPaths::kPairPattern), "pod-pairing", [c](const RouterState&) -> QWidget* {
        return new PodPairingPage(*c, routeNavigator(*c));
    }, {}, &rootNavigatorKey);
    return {
        pageRoute(podPaths::linkedPods(), "linked-pods", [c](const RouterState&) -> QWidget* {
            return new MacOSLinkedPodsPage(*c, routeNavigator(*c));
        }, {details, data, pairing}),
        pageRoute(podPaths::management(), "pod-management", [c](const RouterState&) -> QWidget* {
            return new MacOSPodManagementPage(*c, routeNavigator(*c));
        }),
    };
}

// Besides building the routes, this wires the list page's signals to their tasks each time the
// page is created. The page itself only announces what the user wants; the import and the export
// are started from here.
ShellBranch sessionShellBranch(ProviderContainer& container) {
    ProviderContainer* c = &container;
    GoRoute list = pageRoute(paths::sessions(), "sessions", [c](const RouterState&) -> QWidget* {
        auto* sessions = new SessionsPage(*c, routeNavigator(*c));
        MacOSSessionsPage* page = sessions->page();
        // The inner page is both the sender and the context object, so Qt drops the connection
        // when the page is destroyed and the lambda cannot be called with a dead pointer. The
        // widget returned to the router is the outer SessionsPage.
        QObject::connect(page, &MacOSSessionsPage::importCsvRequested, page, [c, page] {
            // A slot cannot wait for a coroutine, so the task is handed to spawn and the click
            // returns to the event loop. The navigator is fetched at the click, not when the page
            // was built.
            spawn(launchCsvImportWithNewSession(page, *c, routeNavigator(*c)), "SessionsPage.importCsv");
        });
        QObject::connect(page, &MacOSSessionsPage::exportRequested, page, [page](const SessionModel& session) {
            // The session is copied into the coroutine's parameter during this call, while the
            // signal's reference is still valid.
            spawn(appShellExportSession(page, session), "SessionsPage.exportSession");
        });
        return sessions;
    });
    ShellBranch b{&sessionsNavigatorKey, {list}, {}};
    // The loop keeps the returned vector alive until it ends, which allows its elements to be
    // moved out. The branch ends up with the list first, then linked pods, then pod management.
    for (auto& r : podRoutes(container)) b.routes.push_back(std::move(r));
    return b;
}

// Builds the tree of teams, with the list and the :id route below it, and editing and the two ways
// of adding a player below :id. The routes under teams take the root navigator's key; the teams
// page itself does not.
ShellBranch teamShellBranch(ProviderContainer& container) {
    ProviderContainer* c = &container;
    GoRoute details = pageRoute(
        ":id", "team-management",
        [c](const RouterState& s) -> QWidget* { return new TeamDetailsPage(*c, s.pathParam("id"), routeNavigator(*c)); },
        {pageRoute("edit", "team-edit",
                   [c](const RouterState& s) -> QWidget* {
                       // The team editor needs the team record itself.
                       const TeamModel* team = s.extraAs<TeamModel>();
                       // The id in the path is not used to look the team up. If the route is
                       // opened without a TeamModel as its extra, for instance from a bare path,
                       // the error page appears even when the id belongs to a real team.
                       if (!team) return routeErrorWithMessage(QStringLiteral("Team data required"));
                       return new EditTeamPage(*c, *team, routeNavigator(*c));
                   },
                   {}, &rootNavigatorKey),
         pageRoute("add-player", "team-add-player",
                   [c](const RouterState& s) -> QWidget* {
                       auto id = s.pathParam("id");
                       // The id comes from the parent's :id segment, so "7/add-player" adds to
                       // team 7 and needs no extra, unlike the edit route.
                       if (!id) return routeErrorWithMessage(QStringLiteral("Team ID required"));
                       return new AddPlayerPageUnified(*c, *id);
                   },
                   {}, &rootNavigatorKey),
         pageRoute("create-player", "team-create-player",
                   [c](const RouterState& s) -> QWidget* {
                       auto id = s.pathParam("id");
                       if (!id) return routeErrorWithMessage(QStringLiteral("Team ID required"));
                       return new CreatePlayerFormPage(*c, *id);
                   },
                   {}, &rootNavigatorKey)},
        &rootNavigatorKey);
    // The count test comes first because at() throws for a missing key; an absent id is passed on
    // as an empty string. This must be set before details is copied into the branch below, since
    // later changes to the local would not reach the tree.
    details.redirect = [](const RouterState& s) { return genericTeamDetailRedirect(s.pathParameters.count("id") ? s.pathParameters.at("id") : QString()); };
    // The literal "list" stands ahead of details because the pattern :id also fits the word list.
    // With a router that takes the first match, the reverse order would open the details of a team
    // called "list".
    return {&teamsNavigatorKey,
            {pageRoute(paths::teams(), "teams", [c](const RouterState&) -> QWidget* { return new TeamsPage(*c, routeNavigator(*c)); },
                       {pageRoute("list", "teams-list", [c](const RouterState&) -> QWidget* { return new TeamsListPage(*c, routeNavigator(*c)); },
                                  {}, &rootNavigatorKey),
                        details})},
            {}};
}

// Has an effect beyond its return value: it installs the add player opener on the MacOSPlayersPage
// class, capturing this container. The opener receives a QPointer, so if the widget has been
// destroyed meanwhile, data() yields null instead of a dangling address.
ShellBranch playerShellBranch(ProviderContainer& container) {
    ProviderContainer* c = &container;
    GoRoute load = pageRoute(paths::loadManagement(), "load-management", [c](const RouterState& s) -> QWidget* {
        return new MacOSLoadManagementPage(*c, s.queryParam("teamId"));
    });
    // The flag is read at each redirect, not once while the tree is built, so a changed flag
    // counts from the next navigation on. An empty optional means stay on the route; when the
    // feature is closed, the user is sent to the roster in the same branch.
    load.redirect = [c](const RouterState&) -> std::optional<QString> {
        if (featureRouteOpen(*c, loadManagementEnabledProvider)) return std::nullopt;
        return paths::players();
    };
    // The roster's ADD PLAYER opens the add player dialog.
    MacOSPlayersPage::setAddPlayerOpener([c](QPointer<QWidget> context) { return AddPlayerDialog::show(context.data(), *c); });
    GoRoute roster = pageRoute(paths::players(), "players", [c](const RouterState&) -> QWidget* { return new PlayersPage(*c, routeNavigator(*c)); });
    return {&playersNavigatorKey, {roster, load}, {}};
}

// Fills the profile children in steps: placeholders from a table, real pages put in their place,
// team access inserted, role routes appended. The result is fourteen children, in the order of the
// table apart from the insertion.
ShellBranch profileShellBranch(ProviderContainer& container) {
    ProviderContainer* c = &container;
    std::vector<GoRoute> children;
    // The third column only labels the placeholder. The first two rows have no route name and
    // later both show ProfilePage. A new row needs a matching case in the loop below, or its
    // placeholder stays in the tree.
    for (const auto& [path, name, page] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"appearance", "", "ProfilePage"},
             {"units", "", "ProfilePage"},
             {"edit", "profile-edit", "EditProfilePage"},
             {"about", "profile-about", "AboutPage"},
             {"faq", "profile-faq", "FaqPage"},
             {"metrics-glossary", "metrics-glossary", "MetricsGlossaryPage"},
             {"notifications", "profile-notifications", "NotificationSettingsPage"},
             {"password-reset", "profile-password-reset", "PasswordResetPage"},
             {"preferred-sports", "profile-preferred-sports", "PreferredSportsPage"},
             {"metrics", "profile-metrics", "MetricsPreferencesPage"}})
        children.push_back(placeholderRoute(path, name, page));
    // Iterating by reference lets each assignment replace the entry where it stands, so the order
    // is kept. The cases are matched by path and cover all ten rows of the table, so no
    // placeholder is left afterwards.
    for (GoRoute& r : children) {
        if (r.path == QLatin1String("notifications"))
            r = pageRoute("notifications", "profile-notifications", [c](const RouterState&) -> QWidget* { return new NotificationSettingsPage(*c); });
        else if (r.path == QLatin1String("metrics-glossary"))
            r = pageRoute("metrics-glossary", "metrics-glossary", [c](const RouterState&) -> QWidget* { return new MetricsGlossaryPage(*c); });
        else if (r.path == QLatin1String("preferred-sports"))
            r = pageRoute("preferred-sports", "profile-preferred-sports", [c](const RouterState&) -> QWidget* { return new PreferredSportsPage(*c); });
        else if (r.path == QLatin1String("edit"))
            r = pageRoute("edit", "profile-edit", [c](const RouterState&) -> QWidget* { return new EditProfilePage(*c); });
        else if (r.path == QLatin1String("password-reset"))
            r = pageRoute("password-reset", "profile-password-reset",
                          [c](const RouterState&) -> QWidget* { return new PasswordResetPage(*c, AuthFlow::instance()); });
        else if (r.path == QLatin1String("appearance") || r.path == QLatin1String("units"))
            r = pageRoute(r.path, QString(), [c](const RouterState&) -> QWidget* { return new ProfilePage(*c); });
        else if (r.path == QLatin1String("about"))
            r = pageRoute("about", "profile-about", [](const RouterState&) -> QWidget* { return new AboutPage; });
        else if (r.path == QLatin1String("faq"))
            r = pageRoute("faq", "profile-faq", [c](const RouterState&) -> QWidget* { return new FaqPage(*c); });
        else if (r.path == QLatin1String("metrics"))
            r = pageRoute("metrics", "profile-metrics", [c](const RouterState&) -> QWidget* { return new MetricsPreferencesPage(*c); });
    }
    // Index 7 falls between notifications, at 6, and password-reset, which moves to 8. The number
    // depends on the table above, so adding or removing a row before it shifts this place, and a
    // table of fewer than seven rows would make the iterator invalid. Inserting waits until the
    // loop is done because it invalidates references into the vector.
    children.insert(children.begin() + 7, pageRoute("team-access", "profile-team-access", [c](const RouterState&) -> QWidget* {
        return new TeamAccessPage(*c);
    }));
    // These routes have relative paths too, so "add-role" is reached below the profile path.
    for (GoRoute& role : roleProfileRoutes(container)) children.push_back(std::move(role));
    return {&profileNavigatorKey,
            {pageRoute(paths::profile(), "profile", [c](const RouterState&) -> QWidget* { return new ProfilePage(*c); }, std::move(children))},
            {}};
}

StatefulShellRoute appShellRoute(ProviderContainer& container) {
    StatefulShellRoute shell;
    // The branches are built from left to right as listed, so once this statement is done the add
    // player opener has been installed as well.
    shell.branches = {homeShellBranch(container), sessionShellBranch(container), teamShellBranch(container), playerShellBranch(container),
                      profileShellBranch(container)};
    ProviderContainer* c = &container;
    shell.builder = [c](const RouterState&, NavigationShell& nav) -> QWidget* { return new AppShell(*c, nav); };
    return shell;
}

} // namespace kv
