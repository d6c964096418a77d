/*
 * Builds prioritised findings for a coach from each player's recent session rows.
 * `generateInsights` starts the row fetches together, assesses readiness per player, runs four
 * checks on the rows and figures, and then judges the squad from the collected ratios. Each check
 * returns its own list, and a stable sort puts the merged list in priority order. One `time` is
 * taken at the start and passed through, so it stamps every insight and stands in for missing
 * creation dates. Two of the checks reorder the shared rows, so whatever depends on the fetched
 * order has to be read before them.
 */
#include "app/services/load_management/insights_engine.h"
#include "platform/base/log_categories.h"

#include "app/models/acwr_risk.h"
#include "app/models/load_management/readiness_assessment.h"
#include "platform/base/exception_text.h"
#include "platform/base/number_format.h"
#include "platform/base/uuid.h"

#include <QDebug>
#include <algorithm>
#include <exception>

namespace kv {

namespace {

// Sorts by key and moves each row once (rows are large; a sort would move them n log n times).
void sortNewestCreatedFirst(std::vector<SessionDataModel>& rows, const DateTime& time) {
    std::vector<std::pair<int64_t, size_t>> order;
    order.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // A row without `created_at` is treated as created at `time`, which places it ahead of
        // older rows.
        order.emplace_back(rows[i].created_at.value_or(time).microsecondsSinceEpoch(), i);
    }
    // Stability keeps rows with equal timestamps in their incoming order, so sorting again changes
    // nothing.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    bool sorted = true;
    for (size_t i = 0; i < order.size() && sorted; ++i) sorted = order[i].second == i;
    if (sorted) return;
    std::vector<SessionDataModel> out;
    out.reserve(rows.size());
    // Each index occurs once in `order`, so no row is moved from twice.
    for (const auto& [key, i] : order) out.push_back(std::move(rows[i]));
    rows.swap(out);
}

// Case is ignored, and a row without an intensity is not high.
bool isHighIntensity(const SessionDataModel& row) {
    return row.session_intensity && row.session_intensity->compare(QLatin1String("RED"), Qt::CaseInsensitive) == 0;
}

// A missing key, a null and a non-numeric value all come back as absent, so the checks treat them
// alike.
std::optional<double> number(const Json& map, const char* key) {
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

} // namespace

// Passing an id generator replaces the default UUIDs, for instance to get predictable ids.
InsightsEngine::InsightsEngine(std::shared_ptr<InsightRowSource> source, std::function<QString()> newId)
    : source_(std::move(source)), newId_(newId ? std::move(newId) : std::function<QString()>(uuidV4)) {}

// A null `player` makes a squad insight, with neither player id nor name. The player's fields are
// copied, so the insight doesn't depend on the player list afterwards.
CoachInsight InsightsEngine::make(const PlayerModel* player, InsightType type, InsightPriority priority, QString title,
                                  QString description, Json metadata, std::vector<QString> recommendations,
                                  const DateTime& time) const {
    return CoachInsight{
        .id = newId_(),
        .type = type,
        .priority = priority,
        .title = std::move(title),
        .description = std::move(description),
        .playerId = player ? player->id : std::nullopt,
        .playerName = player ? std::optional<QString>(player->displayName()) : std::nullopt,
        .sessionId = std::nullopt,
        .timestamp = time,
        .metadata = std::move(metadata),
        .recommendations = std::move(recommendations),
    };
}

// The result holds pointers into `*players`, so the caller must keep that vector alive and
// unchanged until it has finished with them.
QCoro::Task<std::vector<InsightsEngine::Fetched>> InsightsEngine::fetchAll(const std::vector<PlayerModel>* players,
                                                                           DateTime time) {
    // Only the chronic window is requested, so every check that follows works on that span at
    // most.
    const DateTime since = time.subtract(Duration::fromSeconds(CoreLoadMetrics::kChronicSeconds));
    std::vector<Fetched> out;
    std::vector<std::optional<QCoro::Task<std::vector<SessionDataModel>>>> tasks;
    out.reserve(players->size());
    tasks.reserve(players->size());
    for (const PlayerModel& p : *players) {
        // A player without an id gets no entry at all, but still counts in the squad total.
        if (!p.id) continue;
        out.push_back(Fetched{&p, std::nullopt, {}});
        // QCoro tasks start running when they are created, so this loop launches all the fetches
        // before the first is awaited.
        try {
            tasks.emplace_back(source_->getSessionDataByPlayer(*p.id, kRowLimit, since));
        } catch (...) {
            // The empty slot keeps `tasks` and `out` index-aligned, which the awaiting loop relies
            // on to store each result with its player.
            tasks.emplace_back(std::nullopt);
            out.back().error = exceptionText(std::current_exception());
        }
    }
    for (size_t i = 0; i < tasks.size(); ++i) {
        if (!tasks[i]) continue;
        std::exception_ptr failure;
        // A failure is recorded for this player only. `rows` stays absent and the loop goes on to
        // await the remaining tasks.
        try {
            out[i].rows = co_await std::move(*tasks[i]);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) out[i].error = exceptionText(failure);
    }
    co_return out;
}

// `players` is taken by value so that the coroutine frame owns it. The pointers in `fetched` and
// `acwrs` then stay valid across the await.
QCoro::Task<std::vector<CoachInsight>> InsightsEngine::generateInsights(std::vector<PlayerModel> players) {
    const DateTime time = Clock::instance().now().toLocal();
    std::vector<CoachInsight> insights;

    // One fetch per player; the squad check reads the readiness computed here.
    std::vector<Fetched> fetched = co_await fetchAll(&players, time);
    std::vector<std::pair<const PlayerModel*, std::optional<double>>> acwrs;
    for (Fetched& f : fetched) {
        const PlayerModel& player = *f.player;
        try {
            // Turns a failed fetch into an exception, so it takes the same logging path as a
            // failing check and the next player still gets processed.
            if (!f.rows) throw std::runtime_error(f.error.toStdString());
            std::vector<SessionDataModel>& rows = *f.rows;
            // A player without rows is skipped before reaching `acwrs`, so they can't be at risk
            // but still enlarge the squad total.
            if (rows.empty()) continue;
            // The front row's date must be read here, while the rows are still in the source's
            // newest-session-first order; the trend and pattern checks below reorder them by
            // `created_at`.
            const ReadinessResult assessed = ReadinessAssessment::assess(rows, loadRowDate(rows.front()));
            const InsightReadiness readiness{assessed.acwr, assessed.acuteLoad, assessed.chronicLoad};
            // Recorded before the checks run, so a check that throws doesn't remove the player
            // from the squad judgement.
            acwrs.emplace_back(&player, assessed.acwr);
            auto add = [&insights](std::vector<CoachInsight> found) {
                for (auto& i : found) insights.push_back(std::move(i));
            };
            // Findings are appended check by check, so those gathered before a later check throws
            // are kept.
            add(injuryRisksOf(player, readiness, time));
            add(_identifyPerformanceTrends(player, rows, time));
            add(trainingRecommendationsOf(player, rows, readiness, time));
            add(_findNoteworthyPatterns(player, rows, time));
        } catch (const std::exception& e) {
            qCDebug(kvServices).noquote() << "Error generating insights for player " + player.displayName() + ": " + exceptionText(e);
        }
    }

    // The total is the whole list passed in, including players with no id, no rows or a failed
    // fetch.
    std::vector<CoachInsight> squad = _detectTeamWideFatigue(acwrs, int64_t(players.size()), time);
    for (auto& i : squad) insights.push_back(std::move(i));

    // Smaller enum values come first, so the order in which `InsightPriority` is declared matters.
    // Ties keep player order, then check order, with the squad insight after player insights of
    // the same priority.
    std::stable_sort(insights.begin(), insights.end(),
                     [](const CoachInsight& a, const CoachInsight& b) { return a.priority < b.priority; });
    co_return insights;
}

// Adapts a JSON map to the typed check; keys that are missing or not numeric become absent
// figures.
std::vector<CoachInsight> InsightsEngine::_detectInjuryRisks(const PlayerModel& player, const Json& readiness,
                                                             const DateTime& time) const {
    return injuryRisksOf(player, {number(readiness, "acwr"), number(readiness, "acute_load"), number(readiness, "chronic_load")},
                         time);
}

std::vector<CoachInsight> InsightsEngine::injuryRisksOf(const PlayerModel& player, const InsightReadiness& readiness,
                                                        const DateTime& time) const {
    std::vector<CoachInsight> out;
    const auto acwr = readiness.acwr;
    // Without a ratio the load spike check below is skipped as well, even if both loads are known.
    if (!acwr) return out;
    const auto acute = readiness.acuteLoad;
    const auto chronic = readiness.chronicLoad;
    const QString name = player.displayName();

    if (*acwr > AcwrRisk::kHighRiskAbove) {
        // Decides both the priority and the title wording. A ratio of exactly 1.8 still counts as
        // high, not critical.
        const bool veryHigh = *acwr > 1.8;
        Json meta = Json::object();
        meta["acwr"] = *acwr;
        // An unknown load is written as JSON null, so the key is present either way.
        meta["acute_load"] = acute ? Json(*acute) : Json();
        meta["chronic_load"] = chronic ? Json(*chronic) : Json();
        out.push_back(make(&player, InsightType::injuryRisk, veryHigh ? InsightPriority::critical : InsightPriority::high,
                           name + " at " + (veryHigh ? "very high" : "elevated") + " injury risk",
                           "ACWR of " + toStringAsFixed(*acwr, 2) +
                               " exceeds safe threshold of " + toStringAsFixed(AcwrRisk::kHighRiskAbove, 1) + ". Elevated injury risk detected.",
                           std::move(meta),
                           {"Reduce training load by 20-30%", "Consider rest day before next match",
                            "Monitor closely for injury symptoms", "Schedule load review with medical staff"},
                           time));
    }
    // Separate from the check above, so one player can get both insights. The `> 0` test has to
    // come before the division.
    if (acute && chronic && *chronic > 0 && *acute / *chronic > 1.3) {
        // The cast drops the fraction: an acute load of 1500 over a chronic 1000 gives a ratio of
        // 1.5 and a spike of 50.
        const auto spike = static_cast<int64_t>((*acute / *chronic - 1) * 100);
        Json meta = Json::object();
        meta["acute_load"] = *acute;
        meta["chronic_load"] = *chronic;
        meta["spike_percentage"] = spike;
        out.push_back(make(&player, InsightType::injuryRisk, InsightPriority::high, name + " experiencing load spike",
                           "Recent load is " + QString::number(spike) +
                               "% higher than normal baseline. Sudden increases in training load are associated "
                               "with injury risk.",
                           std::move(meta),
                           {"Gradual load increase recommended (10-15% per week)", "Monitor for fatigue and soreness",
                            "Consider recovery session instead of high intensity"},
                           time));
    }
    return out;
}

std::vector<CoachInsight> InsightsEngine::_identifyPerformanceTrends(const PlayerModel& player,
                                                                     std::vector<SessionDataModel>& rows,
                                                                     const DateTime& time) const {
    std::vector<CoachInsight> out;
    // Four rows are the minimum, so that the two newest are compared with a baseline holding at
    // least two others. Returning here leaves the rows in their original order.
    if (rows.size() < 4) return out;
    // The sort must come first, because `rows[0]` and `rows[1]` are read as the two newest.
    sortNewestCreatedFirst(rows, time);
    const double recent = (rows[0].total_distance_m.value_or(0) + rows[1].total_distance_m.value_or(0)) / 2;
    double sum = 0;
    // The baseline covers all rows, the two newest included, which dampens the change: 8000, 8000,
    // 4000 and 4000 m give 8000 against 6000, not against 4000. A missing distance counts as 0 in
    // both averages.
    for (const auto& r : rows) sum += r.total_distance_m.value_or(0);
    const double baseline = sum / double(rows.size());
    // Avoids dividing by zero when no row has any distance.
    if (baseline == 0) return out;
    const QString name = player.displayName();

    if (recent > 1.15 * baseline) {
        // For 8000 against 6000 this is 33, with the fraction cut off.
        const auto pct = static_cast<int64_t>((recent / baseline - 1) * 100);
        Json meta = Json::object();
        meta["recent_avg"] = recent;
        meta["baseline_avg"] = baseline;
        meta["improvement_percent"] = pct;
        out.push_back(make(&player, InsightType::performanceTrend, InsightPriority::medium,
                           name + " showing strong improvement",
                           "Distance metrics up " + QString::number(pct) +
                               "% compared to recent baseline. Consistent performance improvement detected.",
                           std::move(meta),
                           {"Maintain current training intensity", "Consider increased playing time",
                            "Monitor for overtraining as load increases"},
                           time));
    } else if (recent < 0.85 * baseline) {
        // Measured as a share of the baseline: 4500 against 6000 gives 25. Changes within 15%
        // either way produce no insight.
        const auto pct = static_cast<int64_t>((1 - recent / baseline) * 100);
        Json meta = Json::object();
        meta["recent_avg"] = recent;
        meta["baseline_avg"] = baseline;
        meta["decline_percent"] = pct;
        out.push_back(make(&player, InsightType::performanceTrend, InsightPriority::high,
                           name + " performance declining",
                           "Metrics down " + QString::number(pct) +
                               "% compared to baseline. Performance decline detected over recent sessions.",
                           std::move(meta),
                           {"Check for illness, injury, or personal issues", "Consider reduced training intensity",
                            "Schedule one-on-one discussion", "Review sleep and nutrition habits"},
                           time));
    }
    return out;
}

// Map-based entry to the same check that `generateInsights` calls with typed figures.
std::vector<CoachInsight> InsightsEngine::_generateTrainingRecommendations(const PlayerModel& player,
                                                                           const std::vector<SessionDataModel>& rows,
                                                                           const Json& readiness,
                                                                           const DateTime& time) const {
    return trainingRecommendationsOf(
        player, rows, {number(readiness, "acwr"), number(readiness, "acute_load"), number(readiness, "chronic_load")}, time);
}

std::vector<CoachInsight> InsightsEngine::trainingRecommendationsOf(const PlayerModel& player,
                                                                    const std::vector<SessionDataModel>& rows,
                                                                    const InsightReadiness& readiness,
                                                                    const DateTime& time) const {
    std::vector<CoachInsight> out;
    const QString name = player.displayName();
    // An absent acute load says nothing, while a load of 0 does count as low.
    if (const auto acute = readiness.acuteLoad; acute && *acute < 500) {
        Json meta = Json::object();
        meta["current_load"] = *acute;
        out.push_back(make(&player, InsightType::trainingRecommendation, InsightPriority::medium,
                           name + " may be undertraining",
                           "Recent training load is below recommended threshold. Consider gradually increasing "
                           "training volume.",
                           std::move(meta),
                           {"Gradually increase training volume by 10-15%", "Check for injury or availability issues",
                            "Ensure adequate participation in sessions"},
                           time));
    }
    if (rows.size() >= 2) {
        // The two newest by created_at, without reordering the caller's rows.
        const SessionDataModel* latest = nullptr;
        const SessionDataModel* previous = nullptr;
        for (const auto& r : rows) {
            const DateTime d = r.created_at.value_or(time);
            if (!latest || d > latest->created_at.value_or(time)) {
                previous = latest;
                latest = &r;
            } else if (!previous || d > previous->created_at.value_or(time)) {
                previous = &r;
            }
        }
        if (isHighIntensity(*latest) && isHighIntensity(*previous)) {
            // The gap is between creation times, in whole hours: 47 h 59 min counts as 47 and is
            // reported, while exactly 48 hours is not.
            const int64_t hours = latest->created_at.value_or(time).difference(previous->created_at.value_or(time)).inHours();
            if (hours < 48) {
                Json meta = Json::object();
                meta["hours_between"] = hours;
                out.push_back(make(&player, InsightType::trainingRecommendation, InsightPriority::high,
                                   "Insufficient recovery time for " + name,
                                   "Two high-intensity sessions within 48 hours detected. Inadequate recovery time "
                                   "may increase injury risk.",
                                   std::move(meta),
                                   {"Schedule 48-72h between high-intensity sessions", "Add recovery session or rest day",
                                    "Monitor for signs of fatigue"},
                                   time));
            }
        }
    }
    return out;
}

std::vector<CoachInsight> InsightsEngine::_findNoteworthyPatterns(const PlayerModel& player,
                                                                  std::vector<SessionDataModel>& rows,
                                                                  const DateTime& time) const {
    std::vector<CoachInsight> out;
    if (rows.empty()) return out;
    // Brings the newest row to the front, which the comparison below needs. After a trend check on
    // four or more rows the order is already right and no row moves; with fewer rows the
    // reordering happens here.
    sortNewestCreatedFirst(rows, time);
    const SessionDataModel& latest = rows.front();
    double bestDistance = 0, bestSpeed = 0;
    // Starts at 1 to leave the newest row out, otherwise it could never beat the best. Missing
    // values count as 0.
    for (size_t i = 1; i < rows.size(); ++i) {
        bestDistance = std::max(bestDistance, rows[i].total_distance_m.value_or(0));
        bestSpeed = std::max(bestSpeed, rows[i].max_speed_ms.value_or(0));
    }
    const QString title = player.displayName() + " achieved personal best!";
    const std::vector<QString> recs{"Celebrate achievement with team", "Monitor for overtraining in subsequent sessions"};
    const double speed = latest.max_speed_ms.value_or(0);
    // Equalling the old best is not a record. Requiring an earlier value above 0 keeps a first
    // measurement, or a single row, from being announced as one.
    if (speed > bestSpeed && bestSpeed > 0) {
        Json meta = Json::object();
        meta["metric"] = "max_speed";
        meta["new_value"] = speed;
        meta["previous_value"] = bestSpeed;
        out.push_back(make(&player, InsightType::noteworthyPattern, InsightPriority::low, title,
                           "New max speed record: " + toStringAsFixed(speed, 1) + " m/s (previous: " +
                               toStringAsFixed(bestSpeed, 1) + " m/s)",
                           std::move(meta), recs, time));
    }
    // Checked independently of speed, so one session can yield two insights with the same title.
    const double distance = latest.total_distance_m.value_or(0);
    if (distance > bestDistance && bestDistance > 0) {
        Json meta = Json::object();
        meta["metric"] = "total_distance";
        meta["new_value"] = distance;
        meta["previous_value"] = bestDistance;
        // The metadata stays in metres and only the text is in kilometres, so 10500 reads as 10.50
        // km.
        out.push_back(make(&player, InsightType::noteworthyPattern, InsightPriority::low, title,
                           "New distance record: " + toStringAsFixed(distance / 1000, 2) + " km (previous: " +
                               toStringAsFixed(bestDistance / 1000, 2) + " km)",
                           std::move(meta), recs, time));
    }
    return out;
}

std::vector<CoachInsight> InsightsEngine::_detectTeamWideFatigue(
    const std::vector<std::pair<const PlayerModel*, std::optional<double>>>& acwrs, int64_t totalPlayers,
    const DateTime& time) const {
    std::vector<CoachInsight> out;
    int64_t count = 0;
    Json names = Json::array();
    for (const auto& [player, acwr] : acwrs) {
        // A player whose ratio is absent is not counted as at risk, yet remains in the total,
        // which lowers the share.
        if (acwr && *acwr > AcwrRisk::kHighRiskAbove) {
            ++count;
            names.push_back(player->displayName());
        }
    }
    const int64_t total = totalPlayers;
    // Half is enough: 5 of 10 triggers the insight and 4 of 10 does not. The `total > 0` test
    // guards the division for an empty squad.
    if (total > 0 && double(count) / double(total) >= 0.5) {
        Json meta = Json::object();
        meta["at_risk_count"] = count;
        meta["total_players"] = total;
        meta["at_risk_players"] = std::move(names);
        // The null player marks this as a squad finding; the names of those at risk travel in the
        // metadata instead.
        out.push_back(make(nullptr, InsightType::injuryRisk, InsightPriority::critical, "Team-wide fatigue detected",
                           QString::number(count) + " of " + QString::number(total) +
                               " players showing elevated injury risk (ACWR > 1.5). Widespread fatigue requires "
                               "immediate attention.",
                           std::move(meta),
                           {"Schedule team recovery day", "Reduce training intensity this week",
                            "Review recent training load progression", "Consider splitting squad for reduced load"},
                           time));
    }
    return out;
}

} // namespace kv
