/*
 * Gathers the console's dashboard: platform counts, a feed of recent activity, a health check and
 * daily usage. Each getter sends one query; activityItemsFrom, usageTrendsFrom and
 * bucketUsageTrends shape replies without network or clock, so fixed data can drive them. Failures
 * are logged and thrown on, except in getSystemHealth, which reports them as a "down" entry. Usage
 * is grouped by local calendar day, while the start time sent with its query is in UTC.
 */
#include "app/services/admin_analytics_service.h"

#include "app/services/service_support.h"
#include "app/utils/error_texts.h"
#include "platform/base/clock.h"

#include <algorithm>
#include <chrono>
#include <QDate>
#include <map>
#include <set>

namespace kv {

namespace {

// getPlatformStats reads these aliases by name through countOf, which gives 0 for one it can't
// find, so a rename has to be made in both places. newCoachesThisWeek counts disabled users too,
// unlike totalCoaches.
const char* const kGetPlatformStats = R"(query GetPlatformStats($oneDayAgo: timestamptz, $sevenDaysAgo: timestamptz, $thirtyDaysAgo: timestamptz) {
  totalCoaches: user_aggregate(where: {role_id: {_eq: 2}, disabled: {_eq: false}}) { aggregate { count } }
  totalTeams: teams_aggregate(where: {deleted_at: {_is_null: true}}) { aggregate { count } }
  totalPlayers: players_aggregate(where: {team_id: {_is_null: false}}) { aggregate { count } }
  totalSessions: sessions_aggregate(where: {deleted_at: {_is_null: true}}) { aggregate { count } }
  totalPods: pod_aggregate(where: {status: {_eq: "active"}}) { aggregate { count } }
  activeCoachesToday: user_aggregate(where: {role_id: {_eq: 2}, disabled: {_eq: false}, last_sign_in_at: {_gte: $oneDayAgo}}) { aggregate { count } }
  sessionsToday: sessions_aggregate(where: {deleted_at: {_is_null: true}, created_at: {_gte: $oneDayAgo}}) { aggregate { count } }
  sessionsThisWeek: sessions_aggregate(where: {deleted_at: {_is_null: true}, created_at: {_gte: $sevenDaysAgo}}) { aggregate { count } }
  sessionsThisMonth: sessions_aggregate(where: {deleted_at: {_is_null: true}, created_at: {_gte: $thirtyDaysAgo}}) { aggregate { count } }
  newCoachesThisWeek: user_aggregate(where: {role_id: {_eq: 2}, created_at: {_gte: $sevenDaysAgo}}) { aggregate { count } }
  newTeamsThisWeek: teams_aggregate(where: {deleted_at: {_is_null: true}, created_at: {_gte: $sevenDaysAgo}}) { aggregate { count } }
})";

// The limit applies to each list by itself, since the newest entries may all come from one of
// them; with 20, up to 60 rows arrive and activityItemsFrom cuts the merged feed.
const char* const kGetRecentActivity = R"(query GetRecentActivity($limit: Int = 20) {
  sessions(where: {deleted_at: {_is_null: true}}, order_by: {created_at: desc}, limit: $limit) {
    id name created_at sport user_id
    coach: user { id name surname }
  }
  teams(where: {deleted_at: {_is_null: true}}, order_by: {created_at: desc}, limit: $limit) {
    id name created_at sport coach_user_id
    coach { id name surname }
  }
  users: user(where: {role_id: {_eq: 2}}, order_by: {created_at: desc}, limit: $limit) {
    id name surname email created_at
  }
})";

// __typename is answered from the schema, so the ping needs no table.
const char* const kHealthPing = "query HealthPing { __typename }";

// A user row holds just the latest sign-in, so a coach's earlier days show up only through
// sessions they created.
const char* const kGetUsageTrends = R"(query GetUsageTrends($timeago: timestamptz) {
  sessions(where: {deleted_at: {_is_null: true}, created_at: {_gte: $timeago}}, order_by: {created_at: asc}) { created_at id user_id }
  user(where: {role_id: {_eq: 2}, disabled: {_eq: false}, last_sign_in_at: {_gte: $timeago}}, order_by: {last_sign_in_at: asc}) { last_sign_in_at id }
})";

