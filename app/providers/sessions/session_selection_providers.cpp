/*
 * Creates sessions, links them to teams and holds the choices made for a comparison. A new session
 * is inserted first, then the session list is refreshed, and the id goes into the state only if
 * the notifier still exists. The list of selected sessions leads the comparison: setting or
 * clearing it as a whole also resets the chosen players, activity filter, scope and positions,
 * while adding or removing one session leaves them alone. Seeding from a route builds on both
 * ways, setting the list first and then perhaps adding one similar session.
 */
#include "app/providers/sessions/session_selection_providers.h"
#include "app/providers/graphql_client_provider.h"

#include "app/providers/auth_providers.h"
#include "app/providers/service_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/services/service_support.h"
#include "app/utils/session_comparison_helpers.h"
#include "app/services/session_service.h"
#include "app/services/session_team_linking.h"

#include <algorithm>

namespace kv {

namespace {

// Converted to UTC before it becomes text, so 14:30 at +02:00 is sent as 12:30 UTC. An unset time
// becomes a JSON null.
Json selectionUtcOrNull(const std::optional<DateTime>& t) {
    if (!t) return nullptr;
    return t->toUtc().toIso8601String().toStdString();
}

// An exact, case-sensitive match, so callers that take raw ids trim them before asking.
bool selectionContains(const std::vector<QString>& ids, const QString& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

QCoro::Task<void> linkTeamAndPlayers(ProviderContainer* container, QString sessionId, QString teamId) {
    const std::optional<UserModel> user = container->read(userStateProvider);
    // An empty id counts as not signed in. The function then ends quietly, whereas
    // CreateSessionState::addSession throws when there is no user.
    if (!user || !user->id || user->id->isEmpty()) co_return;
    SessionTeamLinkingService linking(container->read(graphQLClientProvider), container->read(teamServiceProvider));
    co_await linking.linkTeamAndPlayers(std::move(sessionId), std::move(teamId), *user->id);
}

// The keep-alive link holds the notifier while the insert runs, and `alive` tells after each wait
// whether its state may still be touched. The container pointer is fetched before the first
// suspension so that later steps need not go through ref().
QCoro::Task<QString> CreateSessionState::addSession(SessionModel session) {
    KeepAliveLink keep = ref().keepAlive();
    auto alive = guard();
    ProviderContainer* container = &ref().container();
    const std::optional<UserModel> user = ref().read(userStateProvider);
    if (!user || !user->id) {
        keep.close();
        throw ServiceException(QStringLiteral("User not authenticated"));
    }
    QString id;
    std::exception_ptr failure;
    try {
        // Only these fields are sent; anything else set on the given model is not part of the
        // insert.
        Json fields = Json::object();
        fields["name"] = svc::orNull(session.name);
        fields["activity"] = svc::orNull(session.activity);
        fields["sport"] = svc::orNull(session.sport);
        fields["date"] = selectionUtcOrNull(session.date);
        fields["start_time"] = selectionUtcOrNull(session.start_time);
        fields["user_id"] = user->id->toStdString();
        SessionService service(container->read(graphQLClientProvider));
        id = co_await service.addSession(std::move(fields));
        // The row exists by now, so a disposed notifier is no error: the id is still returned, and
        // only the refresh and the state update are left out.
        if (!alive) {
            svc::log(QStringLiteral("CreateSessionState disposed after addSession - returning sessionId without state update"));
        } else {
            co_await container->notifier(sessionProvider).refresh();
            // Checked again because the refresh suspends too, and the notifier may have gone in
            // the meantime.
            if (alive) setState(state().copyWith({.id = id}));
            else svc::log(QStringLiteral("CreateSessionState disposed after refresh - returning sessionId without state update"));
        }
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("Error in addSession: ") + svc::errorText(e));
        // Kept and rethrown at the end, so that the keep-alive link is closed on failure just as
        // on success.
        failure = std::current_exception();
    }
    keep.close();
    if (failure) std::rethrow_exception(failure);
    co_return id;
}

void SelectedSessions::addSession(const QString& id) {
    // At the limit a further id is ignored and does not push out an older one. Returning early
    // also avoids a state change that alters nothing.
    if (state().size() >= kMaxSessions || selectionContains(state(), id)) return;
    auto next = state();
    next.push_back(id);
    setState(std::move(next));
}

void SelectedSessions::removeSession(const QString& id) {
    auto next = state();
    next.erase(std::remove(next.begin(), next.end(), id), next.end());
    setState(std::move(next));
}

void SelectedSessions::clear() {
    setState({});
    resetPlayerSubset();
}

// Blanks and duplicates do not use up places, because the limit counts accepted ids: " a ", "",
// "a", "b" gives "a", "b" with two places left.
void SelectedSessions::setAll(const std::vector<QString>& ids) {
    std::vector<QString> next;
    for (const auto& raw : ids) {
        if (next.size() >= kMaxSessions) break;
        const QString id = raw.trimmed();
        if (id.isEmpty() || selectionContains(next, id)) continue;
        next.push_back(id);
    }
    setState(std::move(next));
    resetPlayerSubset();
}

// These choices refer to the sessions being compared, so they go back to their defaults when the
// whole selection is replaced.
void SelectedSessions::resetPlayerSubset() {
    ProviderContainer& c = ref().container();
    c.notifier(selectedComparePlayersProvider).clear();
    c.notifier(compareResultActivityFilterProvider).clear();
    c.notifier(selectedComparePlayerScopeProvider).clear();
    c.notifier(selectedComparePositionsProvider).clear();
}

QCoro::Task<void> SelectedSessions::seedFromRoute(std::vector<QString> ids) {
    setAll(ids);
    // Counted after setAll has cleaned the list, so a route naming the same session twice still
    // counts as one and is seeded.
    if (state().size() != 1) co_return;
    // Copied, since the selection may change during the waits below.
    const QString id = state().front();
    auto alive = guard();
    ProviderContainer* container = &ref().container();
    try {
        const std::vector<QString> one = {id};
        auto metaHolder = compareSessionMetaProvider(one);
        std::vector<SessionModel> meta = co_await container->future(metaHolder);
        std::optional<SessionModel> session = compareSessionMetaById(meta, id);
        // A session that is not found, or that has no team, ends the seeding quietly; the
        // selection made by setAll stands.
        if (!session) co_return;
        std::optional<QString> teamId = teamIdFromSession(*session);
        if (!teamId) co_return;
        auto teamHolder = compareTeamSessionsProvider(*teamId);
        std::vector<SessionModel> teamSessions = co_await container->future(teamHolder);
        std::optional<SessionModel> similar = findLastSimilarSession(*session, teamSessions);
        // State may only be touched while the notifier lives. addSession checks the limit and
        // duplicates against the current list, which covers sessions chosen during the waits.
        if (alive && similar && similar->id && !similar->id->isEmpty()) addSession(*similar->id);
    } catch (const std::exception& e) {
        // The extra session is only a convenience, so a failed lookup is logged and not passed on
        // to the caller.
        svc::log(QStringLiteral("Could not seed last similar session: ") + svc::errorText(e));
    }
}

// Trims and drops duplicates as SelectedSessions::setAll does, but sets no upper limit.
void SelectedComparePlayers::setAll(const std::vector<QString>& ids) {
    std::vector<QString> next;
    for (const auto& raw : ids) {
        const QString id = raw.trimmed();
        if (!id.isEmpty() && !selectionContains(next, id)) next.push_back(id);
    }
    setState(std::move(next));
}

// With "GK" chosen, toggling " gk " removes it, and toggling "CB" gives "GK", "CB". Blank input
// changes nothing.
void SelectedComparePositions::toggle(const QString& position) {
    const QString p = position.trimmed();
    if (p.isEmpty()) return;
    auto next = state();
    auto same = [&](const QString& chosen) { return chosen.compare(p, Qt::CaseInsensitive) == 0; };
    if (std::any_of(next.begin(), next.end(), same)) next.erase(std::remove_if(next.begin(), next.end(), same), next.end());
    else next.push_back(p);
    setState(std::move(next));
}

// A const at namespace scope is local to its source file by default; the extern declarations in
// the header are what make these visible elsewhere.
const NotifierProvider<CreateSessionState> createSessionStateProvider;
const NotifierProvider<SelectedSessions> selectedSessionsProvider;
const NotifierProvider<SelectedComparePlayers> selectedComparePlayersProvider;
const NotifierProvider<SelectedComparePositions> selectedComparePositionsProvider;
const NotifierProvider<SelectedComparePlayerScope> selectedComparePlayerScopeProvider;
const NotifierProvider<CompareResultActivityFilter> compareResultActivityFilterProvider;

} // namespace kv
