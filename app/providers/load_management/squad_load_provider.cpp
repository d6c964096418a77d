/*
 * Prepares the data of the squad load screens: a progression series per player, load and recovery
 * lists for the roster, and the filter that picks which players to show. The loaders at the bottom
 * of each path only fetch rows and read the clock; the calculations are separate functions that
 * take the rows and the current time, so they give the same result for the same input. Throughout,
 * an undated row is placed at the current time when rows are ordered or compared. Roster loaders
 * skip a player whose fetch fails and carry on, while the progression loader passes its error on.
 */
#include "app/providers/load_management/squad_load_provider.h"

#include "app/models/coach_player_list_item.h"
#include "app/providers/load_management/load_management_provider.h"
#include "app/providers/players_provider.h"
#include "app/providers/teams/teams_provider.h"
#include "app/providers/service_providers.h"
#include "app/models/load_management/core_load_metrics.h"
#include "app/services/service_support.h"
#include "app/services/session_data_service.h"
#include "app/services/team_service.h"
#include "app/models/team_player_model.h"
#include "platform/base/clock.h"
#include "platform/base/exception_text.h"
#include "platform/state/watch_value.h"

#include <QHash>
#include <QStringList>
#include <algorithm>

namespace kv {

namespace {

// In microseconds, to match microsecondsSinceEpoch().
constexpr int64_t kDayUs = 86400LL * 1000000LL;

DateTime dateOr(const SessionDataModel& row, const DateTime& now) { return loadRowDate(row).value_or(now); }

// A missing key, a null or a value of another type reads as 0, so callers need no checks of their
// own.
double num(const Json& m, const char* key) { return m.contains(key) && m[key].is_number() ? m[key].get<double>() : 0.0; }

// The two lists run in parallel: dates[i] is the date of rows[i], with the current time standing
// in for a missing one.
struct Sorted {
    std::vector<SessionDataModel> rows;
    std::vector<DateTime> dates;
};
Sorted sortedByDate(std::vector<SessionDataModel> rows, const DateTime& now) {
    // Sorts dates with their indexes, so each row is moved once at the end. The sort is stable:
    // rows dated the 3rd, the 1st and the 3rd come out in index order 1, 0, 2.
    std::vector<std::pair<DateTime, size_t>> order;
    order.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) order.emplace_back(dateOr(rows[i], now), i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Sorted s;
    s.rows.reserve(rows.size());
    s.dates.reserve(rows.size());
    for (const auto& [d, i] : order) {
        s.rows.push_back(std::move(rows[i]));
        s.dates.push_back(d);
    }
    return s;
}

// Both ends count. At noon on the 10th with 7 days, noon on the 3rd is inside, a minute earlier is
// not, and anything later than now is outside.
bool inRange(const DateTime& d, const DateTime& now, int days) {
    return d >= now.subtract(Duration::fromDays(days)) && d <= now;
}

} // namespace

// For player p1 and 7 days this gives "p1, 7".
QString LoadProgressionKey::toString() const { return playerId + QStringLiteral(", ") + QString::number(days); }

// The plain form of the rule: for each row, the metric is computed afresh over that row and all
// earlier ones. The work grows with the square of the row count; loadProgressionPoints applies the
// same rule with running sums.
std::vector<LoadDataPoint> loadProgressionPointsDirect(std::vector<SessionDataModel> rows, const DateTime& now, int days) {
    Sorted s = sortedByDate(std::move(rows), now);
    std::vector<LoadDataPoint> out;
    std::vector<const SessionDataModel*> refs;
    for (size_t i = 0; i < s.rows.size(); ++i) {
        // Added before the range check, because a row too old to get a point of its own still
        // counts in the windows of later rows. The pointers stay valid since s.rows no longer
        // changes.
        refs.push_back(&s.rows[i]);
        const Json m = CoreLoadMetrics::calculateEnhancedACWR(LoadRowRefs(refs), loadRowDate(s.rows[i]));
        if (!inRange(s.dates[i], now, days)) continue;
        out.push_back({s.dates[i], num(m, "acute_hmld"), num(m, "chronic_hmld"), num(m, "acute_hie"), num(m, "chronic_hie")});
    }
    return out;
}

std::vector<LoadDataPoint> loadProgressionPoints(std::vector<SessionDataModel> rows, const DateTime& now, int days) {
    Sorted s = sortedByDate(std::move(rows), now);
    const size_t n = s.rows.size();
    std::vector<LoadDataPoint> out;
    // Per row: counted (plausible and dated), its HMLD and HIE.
    std::vector<char> counted(n);
    std::vector<double> hmld(n), hie(n);
    for (size_t i = 0; i < n; ++i) {
        const SessionDataModel& r = s.rows[i];
        // Decided once per row, so that a row is taken out of the sums below exactly when it was
        // put in.
        counted[i] = CoreLoadMetrics::_isPlausibleForLoad(r) && loadRowDate(r).has_value();
        hmld[i] = r.hmld_distance_m.value_or(0);
        hie[i] = double(r.hie_count.value_or(0));
    }
    // Windows [date − 7 d, date] and [date − 28 d, date] over rows 0..i, kept as running sums.
    size_t acuteFrom = 0, chronicFrom = 0;
    // Dates ascend, so the two window starts only move forward and each row enters and leaves a
    // sum at most once.
    double acuteH = 0, acuteI = 0, chronicH = 0, chronicI = 0;
    std::vector<const SessionDataModel*> refs;
    for (size_t i = 0; i < n; ++i) {
        // Row i goes in before the windows are trimmed. Its own date is never before the window
        // start, so the loops below stop at it at the latest.
        if (counted[i]) {
            acuteH += hmld[i], acuteI += hie[i], chronicH += hmld[i], chronicI += hie[i];
        }
        const DateTime& d = s.dates[i];
        const bool dated = loadRowDate(s.rows[i]).has_value();
        if (!dated) {
            // An undated row is measured as of now: the direct rule over the rows up to it.
            refs.clear();
            for (size_t j = 0; j <= i; ++j) refs.push_back(&s.rows[j]);
            const Json m = CoreLoadMetrics::calculateEnhancedACWR(LoadRowRefs(refs), std::nullopt);
            if (inRange(d, now, days))
                out.push_back({d, num(m, "acute_hmld"), num(m, "chronic_hmld"), num(m, "acute_hie"), num(m, "chronic_hie")});
            // The window starts stay where they are; the next dated row moves them as far as it
            // needs.
            continue;
        }
        const int64_t at = d.microsecondsSinceEpoch();
        // The strict comparison keeps a row exactly seven days old. With 500 on day 0, 300 on day
        // 7 and 100 on day 8, the acute sum is 800 on day 7 and 400 on day 8, when day 0 has
        // dropped out.
        while (acuteFrom <= i && s.dates[acuteFrom].microsecondsSinceEpoch() < at - 7 * kDayUs) {
            if (counted[acuteFrom]) acuteH -= hmld[acuteFrom], acuteI -= hie[acuteFrom];
            ++acuteFrom;
        }
        while (chronicFrom <= i && s.dates[chronicFrom].microsecondsSinceEpoch() < at - 28 * kDayUs) {
            if (counted[chronicFrom]) chronicH -= hmld[chronicFrom], chronicI -= hie[chronicFrom];
            ++chronicFrom;
        }
        // Only the output is limited to the range; the sums above have already taken the row in.
        if (!inRange(d, now, days)) continue;
        // The chronic load is the 28-day total as a weekly average, comparable with the 7-day
        // acute one: 1000 this week and 100 twenty days ago give 1000 against 1100 / 4 = 275.
        out.push_back({d, acuteH, chronicH / 4, acuteI, chronicI / 4});
    }
    return out;
}

std::vector<LoadDataPoint> loadProgressionOf(std::vector<SessionDataModel> rows, const DateTime& now, int days) {
    if (rows.empty()) return {};
    // Must come before the next line, which moves the rows away.
    const EnhancedAcwr today = CoreLoadMetrics::enhancedACWR(loadRowRefs(rows), now);
    std::vector<LoadDataPoint> out = loadProgressionPoints(std::move(rows), now, days);
    // With no row in the range, no point for today is added either, so the series stays empty.
    if (out.empty()) return out;
    // The series ends on today's loads, the ones the player's other load figures show.
    const LoadDataPoint last{now, today.acuteHmld, today.chronicHmld, today.acuteHie, today.chronicHie};
    // A row dated exactly now, or an undated one, already ends the series at this moment;
    // replacing its point avoids two points on one date.
    if (out.back().date == now) out.back() = last;
    else out.push_back(last);
    return out;
}

namespace {

QCoro::Task<std::vector<LoadDataPoint>> progressionLoad(Ref ref, LoadProgressionKey key) {
    if (key.playerId.isEmpty()) co_return {};
    const std::shared_ptr<SessionDataService> service = ref.read(sessionDataServiceProvider);
    const DateTime now = Clock::instance().now().toLocal();
    // The first day of the range needs the 28 days before it for its chronic load, so a range of
    // 30 days fetches 58.
    const DateTime start = now.subtract(Duration::fromDays(key.days + 28));
    try {
        std::vector<SessionDataModel> rows = co_await service->getSessionDataByPlayer(key.playerId, 200, start);
        // The clock is read again after the fetch, so the series ends at the time it is computed,
        // not when the request was sent.
        co_return loadProgressionOf(std::move(rows), Clock::instance().now().toLocal(), key.days);
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("Error loading load progression data: ") + exceptionText(e));
        throw;
    }
}

// The latest row not after now, else the first.
const SessionDataModel* latestOf(const std::vector<SessionDataModel>& rows, const DateTime& now, bool newestByDate) {
    // With newestByDate every row is compared; without it the first row not in the future is
    // taken, which relies on the caller's order. For rows dated last week and then yesterday, the
    // first way picks yesterday and the second last week. An undated row counts as now and so
    // beats the past ones.
    const SessionDataModel* best = nullptr;
    for (const SessionDataModel& r : rows) {
        const DateTime d = dateOr(r, now);
        if (d > now) continue;
        if (!newestByDate) return &r;
        if (!best || d > dateOr(*best, now)) best = &r;
    }
    // Past this point there are either no rows, which gives null, or only rows dated in the
    // future.
    if (best) return best;
    if (rows.empty()) return nullptr;
    if (!newestByDate) return &rows.front();
    best = &rows.front();
    for (const SessionDataModel& r : rows)
        if (dateOr(r, now) > dateOr(*best, now)) best = &r;
    return best;
}

// Rounds down and never goes below zero: 47 hours is 1 day, and a date in the future is 0.
int wholeDays(const DateTime& from, const DateTime& to) {
    const int64_t us = to.microsecondsSinceEpoch() - from.microsecondsSinceEpoch();
    return us <= 0 ? 0 : int(us / kDayUs);
}

QCoro::Task<std::vector<PlayerLoadData>> squadLoadLoad(Ref ref) {
    const std::vector<CoachPlayerListItem> roster = co_await watchValue(ref, coachPlayersProvider);
    const std::shared_ptr<SessionDataService> service = ref.read(sessionDataServiceProvider);
    std::vector<PlayerLoadData> out;
    // Players are fetched one after another, in roster order, which the result keeps.
    for (const CoachPlayerListItem& item : roster) {
        if (!item.player.id) continue;
        try {
            const DateTime now = Clock::instance().now().toLocal();
            const std::vector<SessionDataModel> rows =
                co_await service->getSessionDataByPlayer(*item.player.id, 500, now.subtract(Duration::fromDays(28)));
            // Reached only when the fetch succeeded; a player whose fetch throws is logged and
            // missing from the list, while one without rows is still listed.
            out.push_back(playerLoadDataOf(item.player, rows, Clock::instance().now().toLocal()));
        } catch (const std::exception& e) {
            svc::log(QStringLiteral("Error loading data for player ") + item.player.displayName() + QStringLiteral(": ") +
                     exceptionText(e));
        }
    }
    co_return out;
}

QCoro::Task<std::vector<PlayerRecoveryData>> squadRecoveryLoad(Ref ref) {
    const std::vector<CoachPlayerListItem> roster = co_await watchValue(ref, coachPlayersProvider);
    const std::shared_ptr<SessionDataService> service = ref.read(sessionDataServiceProvider);
    std::vector<PlayerRecoveryData> out;
    for (const CoachPlayerListItem& item : roster) {
        if (!item.player.id) continue;
        try {
            // No start date is given, unlike for the load list, so a player whose last session is
            // months old still gets a day count.
            const std::vector<SessionDataModel> rows = co_await service->getSessionDataByPlayer(*item.player.id, 5);
            out.push_back(recoveryOf(item.player, rows, Clock::instance().now().toLocal()));
        } catch (const std::exception& e) {
            svc::log(QStringLiteral("Error loading recovery data for player ") + item.player.displayName() + QStringLiteral(": ") +
                     exceptionText(e));
        }
    }
    co_return out;
}

} // namespace

