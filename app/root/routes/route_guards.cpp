#include "app/root/routes/route_guards.h"

#include <QStringList>

namespace kv {

namespace {
bool isOrBelow(const QString& path, const QStringList& roots) {
    for (const auto& r : roots)
        if (path == r || path.startsWith(r + QLatin1Char('/'))) return true;
    return false;
}
} // namespace

bool isPublicRoute(const QString& path) {
    static const QStringList roots{"/welcome", "/login",   "/register", "/otp", "/reset-password",
                                   "/confirm-new-password", "/support", "/invite", "/dev"};
    return isOrBelow(path, roots);
}

bool isAuthRoute(const QString& path) {
    static const QStringList paths{"/welcome", "/login", "/register", "/otp", "/reset-password", "/confirm-new-password"};
    return paths.contains(path);
}

bool isOnboardingRoute(const QString& path) { return path == "/role-select" || path == "/onboarding"; }

bool isCoachRoute(const QString& path) {
    static const QStringList roots{"/home",      "/sessions",  "/teams",           "/players", "/profile",
                                   "/linked-pods", "/pods",    "/templates",       "/load-management",
                                   "/edit",      "/notifications", "/team-setup"};
    return isOrBelow(path, roots);
}

bool isAdminRoute(const QString& path) {
    static const QStringList roots{"/admin", "/admin/dashboard", "/admin/users", "/admin/settings",
                                   "/admin/profile", "/create-user", "/edit-user"};
    return path.startsWith(QLatin1String("/admin")) || isOrBelow(path, roots);
}

bool isSharedProfileRoute(const QString& path) {
    static const QStringList paths{"/profile/password-reset", "/profile/about", "/profile/notifications", "/profile/faq"};
    return paths.contains(path);
}

} // namespace kv
