#pragma once

#include "app/models/session_model.h"
#include "app/models/session_segment_model.h"
#include "platform/base/date_time.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class SessionService;

// The pages of the signed-in user's sessions loaded so far (of those a search found, when
// searching), with the backend's counts over all of the user's sessions.
class PaginatedSessions {
public:
    static constexpr int kPageSize = 20;
    std::vector<SessionModel> sessions;
    int64_t totalCount = 0;
    int64_t foundCount = 0;    // the sessions the pages are taken from
    int64_t matchCount = 0;    // activity "match" in any case
    int64_t trainingCount = 0; // activity "training" in any case
    int64_t offset = 0; // of the last page loaded
    int pageSize = kPageSize;

    // The sessions followed by the page; the counts are kept.
    PaginatedSessions appendPage(const std::vector<SessionModel>& page, int64_t newOffset) const;
    // Whether another page lies beyond the last one loaded.
    bool hasMore() const { return offset + kPageSize < foundCount; }
};

// The session list: the first page at build, more pages on request, and the changes of
// sessions and segments, each followed by a reload of the first page.
class SessionNotifier : public Notifier<AsyncValue<PaginatedSessions>> {
public:
    AsyncValue<PaginatedSessions> build() override;
    // The first page again; the loaded pages stay visible meanwhile.
    QCoro::Task<void> refresh();
    // The first page again, through the loading state.
    QCoro::Task<void> reloadData();
    // The next page appended; ignored while the state has no data, at the end of the list and
    // while another page is being loaded.
    QCoro::Task<void> loadMore();
    QCoro::Task<void> deleteSession(QString id);
    QCoro::Task<void> updateSession(SessionModel session);
    // Replaces the session's segments (the player's own when a player is given, else all) with
    // these; the saved segments.
    QCoro::Task<std::vector<SegmentModel>> insertSegments(std::vector<SegmentModel> segments,
                                                          std::optional<QString> playerId);
    QCoro::Task<void> deleteSegment(QString id);

protected:
    // The text the sessions are searched for; empty for all of them.
    virtual QString searchText() const { return QString(); }

private:
    enum class LoadKind { build, refresh, reload };
    QCoro::Task<void> getData(LoadKind kind);
    std::shared_ptr<SessionService> service() const;
    uint64_t loadGeneration_ = 0;
    bool loadingMore_ = false;
};
extern const NotifierProvider<SessionNotifier> sessionProvider;

// The user's sessions whose name or sport contains the text (without regard to case), paged as
// the session list is, with the same counts over all of the user's sessions.
class SessionSearchNotifier : public SessionNotifier, public FamilyMember<QString> {
protected:
    QString searchText() const override { return arg(); }
};
extern const NotifierProviderFamily<SessionSearchNotifier, QString> sessionSearchProvider;

// Holders that show the user's sessions elsewhere (the home page) register here; they are
// invalidated after a session is deleted, duplicated or saved, together with the team holders
// (their session counts).
void addSessionChangeDependent(std::function<void(ProviderContainer&)> invalidate);
void invalidateSessionChangeDependents(ProviderContainer& container);

// Deletes the session, then reads the list afresh.
QCoro::Task<void> deleteSession(ProviderContainer* container, QString sessionId);
// A copy of the session (see SessionContextService::duplicateSession); the list is read afresh
// once it exists. The new session's id.
QCoro::Task<QString> duplicateSession(ProviderContainer* container, QString sourceSessionId, QString name, DateTime date,
                                      QString userId, bool includeStructure, bool includeTeamsAndPlayers);

// One new SessionService while something uses it.
extern const Provider<std::shared_ptr<SessionService>> sessionServiceProvider;

// The list's filters; each starts at its default whenever created.
class SelectedSportType : public Notifier<std::optional<QString>> {
public:
    std::optional<QString> build() override { return std::nullopt; }
    void set(std::optional<QString> sport) { setState(std::move(sport)); }
    void update(const std::function<std::optional<QString>(const std::optional<QString>&)>& fn) { setState(fn(state())); }
};
class SelectedDate : public Notifier<std::optional<DateTime>> {
public:
    std::optional<DateTime> build() override { return std::nullopt; }
    void set(std::optional<DateTime> day) { setState(std::move(day)); }
    void update(const std::function<std::optional<DateTime>(const std::optional<DateTime>&)>& fn) { setState(fn(state())); }
};
class SessionTypeFilter : public Notifier<QString> {
public:
    QString build() override { return QStringLiteral("all"); }
    void set(QString type) { setState(std::move(type)); }
};
class SessionSortOrder : public Notifier<QString> {
public:
    QString build() override { return QStringLiteral("date_desc"); }
    void set(QString order) { setState(std::move(order)); }
};
extern const NotifierProvider<SelectedSportType> selectedSportTypeProvider;
extern const NotifierProvider<SelectedDate> selectedDateProvider;
extern const NotifierProvider<SessionTypeFilter> sessionTypeFilterProvider;
extern const NotifierProvider<SessionSortOrder> sessionSortOrderProvider;

// The loaded sessions through the filters and the sort key: sport without regard to case, the
// same calendar day (sessions without a date pass), activity "match" / "training" ("all" keeps
// every one), then ordered by sortSessions.
std::vector<SessionModel> filterAndSortSessions(const std::vector<SessionModel>& sessions,
                                                const std::optional<QString>& sport,
                                                const std::optional<DateTime>& day, const QString& type,
                                                const QString& sortOrder);

// One team's newest sessions.
class TeamSessionsNotifier : public Notifier<AsyncValue<std::vector<SessionModel>>>, public FamilyMember<QString> {
public:
    AsyncValue<std::vector<SessionModel>> build() override;
    QCoro::Task<void> refresh();

private:
    QCoro::Task<void> fetch();
    uint64_t generation_ = 0;
};
extern const NotifierProviderFamily<TeamSessionsNotifier, QString> teamSessionsProvider;
// Deletes the session from the team's list: the session's readers are invalidated (the teams'
// counts among them), the team's sessions are read afresh (waited for, the holder kept alive
// meanwhile) and the session list loads again. A failed delete is thrown
// and nothing is read again.
QCoro::Task<void> deleteTeamSession(ProviderContainer* container, QString teamId, QString sessionId);

} // namespace kv