PlayerLoadData playerLoadDataOf(const PlayerModel& player, const std::vector<SessionDataModel>& rows, const DateTime& now) {
    PlayerLoadData d;
    d.player = player;
    // Without rows the remaining fields keep the defaults of the type.
    if (rows.empty()) return d;
    d.hasData = true;
    const Json m = CoreLoadMetrics::calculateEnhancedACWR(rows, now);
    d.acwr = num(m, "combined_acwr");
    d.acuteLoad = num(m, "acute_hmld");
    d.chronicLoad = num(m, "chronic_hmld");
    d.riskRating = m.contains("risk_level") && m["risk_level"].is_string() ? QString::fromStdString(m["risk_level"].get<std::string>())
                                                                            : QStringLiteral("INSUFFICIENT_DATA");
    // Compares all rows by date, so the order of the rows does not matter here.
    const SessionDataModel* latest = latestOf(rows, now, true);
    const std::optional<DateTime> last = latest ? loadRowDate(*latest) : std::nullopt;
    // An undated latest row gives 0 days, while the two scores below receive the missing date
    // itself and not the current time.
    d.daysSinceLastSession = wholeDays(last.value_or(now), now);
    const auto refs = loadRowRefs(rows);
    d.fatigueValue = CoreLoadMetrics::calculateFatigueIndexAt(refs, last, now);
    d.recoveryValue = CoreLoadMetrics::calculateRecoveryScoreAt(refs, last, now);
    return d;
}

