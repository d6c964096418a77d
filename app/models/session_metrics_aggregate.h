#pragma once

#include "app/models/session_data_model.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class SessionModel;

// One session summed up over the rows of its players.
class SessionMetricsAggregate {
public:
    QString sessionId;
    std::shared_ptr<const SessionModel> session = nullptr;
    std::optional<DateTime> date = std::nullopt;
    std::optional<QString> sessionName = std::nullopt;
    int64_t playerCount = 0;         // rows given
    std::vector<QString> playerIds;  // row order, rows without an id left out
    double avgTotalDistance = 0;
    double totalDistance = 0;
    double avgDistancePerMin = 0;
    double avgHMLD = 0;
    double avgHSR = 0;
    double avgSprint = 0;
    double maxSpeed = 0;
    double avgLoadScore = 0;
    int64_t totalHIE = 0;
    double avgHiePerMin = 0;
    double avgAccelerations = 0;
    std::vector<SessionDataModel> rows;

    // Means, totals and maxima skip absent values and give 0 when none is present.
    static SessionMetricsAggregate fromSessionData(const QString& sessionId, std::vector<SessionDataModel> rows,
                                                   std::shared_ptr<const SessionModel> session = nullptr);
    static SessionMetricsAggregate empty(const QString& sessionId, std::shared_ptr<const SessionModel> session = nullptr);

    // The first row of the player, or nullptr; valid while this aggregate lives.
    const SessionDataModel* getPlayerData(const QString& playerId) const;

    QString toString() const;
};

} // namespace kv
