/*
 * Checks the router and its view against one shared route table: matching, redirects, page stacks
 * and the widgets shown. Each test builds its own Fixture, which wraps the test's top-level
 * redirect in a logging one. Most then navigate and read back the location, the current page's
 * state or the stacks, while the matching test calls match directly. The last test attaches a
 * RouterView and inspects the label it shows.
 */
#include "platform/router/router.h"
#include "platform/router/router_view.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace kv {
namespace {

// Routes, branches and the config hold pointers to these keys, so they sit at namespace scope and
// outlast the routers built below.
const NavigatorKey rootKey{"root"};
const NavigatorKey homeKey{"home"};
const NavigatorKey teamsKey{"teams"};
const NavigatorKey profileKey{"profile"};

QWidget* label(const RouterState& s) { return new QLabel(s.uri); }

GoRoute page(QString path, QString name = {}) {
    GoRoute r;
    r.path = std::move(path);
    r.name = std::move(name);
    r.builder = &label;
    return r;
}

// The router's redirect captures this fixture's address, so a Fixture must stay where it was
// built. topCalls is declared before router, so it already exists when the router is constructed
// and is destroyed after it.
struct Fixture {
    std::optional<QString> (*top)(const RouterState&) = nullptr;
    std::vector<QString> topCalls;
    std::unique_ptr<GoRouter> router;