// Each band includes its upper limit: 0 to 2 days is optimal, 3 and 4 moderate, 5 to 7 needs rest,
// and 8 or more at risk. No day count means unknown.
RecoveryStatus recoveryStatusFor(std::optional<int> days) {
    if (!days) return RecoveryStatus::unknown;
    if (*days <= 2) return RecoveryStatus::optimal;
    if (*days <= 4) return RecoveryStatus::moderate;
    if (*days <= 7) return RecoveryStatus::needsRest;
    return RecoveryStatus::atRisk;
}

PlayerRecoveryData recoveryOf(const PlayerModel& player, const std::vector<SessionDataModel>& rows, const DateTime& now) {
    PlayerRecoveryData d;
    d.player = player;
    if (rows.empty()) return d;
    // Cannot be null, since the rows are not empty. The first row not in the future is taken, so
    // the rows should come newest first.
    const SessionDataModel* latest = latestOf(rows, now, false);
    d.daysSinceLastSession = wholeDays(dateOr(*latest, now), now);
    d.status = recoveryStatusFor(d.daysSinceLastSession);
    return d;
}

QString loadInitials(const QString& displayName) {
    // Empty parts are skipped, so doubled spaces do no harm and each word has a first character to
    // take: "anna  maria lee" gives "AM", and a blank name "?".
    const QStringList words = displayName.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString out;
    for (int i = 0; i < std::min<qsizetype>(2, words.size()); ++i) out += words[i].at(0);
    return out.isEmpty() ? QStringLiteral("?") : out.toUpper();
}

