/*
 * Checks the redirect rules as a plain function, then the same rules at work inside the
 * application's router. The table test gives each row its own container, seeds the return URL and
 * compares both the answer and what is left stored. Smaller tests cover the ended session, the
 * path lists the rules rest on and the shortening of invitation tokens in the log. The last test
 * changes only the sign-in state and the user record, and expects the router to move by itself
 * through the refresh.
 */
#include "app/root/routes/routes_config.h"
#include "app/root/routes/route_guards.h"
#include "app/root/routes/router_redirect.h"
#include "platform/testing/run_task.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace kv {
namespace {

// Passing nullopt gives a loaded user without a role, which the redirect treats differently from
// no user at all.
UserModel userWithRole(std::optional<int64_t> role) {
    UserModel u;
    u.id = QStringLiteral("u1");
    u.role_id = role;
    return u;
}

struct Row {
    AuthState state;
    int role;           // -1: no user loaded, 0: user without role, else the role id
    const char* stored; // return URL before, "" = none
    const char* uri;
    const char* expect;     // "" = stay
    const char* storedAfter; // "" = none
};

// The stored location is checked along with the answer, because consuming it too early would lose
// the user's destination. While waiting, "/sessions/details/s1?tab=2" answers "/" and stays stored
// with its query; at "/otp" without a role, a stored "/home" has to survive the trip to
// "/role-select".
TEST(RouterRedirect, RulesTable) {
    const Row rows[] = {
        // waiting
        {AuthState::waiting, -1, "", "/sessions/details/s1?tab=2", "/", "/sessions/details/s1?tab=2"},
        {AuthState::waiting, -1, "", "/login", "", ""},
        {AuthState::waiting, -1, "", "/invite/x", "", ""},
        {AuthState::waiting, -1, "", "/", "", ""},
        {AuthState::waiting, -1, "", "/home", "/", "/home"},
        // loggedOut
        {AuthState::loggedOut, -1, "", "/", "/welcome", ""},
        {AuthState::loggedOut, -1, "/home", "/", "/welcome", "/home"},
        {AuthState::loggedOut, -1, "", "/templates", "/welcome", "/templates"},
        {AuthState::loggedOut, -1, "", "/support", "", ""},
        {AuthState::loggedOut, -1, "", "/dev", "", ""},
        // onboarding, registering, changePassword
        {AuthState::onboarding, 2, "", "/onboarding", "", ""},
        {AuthState::onboarding, 2, "", "/home", "/role-select", ""},
        {AuthState::registering, -1, "", "/otp", "", ""},
        {AuthState::registering, -1, "", "/login", "/register", ""},
        {AuthState::changePassword, -1, "", "/confirm-new-password", "", ""},
        {AuthState::changePassword, -1, "", "/home", "/confirm-new-password", ""},
        // loggedIn, record not loaded
        {AuthState::loggedIn, -1, "", "/teams", "/", "/teams"},
        {AuthState::loggedIn, -1, "", "/", "", ""},
        // signed in on a sign-in place before the record has loaded: wait for it there
        {AuthState::loggedIn, -1, "/home", "/otp", "", "/home"},
        {AuthState::loggedIn, -1, "", "/login", "", ""},
        {AuthState::loggedIn, -1, "", "/support", "", ""},
        // loggedIn, sign-in places
        {AuthState::loggedIn, 2, "/sessions", "/login", "/sessions", ""},
        {AuthState::loggedIn, 2, "", "/login", "/home", ""},
        {AuthState::loggedIn, 4, "", "/login", "/admin", ""},
        {AuthState::loggedIn, 4, "", "/", "/admin", ""},
        {AuthState::loggedIn, 2, "", "/welcome", "/home", ""},
        // a user without a role goes to the role page; the remembered location waits for later
        {AuthState::loggedIn, 0, "", "/", "/role-select", ""},
        {AuthState::loggedIn, 0, "/home", "/otp", "/role-select", "/home"},
        {AuthState::loggedIn, 0, "", "/login", "/role-select", ""},
        {AuthState::loggedIn, 0, "/invite/abc", "/otp", "/invite/abc", ""},
        // loggedIn, role rules
        {AuthState::loggedIn, 4, "", "/sessions", "/admin", ""},
        {AuthState::loggedIn, 4, "", "/profile/faq", "/admin/profile/faq", ""},
        {AuthState::loggedIn, 4, "", "/profile/password-reset", "/admin/profile/password-reset", ""},
        {AuthState::loggedIn, 4, "", "/profile/notifications", "/admin/profile/notifications", ""},
        {AuthState::loggedIn, 4, "", "/admin/profile/about", "", ""},
        {AuthState::loggedIn, 4, "", "/profile", "/admin", ""},
        {AuthState::loggedIn, 4, "", "/admin/users/new", "", ""},
        {AuthState::loggedIn, 2, "", "/admin/email", "/home", ""},
        {AuthState::loggedIn, 2, "", "/administration", "/home", ""},
        {AuthState::loggedIn, 0, "", "/create-user", "/home", ""},
        {AuthState::loggedIn, 2, "", "/profile/faq", "", ""},
        {AuthState::loggedIn, 2, "", "/role-select", "", ""},
        {AuthState::loggedIn, 4, "", "/player-details/p1", "", ""},
        {AuthState::loggedIn, 2, "", "/nowhere", "", ""},
        // invitations
        {AuthState::loggedIn, 2, "/invite/abc", "/home", "/invite/abc", ""},
        {AuthState::loggedIn, 2, "/invite/abc", "/invite/abc", "", "/invite/abc"},
        // a remembered location is held to the role rules too
        {AuthState::loggedIn, 2, "/admin/users", "/login", "/home", ""},
        {AuthState::loggedIn, 4, "/sessions", "/", "/admin", ""},
        {AuthState::loggedIn, 4, "/profile/about", "/", "/admin/profile/about", ""},
        // a stored sign-in path with a query is not a destination
        {AuthState::loggedIn, 2, "/login?x=1", "/login", "/home", ""},
    };
    for (const auto& r : rows) {
        // A new container for each row keeps a return URL left by one row out of the next.
        ProviderContainer c;
        auto& ret = c.notifier(returnUrlProvider);
        if (*r.stored) ret.setReturnUrl(r.stored);
        std::optional<UserModel> user;
        // Role -1 leaves the optional empty, 0 makes a user whose role_id is unset, and 2 or 4
        // becomes the role id itself.
        if (r.role >= 0) user = userWithRole(r.role == 0 ? std::nullopt : std::optional<int64_t>(r.role));
        // The members not listed keep their defaults, so startLocation is false and refused
        // locations are remembered.
        RedirectInputs in{r.state, user ? &*user : nullptr, &ret};
        auto got = routerRedirect(in, r.uri);
        SCOPED_TRACE(QStringLiteral("%1 role %2 R=%3 at %4").arg(toString(r.state)).arg(r.role).arg(r.stored, r.uri).toStdString());
        // An answer of nullopt is turned into an empty string, which is how the table writes
        // "stay".
        EXPECT_EQ(got.value_or(""), QString(r.expect));
        EXPECT_EQ(ret.peek().value_or(""), QString(r.storedAfter));
    }
}

// A session the backend ended goes to the sign-in page, where its sentence is; a sign-out of the
// user's own to the welcome page.
TEST(RouterRedirect, ASessionEndedByTheBackendLandsOnTheSignInPage) {
    const struct {
        bool endedWithReason;
        const char* uri;
        const char* expect;
    } rows[] = {
        {true, "/admin", "/login"},
        {true, "/home", "/login"},
        {false, "/admin", "/welcome"},
        {true, "/login", ""},
    };
    // The reason changes the target only when a redirect is due: "/login" is public, so the last
    // row stays where it is even with a reason.
    for (const auto& r : rows) {
        ProviderContainer c;
        RedirectInputs in{AuthState::loggedOut, nullptr, &c.notifier(returnUrlProvider)};
        in.endedWithReason = r.endedWithReason;
        SCOPED_TRACE(r.uri);
        EXPECT_EQ(routerRedirect(in, r.uri).value_or(""), QString(r.expect));
    }
}

// These are the edges of the matching: "/invitex" shares letters with the invitation path but not
// the segment, "/otp/x" shows that sign-in paths match whole, and "/Teams" that case counts.
// "/administration" does count as an admin path, which the rules table relies on for its "/home"
// answer.
TEST(RouteGuards, PathLists) {
    EXPECT_TRUE(isPublicRoute("/invite/abc"));
    EXPECT_FALSE(isPublicRoute("/invitex"));
    EXPECT_FALSE(isPublicRoute("/"));
    EXPECT_TRUE(isAuthRoute("/otp"));
    EXPECT_FALSE(isAuthRoute("/otp/x"));
    EXPECT_TRUE(isCoachRoute("/teams/t1/edit"));
    EXPECT_FALSE(isCoachRoute("/Teams"));
    EXPECT_TRUE(isAdminRoute("/administration"));
    EXPECT_TRUE(isAdminRoute("/edit-user/5"));
    EXPECT_FALSE(isSharedProfileRoute("/profile/faq/x"));
}

TEST(RouterRedirect, InvitationTokenIsNeverLoggedWhole) {
    EXPECT_EQ(redactedPath("/invite/0f8fad5b-d9cb-469f-a165-70867728950e"), QString("/invite/0f8f…"));
    EXPECT_EQ(redactedPath("/invite/ab"), QString("/invite/…"));
    EXPECT_EQ(redactedPath("/sessions"), QString("/sessions"));
    QStringList logged;
    // A lambda passed as a Qt message handler must convert to a function pointer and so cannot
    // capture; the static pointer is its way to the local list.
    static QStringList* sink = nullptr;
    sink = &logged;
    auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { sink->push_back(m); });
    ProviderContainer c;
    RedirectInputs in{AuthState::loggedOut, nullptr, &c.notifier(returnUrlProvider)};
    // The answer is ignored, since only the log lines written on the way matter here.
    routerRedirect(in, "/invite/0f8fad5b-d9cb-469f-a165-70867728950e");
    // The former handler goes back before the assertions, so a failure does not leave the handler
    // writing to a list that is gone.
    qInstallMessageHandler(previous);
    // Without this the loop below would pass on an empty log and prove nothing.
    ASSERT_FALSE(logged.isEmpty());
    for (const auto& line : logged) EXPECT_FALSE(line.contains("d9cb-469f")) << line.toStdString();
}

