#pragma once

// The locations of the application's pages. The route table builds its paths with the same
// functions (given ":id" and the like as arguments), so a page and its route cannot drift apart.

#include <QString>

namespace kv::paths {

// The start page, which sends the user on once the sign-in state is known.
inline QString root() { return QStringLiteral("/"); }
inline QString home() { return QStringLiteral("/home"); }
inline QString admin() { return QStringLiteral("/admin"); }
inline QString adminDashboard() { return admin() + QStringLiteral("/dashboard"); }
inline QString adminUsers() { return admin() + QStringLiteral("/users"); }
inline QString adminCreateUser() { return adminUsers() + QStringLiteral("/new"); }
inline QString adminAccounts() { return admin() + QStringLiteral("/accounts"); }
inline QString adminOversight() { return admin() + QStringLiteral("/oversight"); }
inline QString adminPods() { return admin() + QStringLiteral("/pods"); }
inline QString adminEmail() { return admin() + QStringLiteral("/email"); }
inline QString adminSettings() { return admin() + QStringLiteral("/settings"); }
inline QString adminPlatformSettings() { return adminSettings() + QStringLiteral("/platform"); }
inline QString adminAudit() { return adminSettings() + QStringLiteral("/audit"); }
inline QString adminBenchmarks() { return adminSettings() + QStringLiteral("/benchmarks"); }
inline QString adminProfile() { return admin() + QStringLiteral("/profile"); }
inline QString profile() { return QStringLiteral("/profile"); }
inline QString profileFaq() { return profile() + QStringLiteral("/faq"); }
inline QString profileMetrics() { return profile() + QStringLiteral("/metrics"); }
inline QString support() { return QStringLiteral("/support"); }
inline QString profilePasswordReset() { return profile() + QStringLiteral("/password-reset"); }
inline QString profileNotifications() { return profile() + QStringLiteral("/notifications"); }
inline QString profileAbout() { return profile() + QStringLiteral("/about"); }
inline QString profileEdit() { return profile() + QStringLiteral("/edit"); }
inline QString metricsGlossary() { return profile() + QStringLiteral("/metrics-glossary"); }
inline QString welcome() { return QStringLiteral("/welcome"); }
inline QString login() { return QStringLiteral("/login"); }
inline QString registration() { return QStringLiteral("/register"); }
// The e-mail code page.
inline QString otp() { return QStringLiteral("/otp"); }
inline QString resetPassword() { return QStringLiteral("/reset-password"); }
inline QString confirmNewPassword() { return QStringLiteral("/confirm-new-password"); }
inline QString roleSelect() { return QStringLiteral("/role-select"); }
inline QString onboarding() { return QStringLiteral("/onboarding"); }
inline QString profileRoles() { return profile() + QStringLiteral("/roles"); }
inline QString profileAddRole() { return profile() + QStringLiteral("/add-role"); }
inline QString profileViewRole() { return profile() + QStringLiteral("/view-role"); }
inline QString sessions() { return QStringLiteral("/sessions"); }
inline QString templates() { return QStringLiteral("/templates"); }
inline QString createSession() { return sessions() + QStringLiteral("/create-session"); }
// The playback of a raw pod file (its path and names come as the extra).
inline QString sessionPlayback() { return sessions() + QStringLiteral("/playback"); }
inline QString playbackHistory() { return sessions() + QStringLiteral("/playback-history"); }
// "/sessions/details/<id>".
inline QString sessionDetails(const QString& sessionId) { return sessions() + QStringLiteral("/details/") + sessionId; }
// A player's analytics inside a session's details.
inline QString sessionPlayerAnalytics(const QString& sessionId, const QString& playerId) {
    return sessionDetails(sessionId) + QStringLiteral("/analytics/") + playerId;
}
// The segment editor of one session-data row.
inline QString sessionSnipping(const QString& sessionId, const QString& dataId) {
    return sessionDetails(sessionId) + QStringLiteral("/snipping/") + dataId;
}
// The comparison, empty or of the sessions given as "a,b,c".
inline QString sessionCompare() { return sessions() + QStringLiteral("/compare"); }
inline QString sessionCompare(const QString& ids) { return sessionCompare() + QStringLiteral("?ids=") + ids; }
inline QString teams() { return QStringLiteral("/teams"); }
inline QString teamDetails(const QString& teamId) { return teams() + QLatin1Char('/') + teamId; }
inline QString teamsList() { return teams() + QStringLiteral("/list"); }
inline QString teamSetup() { return QStringLiteral("/team-setup"); }
inline QString players() { return QStringLiteral("/players"); }
inline QString playerDetails(const QString& playerId) { return players() + QLatin1Char('/') + playerId; }
inline QString playerPerformance(const QString& playerId) { return playerDetails(playerId) + QStringLiteral("/performance"); }
// The editors opened by location with their record as the extra.
inline QString edit() { return QStringLiteral("/edit"); }
inline QString editPlayer() { return edit() + QStringLiteral("/player"); }
inline QString teamAddPlayer(const QString& teamId) { return teamDetails(teamId) + QStringLiteral("/add-player"); }
inline QString teamCreatePlayer(const QString& teamId) { return teamDetails(teamId) + QStringLiteral("/create-player"); }
// A player's return-to-play tracker (development runs open it by location).
inline QString playerReturnToPlay(const QString& playerId) { return playerDetails(playerId) + QStringLiteral("/return-to-play"); }
// The invitation links, and the one of a token.
inline QString invitations() { return QStringLiteral("/invite"); }
inline QString invitation(const QString& token) { return invitations() + QLatin1Char('/') + token; }
inline QString notifications() { return QStringLiteral("/notifications"); }
inline QString loadManagement() { return QStringLiteral("/load-management"); }

// Locations the guards know that open no page of their own: the development tools and the
// administrator's old user editors.
inline QString devTools() { return QStringLiteral("/dev"); }
inline QString legacyCreateUser() { return QStringLiteral("/create-user"); }
inline QString legacyEditUser() { return QStringLiteral("/edit-user"); }
// Old locations that redirect to their pages.
inline QString legacyTeamManagement(const QString& teamId) { return QStringLiteral("/team-management/") + teamId; }
inline QString legacyPlayerDetails(const QString& playerId) { return QStringLiteral("/player-details/") + playerId; }
inline QString legacyMetrics() { return QStringLiteral("/metrics"); }

} // namespace kv::paths

// The pod pages: the linked pods with their details, data and pairing below, and the management.
namespace kv::podPaths {
inline constexpr const char* kDetailsPattern = "details/:id";
inline constexpr const char* kDataPattern = "data/:id";
inline constexpr const char* kPairPattern = "pair";
inline QString linkedPods() { return QStringLiteral("/linked-pods"); }
inline QString details(const QString& id) { return linkedPods() + QStringLiteral("/details/") + id; }
inline QString data(const QString& id) { return linkedPods() + QStringLiteral("/data/") + id; }
inline QString pairing() { return linkedPods() + QStringLiteral("/pair"); }
inline QString management() { return QStringLiteral("/pods"); }
} // namespace kv::podPaths
