#pragma once

#include "app/models/session_comparison.h"
#include "app/models/session_model.h"
#include "platform/base/date_time.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <vector>

namespace kv {

// The session being created: filled field by field, then inserted.
class CreateSessionState : public Notifier<SessionModel> {
public:
    SessionModel build() override { return SessionModel{}; } // "planned", every other field empty
    void setName(QString name) { setState(state().copyWith({.name = std::move(name)})); }
    void setDate(DateTime date) { setState(state().copyWith({.date = date})); }
    void setStart(DateTime start) { setState(state().copyWith({.start_time = start})); }
    void setSport(QString sport) { setState(state().copyWith({.sport = std::move(sport)})); }
    void setActivity(QString activity) { setState(state().copyWith({.activity = std::move(activity)})); }
    // Inserts the session for the signed-in user, refreshes the session list and keeps the new id
    // in the state; the holder stays alive until it is done. The new id.
    QCoro::Task<QString> addSession(SessionModel session);
};
extern const NotifierProvider<CreateSessionState> createSessionStateProvider;

// Ties a newly created session to its team and enrols the team's active players (see
// SessionTeamLinkingService). Without a signed-in user nothing is sent.
QCoro::Task<void> linkTeamAndPlayers(ProviderContainer* container, QString sessionId, QString teamId);

// The sessions to compare: at most four, in the order chosen, no duplicates.
class SelectedSessions : public Notifier<std::vector<QString>> {
public:
    static constexpr size_t kMaxSessions = 4;
    std::vector<QString> build() override { return {}; }
    void addSession(const QString& id);
    // Keeps the player subset, the activity filter, the scope and the positions.
    void removeSession(const QString& id);
    void clear();
    // Trimmed, without blanks and duplicates, the first four.
    void setAll(const std::vector<QString>& ids);
    // setAll, then, for a single session, adds the team's last earlier session of the same activity.
    QCoro::Task<void> seedFromRoute(std::vector<QString> ids);

private:
    void resetPlayerSubset();
};
extern const NotifierProvider<SelectedSessions> selectedSessionsProvider;

class SelectedComparePlayers : public Notifier<std::vector<QString>> {
public:
    std::vector<QString> build() override { return {}; }
    void setAll(const std::vector<QString>& ids);
    void clear() { setState({}); }
};
extern const NotifierProvider<SelectedComparePlayers> selectedComparePlayersProvider;

class SelectedComparePositions : public Notifier<std::vector<QString>> {
public:
    std::vector<QString> build() override { return {}; }
    // Removes every chosen position equal to it without regard to case, else adds it trimmed.
    void toggle(const QString& position);
    void clear() { setState({}); }
};
extern const NotifierProvider<SelectedComparePositions> selectedComparePositionsProvider;

class SelectedComparePlayerScope : public Notifier<ComparePlayerScope> {
public:
    ComparePlayerScope build() override { return ComparePlayerScope::players; }
    void set(ComparePlayerScope scope) { setState(scope); }
    void clear() { setState(ComparePlayerScope::players); }
};
extern const NotifierProvider<SelectedComparePlayerScope> selectedComparePlayerScopeProvider;

class CompareResultActivityFilter : public Notifier<QString> {
public:
    QString build() override { return QStringLiteral("all"); }
    void set(QString filter) { setState(std::move(filter)); }
    void clear() { setState(QStringLiteral("all")); }
};
extern const NotifierProvider<CompareResultActivityFilter> compareResultActivityFilterProvider;

} // namespace kv
