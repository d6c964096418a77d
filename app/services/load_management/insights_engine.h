#pragma once

#include "app/models/coach_insight.h"
#include "app/models/player_model.h"
#include "app/models/session_data_model.h"
#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

// Where the engine reads a player's session rows (the session-data service in the app).
class InsightRowSource {
public:
    virtual ~InsightRowSource() = default;
    // The player's full-session rows dated at or after `since`, newest session first, at most
    // `limit`. Throws on failure.
    virtual QCoro::Task<std::vector<SessionDataModel>> getSessionDataByPlayer(QString playerId, int limit,
                                                                              std::optional<DateTime> since) = 0;
};

// The coach's prioritised findings about each player and the squad.
class InsightsEngine {
public:
    explicit InsightsEngine(std::shared_ptr<InsightRowSource> source, std::function<QString()> newId = nullptr);

    // Most urgent first. Every player's rows are fetched at once, not one after another.
    QCoro::Task<std::vector<CoachInsight>> generateInsights(std::vector<PlayerModel> players);

    std::vector<CoachInsight> _detectInjuryRisks(const PlayerModel& player, const Json& readiness,
                                                 const DateTime& time) const;
    // Reorders the rows newest first by created_at.
    std::vector<CoachInsight> _identifyPerformanceTrends(const PlayerModel& player, std::vector<SessionDataModel>& rows,
                                                         const DateTime& time) const;
    std::vector<CoachInsight> _generateTrainingRecommendations(const PlayerModel& player,
                                                               const std::vector<SessionDataModel>& rows,
                                                               const Json& readiness, const DateTime& time) const;
    // Reorders the rows newest first by created_at.
    std::vector<CoachInsight> _findNoteworthyPatterns(const PlayerModel& player, std::vector<SessionDataModel>& rows,
                                                      const DateTime& time) const;
    // The squad insight from each judged player's ACWR (none when it could not be judged), out of
    // all players given.
    std::vector<CoachInsight> _detectTeamWideFatigue(const std::vector<std::pair<const PlayerModel*, std::optional<double>>>& acwrs,
                                                     int64_t totalPlayers, const DateTime& time) const;

    static constexpr int kRowLimit = 500;

    // The readiness figures the checks read (from the typed assessment, or from a map).
    struct InsightReadiness {
        std::optional<double> acwr, acuteLoad, chronicLoad;
    };
    std::vector<CoachInsight> injuryRisksOf(const PlayerModel& player, const InsightReadiness& readiness,
                                            const DateTime& time) const;
    std::vector<CoachInsight> trainingRecommendationsOf(const PlayerModel& player, const std::vector<SessionDataModel>& rows,
                                                        const InsightReadiness& readiness, const DateTime& time) const;

private:
    struct Fetched {
        const PlayerModel* player = nullptr;
        std::optional<std::vector<SessionDataModel>> rows; // absent when the fetch failed
        QString error;
    };
    // Starts the fetch of every player with an id, then awaits them in order.
    QCoro::Task<std::vector<Fetched>> fetchAll(const std::vector<PlayerModel>* players, DateTime time);
    CoachInsight make(const PlayerModel* player, InsightType type, InsightPriority priority, QString title,
                      QString description, Json metadata, std::vector<QString> recommendations,
                      const DateTime& time) const;

    std::shared_ptr<InsightRowSource> source_;
    std::function<QString()> newId_;
};

} // namespace kv
