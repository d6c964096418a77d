/*
 * Classifies a path by comparing it with fixed lists of route paths. The public and coach checks
 * accept a listed root and whatever lies below it, while the auth, onboarding and shared profile
 * checks accept exact paths only. The classes overlap: each auth path is also public, so the order
 * in which a caller asks matters.
 */
#include "app/root/routes/route_guards.h"

#include "app/config/route_paths.h"

#include <QStringList>

namespace kv {

namespace {
// The added slash keeps matches on whole segments: under the root "/players", "/players/7" matches
// but "/players-old" does not.
bool isOrBelow(const QString& path, const QStringList& roots) {
    for (const auto& r : roots)
        if (path == r || path.startsWith(r + QLatin1Char('/'))) return true;
    return false;
}
} // namespace

// Expects the path without its query, since a root followed by "?" passes neither the equality nor
// the slash test.
bool isPublicRoute(const QString& path) {
    static const QStringList roots{paths::welcome(),       paths::login(),              paths::registration(),
                                   paths::otp(),           paths::resetPassword(),      paths::confirmNewPassword(),
                                   paths::support(),       paths::invitations(),        paths::devTools()};
    return isOrBelow(path, roots);
}

// A path below one of these roots is still public but is not an auth route.
bool isAuthRoute(const QString& path) {
    static const QStringList auth{paths::welcome(), paths::login(),         paths::registration(),
                                  paths::otp(),     paths::resetPassword(), paths::confirmNewPassword()};
    return auth.contains(path);
}

bool isOnboardingRoute(const QString& path) { return path == paths::roleSelect() || path == paths::onboarding(); }

bool isCoachRoute(const QString& path) {
    static const QStringList roots{paths::home(),           paths::sessions(),       paths::teams(),
                                   paths::players(),        paths::profile(),        podPaths::linkedPods(),
                                   podPaths::management(),  paths::templates(),      paths::loadManagement(),
                                   paths::edit(),           paths::notifications(),  paths::teamSetup()};
    return isOrBelow(path, roots);
}

bool isAdminRoute(const QString& path) {
    static const QStringList roots{paths::admin(),         paths::adminDashboard(),   paths::adminUsers(),
                                   paths::adminSettings(), paths::adminProfile(),     paths::legacyCreateUser(),
                                   paths::legacyEditUser()};
    return path.startsWith(paths::admin()) || isOrBelow(path, roots);
}

bool isSharedProfileRoute(const QString& path) {
    static const QStringList shared{paths::profilePasswordReset(), paths::profileAbout(), paths::profileNotifications(),
                                    paths::profileFaq()};
    return shared.contains(path);
}

} // namespace kv
