/*
 * Runs the GraphQL reads behind a coach's home screen and turns the JSON rows into typed records.
 * The query texts are constants built from shared macros, so reads that use the same filter or
 * field set stay in step. The list methods build their variables and hand them to dashList, which
 * sends the query, catches failures and passes the rows to a converter. Some converters work row
 * by row through dashEach, while the load and ranking reads fold many rows into one record per day
 * or player. The summary read has its own path because it returns one object, and loadDashboard
 * gathers several reads into one result.
 */
#include "app/services/dashboard_service.h"

#include "app/models/record_support.h"
#include "app/services/account_reach.h"
#include "app/services/service_support.h"
#include "platform/base/clock.h"

#include <algorithm>
#include <map>

namespace kv {

namespace {

// A player's full-session row: the drill and segment rows (with a drill id) split that same
// recording and are not counted on top of it.
#define KV_DASH_FULL_ROWS "session_data_aggregate(where: {drill_id: {_is_null: true}})"
// Holds the fields calendarSessionFromMap reads, shared by the recent and date-range queries so
// that both can use that one converter.
#define KV_DASH_CALENDAR                                                                                         \
    "id name date start_time activity sport session_intensity session_status expected_duration_minutes template_id"            \
    " session_template { id name } session_players_aggregate { aggregate { count } }"                                \
    " " KV_DASH_FULL_ROWS " { aggregate { count sum { total_distance_m } max { max_speed_ms } } }"

// A player counts when linked by coach_id or through a membership; one who matches both is still
// counted once, as _or filters rows and does not add them up.
const char* const kDashSummary =
    "query GetCoachDashboardSummary($userId: uuid!) { teams_aggregate(where: {_or: [" KV_TEAMS_REACHED("$userId") "]}) {"
    " aggregate { count } } players_aggregate(where: {_or: [{coach_id: {_eq: $userId}}, " KV_PLAYERS_OF_MEMBERSHIPS("$userId") "]}) { aggregate { count } }"
    " sessions_aggregate(where: {_or: [" KV_SESSIONS_REACHED("$userId") "], deleted_at: {_is_null: true}}) { aggregate { count } } }";
// Has a start but no end, and matches sessions by their user_id alone, not by the reach filter
// that the session lists use.
const char* const kDashWeekly =
    "query GetWeeklyLoadSummary($userId: uuid!, $startDate: timestamptz!) { session_data(where: {created_at: {_gte:"
    " $startDate}, drill_id: {_is_null: true}, session: {user_id: {_eq: $userId}, deleted_at: {_is_null: true}}}, order_by: {created_at: desc}) {"
    " id created_at load_score total_distance_m hmld_distance_m session { id date } } }";
const char* const kDashTeams =
    "query GetTeamReadinessDetail($userId: uuid!) { teams(where: {_or: [" KV_TEAMS_REACHED("$userId") "]}, order_by: {name:"
    " asc}) { id name sport team_players_aggregate { aggregate { count } } } }";
// The date range is half-open: a session at exactly $todayEnd belongs to the next day and is left
// out.
const char* const kDashToday =
    "query GetTodaySessions($userId: uuid!, $todayStart: timestamptz!, $todayEnd: timestamptz!) { sessions(where:"
    " {date: {_gte: $todayStart, _lt: $todayEnd}, _or: [" KV_SESSIONS_REACHED("$userId") "], deleted_at: {_is_null: true}}, order_by:"
    " {date: asc}) { id name date activity session_intensity session_status template_id session_template { id name }"
    " session_players_aggregate { aggregate { count } } " KV_DASH_FULL_ROWS " { aggregate { count } } } }";
// Ordered by created_at, not by date, so a session entered just now for next month comes first.
// kDashRecentSessions goes by date and drops upcoming ones.
const char* const kDashRecentActivity =
    "query GetRecentActivity($userId: uuid!) { sessions(where: {_or: [" KV_SESSIONS_REACHED("$userId") "], deleted_at: {_is_null:"
    " true}}, order_by: {created_at: desc}, limit: 5) { id name date activity session_status created_at"
    " session_players_aggregate { aggregate { count } } " KV_DASH_FULL_ROWS " { aggregate { count } } } }";
const char* const kDashRecentSessions =
    "query GetRecentSessions($userId: uuid!, $now: timestamptz!) { sessions(where: {_or: [" KV_SESSIONS_REACHED("$userId") "],"
    " deleted_at: {_is_null: true}, date: {_lt: $now}}, order_by: {date: desc}, limit: 5) { " KV_DASH_CALENDAR " } }";
// Comes back unsorted and without a limit, because a player's rank depends on the sum over their
// rows in the period. A limit here would cut rows before getTopPlayers has added them up.
const char* const kDashTopPlayers =
    "query GetTopPlayersByMetric($userId: uuid!, $startDate: timestamptz!, $endDate: timestamptz!) { session_data("
    "where: {created_at: {_gte: $startDate, _lt: $endDate}, full_or_drill: {_eq: \"FULL\"}, session: {user_id: {_eq:"
    " $userId}, deleted_at: {_is_null: true}}, player_id: {_is_null: false}}) { player_id total_distance_m"
    " max_speed_ms sprint_efforts hmld_distance_m player { id first_name last_name team_players { team { id name } } } } }";
const char* const kDashRange =
    "query GetSessionsByDateRange($userId: uuid!, $startDate: timestamptz!, $endDate: timestamptz!) { sessions(where:"
    " {date: {_gte: $startDate, _lt: $endDate}, _or: [" KV_SESSIONS_REACHED("$userId") "], deleted_at: {_is_null: true}}, order_by:"
    " {date: asc}) { " KV_DASH_CALENDAR " } }";

#undef KV_DASH_CALENDAR
#undef KV_DASH_FULL_ROWS

QString dashLine(const char* method, const char* what) {
    return QString::fromUtf8("[DashboardService] ") + QString::fromUtf8(method) + QString::fromUtf8(what);
}

// Follows the keys one level at a time and gives nullptr when a step is not an object, a key is
// missing or a value is JSON null. The type of the value found is still unchecked. The pointer
// refers into row, so row must outlive it.
const Json* dashAt(const Json& row, std::initializer_list<const char*> path) {
    const Json* cur = &row;
    for (const char* k : path) {
        if (!cur->is_object()) return nullptr;
        auto it = cur->find(k);
        if (it == cur->end() || it->is_null()) return nullptr;
        cur = &*it;
    }
    return cur;
}
// A missing or null aggregate counts as 0, while a count of another type throws, so a changed
// response does not pass for a zero.
int64_t dashCount(const Json& row, const char* aggregate) {
    const Json* v = dashAt(row, {aggregate, "aggregate", "count"});
    if (!v) return 0;
    if (!v->is_number()) throw ServiceException(QString::fromUtf8("count is not a number"));
    return int64_t(v->get<double>());
}
// Keeps "no value" apart from 0: a null sum stays empty. Callers that add values up turn the empty
// case into 0 themselves.
std::optional<double> dashReal(const Json& row, std::initializer_list<const char*> path) {
    const Json* v = dashAt(row, path);
    if (!v) return std::nullopt;
    if (!v->is_number()) throw ServiceException(QString::fromUtf8("value is not a number"));
    return v->get<double>();
}
QString dashText(const Json& row, const char* key) { return row::optString(row, key).value_or(QString()); }
DateTime dashRequiredLocal(const Json& row, const char* key) {
    std::optional<DateTime> t = rec::optLocalTime(row, key);
    if (!t) throw ServiceException(QString::fromUtf8("missing ") + QString::fromUtf8(key));
    return *t;
}
std::optional<QString> dashTemplateName(const Json& row) {
    const Json* v = dashAt(row, {"session_template", "name"});
    return v && v->is_string() ? std::optional<QString>(toQString(v->get<std::string>())) : std::nullopt;
}
// The queries declare timestamptz variables, so moments are sent in UTC and do not depend on the
// device's time zone.
std::string dashUtc(const DateTime& t) { return t.toUtc().toIso8601String().toStdString(); }

// Sends a list query; failures are logged and give an empty list.
template <typename T, typename F>
QCoro::Task<std::vector<T>> dashList(std::shared_ptr<GraphQLClient> client, const char* method, QString document, Json vars, const char* field, F convert) {
    // method and field are kept as bare pointers while the task is suspended, so callers must pass
    // text that outlives it, such as string literals. The other arguments are taken by value and
    // live in the coroutine frame.
    std::optional<QString> failure;
    try {
        QueryResult r = co_await svc::query(client, document, std::move(vars));
        // A query can fail through an exception stored in the result or through one that is
        // thrown; this handles the first before any data is read.
        if (r.exception) {
            svc::log(dashLine(method, " error: ") + r.exception->toString());
            co_return std::vector<T>{};
        }
        // The converter runs inside the try, so if it throws, the caller gets an empty list and
        // not the rows handled so far.
        co_return convert(svc::rowsOf(r.data, field));
    } catch (const std::exception& e) {
        failure = svc::errorText(e);
    }
    svc::log(dashLine(method, " exception: ") + *failure);
    co_return std::vector<T>{};
}

template <typename T>
std::vector<T> dashEach(const std::vector<Json>& rows, T (*fromMap)(const Json&)) {
    return svc::parseRows<T>(rows, "[DashboardService]", fromMap);
}

} // namespace

CalendarSession calendarSessionFromMap(const Json& row) {
    CalendarSession s;
    s.id = dashText(row, "id");
    s.name = dashText(row, "name");
    s.date = dashRequiredLocal(row, "date");
    s.startTime = rec::optLocalTime(row, "start_time");
    s.activity = row::optString(row, "activity");
    s.sport = row::optString(row, "sport");
    row::optString(row, "session_intensity"); // must be text when present
    s.sessionStatus = row::optString(row, "session_status");
    s.expectedDurationMinutes = rec::optWhole(row, "expected_duration_minutes");
    s.templateName = dashTemplateName(row);
    s.playerCount = dashCount(row, "session_players_aggregate");
    s.dataCount = dashCount(row, "session_data_aggregate");
    // Both totals stay empty when no full-session row has a value, which lets a caller tell that
    // from a measured 0.
    s.totalDistanceM = dashReal(row, {"session_data_aggregate", "aggregate", "sum", "total_distance_m"});
    s.maxSpeedMs = dashReal(row, {"session_data_aggregate", "aggregate", "max", "max_speed_ms"});
    return s;
}

TodaySession todaySessionFromMap(const Json& row) {
    TodaySession s;
    s.id = dashText(row, "id");
    s.name = dashText(row, "name");
    s.date = dashRequiredLocal(row, "date");
    s.activity = row::optString(row, "activity");
    s.sessionIntensity = row::optString(row, "session_intensity");
    s.sessionStatus = row::optString(row, "session_status");
    s.templateId = row::optString(row, "template_id");
    s.templateName = dashTemplateName(row);
    s.playerCount = dashCount(row, "session_players_aggregate");
    s.dataCount = dashCount(row, "session_data_aggregate");
    return s;
}

RecentActivity recentActivityFromMap(const Json& row) {
    RecentActivity a;
    a.id = dashText(row, "id");
    a.name = dashText(row, "name");
    a.date = dashRequiredLocal(row, "date");
    a.activity = row::optString(row, "activity");
    a.sessionStatus = row::optString(row, "session_status");
    // Required like the date, but parsed directly with DateTime::parse and not through the
    // local-time helper.
    const std::optional<QString> created = row::optString(row, "created_at");
    if (!created) throw ServiceException(QString::fromUtf8("missing created_at"));
    a.createdAt = DateTime::parse(*created);
    a.playerCount = dashCount(row, "session_players_aggregate");
    a.dataCount = dashCount(row, "session_data_aggregate");
    return a;
}

TeamReadinessDetail teamReadinessDetailFromMap(const Json& row) {
    TeamReadinessDetail t;
    t.id = dashText(row, "id");
    t.name = dashText(row, "name");
    t.sport = dashText(row, "sport");
    t.playerCount = dashCount(row, "team_players_aggregate");
    return t;
}

// Gives no value on failure, so callers can tell that from a coach who really has 0 teams, players
// and sessions.
QCoro::Task<std::optional<CoachDashboardSummary>> DashboardService::getCoachDashboardSummary(QString userId) {
    std::optional<QString> failure;
    try {
        Json vars = {{"userId", userId.toStdString()}};
        QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kDashSummary), std::move(vars));
        svc::throwOnError(r, dashLine("getCoachDashboardSummary", " error: "));
        CoachDashboardSummary s;
        s.teamCount = dashCount(r.data, "teams_aggregate");
        s.playerCount = dashCount(r.data, "players_aggregate");
        s.sessionCount = dashCount(r.data, "sessions_aggregate");
        co_return s;
    } catch (const std::exception& e) {
        failure = svc::errorText(e);
    }
    svc::log(dashLine("getCoachDashboardSummary", " exception: ") + *failure);
    co_return std::nullopt;
}

