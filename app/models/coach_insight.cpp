/*
 * Turns a coaching insight into a map, JSON text, a hash and a readable string. The map is the
 * base of the JSON text, and both the map and the string spell the type and priority through the
 * two name functions here.
 */
#include "app/models/coach_insight.h"

#include "app/models/record_support.h"

namespace kv {

QString insightTypeName(InsightType t) {
    // Indexed by the enum's value, so the names must stay in the order InsightType declares them:
    // value 1 gives "performanceTrend".
    static const char* const names[] = {"injuryRisk", "performanceTrend", "trainingRecommendation",
                                        "noteworthyPattern"};
    return QLatin1String(names[int(t)]);
}

QString insightPriorityName(InsightPriority p) {
    static const char* const names[] = {"critical", "high", "medium", "low"};
    return QLatin1String(names[int(p)]);
}

Json CoachInsight::toMap() const {
    Json j = Json::object();
    j["id"] = id;
    j["type"] = insightTypeName(type);
    j["priority"] = insightPriorityName(priority);
    j["title"] = title;
    j["description"] = description;
    j["playerId"] = row::opt(playerId);
    j["playerName"] = row::opt(playerName);
    j["sessionId"] = row::opt(sessionId);
    j["timestamp"] = timestamp.toIso8601String();
    j["metadata"] = metadata ? *metadata : Json(nullptr);
    j["recommendations"] = recommendations ? Json(*recommendations) : Json(nullptr);
    return j;
}

QString CoachInsight::toJson() const { return jsonText(toMap()); }
// Hashes just the two fields that equality compares, so that equal insights hash alike.
size_t CoachInsight::hashCode() const { return rec::hashAll(id, timestamp); }

QString CoachInsight::toString() const {
    return QStringLiteral("CoachInsight(id: ") + id + QStringLiteral(", type: InsightType.") + insightTypeName(type) +
           QStringLiteral(", priority: InsightPriority.") + insightPriorityName(priority) +
           QStringLiteral(", title: ") + title + QStringLiteral(", playerName: ") + rec::textOf(playerName) +
           QLatin1Char(')');
}

} // namespace kv