// The app router over the placeholder table, driven by the sign-in state.
TEST(AppRouter, StartsOnTheLoadingScreenAndFollowsTheSignInState) {
    ProviderContainer c;
    auto router = c.read(routerProvider);
    auto refresh = c.listen(authRefreshProvider, [](const int&) {});
    // The router begins at "/home", but the state is still waiting, so the first redirect leads to
    // "/".
    EXPECT_EQ(router->location(), "/");
    EXPECT_FALSE(c.notifier(returnUrlProvider).peek()); // the start location is not a destination
    c.notifier(authStateProvider).set(AuthState::loggedOut);
    EXPECT_EQ(router->location(), "/welcome");
    c.notifier(authStateProvider).set(AuthState::loggedIn);
    EXPECT_EQ(router->location(), "/welcome"); // the record decides, once it has loaded
    c.notifier(userStateProvider).set(userWithRole(2));
    // With role 2 and nothing remembered, the welcome page counts as a sign-in place and gives way
    // to the coach home.
    EXPECT_EQ(router->location(), "/home");

    // Old paths: the per-route redirect runs on the target, the redirect function does not.
    c.notifier(userStateProvider).set(userWithRole(4));
    // Changing the record alone is enough: the refresh runs the rules again on "/home", which role
    // 4 may not keep.
    EXPECT_EQ(router->location(), "/admin");
    router->go("/player-details/p1");
    EXPECT_EQ(router->location(), "/players/p1");
    router->go("/teams/00000000-0000-0000-0000-000000000218");
    EXPECT_EQ(router->location(), "/admin"); // role rule first
    c.notifier(userStateProvider).set(userWithRole(2));
    // The same location passes the role rule for a coach, so now the team route's own redirect
    // decides and leads to the list.
    router->go("/teams/00000000-0000-0000-0000-000000000218");
    EXPECT_EQ(router->location(), "/teams");
    // The redirect lets an unknown path through; it is the router that finds no match and puts the
    // error in the page state.
    router->go("/nowhere");
    EXPECT_EQ(router->currentPage().state.error, "no routes for location: /nowhere");
}

} // namespace
} // namespace kv