QCoro::Task<std::vector<DailyLoadSummary>> DashboardService::getWeeklyLoadSummary(QString userId) {
    // Goes back 2419200 seconds, which is 28 days, from the current moment and not from a
    // midnight, so the oldest day can be partial.
    const DateTime start = DateTime::fromMicrosecondsSinceEpoch(Clock::instance().now().microsecondsSinceEpoch() - 2419200LL * 1000000LL);
    Json vars = {{"userId", userId.toStdString()}, {"startDate", dashUtc(start)}};
    co_return co_await dashList<DailyLoadSummary>(client_(), 
        "getWeeklyLoadSummary", QString::fromLatin1(kDashWeekly), std::move(vars), "session_data", [](const std::vector<Json>& rows) {
            std::map<QString, DailyLoadSummary> days;
            for (const Json& row : rows) {
                const std::optional<QString> created = row::optString(row, "created_at");
                if (!created) continue;
                // The key needs a full YYYY-MM-DD; shorter text throws, and dashList then returns
                // an empty list for the whole read.
                if (created->size() < 10) throw ServiceException(QString::fromUtf8("created_at too short"));
                // The day is taken as written in the text, without a time zone conversion. Year,
                // month and day are then cut from positions 0, 5 and 8, past the dashes.
                const QString day = created->left(10);
                // Creates the entry on a day's first row and finds it again on later ones, so
                // loads of 300 and 250 on one day give 550. Days without rows get no entry.
                DailyLoadSummary& d = days[day];
                d.date = DateTime::local(day.left(4).toInt(), day.mid(5, 2).toInt(), day.mid(8, 2).toInt());
                d.totalLoad += dashReal(row, {"load_score"}).value_or(0);
                d.totalDistance += dashReal(row, {"total_distance_m"}).value_or(0);
                // Counts rows, not distinct sessions: two players' rows from one session add 2.
                d.sessionCount += 1;
            }
            std::vector<DailyLoadSummary> out;
            // The map sorts its keys as text, which for YYYY-MM-DD is also time order, so walking
            // it backwards puts the newest day first.
            for (auto it = days.rbegin(); it != days.rend(); ++it) out.push_back(it->second);
            return out;
        });
}