// The steady clock does not jump when the system time is set, so differences can't come out
// negative; a single reading means nothing on its own.
int64_t steadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A missing or null step on the way to the count gives 0. A count of another type, such as text,
// makes get throw instead, and getPlatformStats logs that and passes it on.
int64_t countOf(const Json& data, const char* alias) {
    const Json* a = svc::field(data, alias);
    if (!a || !a->is_object()) return 0;
    auto agg = a->find("aggregate");
    if (agg == a->end() || !agg->is_object()) return 0;
    auto count = agg->find("count");
    if (count == agg->end() || count->is_null()) return 0;
    return count->get<int64_t>();
}

// Trimming removes the space left by a missing part: no name and surname "B" give "B", and with
// both missing the result is empty.
QString personName(const Json& person) {
    return (row::optString(person, "name").value_or(QString()) + QLatin1Char(' ') +
            row::optString(person, "surname").value_or(QString())).trimmed();
}

QString coachName(const Json& r) {
    const Json* coach = row::optObject(r, "coach");
    // The fallback stands for a missing coach object only; a coach without any names gives an
    // empty string.
    return coach ? personName(*coach) : QStringLiteral("Unknown Coach");
}

QString quotedName(const Json& r) {
    const std::optional<QString> name = row::optString(r, "name");
    return QLatin1Char('"') + name.value_or(QStringLiteral("Untitled")) + QLatin1Char('"');
}

// One entry of the feed from a row of one of its three lists.
ActivityItem activityItem(const Json& r, const char* type, QString userName, QString description, const char* userIdKey) {
    ActivityItem a;
    a.id = a.relatedId = row::optString(r, "id").value_or(QString());
    a.type = QString::fromLatin1(type);
    a.userName = std::move(userName);
    a.description = std::move(description);
    a.userId = row::optString(r, userIdKey);
    a.timestamp = row::reqDateTime(r, "created_at");
    return a;
}

} // namespace

// An empty stopwatch selects the steady clock. One passed in has to count milliseconds, as
// getSystemHealth compares the difference with 2000.
AdminAnalyticsService::AdminAnalyticsService(ClientSource client, Stopwatch stopwatch)
    : client_(std::move(client)), stopwatch_(stopwatch ? std::move(stopwatch) : Stopwatch(&steadyMilliseconds)) {}

QCoro::Task<std::optional<PlatformStats>> AdminAnalyticsService::getPlatformStats() {
    try {
        Json variables = {{"oneDayAgo", svc::consoleWindowStart(Duration::fromSeconds(86400)).toStdString()},
                          {"sevenDaysAgo", svc::consoleWindowStart(Duration::fromSeconds(604800)).toStdString()},
                          {"thirtyDaysAgo", svc::consoleWindowStart(Duration::fromSeconds(2592000)).toStdString()}};
        QueryResult result = co_await svc::adminQuery(client_(), QString::fromUtf8(kGetPlatformStats), std::move(variables));
        svc::throwOnError(result, QStringLiteral("[AdminAnalyticsService] Error fetching platform stats: "));
        // No object and no error means no figures at all, which the caller can tell from a set of
        // zeros.
        if (!result.data.is_object()) co_return std::nullopt;
        const Json& d = result.data;
        PlatformStats s;
        s.totalCoaches = countOf(d, "totalCoaches");
        s.totalTeams = countOf(d, "totalTeams");
        s.totalPlayers = countOf(d, "totalPlayers");
        s.totalSessions = countOf(d, "totalSessions");
        s.totalPods = countOf(d, "totalPods");
        s.activeCoachesToday = countOf(d, "activeCoachesToday");
        s.sessionsToday = countOf(d, "sessionsToday");
        s.sessionsThisWeek = countOf(d, "sessionsThisWeek");
        s.sessionsThisMonth = countOf(d, "sessionsThisMonth");
        s.newCoachesThisWeek = countOf(d, "newCoachesThisWeek");
        s.newTeamsThisWeek = countOf(d, "newTeamsThisWeek");
        co_return s;
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("[AdminAnalyticsService] Error in getPlatformStats: ") + svc::errorText(e));
        throw;
    }
}