const FutureProviderFamily<std::vector<LoadDataPoint>, LoadProgressionKey> loadProgressionProvider(
    QStringLiteral("loadProgressionProvider"), &progressionLoad);
const FutureProvider<std::vector<PlayerLoadData>> squadLoadProvider(QStringLiteral("squadLoadProvider"), &squadLoadLoad);
const FutureProvider<std::vector<PlayerRecoveryData>> squadRecoveryProvider(QStringLiteral("squadRecoveryProvider"), &squadRecoveryLoad);

void reloadLoadManagement(ProviderContainer* container, std::optional<QString> teamId) {
    container->invalidate(teamsProvider);
    // Only the readiness summary in use is dropped: the team's, along with its member list, or the
    // coach's when no team is chosen. The squad lists below cover the whole roster and are dropped
    // either way.
    if (teamId) {
        container->invalidate(teamReadinessProvider(*teamId));
        container->invalidate(loadTeamMembersProvider(*teamId));
    }
    else container->invalidate(coachReadinessProvider);
    container->invalidate(squadLoadProvider);
    container->invalidate(squadRecoveryProvider);
    // The whole family goes, because series may be held for several players and day ranges.
    container->invalidateFamily(loadProgressionProvider);
}

// Case does not matter, and any level not listed, "INSUFFICIENT_DATA" included, becomes noData.
LoadRisk loadRiskOf(const QString& level) {
    const QString l = level.toUpper();
    if (l == QLatin1String("OPTIMAL")) return LoadRisk::ready;
    if (l == QLatin1String("ELEVATED_RISK")) return LoadRisk::elevated;
    if (l == QLatin1String("HIGH_RISK")) return LoadRisk::high;
    if (l == QLatin1String("LOW_LOAD")) return LoadRisk::lowLoad;
    return LoadRisk::noData;
}

