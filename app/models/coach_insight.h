#pragma once

#include "platform/base/clock.h"
#include "platform/base/date_time.h"
#include "platform/base/json.h"
#include "platform/base/uuid.h"

#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

namespace kv {

enum class InsightType { injuryRisk, performanceTrend, trainingRecommendation, noteworthyPattern };
// Most urgent first; insight lists sort by this order.
enum class InsightPriority { critical, high, medium, low };

QString insightTypeName(InsightType t);         // "injuryRisk"
QString insightPriorityName(InsightPriority p); // "critical"

// One coaching insight of the home dashboard, computed, never read from a row. Build with
// designated initializers: a new value gets a random version-4 id and the clock's now.
class CoachInsight {
public:
    QString id = uuidV4();
    InsightType type = InsightType::noteworthyPattern;
    InsightPriority priority = InsightPriority::low;
    QString title{};
    QString description{};
    std::optional<QString> playerId = std::nullopt; // absent for team-wide insights
    std::optional<QString> playerName = std::nullopt;
    std::optional<QString> sessionId = std::nullopt;
    DateTime timestamp = Clock::instance().now();
    std::optional<Json> metadata = std::nullopt; // an object: "acwr", "acute_load", ...
    std::optional<std::vector<QString>> recommendations = std::nullopt;

    Json toMap() const;
    QString toJson() const;
    // Same id and same timestamp.
    bool operator==(const CoachInsight& o) const { return id == o.id && timestamp == o.timestamp; }
    size_t hashCode() const;
    QString toString() const;
};

} // namespace kv