std::vector<ActivityItem> activityItemsFrom(const Json& data, std::size_t limit) {
    const char* const owner = "[AdminAnalyticsService]";
    std::vector<ActivityItem> items;
    auto add = [&items](std::vector<ActivityItem> part) { items.insert(items.end(), part.begin(), part.end()); };
    add(svc::convertRows<ActivityItem>(data, "sessions", owner, [](const Json& r) {
        const QString coach = coachName(r);
        return activityItem(r, "session", coach, coach + QStringLiteral(" created session ") + quotedName(r), "user_id");
    }));
    add(svc::convertRows<ActivityItem>(data, "teams", owner, [](const Json& r) {
        const QString coach = coachName(r);
        return activityItem(r, "team", coach, coach + QStringLiteral(" created team ") + quotedName(r), "coach_user_id");
    }));
    add(svc::convertRows<ActivityItem>(data, "users", owner, [](const Json& r) {
        const QString name = personName(r);
        return activityItem(r, "user", name, QStringLiteral("New coach registered: ") + name, "id");
    }));
    // Newest first. Being stable, the sort keeps sessions before teams before users at equal
    // times: with a limit of 2, a session and a user at 10:00 and a team at 11:00 give the team,
    // then the session.
    std::stable_sort(items.begin(), items.end(),
                     [](const ActivityItem& a, const ActivityItem& b) { return a.timestamp.isAfter(b.timestamp); });
    // The check matters because resize would pad a shorter list with blank items.
    if (items.size() > limit) items.resize(limit);
    return items;
}

QCoro::Task<std::vector<ActivityItem>> AdminAnalyticsService::getRecentActivity() {
    try {
        Json variables = {{"limit", 20}};
        QueryResult result = co_await svc::adminQuery(client_(), QString::fromUtf8(kGetRecentActivity), std::move(variables));
        svc::throwOnError(result, QStringLiteral("[AdminAnalyticsService] Error fetching recent activity: "));
        co_return activityItemsFrom(result.data);
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("[AdminAnalyticsService] Error in getRecentActivity: ") + svc::errorText(e));
        throw;
    }
}

QCoro::Task<std::vector<SystemHealth>> AdminAnalyticsService::getSystemHealth() {
    // The copy lives in the coroutine's frame, so the second reading does not reach back into the
    // service after the wait.
    Stopwatch stopwatch = stopwatch_;
    SystemHealth h;
    h.component = QStringLiteral("GraphQL API");
    // Started before the client is fetched, so that time counts too.
    const int64_t started = stopwatch();
    try {
        Json variables = Json::object();
        QueryResult result = co_await svc::adminQuery(client_(), QString::fromUtf8(kHealthPing), std::move(variables));
        const int64_t ms = stopwatch() - started;
        // Any error in the reply counts as down, however quickly it came.
        if (result.hasException()) {
            h.status = QStringLiteral("down");
            h.message = friendlyGraphQLError(*result.exception);
        } else {
            // The limit is inclusive: 2000 ms is healthy, 2001 ms degraded.
            h.status = ms <= 2000 ? QStringLiteral("healthy") : QStringLiteral("degraded");
            h.message = QStringLiteral("Responded in %1ms").arg(ms);
        }
    } catch (const std::exception& e) {
        h.status = QStringLiteral("down");
        h.message = friendlyGraphQLError(e);
    }
    h.lastChecked = Clock::instance().now().toLocal();
    co_return std::vector<SystemHealth>{h};
}