QCoro::Task<std::vector<TeamReadinessDetail>> DashboardService::getTeamReadinessDetail(QString userId) {
    Json vars = {{"userId", userId.toStdString()}};
    co_return co_await dashList<TeamReadinessDetail>(client_(), "getTeamReadinessDetail", QString::fromLatin1(kDashTeams), std::move(vars),
                                                     "teams", [](const std::vector<Json>& rows) { return dashEach(rows, &teamReadinessDetailFromMap); });
}

QCoro::Task<std::vector<TodaySession>> DashboardService::getTodaySessions(QString userId) {
    // The day is the device's local one, with its bounds sent in UTC. Two hours ahead of UTC,
    // local midnight goes out as 22:00 of the day before.
    const DateTime now = Clock::instance().now().toLocal();
    const DateTime start = DateTime::local(now.year(), now.month(), now.day());
    const DateTime end = DateTime::fromMicrosecondsSinceEpoch(start.microsecondsSinceEpoch() + 86400LL * 1000000LL);
    Json vars = {{"userId", userId.toStdString()}, {"todayStart", dashUtc(start)}, {"todayEnd", dashUtc(end)}};
    co_return co_await dashList<TodaySession>(client_(), "getTodaySessions", QString::fromLatin1(kDashToday), std::move(vars), "sessions",
                                              [](const std::vector<Json>& rows) { return dashEach(rows, &todaySessionFromMap); });
}

