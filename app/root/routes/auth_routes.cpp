/*
 * Builds the routes that sit outside the shells, from the loading screen through sign-in,
 * registration and password reset to role choice and introduction. It also supplies two smaller
 * sets: the role pages, whose relative paths are nested under the profile route, and the
 * invitation route with its token. The builders capture a pointer to the container, which must
 * outlive them, and the sign-in forms work through the one shared AuthFlow instance.
 */
#include "app/root/routes/route_building.h"
#include "app/config/help_paths.h"
#include "app/config/route_paths.h"
#include "app/root/routes/routes_config.h"
#include "app/pages/account_access/accept_invitation_page.h"
#include "app/pages/auth/auth_pages.h"
#include "app/pages/auth/register_pages.h"
#include "app/pages/auth/reset_pages.h"
#include "app/pages/auth/role_profile_pages.h"
#include "app/pages/auth/role_select_pages.h"
#include "app/pages/loading/loading_screen.h"
#include "app/pages/onboarding/onboarding_page.h"
#include "app/pages/support/chat_support_page.h"
#include "app/providers/auth/auth_flow.h"
#include "app/providers/auth/onboarding_providers.h"
#include "platform/cloud/cloud_auth.h"

namespace kv {

// Returns top-level routes and also sets a class-wide reader on OnboardingPageView. The reader is
// handed a container when it is called and captures none, so the answer comes from the container
// of whoever asks and is read at that moment.
std::vector<GoRoute> buildAuthRoutes(ProviderContainer& container) {
    ProviderContainer* c = &container;
    // The last introduction page asks whether a new coach has just chosen the role.
    OnboardingPageView::setFirstTimeReader([](ProviderContainer& k) { return k.read(firstTimeOnboardingProvider); });
    std::vector<GoRoute> routes;
    routes.push_back(pageRoute(paths::root(), "root", [c](const RouterState&) -> QWidget* { return new LoadingScreen(*c); }));
    routes.push_back(pageRoute(paths::welcome(), "welcome", [c](const RouterState&) -> QWidget* {
        return new DesktopWelcomePage(routeNavigator(*c));
    }));
    routes.push_back(pageRoute(paths::login(), "login", [c](const RouterState&) -> QWidget* {
        return new DesktopLoginPage(*c, AuthFlow::instance(), routeNavigator(*c));
    }));
    routes.push_back(pageRoute(paths::confirmNewPassword(), "confirm-new-password", [c](const RouterState&) -> QWidget* {
        return new DesktopConfirmPasswordPage(*c, AuthFlow::instance(), routeNavigator(*c));
    }));
    routes.push_back(pageRoute(paths::registration(), "register", [c](const RouterState&) -> QWidget* {
        return new DesktopRegisterPage(*c, AuthFlow::instance(), routeNavigator(*c));
    }));
    routes.push_back(pageRoute(paths::support(), "support", [](const RouterState&) -> QWidget* { return new ChatSupport; }));
    routes.push_back(pageRoute(paths::otp(), "otp", [c](const RouterState& s) -> QWidget* {
        // The page takes a text from the navigation's extra, so what it receives depends on how
        // the route was opened, not on its path.
        return new DesktopOTPPage(*c, AuthFlow::instance(), routeNavigator(*c), extraText(s));
    }));
    routes.push_back(pageRoute(paths::resetPassword(), "reset-password", [c](const RouterState& s) -> QWidget* {
        // This page works on CloudAuth directly, not on AuthFlow. A missing email becomes an empty
        // string. The last argument is true only for an exact "code": "?step=code" gives true,
        // while "?step=Code" or no step at all gives false, because an empty optional is unequal
        // to any string.
        return new DesktopResetPasswordPage(CloudAuth::instance(), routeNavigator(*c), s.queryParam("email").value_or(QString()),
                                            s.queryParam("step") == QStringLiteral("code"));
    }));
    routes.push_back(pageRoute(paths::roleSelect(), "role-select", [c](const RouterState&) -> QWidget* {
        return new RoleSelectScreen(*c, routeNavigator(*c));
    }));
    routes.push_back(pageRoute(paths::onboarding(), "onboarding", [c](const RouterState&) -> QWidget* {
        return new OnboardingPageView(*c, routeNavigator(*c));
    }));
    return routes;
}

// The paths have no leading slash because profileShellBranch appends these routes to the children
// of the profile route. Returned at the top level they would lose that parent.
std::vector<GoRoute> roleProfileRoutes(ProviderContainer& container) {
    ProviderContainer* c = &container;
    std::vector<GoRoute> routes;
    routes.push_back(pageRoute("roles", "profile-roles", [c](const RouterState&) -> QWidget* {
        return new UserRoleSelect(*c, routeNavigator(*c));
    }));
    routes.push_back(pageRoute("add-role", "profile-add-role", [c](const RouterState&) -> QWidget* {
        return new AddProfileFormPage(*c, routeNavigator(*c));
    }));
    routes.push_back(pageRoute("view-role", "profile-view-role", [c](const RouterState&) -> QWidget* { return new UserProfilePage(*c); }));
    return routes;
}

std::vector<GoRoute> inviteRoutes(ProviderContainer& container) {
    ProviderContainer* c = &container;
    // Passing ":token" to the function that makes invitation paths yields the route's pattern, so
    // pattern and real paths come from one place and cannot drift apart.
    return {pageRoute(paths::invitation(QStringLiteral(":token")), "accept-invitation", [c](const RouterState& s) -> QWidget* {
        // Signing out is passed as a callback and happens only if the page calls it. The shared
        // flow is looked up at that time, and the callback holds its own copy of the container
        // pointer.
        return new AcceptInvitationPage(*c, pathText(s, "token"), routeNavigator(*c), [c] { return AuthFlow::instance().signOut(*c); });
    })};
}

} // namespace kv