// A filter other than these three keeps everyone. Players with a low load or no data therefore
// appear only when no risk filter applies.
bool loadRiskKeeps(const QString& filter, LoadRisk risk) {
    if (filter == QLatin1String("READY")) return risk == LoadRisk::ready;
    if (filter == QLatin1String("ELEVATED")) return risk == LoadRisk::elevated;
    if (filter == QLatin1String("HIGH")) return risk == LoadRisk::high;
    return true;
}

// Joins the two lists by player id and keeps a player who passes the team, recency and risk tests
// together. Players without an id cannot be matched and are left out.
QSet<QString> loadPlayersKept(const std::vector<PlayerLoadData>& loads, const std::vector<PlayerRecoveryData>& recovery,
                              const LoadFilters& filters, const std::optional<std::vector<QString>>& teamMembers) {
    QHash<QString, std::optional<int>> lastSession;
    for (const PlayerRecoveryData& r : recovery)
        if (r.player.id) lastSession.insert(*r.player.id, r.daysSinceLastSession);
    QSet<QString> members;
    // If a team is chosen but its members are not available, the set stays empty and nobody is
    // kept.
    if (filters.teamId && teamMembers)
        for (const QString& id : *teamMembers) members.insert(id);
    QSet<QString> out;
    for (const PlayerLoadData& d : loads) {
        if (!d.player.id) continue;
        const QString& id = *d.player.id;
        if (filters.teamId && !members.contains(id)) continue;
        // An id missing from the recovery list yields an empty value, so that player is dropped
        // just like one without sessions. With a range of 7, a last session 7 days ago is kept and
        // one 8 days ago is not.
        const std::optional<int> days = lastSession.value(id);
        if (!days || *days > filters.rangeDays) continue;
        if (!loadRiskKeeps(filters.risk, loadRiskOf(d.riskRating))) continue;
        out.insert(id);
    }
    return out;
}

namespace {
QCoro::Task<std::vector<QString>> loadTeamMembersLoad(Ref ref, QString teamId) {
    const std::shared_ptr<TeamService> service = ref.read(teamServiceProvider);
    const std::vector<TeamPlayerModel> members = co_await service->getTeamPlayers(teamId);
    // Members without a player id are left out, since the filter compares ids.
    std::vector<QString> ids;
    for (const TeamPlayerModel& m : members)
        if (m.player_id) ids.push_back(*m.player_id);
    co_return ids;
}
} // namespace

const FutureProviderFamily<std::vector<QString>, QString> loadTeamMembersProvider(QStringLiteral("loadTeamMembersProvider"), &loadTeamMembersLoad);


} // namespace kv