QCoro::Task<std::vector<RecentActivity>> DashboardService::getRecentActivity(QString userId) {
    Json vars = {{"userId", userId.toStdString()}};
    co_return co_await dashList<RecentActivity>(client_(), "getRecentActivity", QString::fromLatin1(kDashRecentActivity), std::move(vars),
                                                "sessions", [](const std::vector<Json>& rows) { return dashEach(rows, &recentActivityFromMap); });
}

QCoro::Task<std::vector<CalendarSession>> DashboardService::getRecentSessions(QString userId) {
    Json vars = {{"userId", userId.toStdString()}, {"now", dashUtc(Clock::instance().now())}};
    co_return co_await dashList<CalendarSession>(client_(), "getRecentSessions", QString::fromLatin1(kDashRecentSessions), std::move(vars),
                                                 "sessions", [](const std::vector<Json>& rows) { return dashEach(rows, &calendarSessionFromMap); });
}

// Adds up each player's rows in the period, then ranks by total distance. The other figures are
// carried along and do not affect the order.
QCoro::Task<std::vector<PlayerRanking>> DashboardService::getTopPlayers(DateTime startDate, DateTime endDate, QString userId) {
    Json vars = {{"userId", userId.toStdString()}, {"startDate", dashUtc(startDate)}, {"endDate", dashUtc(endDate)}};
    co_return co_await dashList<PlayerRanking>(client_(), 
        "getTopPlayers", QString::fromLatin1(kDashTopPlayers), std::move(vars), "session_data", [](const std::vector<Json>& rows) {
            // Holds the players in the order first met, while index maps an id to its position
            // here. Positions stay valid when push_back moves the vector's storage; pointers would
            // not.
            std::vector<PlayerRanking> order;
            std::map<QString, size_t> index;
            for (const Json& row : rows) {
                const std::optional<QString> id = row::optString(row, "player_id");
                if (!id) continue;
                // The size is read before the push_back, so it is the slot a new player will take:
                // with three held, the fourth gets 3. For a known id, emplace changes nothing and
                // gives the stored slot.
                auto [it, fresh] = index.emplace(*id, order.size());
                if (fresh) {
                    PlayerRanking p;
                    p.playerId = *id;
                    // A missing or null player leaves name and team unset, but the player is still
                    // ranked by id. Names come from the first row met; later rows only add
                    // figures.
                    const Json player = row.value("player", Json());
                    if (player.is_object()) {
                        p.firstName = dashText(player, "first_name");
                        p.lastName = dashText(player, "last_name");
                        // Only the first membership is used, so a player in several teams shows
                        // whichever the response lists first.
                        const Json* memberships = dashAt(player, {"team_players"});
                        if (memberships && memberships->is_array() && !memberships->empty())
                            if (const Json* n = dashAt((*memberships)[0], {"team", "name"}); n && n->is_string())
                                p.teamName = toQString(n->get<std::string>());
                    }
                    order.push_back(p);
                }
                PlayerRanking& p = order[it->second];
                // This sum is the ranking key: rows of 4000 and 3500 m give 7500. Missing figures
                // add 0.
                p.value += dashReal(row, {"total_distance_m"}).value_or(0);
                p.hmldDistance += dashReal(row, {"hmld_distance_m"}).value_or(0);
                p.sprintEfforts += int64_t(dashReal(row, {"sprint_efforts"}).value_or(0));
                p.maxSpeed = std::max(p.maxSpeed, dashReal(row, {"max_speed_ms"}).value_or(0));
            }
            // Being stable, the sort leaves players with equal distance in the order they were
            // first met.
            std::stable_sort(order.begin(), order.end(), [](const PlayerRanking& a, const PlayerRanking& b) { return a.value > b.value; });
            // Cut only after sorting, and only when longer, since resize would otherwise append
            // blank entries.
            if (order.size() > 10) order.resize(10);
            return order;
        });
}

