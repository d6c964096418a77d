/*
 * Writes the four dashboard records as JSON objects and as one-line text; nothing here reads them
 * back. Each toJson serialises the matching toMap, while each toString lists the fields again
 * through FieldText. A new field therefore has to be added to both lists, or the two outputs stop
 * agreeing.
 */
#include "app/models/admin_dashboard.h"

#include "app/models/record_support.h"

namespace kv {

// Keys keep the order in which they are assigned, and that order carries over into the JSON text.
// The tests expect totalCoaches first and 11 keys in all.
Json PlatformStats::toMap() const {
    Json j = Json::object();
    j["totalCoaches"] = totalCoaches;
    j["totalTeams"] = totalTeams;
    j["totalPlayers"] = totalPlayers;
    j["totalSessions"] = totalSessions;
    j["totalPods"] = totalPods;
    j["activeCoachesToday"] = activeCoachesToday;
    j["sessionsToday"] = sessionsToday;
    j["sessionsThisWeek"] = sessionsThisWeek;
    j["sessionsThisMonth"] = sessionsThisMonth;
    j["newCoachesThisWeek"] = newCoachesThisWeek;
    j["newTeamsThisWeek"] = newTeamsThisWeek;
    return j;
}

QString PlatformStats::toJson() const { return jsonText(toMap()); }

// The fields appear in call order, so three coaches and no teams start the text with
// "PlatformStats(totalCoaches: 3, totalTeams: 0,".
QString PlatformStats::toString() const {
    return rec::FieldText("PlatformStats")
        .add("totalCoaches", totalCoaches)
        .add("totalTeams", totalTeams)
        .add("totalPlayers", totalPlayers)
        .add("totalSessions", totalSessions)
        .add("totalPods", totalPods)
        .add("activeCoachesToday", activeCoachesToday)
        .add("sessionsToday", sessionsToday)
        .add("sessionsThisWeek", sessionsThisWeek)
        .add("sessionsThisMonth", sessionsThisMonth)
        .add("newCoachesThisWeek", newCoachesThisWeek)
        .add("newTeamsThisWeek", newTeamsThisWeek)
        .str();
}

Json SystemHealth::toMap() const {
    Json j = Json::object();
    j["component"] = component;
    j["status"] = status;
    j["message"] = message;
    // JSON has no time type, so the time goes out as ISO-8601 text: the start of 2024 in UTC gives
    // "2024-01-01T00:00:00.000Z".
    j["lastChecked"] = lastChecked.toIso8601String();
    return j;
}

QString SystemHealth::toJson() const { return jsonText(toMap()); }

QString SystemHealth::toString() const {
    return rec::FieldText("SystemHealth")
        .add("component", component)
        .add("status", status)
        .add("message", message)
        .add("lastChecked", lastChecked)
        .str();
}

Json ActivityItem::toMap() const {
    Json j = Json::object();
    j["id"] = id;
    j["type"] = type;
    j["description"] = description;
    j["timestamp"] = timestamp.toIso8601String();
    // The user id is the one optional field here and becomes null when unset; the plain strings
    // around it are written as "" instead.
    j["userId"] = row::opt(userId);
    j["userName"] = userName;
    j["relatedId"] = relatedId;
    return j;
}

QString ActivityItem::toJson() const { return jsonText(toMap()); }

QString ActivityItem::toString() const {
    return rec::FieldText("ActivityItem")
        .add("id", id)
        .add("type", type)
        .add("description", description)
        .add("timestamp", timestamp)
        .add("userId", userId)
        .add("userName", userName)
        .add("relatedId", relatedId)
        .str();
}

Json UsageTrendPoint::toMap() const {
    Json j = Json::object();
    j["date"] = date.toIso8601String();
    j["sessions"] = sessions;
    j["activeCoaches"] = activeCoaches;
    return j;
}

QString UsageTrendPoint::toJson() const { return jsonText(toMap()); }

// The date is passed as a DateTime and shows as its own toString() gives it, not in the ISO-8601
// form that toMap writes.
QString UsageTrendPoint::toString() const {
    return rec::FieldText("UsageTrendPoint")
        .add("date", date)
        .add("sessions", sessions)
        .add("activeCoaches", activeCoaches)
        .str();
}

} // namespace kv