    explicit Fixture(RedirectFn redirect = nullptr, QString initial = "/home") {
        RouterConfig c;
        c.rootNavigatorKey = &rootKey;
        c.initialLocation = initial;
        // Logs the location before calling the test's function, so a call that throws is recorded
        // too.
        c.redirect = [this, redirect](const RouterState& s) -> std::optional<QString> {
            topCalls.push_back(s.uri);
            return redirect ? redirect(s) : std::nullopt;
        };
        c.routes.push_back(page("/", "root"));
        c.routes.push_back(page("/login", "login"));
        c.routes.push_back(page("/reset-password"));
        StatefulShellRoute shell;
        // Branch indexes follow the push order: 0 is home, 1 is teams, 2 is profile. The empty
        // last field makes a branch start at its first route's path.
        shell.branches.push_back({&homeKey, {page("/home", "home")}, {}});
        GoRoute teams = page("/teams", "teams");
        GoRoute list = page("list");
        // With the root key, the page goes on the root stack above the shell instead of on the
        // teams branch's stack.
        list.parentNavigatorKey = &rootKey;
        GoRoute details = page(":id", "team-management");
        details.parentNavigatorKey = &rootKey;
        details.redirect = [](const RouterState& s) -> std::optional<QString> {
            if (s.pathParameters.at("id") == "generic") return QString("/teams");
            return std::nullopt;
        };
        GoRoute edit = page("edit", "team-edit");
        edit.parentNavigatorKey = &rootKey;
        edit.builder = [](const RouterState& s) -> QWidget* {
            // extraAs matches the exact type, so a missing extra and one of another type both give
            // null and end in the throw.
            const auto* team = s.extraAs<QString>();
            if (!team) throw RouteArgumentError("Team data required");
            return new QLabel(*team);
        };
        // Routes are stored by value, so children must be attached before their parent is copied:
        // edit into details, details into teams, teams into the shell.
        details.routes.push_back(edit);
        teams.routes.push_back(list);
        teams.routes.push_back(details);
        shell.branches.push_back({&teamsKey, {teams}, {}});
        GoRoute profile = page("/profile", "profile");
        profile.routes.push_back(page("faq"));
        shell.branches.push_back({&profileKey, {profile, page("/pods")}, {}});
        // This is entry 3 of the routes, the index shell() reads; a route inserted above it would
        // make std::get throw.
        c.routes.push_back(shell);
        GoRoute legacy;
        legacy.path = "/team-management/:id";
        legacy.redirect = [](const RouterState& s) -> std::optional<QString> {
            return "/teams/" + s.pathParameters.at("id");
        };
        c.routes.push_back(legacy);
        // a chain of redirect-only routes /hop/N -> /hop/N+1
        GoRoute hop;
        hop.path = "/hop/:n";
        hop.redirect = [](const RouterState& s) -> std::optional<QString> {
            // From /hop/95 the targets are 96, 97, 98, 99 and 100, where the redirect returns
            // nullopt and the builder below supplies the page.
            int n = s.pathParameters.at("n").toInt();
            if (n >= 100) return std::nullopt;
            return "/hop/" + QString::number(n + 1);
        };
        hop.builder = &label;
        c.routes.push_back(hop);
        GoRoute loop;
        loop.path = "/ping";
        loop.redirect = [](const RouterState&) -> std::optional<QString> { return QString("/pong"); };
        c.routes.push_back(loop);
        GoRoute pong;
        pong.path = "/pong";
        pong.redirect = [](const RouterState&) -> std::optional<QString> { return QString("/ping"); };
        c.routes.push_back(pong);
        c.errorBuilder = [](const RouterState& s) -> QWidget* { return new QLabel("error: " + s.error.value_or("")); };
        router = std::make_unique<GoRouter>(std::move(c));
    }
    const StatefulShellRoute* shell() const {
        // Points into the router's own config, because shell state is keyed by that object's
        // address; the local shell in the constructor would not match.
        return &std::get<StatefulShellRoute>(router->config().routes[3]);
    }
};

TEST(RouterMatch, PatternsParametersAndOrder) {
    Fixture f;
    struct Row {
        const char* path;
        const char* name;
        const char* id;
    } rows[] = {
        {"/teams/list", "", ""},        // a literal child declared first wins over :id
        {"/teams/abc", "team-management", "abc"},
        {"/teams/a%20b/edit", "team-edit", "a b"},
        {"/teams/", "teams", ""},       // one trailing slash is removed
        {"", "root", ""},               // an empty path is "/"
    };
    for (const auto& row : rows) {
        auto m = f.router->match(row.path);
        ASSERT_TRUE(m.ok()) << row.path;
        EXPECT_EQ(m.chain.back()->name, row.name) << row.path;
        // An empty id in a row means the parameter is not checked.
        if (*row.id) { EXPECT_EQ(m.params.at("id"), row.id); }
    }
    // The list route has no name, so its path is what shows that it was matched.
    EXPECT_EQ(f.router->match("/teams/list").chain.back()->path, "list");
    EXPECT_FALSE(f.router->match("/nowhere").ok());
    // An empty segment does not satisfy :id.
    EXPECT_FALSE(f.router->match("/teams//edit").ok());
    EXPECT_EQ(f.router->match("/profile/faq").branch, 2);
}

TEST(RouterMatch, QueryValuesAreDecodedWithPlusAsSpace) {
    Fixture f;
    // An escaped plus must survive as a plus, so plus signs have to become spaces before
    // percent-decoding, not after.
    f.router->go("/reset-password?email=x%2By");
    EXPECT_EQ(f.router->currentPage().state.queryParam("email"), "x+y");
    f.router->go("/reset-password?email=x+y&flag");
    EXPECT_EQ(f.router->currentPage().state.queryParam("email"), "x y");
    // A key without "=" is present with an empty value, unlike an absent key, which gives nullopt.
    EXPECT_EQ(f.router->currentPage().state.queryParam("flag"), "");
    f.router->go("/reset-password");
    EXPECT_FALSE(f.router->currentPage().state.queryParam("email"));
}

TEST(RouterRedirect, TopLevelOnceThenRouteRedirectsOnTheResult) {
    Fixture f([](const RouterState& s) -> std::optional<QString> {
        // The whole path is /login, then /team-management/t1 from here, then /teams/t1 from that
        // route's own redirect.
        if (s.path == "/login") return QString("/team-management/t1");
        return std::nullopt;
    });
    // Drops whatever was logged while the fixture was built, so that only the navigation below is
    // compared.
    f.topCalls.clear();
    f.router->go("/login");
    EXPECT_EQ(f.router->location(), "/teams/t1");
    // The redirect function ran once for the navigation, not again on its targets.
    EXPECT_EQ(f.topCalls, (std::vector<QString>{"/login"}));
}

TEST(RouterRedirect, ExtraIsDroppedByAnyRedirect) {
    Fixture f;
    f.router->go("/teams/t1/edit", QString("team"));
    EXPECT_EQ(*f.router->currentPage().state.extraAs<QString>(), "team");
    // The details route sends the id "generic" to /teams, and the extra does not travel with it.
    f.router->go("/teams/generic", QString("team"));
    EXPECT_EQ(f.router->location(), "/teams");
    EXPECT_FALSE(f.router->currentPage().state.hasExtra());
}

TEST(RouterRedirect, FiveRedirectsAllowedASixthIsAnError) {
    // The fixture leaves redirectLimit at its default of 5, which the numbers below depend on.
    Fixture f;
    f.router->go("/hop/95"); // 95 -> 100: five redirects
    EXPECT_EQ(f.router->location(), "/hop/100");
    EXPECT_FALSE(f.router->currentPage().state.error);
    f.router->go("/hop/94"); // six
    ASSERT_TRUE(f.router->currentPage().state.error);
    EXPECT_TRUE(f.router->currentPage().state.error->startsWith("too many redirects"));
}

TEST(RouterRedirect, LoopsAndUnknownLocationsEndOnTheErrorPage) {
    Fixture f;
    f.router->go("/ping");
    ASSERT_TRUE(f.router->currentPage().state.error);
    // /ping returns to itself after two redirects, within the limit of five, so the loop is
    // reported rather than the count.
    EXPECT_TRUE(f.router->currentPage().state.error->startsWith("redirect loop detected"));
    f.router->go("/nowhere");
    EXPECT_EQ(f.router->currentPage().state.error, "no routes for location: /nowhere");
}

TEST(RouterRedirect, ThrowingRedirectShowsTheErrorPage) {
    Fixture f([](const RouterState& s) -> std::optional<QString> {
        if (s.path == "/login") throw std::runtime_error("boom");
        return std::nullopt;
    });
    f.router->go("/login");
    EXPECT_EQ(f.router->currentPage().state.error, "redirect failed: boom");
}

TEST(RouterRedirect, RefreshRunsTheRedirectOnTheCurrentLocation) {
    // Declared before the fixture because the redirect keeps a reference to it.
    bool signedIn = true;
    Fixture f([&signedIn](const RouterState& s) -> std::optional<QString> {
        if (!signedIn && s.path != "/login") return QString("/login");
        return std::nullopt;
    });
    EXPECT_EQ(f.router->location(), "/home");
    int changes = 0;
    QObject::connect(f.router.get(), &GoRouter::changed, [&] { ++changes; });
    f.router->refresh();
    // A refresh that ends on the same location must not emit changed, or views would rebuild their
    // page for nothing.
    EXPECT_EQ(changes, 0); // nothing to change
    signedIn = false;
    f.router->refresh();
    EXPECT_EQ(f.router->location(), "/login");
    EXPECT_EQ(changes, 1);
}

TEST(RouterStacks, BranchesKeepTheirOwnStacks) {
    Fixture f;
    auto* shell = f.shell();
    EXPECT_EQ(f.router->currentBranch(shell), 0);
    f.router->goBranch(shell, 2, false);
    EXPECT_EQ(f.router->location(), "/profile");
    // faq has no parent navigator key, so it lands on the profile branch's own stack, above
    // /profile.
    f.router->push("/profile/faq");
    EXPECT_EQ(f.router->branchStack(shell, 2).size(), 2u);
    f.router->goBranch(shell, 0, false);
    EXPECT_EQ(f.router->location(), "/home");
    f.router->goBranch(shell, 2, false); // restored with its stack
    EXPECT_EQ(f.router->location(), "/profile/faq");
    EXPECT_TRUE(f.router->pop());
    EXPECT_EQ(f.router->location(), "/profile");
    // go replaces the branch's stack, so /pods is what the branch restores later, not /profile.
    f.router->go("/pods"); // a route in the profile branch makes it current
    f.router->goBranch(shell, 0, false);
    f.router->goBranch(shell, 2, false);
    EXPECT_EQ(f.router->location(), "/pods");
    f.router->goBranch(shell, 2, true); // the current branch again: back to its start
    EXPECT_EQ(f.router->location(), "/profile");
    f.router->goBranch(shell, 1, false); // never shown: its initial location
    EXPECT_EQ(f.router->location(), "/teams");
}

TEST(RouterStacks, FullScreenChildCoversTheShellAndPopsBackToTheBranch) {
    Fixture f;
    auto* shell = f.shell();
    f.router->go("/teams/list");
    ASSERT_EQ(f.router->rootStack().size(), 2u);
    EXPECT_EQ(f.router->rootStack()[0].shell, shell);
    EXPECT_EQ(f.router->currentBranch(shell), 1);
    EXPECT_TRUE(f.router->pop());
    EXPECT_EQ(f.router->location(), "/teams");
    // Only the shell with a single page in its branch is left, so there is nothing to pop.
    EXPECT_FALSE(f.router->pop());
    f.router->go("/teams/t1/edit", QString("T"));
    EXPECT_EQ(f.router->rootStack().size(), 3u); // shell, details, editor
    f.router->pop();
    EXPECT_EQ(f.router->location(), "/teams/t1");
}

TEST(RouterView, WrongExtraTypeShowsTheErrorPageNotACrash) {
    Fixture f;
    // Declared after the fixture so that it is destroyed before the router it refers to.
    RouterView view(*f.router);
    f.router->go("/teams/t1/edit", 42); // an int where a text is expected
    auto* l = qobject_cast<QLabel*>(view.currentPageWidget());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->text(), "error: Team data required");
    f.router->go("/teams/t1/edit", QString("Lions"));
    // The widget must be fetched again: each navigation replaces it and schedules the old one for
    // deletion.
    l = qobject_cast<QLabel*>(view.currentPageWidget());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->text(), "Lions");
}

} // namespace
} // namespace kv