QCoro::Task<std::vector<CalendarSession>> DashboardService::getSessionsByDateRange(DateTime startDate, DateTime endDate,
                                                                                    QString userId) {
    Json vars = {{"userId", userId.toStdString()}, {"startDate", dashUtc(startDate)}, {"endDate", dashUtc(endDate)}};
    co_return co_await dashList<CalendarSession>(client_(), "getSessionsByDateRange", QString::fromLatin1(kDashRange), std::move(vars),
                                                 "sessions", [](const std::vector<Json>& rows) { return dashEach(rows, &calendarSessionFromMap); });
}

QCoro::Task<DashboardLoad> loadDashboard(DashboardService& service, QString userId, DateTime weekStart,
                                         DateTime periodStart, DateTime periodEnd) {
    // Seven days after weekStart, used as an exclusive end: the first instant of the next week is
    // not part of this one.
    const DateTime weekEnd = DateTime::fromMicrosecondsSinceEpoch(weekStart.microsecondsSinceEpoch() + 7LL * 86400LL * 1000000LL);
    // Every task starts at once (tasks run eagerly); none of them throws.
    auto summary = service.getCoachDashboardSummary(userId);
    auto week = service.getSessionsByDateRange(weekStart, weekEnd, userId);
    auto top = service.getTopPlayers(periodStart, periodEnd, userId);
    auto today = service.getTodaySessions(userId);
    auto teams = service.getTeamReadinessDetail(userId);
    auto recent = service.getRecentSessions(userId);
    DashboardLoad load;
    // The awaits only collect results, so the total wait is about that of the slowest read and not
    // the sum. Moving an await up between the calls above would hold back the reads after it.
    load.summary = co_await std::move(summary);
    load.weekSessions = co_await std::move(week);
    load.topPlayers = co_await std::move(top);
    load.today = co_await std::move(today);
    load.teams = co_await std::move(teams);
    load.recent = co_await std::move(recent);
    co_return load;
}

} // namespace kv
