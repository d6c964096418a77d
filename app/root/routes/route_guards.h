#pragma once

#include <QString>

namespace kv {

// Path lists of the redirect (exact, case-sensitive; "below X" is X followed by "/").
bool isPublicRoute(const QString& path);
bool isAuthRoute(const QString& path);
bool isOnboardingRoute(const QString& path);
bool isCoachRoute(const QString& path);
bool isAdminRoute(const QString& path);
bool isSharedProfileRoute(const QString& path);

} // namespace kv
