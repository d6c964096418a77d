/*
 * Keeps the paged session list and the per-team session lists, and tells the rest of the app when
 * sessions change. A notifier's build returns a loading state and posts the first fetch; each
 * later fetch takes a new generation number, and an answer whose number is no longer current is
 * dropped. Notifier code tests its guard after an await before touching its members, since the
 * notifier may be gone by then. Deleting, updating and duplicating a session go through
 * invalidateSessionChangeDependents, and the caller then refreshes or invalidates the list itself.
 */
#include "app/providers/sessions/session_list_providers.h"
#include "app/services/client_source.h"
#include "app/providers/graphql_client_provider.h"
#include "platform/base/log_categories.h"

#include "app/providers/auth_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/providers/teams/team_analytics_complete_provider.h"
#include "app/providers/teams/teams_provider.h"
#include "app/services/service_support.h"
#include "app/services/session_context_service.h"
#include "app/services/session_service.h"
#include "app/utils/session_list_ordering.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

#include <QDebug>
#include <algorithm>

namespace kv {

namespace {

void sessionListLog(const QString& line) { qCDebug(kvServices).noquote() << line; }

using SessionListState = AsyncValue<PaginatedSessions>;

// A missing text stays missing and does not become an empty one, so in the filter a session
// without a sport never equals a wanted sport.
std::optional<QString> sessionListFolded(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    return text->toCaseFolded();
}

} // namespace

// Works on a copy, so the state it is called on is unchanged. The counts remain those of the first
// page; only the sessions, the offset and the page size are set anew.
PaginatedSessions PaginatedSessions::appendPage(const std::vector<SessionModel>& page, int64_t newOffset) const {
    PaginatedSessions next = *this;
    next.sessions.insert(next.sessions.end(), page.begin(), page.end());
    next.offset = newOffset;
    next.pageSize = kPageSize;
    return next;
}

// ---- SessionNotifier --------------------------------------------------------------------------

AsyncValue<PaginatedSessions> SessionNotifier::build() {
    // The guard is captured with the raw pointer and tested first in the callback, because the
    // notifier can be disposed before the posted turn runs.
    auto alive = guard();
    SessionNotifier* self = this;
    // Started at the next turn, after the loading state is installed.
    ref().container().post([alive, self] {
        if (alive) spawn(self->getData(LoadKind::build), "SessionNotifier.getData");
    });
    return SessionListState::loading();
}

std::shared_ptr<SessionService> SessionNotifier::service() const { return ref().read(sessionServiceProvider); }

// Loads the first page for build, refresh and reload alike and replaces the whole state, so pages
// added by loadMore are dropped. The kind decides only whether a failure is logged.
QCoro::Task<void> SessionNotifier::getData(LoadKind kind) {
    auto alive = guard();
    // The newest first-page load wins over every older one still in flight.
    const uint64_t generation = ++loadGeneration_;
    // The generation has already been raised at this point, so an older load still in flight
    // cannot overwrite the error set for a signed-out user.
    std::optional<UserModel> user = ref().read(userStateProvider);
    if (!user) {
        setState(SessionListState::errorOf(ServiceException(QStringLiteral("User not authenticated"))));
        co_return;
    }
    std::shared_ptr<SessionService> svc = service();
    std::optional<SessionsPage> page;
    std::exception_ptr failure;
    try {
        page = co_await svc->getSessions(*user, 0, searchText());
    } catch (...) {
        failure = std::current_exception();
    }
    // The guard comes first because loadGeneration_ is a member. If load 2 starts while load 1 is
    // waiting, load 1 finds 1 != 2 and gives up its data or its error alike.
    if (!alive || generation != loadGeneration_) co_return;
    if (failure) {
        if (kind == LoadKind::refresh) sessionListLog(QStringLiteral("Error while refreshing: ") + exceptionText(failure));
        setState(SessionListState::error(failure));
        co_return;
    }
    PaginatedSessions data;
    data.sessions = std::move(page->sessions);
    data.totalCount = page->totalCount;
    data.foundCount = page->foundCount;
    data.matchCount = page->matchCount;
    data.trainingCount = page->trainingCount;
    data.offset = 0;
    setState(SessionListState::data(std::move(data)));
}

// Sets no loading state, so the present list stays visible until the new one or an error replaces
// it; reloadData shows loading first.
QCoro::Task<void> SessionNotifier::refresh() { co_await getData(LoadKind::refresh); }

QCoro::Task<void> SessionNotifier::reloadData() {
    setState(SessionListState::loading());
    co_await getData(LoadKind::reload);
}

// Fetches the page after the last one and appends it. It does nothing while another call is
// running, when the state holds no data, when no more sessions were found, or when nobody is
// signed in.
QCoro::Task<void> SessionNotifier::loadMore() {
    if (loadingMore_ || state().kind() != SessionListState::Kind::data) co_return;
    const PaginatedSessions current = state().requireValue();
    const int64_t next = current.offset + PaginatedSessions::kPageSize;
    // The offset is that of the last page loaded: at offset 0 with foundCount equal to kPageSize,
    // next equals foundCount and there is nothing left to fetch.
    if (next >= current.foundCount) co_return;
    std::optional<UserModel> user = ref().read(userStateProvider);
    if (!user) co_return;
    auto alive = guard();
    // Read and not raised: a further page never displaces a first-page load, but such a load
    // displaces it.
    const uint64_t generation = loadGeneration_;
    // Set after the early returns, which would otherwise leave it on, and before the await, so
    // that a second call meanwhile returns at once.
    loadingMore_ = true;
    std::shared_ptr<SessionService> svc = service();
    std::optional<SessionsPage> page;
    try {
        page = co_await svc->getSessions(*user, int(next), searchText());
    } catch (const std::exception& e) {
        // The failure is only logged. The list and its offset stay as they are, so the next call
        // asks for the same page again.
        sessionListLog(QStringLiteral("Error loading more sessions: ") + QString::fromUtf8(e.what()));
    }
    if (!alive) co_return;
    // Cleared before the checks below, since a page that is thrown away must not block later
    // calls.
    loadingMore_ = false;
    // A first-page load that started meanwhile stands; so does a state that lost its data.
    if (!page || generation != loadGeneration_ || state().kind() != SessionListState::Kind::data) co_return;
    // Appends to the state as it is now and not to the copy taken before the await, so a change
    // made to the data in between is kept.
    setState(SessionListState::data(state().requireValue().appendPage(page->sessions, next)));
}

// A failure ends up in the list's state and is not thrown, so a caller awaiting this learns of it
// only from the state.
QCoro::Task<void> SessionNotifier::deleteSession(QString id) {
    auto alive = guard();
    std::shared_ptr<SessionService> svc = service();
    std::exception_ptr failure;
    try {
        co_await svc->deleteSession(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    if (failure) {
        setState(SessionListState::error(failure));
        co_return;
    }
    invalidateSessionChangeDependents(ref().container());
    co_await refresh();
}

// Unlike deleteSession, a failure is both shown in the state and thrown to the caller.
QCoro::Task<void> SessionNotifier::updateSession(SessionModel session) {
    auto alive = guard();
    std::shared_ptr<SessionService> svc = service();
    std::exception_ptr failure;
    try {
        co_await svc->updateSession(session);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    if (failure) {
        setState(SessionListState::error(failure));
        std::rethrow_exception(failure);
    }
    // Only a session with an id has a context holder to drop. This comes in addition to the
    // dependents, which do not include the context here.
    if (session.id) ref().container().invalidate(sessionContextProvider(*session.id));
    invalidateSessionChangeDependents(ref().container());
    co_await refresh();
}

// Stores the segments and then reloads the list. The list's state is untouched by a failure, which
// goes to the caller; the saved segments are returned even if the notifier has gone meanwhile.
QCoro::Task<std::vector<SegmentModel>> SessionNotifier::insertSegments(std::vector<SegmentModel> segments,
                                                                      std::optional<QString> playerId) {
    auto alive = guard();
    std::shared_ptr<SessionService> svc = service();
    std::vector<SegmentModel> saved;
    std::exception_ptr failure;
    try {
        // One request: a refused insert leaves the stored segments as they were.
        if (!segments.empty() && segments.front().session_id) {
            // The first segment's session id stands for the whole batch. It is copied because the
            // vector is moved away in the call below.
            const QString sessionId = *segments.front().session_id;
            saved = co_await svc->replaceSessionSegments(sessionId, playerId, std::move(segments));
        } else {
            // An empty batch, or one whose first segment has no session id, names no session whose
            // segments could be replaced, so it takes the plain insert.
            saved = co_await svc->insertSessionSegments(std::move(segments));
        }
    } catch (const std::exception& e) {
        sessionListLog(QStringLiteral("Error in insertSegments: ") + QString::fromUtf8(e.what()));
        failure = std::current_exception();
    }
    // Rethrown outside the handler: a rethrow inside it after a resumption is not safe here.
    if (failure) std::rethrow_exception(failure);
    if (alive) co_await refresh();
    co_return saved;
}

QCoro::Task<void> SessionNotifier::deleteSegment(QString id) {
    auto alive = guard();
    std::shared_ptr<SessionService> svc = service();
    try {
        co_await svc->deleteSegment(std::move(id));
    } catch (const std::exception& e) {
        sessionListLog(QStringLiteral("Error in deleteSegment: ") + QString::fromUtf8(e.what()));
        throw;
    }
    if (alive) co_await refresh();
}

const NotifierProvider<SessionNotifier> sessionProvider;
const NotifierProviderFamily<SessionSearchNotifier, QString> sessionSearchProvider;
const Provider<std::shared_ptr<SessionService>> sessionServiceProvider([](Ref& ref) { return std::make_shared<SessionService>(ref.read(graphQLClientProvider)); });

const NotifierProvider<SelectedSportType> selectedSportTypeProvider;
const NotifierProvider<SelectedDate> selectedDateProvider;
const NotifierProvider<SessionTypeFilter> sessionTypeFilterProvider;
const NotifierProvider<SessionSortOrder> sessionSortOrderProvider;

// ---- filters ----------------------------------------------------------------------------------

std::vector<SessionModel> filterAndSortSessions(const std::vector<SessionModel>& sessions,
                                                const std::optional<QString>& sport,
                                                const std::optional<DateTime>& day, const QString& type,
                                                const QString& sortOrder) {
    // The filters are cumulative, and the order comes only from sortSessions at the end. An absent
    // sport or day switches that filter off.
    std::vector<SessionModel> out;
    const auto wantedSport = sessionListFolded(sport);
    const QString wantedType = type.toCaseFolded();
    for (const auto& s : sessions) {
        if (wantedSport && sessionListFolded(s.sport) != wantedSport) continue;
        // A session without a date passes the day filter whatever day is chosen.
        if (day && s.date) {
            // Days are compared in local time on both sides: at UTC+2, a session at 23:00Z on 3
            // March belongs to 4 March.
            const DateTime d = s.date->toLocal(), want = day->toLocal();
            if (d.year() != want.year() || d.month() != want.month() || d.day() != want.day()) continue;
        }
        // The wanted type is already case-folded, so "All" switches the filter off as "all" does.
        if (wantedType != QStringLiteral("all") && sessionListFolded(s.activity) != wantedType) continue;
        out.push_back(s);
    }
    return sortSessions(std::move(out), sortOrder);
}

// ---- TeamSessionsNotifier ---------------------------------------------------------------------

AsyncValue<std::vector<SessionModel>> TeamSessionsNotifier::build() {
    auto alive = guard();
    TeamSessionsNotifier* self = this;
    ref().container().post([alive, self] {
        if (alive) spawn(self->fetch(), "TeamSessionsNotifier.fetch");
    });
    return AsyncValue<std::vector<SessionModel>>::loading();
}

// Replaces the list with the loading state before fetching, so listeners see no old sessions while
// waiting.
QCoro::Task<void> TeamSessionsNotifier::refresh() {
    setState(AsyncValue<std::vector<SessionModel>>::loading());
    co_await fetch();
}

QCoro::Task<void> TeamSessionsNotifier::fetch() {
    auto alive = guard();
    const uint64_t generation = ++generation_;
    const QString teamId = arg();
    sessionListLog(QStringLiteral("[TeamSessionsProvider] Fetching sessions for team: ") + teamId);
    SessionService service(ref().read(graphQLClientProvider));
    std::optional<std::vector<SessionModel>> sessions;
    std::exception_ptr failure;
    try {
        sessions = co_await service.getSessionsByTeamId(teamId);
    } catch (...) {
        failure = std::current_exception();
    }
    // As in SessionNotifier::getData, an answer overtaken by a newer fetch is dropped, whether it
    // is a list or a failure.
    if (!alive || generation != generation_) co_return;
    if (failure) {
        sessionListLog(QStringLiteral("[TeamSessionsProvider] Error fetching sessions: ") + exceptionText(failure));
        setState(AsyncValue<std::vector<SessionModel>>::error(failure));
        co_return;
    }
    sessionListLog(QStringLiteral("[TeamSessionsProvider] Fetched ") + QString::number(sessions->size()) +
                   QStringLiteral(" sessions"));
    setState(AsyncValue<std::vector<SessionModel>>::data(std::move(*sessions)));
}

const NotifierProviderFamily<TeamSessionsNotifier, QString> teamSessionsProvider;

// The main list is only invalidated, so the new id is returned without waiting for a reload. A
// failed duplication throws before anything is invalidated.
QCoro::Task<QString> duplicateSession(ProviderContainer* container, QString sourceSessionId, QString name, DateTime date,
                                      QString userId, bool includeStructure, bool includeTeamsAndPlayers) {
    SessionContextService service(container->read(graphQLClientProvider));
    const QString id =
        co_await service.duplicateSession(sourceSessionId, name, date, userId, includeStructure, includeTeamsAndPlayers);
    invalidateSessionChangeDependents(*container);
    container->invalidate(sessionProvider);
    co_return id;
}

namespace {
std::vector<std::function<void(ProviderContainer&)>>& sessionChangeDependents() {
    // A static inside the function is built on the first call, so other files can register during
    // their own static initialisation, whatever the order of the files.
    static std::vector<std::function<void(ProviderContainer&)>> dependents;
    return dependents;
}
} // namespace

// Entries are never removed and are not checked for duplicates: one added twice runs twice, and
// whatever it captures has to stay valid for as long as changes are announced.
void addSessionChangeDependent(std::function<void(ProviderContainer&)> invalidate) {
    sessionChangeDependents().push_back(std::move(invalidate));
}

// Runs the registered callbacks in the order they were added, then drops the searches and team
// data. It does not itself touch sessionProvider or teamSessionsProvider; callers see to those. A
// callback must not register another one, since growing the vector would break the running loop.
void invalidateSessionChangeDependents(ProviderContainer& container) {
    for (const auto& invalidate : sessionChangeDependents()) invalidate(container);
    container.invalidateFamily(sessionSearchProvider);
    // The teams carry their session counts and their last and next sessions; the team analytics
    // count the sessions too.
    container.invalidate(teamsProvider);
    container.invalidateFamily(teamProvider);
    container.invalidateFamily(teamAnalyticsCompleteProvider);
}

// A failed deletion is thrown to the caller before anything is invalidated, in contrast to
// SessionNotifier::deleteSession, which puts it in the list's state.
QCoro::Task<void> deleteSession(ProviderContainer* container, QString sessionId) {
    std::shared_ptr<SessionService> service = container->read(sessionServiceProvider);
    auto deletion = service->deleteSession(sessionId);
    co_await std::move(deletion);
    invalidateSessionChangeDependents(*container);
    auto refresh = container->notifier(sessionProvider).refresh();
    co_await std::move(refresh);
}

QCoro::Task<void> deleteTeamSession(ProviderContainer* container, QString teamId, QString sessionId) {
    // Held until the coroutine ends, so the team's list has a listener throughout the deletion and
    // the refresh.
    ProviderSubscription keep = container->listen(teamSessionsProvider(teamId), [](const auto&) {});
    std::shared_ptr<SessionService> service = container->read(sessionServiceProvider);
    co_await service->deleteSession(sessionId);
    invalidateSessionChangeDependents(*container);
    // The team's own list is awaited, so it has been fetched again when the task ends; the main
    // list is only marked for rereading.
    co_await container->notifier(teamSessionsProvider(teamId)).refresh();
    container->invalidate(sessionProvider);
}

} // namespace kv