namespace {

// The calendar day of the wall-clock time where the user is.
QDate wallDate(const DateTime& t) {
    // The wall-clock time as a UTC value: one zone lookup, then plain calendar arithmetic.
    const DateTime wall = DateTime::fromMicrosecondsSinceEpoch(t.microsecondsSinceEpoch() + t.toLocal().timeZoneOffset().inMicroseconds(), true);
    // The offset is that of the moment itself, so summer time is respected: 23:30 UTC on 1 May at
    // two hours ahead becomes 01:30 on 2 May, and the day is 2 May.
    return QDate(wall.year(), wall.month(), wall.day());
}

std::vector<UsageActivity> activitiesOf(const Json& data, const char* table, const char* timeColumn, const char* userColumn) {
    return svc::convertRows<UsageActivity>(data, table, "[AdminAnalyticsService]", [timeColumn, userColumn](const Json& r) {
        return UsageActivity{row::reqDateTime(r, timeColumn), row::optString(r, userColumn).value_or(QString())};
    });
}

} // namespace

// Gives one point per local day from `from` to `to`, both included, with zeros where nothing
// happened. A span of 7 days from 1 May 15:00 to 8 May 15:00 thus gives 8 points.
std::vector<UsageTrendPoint> bucketUsageTrends(const std::vector<UsageActivity>& sessionsCreated,
                                               const std::vector<UsageActivity>& coachSignIns, DateTime from, DateTime to) {
    struct Day {
        UsageTrendPoint point;
        std::set<QString> coaches;
    };
    // Keyed by the local calendar day, so the map's order is the days' order.
    std::map<QDate, Day> days;
    // The returned reference stays valid while days are added, since a map does not move its
    // entries.
    auto dayOf = [&days](QDate d) -> Day& {
        auto [it, fresh] = days.try_emplace(d);
        if (fresh) it->second.point.date = DateTime::local(d.year(), d.month(), d.day());
        return it->second;
    };
    const QDate last = wallDate(to);
    // Days without activity come from this loop. A row dated outside the range adds its own day
    // through dayOf, so the result can be longer.
    for (QDate d = wallDate(from); d <= last; d = d.addDays(1)) dayOf(d);
    for (const UsageActivity& a : sessionsCreated) {
        Day& day = dayOf(wallDate(a.at));
        day.point.sessions += 1;
        // A session without a user still counts as a session but adds no coach.
        if (!a.userId.isEmpty()) day.coaches.insert(a.userId);
    }
    // Sign-ins join the same sets: if one coach creates two sessions and signs in, and another
    // only signs in, the day has 2 sessions and 2 active coaches.
    for (const UsageActivity& a : coachSignIns) dayOf(wallDate(a.at)).coaches.insert(a.userId);
    std::vector<UsageTrendPoint> out;
    out.reserve(days.size());
    for (auto& [key, day] : days) {
        day.point.activeCoaches = int64_t(day.coaches.size());
        out.push_back(day.point);
    }
    return out;
}

std::vector<UsageTrendPoint> usageTrendsFrom(const Json& data, DateTime from, DateTime to) {
    return bucketUsageTrends(activitiesOf(data, "sessions", "created_at", "user_id"), activitiesOf(data, "user", "last_sign_in_at", "id"), from, to);
}

QCoro::Task<std::vector<UsageTrendPoint>> AdminAnalyticsService::getUsageTrends(int days) {
    try {
        // Read once, so the query's lower bound and the buckets share the same instants. The first
        // day is partial, as the rows begin at the time of day of `from` and not at midnight.
        const DateTime now = Clock::instance().now();
        const DateTime from = now.subtract(Duration::fromDays(days));
        Json variables = {{"timeago", from.toUtc().toIso8601String().toStdString()}};
        QueryResult result = co_await svc::adminQuery(client_(), QString::fromUtf8(kGetUsageTrends), std::move(variables));
        svc::throwOnError(result, QStringLiteral("[AdminAnalyticsService] Error fetching usage trends: "));
        co_return usageTrendsFrom(result.data, from, now);
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("[AdminAnalyticsService] Error in getUsageTrends: ") + svc::errorText(e));
        throw;
    }
}

} // namespace kv
