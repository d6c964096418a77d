/*
 * Loads a player's peer benchmark for one category and year, and works out which category the
 * player belongs to now. cohortLoad is a coroutine: it awaits memberships, positions, the player,
 * session figures and benchmark overlays in turn, then runs the funnel on a worker thread. Between
 * these steps it checks that the holder is still mounted. Small readers turn JSON into optional
 * values, and the row parsers build on them to skip incomplete rows. currentPeerGroup is separate
 * and synchronous: it watches player, team and category holders and follows their changes.
 */
#include "app/providers/player_performance/player_cohort_comparison_provider.h"
#include "app/providers/graphql_client_provider.h"

#include "app/providers/players_provider.h"
#include "app/providers/playing_categories_provider.h"
#include "app/providers/teams/teams_provider.h"
#include "app/services/player_cohort_service.h"
#include "app/services/profile_service.h"
#include "app/services/service_support.h"
#include "app/utils/domain_display.h"
#include "platform/base/exception_text.h"

#include <QCoroFuture>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace kv {

namespace {

// Missing, null and non-string values all read as none; an empty string is kept as a value.
std::optional<QString> cohortText(const Json& row, const char* key) {
    auto it = row.find(key);
    if (it == row.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string&>());
}

std::optional<double> cohortNumber(const Json& row, const char* key) {
    auto it = row.find(key);
    if (it == row.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// Goes through double, so a fraction is cut toward zero: 12.9 reads as 12.
std::optional<int> cohortInteger(const Json& row, const char* key) {
    const std::optional<double> v = cohortNumber(row, key);
    if (!v) return std::nullopt;
    return int(*v);
}

std::optional<DateTime> cohortSessionDate(const Json& row) {
    auto s = row.find("session");
    if (s == row.end() || !s->is_object()) return std::nullopt;
    auto d = s->find("date");
    if (d == s->end() || !d->is_string()) return std::nullopt;
    return DateTime::tryParse(std::string_view(d->get_ref<const std::string&>()));
}

// Must be called from inside a catch block: the bare throw rethrows the exception being handled,
// with its original type, once it has been logged. Outside a handler it would end the program.
[[noreturn]] void cohortFail(const QString& what, const std::exception& e) {
    svc::log(QStringLiteral("[CohortComparison] ") + what + QStringLiteral(": ") + exceptionText(e));
    throw;
}

// Called after an await, since the holder may have been dropped while the coroutine was suspended.
// The throw stops the load before it uses ref again or sends the next query. The calls stand
// outside the try blocks, so a dropped load is not logged as a failed query.
void cohortStillWanted(const Ref& ref) {
    if (!ref.mounted()) throw StateError("cohort comparison dropped");
}

// The load needs just the preferred sport from the player, so a failed read becomes none and the
// load goes on without a sport.
QCoro::Task<std::optional<PlayerModel>> cohortPlayer(Ref ref, QString playerId) {
    try {
        co_return co_await ref.container().future(playerByIdProvider(playerId));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// The parameters are taken by value so that they live in the coroutine frame across suspensions; a
// reference to a caller's temporary could dangle after the first await.
QCoro::Task<PlayerPeerBenchmark> cohortLoad(Ref ref, PlayerCohortKey key) {
    const QString since = competitionYearStart(key.year).toIso8601String();
    const QString until = competitionYearEndExclusive(key.year).toIso8601String();
    PlayerCohortService service(ref.read(graphQLClientProvider));

    std::vector<CohortMembershipRow> yearMemberships;
    try {
        // These are the player's own memberships in any category, unlike the next query, which
        // takes one category. They let the result list the categories played even when the player
        // is missing from key.category.
        yearMemberships = cohortMembershipRowsFromJson(co_await service.getPlayerYearMemberships(key.playerId, since, until));
    } catch (const std::exception& e) {
        cohortFail(QStringLiteral("year membership"), e);
    }
    cohortStillWanted(ref);
    std::vector<CohortMembershipRow> memberships;
    try {
        // A large category (tens of thousands of memberships) is read into rows on a worker.
        auto reply = std::make_shared<const Json>(co_await service.getSessionPlayersByCategory(key.category, since, until));
        // The worker shares ownership of the reply, so the JSON stays alive even if the coroutine
        // is destroyed while the parse runs.
        QFuture<std::vector<CohortMembershipRow>> reading = QtConcurrent::run([reply] { return cohortMembershipRowsFromJson(*reply); });
        memberships = co_await reading;
    } catch (const std::exception& e) {
        cohortFail(QStringLiteral("membership"), e);
    }
    cohortStillWanted(ref);

    PositionGroupTable table;
    try {
        ProfileService profile(ref.read(graphQLClientProvider));
        std::vector<Json> rows;
        for (const SportPositionModel& p : co_await profile.getSportPositions(FetchPolicy::cacheFirst)) rows.push_back(p.toMap());
        table = tablePositionGroupsFromRows(rows);
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("[CohortComparison] sport_positions: ") + exceptionText(e));
    }
    cohortStillWanted(ref);
    const std::optional<PlayerModel> player = co_await cohortPlayer(ref, key.playerId);
    cohortStillWanted(ref);
    const std::optional<QString> sport = player ? player->preferred_sport : std::nullopt;
    // Table and sport are captured by copy because this function is also called on the worker
    // thread further down.
    const PositionGroupFn groupFor = [table, sport](const QString& position) { return positionGroupFor(position, sport, table); };

    // With no membership in the category there is nothing to rank, so the funnel runs at once
    // without figures or overlays, which spares two queries.
    if (!playerHasMembership(memberships, key.playerId))
        co_return buildPlayerPeerBenchmark(memberships, groupFor, {}, key.playerId, key.positionFilter, key.year, yearMemberships, {});

    int distinct = 0;
    // The cap limits the sessions whose figures are fetched; the membership list itself is passed
    // on whole. A player whose sessions were all cut therefore has memberships but no figures.
    const std::vector<QString> sessions = cohortSessionsToFetch(memberships, key.playerId, PlayerCohortService::kMaxSessionIds, &distinct);
    if (distinct > PlayerCohortService::kMaxSessionIds)
        svc::log(QStringLiteral("[CohortComparison] ") + key.category + QStringLiteral(": capped at ") +
                 QString::number(PlayerCohortService::kMaxSessionIds) + QStringLiteral(" of ") + QString::number(distinct) +
                 QStringLiteral(" sessions"));
    std::vector<CohortMetricRow> metrics;
    try {
        auto reply = std::make_shared<const Json>(co_await service.getSessionDataForSessions(sessions));
        QFuture<std::vector<CohortMetricRow>> reading = QtConcurrent::run([reply] { return cohortMetricRowsFromJson(*reply); });
        metrics = co_await reading;
    } catch (const std::exception& e) {
        cohortFail(QStringLiteral("rows"), e);
    }
    cohortStillWanted(ref);

    std::vector<AgeBenchmarkOverlay> overlays;
    // The benchmark query takes a sport, so it is skipped without one. A failure is logged and
    // leaves overlays empty, and the comparison is still built.
    if (sport && !sport->isEmpty()) {
        try {
            overlays = benchmarkOverlaysFromJson(co_await service.getPositionAgeBenchmarks(*sport, key.year, key.category));
        } catch (const std::exception& e) {
            svc::log(QStringLiteral("[CohortComparison] overlays: ") + exceptionText(e));
        }
        cohortStillWanted(ref);
    }
    // The funnel over a large cohort takes longer than a frame: on a worker, plain rows in and out.
    QFuture<PlayerPeerBenchmark> building = QtConcurrent::run(
        [m = std::move(memberships), groupFor, r = std::move(metrics), key, y = std::move(yearMemberships), o = std::move(overlays)] {
            // The closure owns all it reads: the row vectors were moved in, the key and group
            // function copied. It does not touch the coroutine's locals.
            return buildPlayerPeerBenchmark(m, groupFor, r, key.playerId, key.positionFilter, key.year, y, o);
        });
    PlayerPeerBenchmark result = co_await building;
    co_return result;
}

std::optional<QString> currentPeerGroup(Ref& ref, const QString& playerId) {
    const AsyncValue<std::optional<PlayerModel>> playerState = ref.watch(playerByIdProvider(playerId));
    std::optional<PlayerModel> player;
    // Loading and failed states both leave the player empty, so the result can be provisional; the
    // watch brings a new computation once data arrives.
    if (playerState.kind() == AsyncValue<std::optional<PlayerModel>>::Kind::data) player = *playerState.valueOrNull();
    const AsyncValue<std::vector<PlayingCategoryModel>> categoryState = ref.watch(playingCategoriesProvider);
    std::vector<PlayingCategoryModel> categories;
    if (categoryState.kind() == AsyncValue<std::vector<PlayingCategoryModel>>::Kind::data) categories = *categoryState.valueOrNull();

    std::optional<QString> text;
    // Records that the team decided the text, apart from the text itself. A list entry with an
    // empty age group must block the player's own one, which a test for empty text would not do.
    bool fromTeam = false;
    if (player && player->team_id && !player->team_id->isEmpty()) {
        const QString teamId = *player->team_id;
        const AsyncValue<TeamModel> team = ref.watch(teamProvider(teamId));
        if (team.kind() == AsyncValue<TeamModel>::Kind::data && team.valueOrNull()->age_group && !team.valueOrNull()->age_group->isEmpty()) {
            text = team.valueOrNull()->age_group;
            fromTeam = true;
        } else {
            // The list is watched only when the team's holder gives no age group; otherwise a
            // change in the list does not touch this result.
            const AsyncValue<std::vector<TeamModel>> teams = ref.watch(teamsProvider);
            if (teams.kind() == AsyncValue<std::vector<TeamModel>>::Kind::data)
                for (const TeamModel& t : *teams.valueOrNull())
                    if (t.id == teamId) {
                        // An empty age group in the list stands (and normalises to none).
                        if (t.age_group) {
                            text = t.age_group;
                            fromTeam = true;
                        }
                        break;
                    }
        }
    }
    // Also reached while the team is still loading, so a player with U18 of their own in a U16
    // team may read as U18 at first.
    if (!fromTeam) text = player ? player->age_group : std::nullopt;
    return normalizePlayingCategoryCode(text, categories);
}

// The rows that name a session and a player; `make(row, session, player)` gives the entry, or
// none to pass the row over.
template <class Entry, class Make>
std::vector<Entry> cohortSessionPlayerRows(const Json& rows, Make make) {
    std::vector<Entry> out;
    if (!rows.is_array()) return out;
    out.reserve(rows.size());
    for (const Json& row : rows) {
        if (!row.is_object()) continue;
        std::optional<QString> session = cohortText(row, "session_id");
        std::optional<QString> player = cohortText(row, "player_id");
        if (!session || !player) continue;
        if (std::optional<Entry> entry = make(row, std::move(*session), std::move(*player))) out.push_back(std::move(*entry));
    }
    return out;
}

} // namespace

QString PlayerCohortKey::toString() const {
    return category + QStringLiteral(", ") + playerId + QStringLiteral(", ") + positionFilter.value_or(QStringLiteral("none")) +
           QStringLiteral(", ") + QString::number(year);
}

std::vector<CohortMembershipRow> cohortMembershipRowsFromJson(const Json& rows) {
    return cohortSessionPlayerRows<CohortMembershipRow>(
        rows, [](const Json& row, QString session, QString player) -> std::optional<CohortMembershipRow> {
            std::optional<DateTime> date = cohortSessionDate(row);
            // The date is required because cohortSessionsToFetch orders sessions by it.
            if (!date) return std::nullopt;
            std::optional<QString> name;
            if (auto p = row.find("player"); p != row.end() && p->is_object()) {
                QStringList parts;
                if (auto f = cohortText(*p, "first_name")) parts << *f;
                if (auto l = cohortText(*p, "last_name")) parts << *l;
                // The join works with one part missing: a lone first name Ann gives Ann, and two
                // blank parts give no name after the trim.
                const QString joined = parts.join(QLatin1Char(' ')).trimmed();
                if (!joined.isEmpty()) name = joined;
            }
            return CohortMembershipRow{std::move(session), std::move(player), std::move(name), cohortText(row, "position"),
                                       cohortText(row, "category_at_session"), date};
        });
}

std::vector<CohortMetricRow> cohortMetricRowsFromJson(const Json& rows) {
    return cohortSessionPlayerRows<CohortMetricRow>(
        rows, [](const Json& row, QString session, QString player) -> std::optional<CohortMetricRow> {
            // A figure that is missing or not a number stays none; as 0 it would count as a real
            // value.
            return CohortMetricRow{std::move(session), std::move(player), cohortNumber(row, "max_speed_ms"),
                                   cohortNumber(row, "distance_per_min"), cohortNumber(row, "total_distance_m"),
                                   cohortNumber(row, "load_score"), cohortNumber(row, "hmld_distance_m"),
                                   cohortNumber(row, "hsr_distance_m"), cohortNumber(row, "sprint_distance_m"),
                                   cohortNumber(row, "accelerations_3ms")};
        });
}

std::vector<AgeBenchmarkOverlay> benchmarkOverlaysFromJson(const Json& rows) {
    std::vector<AgeBenchmarkOverlay> out;
    if (!rows.is_array()) return out;
    for (const Json& row : rows) {
        if (!row.is_object()) continue;
        std::optional<QString> key = cohortText(row, "metric_key");
        std::optional<int> samples = cohortInteger(row, "sample_size");
        // A sample size of 0 is a value and passes; a null or absent one drops the row.
        if (!key || !samples) continue;
        out.push_back({std::move(*key), *samples, cohortNumber(row, "p50"), cohortText(row, "position_group"), cohortText(row, "position"),
                       cohortText(row, "source").value_or(QString()), cohortInteger(row, "competition_year")});
    }
    return out;
}

// Sorts twice. The first sort puts the player's own sessions in front, so the cut falls on the
// others first; the second restores plain date order. With cap 3, own at minute 1 and x, y, z at
// 5, 9, 7, the first order is own, y, z, x; x is cut and the result is y, z, own.
std::vector<QString> cohortSessionsToFetch(const std::vector<CohortMembershipRow>& memberships, const QString& playerId, int cap,
                                           int* distinct) {
    struct Session {
        QString id;
        DateTime date;
        bool own = false;
    };
    std::vector<Session> sessions;
    QHash<QString, size_t> index;
    for (const CohortMembershipRow& m : memberships) {
        // The hash holds positions in the vector, not pointers, which would go stale as the vector
        // grows.
        auto it = index.find(m.sessionId);
        if (it == index.end()) {
            it = index.insert(m.sessionId, sessions.size());
            sessions.push_back({m.sessionId, m.sessionDate.value_or(DateTime()), false});
        }
        // Checked for each row, since the player's own row may come after the one that created the
        // session.
        if (m.playerId == playerId) sessions[*it].own = true;
    }
    if (distinct) *distinct = int(sessions.size());
    std::stable_sort(sessions.begin(), sessions.end(), [](const Session& a, const Session& b) {
        if (a.own != b.own) return a.own;
        return a.date.microsecondsSinceEpoch() > b.date.microsecondsSinceEpoch();
    });
    // A cap of zero or less gives an empty list; the max keeps a negative cap from turning into a
    // huge size_t.
    if (int(sessions.size()) > cap) sessions.resize(size_t(std::max(cap, 0)));
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const Session& a, const Session& b) { return a.date.microsecondsSinceEpoch() > b.date.microsecondsSinceEpoch(); });
    std::vector<QString> out;
    out.reserve(sessions.size());
    for (Session& s : sessions) out.push_back(std::move(s.id));
    return out;
}

const FutureProviderFamily<PlayerPeerBenchmark, PlayerCohortKey> playerCohortComparisonProvider(
    QStringLiteral("playerCohortComparisonProvider"), &cohortLoad);

const ProviderFamily<std::optional<QString>, QString> playerCurrentPeerGroupProvider(&currentPeerGroup);

} // namespace kv
