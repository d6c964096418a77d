#pragma once

// The locations of the application's pages. The route table builds its paths with the same
// functions (given ":id" and the like as arguments), so a page and its route cannot drift apart.

#include <QString>

namespace kv::paths {

inline QString home() { return QStringLiteral("/home"); }
inline QString admin() { return QStringLiteral("/admin"); }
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
inline QString profilePasswordReset() { return QStringLiteral("/profile/password-reset"); }
inline QString profileNotifications() { return QStringLiteral("/profile/notifications"); }
inline QString profileAbout() { return QStringLiteral("/profile/about"); }
inline QString welcome() { return QStringLiteral("/welcome"); }
inline QString login() { return QStringLiteral("/login"); }
inline QString registration() { return QStringLiteral("/register"); }
// The e-mail code page.
inline QString otp() { return QStringLiteral("/otp"); }
inline QString resetPassword() { return QStringLiteral("/reset-password"); }
inline QString confirmNewPassword() { return QStringLiteral("/confirm-new-password"); }
inline QString roleSelect() { return QStringLiteral("/role-select"); }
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
inline QString editPlayer() { return QStringLiteral("/edit/player"); }
inline QString teamAddPlayer(const QString& teamId) { return teamDetails(teamId) + QStringLiteral("/add-player"); }
// A player's return-to-play tracker (development runs open it by location).
inline QString playerReturnToPlay(const QString& playerId) { return playerDetails(playerId) + QStringLiteral("/return-to-play"); }
// The invitation link of a token.
inline QString invitation(const QString& token) { return QStringLiteral("/invite/") + token; }

} // namespace kv::paths
