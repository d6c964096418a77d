/*
 * Maps session events between stored rows and objects, and gives the texts shown for them. Enum
 * values are turned into text through arrays indexed by the enumerator. fromMap parses the event's
 * own columns and, where the row carries them, the nested drill, period and player; toMap writes
 * all of these back. The nested objects feed contextName and playerName but stay out of equality
 * and hashing.
 */
#include "app/models/session_event_model.h"

#include "app/models/player_model.h"
#include "app/models/record_support.h"
#include "app/models/session_drill_model.h"
#include "app/models/user_model.h"

namespace kv {

using namespace rec;
using row::opt;
using row::optString;

namespace {
// The three type arrays are indexed by int(SessionEventType), so they must keep the enum's order
// and length. For example waterBreak is 2 and picks "water_break", "Water Break" and "waterBreak".
// A new enumerator needs an entry at the same position in each.
constexpr const char* kTypeRows[] = {"injury",          "substitution", "water_break", "timeout",
                                     "technical_issue", "incident",     "other"};
constexpr const char* kTypeLabels[] = {"Injury",          "Substitution", "Water Break", "Timeout",
                                       "Technical Issue", "Incident",     "Other"};
// Enumerator spellings for toString; they differ from the row texts at waterBreak and
// technicalIssue.
constexpr const char* kTypeNames[] = {"injury",         "substitution", "waterBreak", "timeout",
                                      "technicalIssue", "incident",     "other"};
// Also used by toString, since these single words match the enumerator names.
constexpr const char* kSeverityRows[] = {"minor", "moderate", "severe"};
constexpr const char* kSeverityLabels[] = {"Minor", "Moderate", "Severe"};
} // namespace

// No range check is made here or in the functions below, so the value must be a declared
// enumerator.
QString rowText(SessionEventType t) { return QLatin1String(kTypeRows[int(t)]); }
QString label(SessionEventType t) { return QLatin1String(kTypeLabels[int(t)]); }
QString rowText(EventSeverity s) { return QLatin1String(kSeverityRows[int(s)]); }
QString label(EventSeverity s) { return QLatin1String(kSeverityLabels[int(s)]); }
QString toString(SessionEventType t) { return QStringLiteral("SessionEventType.") + QLatin1String(kTypeNames[int(t)]); }
QString toString(EventSeverity s) { return QStringLiteral("EventSeverity.") + QLatin1String(kSeverityRows[int(s)]); }

// Matches against the array rowText writes from, so written types read back unchanged. An unknown
// text such as "goal" becomes other, and toMap then writes "other" in its place.
SessionEventType sessionEventTypeFromString(const QString& text) {
    return enumFromRowText(text, kTypeRows, SessionEventType::other);
}

EventSeverity eventSeverityFromString(const QString& text) {
    return enumFromRowText(text, kSeverityRows, EventSeverity::minor);
}

SessionEventModel SessionEventModel::fromMap(const Json& r) {
    SessionEventModel e;
    e.id = row::reqString(r, "id");
    e.session_id = idText(r, "session_id");
    e.event_type = sessionEventTypeFromString(row::reqString(r, "event_type"));
    e.event_time_seconds = row::reqInt(r, "event_time_seconds");
    e.drill_id = optString(r, "drill_id");
    e.period_id = optString(r, "period_id");
    e.player_id = optString(r, "player_id");
    e.description = optString(r, "description");
    // The minor fallback applies to unknown text; a row without a severity leaves the member
    // empty, which toMap writes as null.
    if (auto s = optString(r, "severity")) e.severity = eventSeverityFromString(*s);
    // optObject hands back a pointer, and the object is copied so that the event does not depend
    // on the row staying alive.
    if (const Json* m = row::optObject(r, "metadata")) e.metadata = *m;
    e.created_at = row::reqDateTime(r, "created_at");
    e.created_by_user_id = optString(r, "created_by_user_id");
    e.updated_at = row::optDateTime(r, "updated_at");
    // The nested objects are read independently of drill_id, period_id and player_id, so an id may
    // be set while its object is missing.
    e.drill = optRow<SessionDrillModel>(r, "drill", &SessionDrillModel::fromJson);
    e.period = optRow<SessionMatchPeriodModel>(r, "period", &SessionMatchPeriodModel::fromJson);
    e.player = optRow<PlayerModel>(r, "player", &PlayerModel::fromMap);
    return e;
}

Json SessionEventModel::toMap() const {
    // Unlike the drill and period toJson, this keeps the keys of empty fields and gives them null.
    Json j = Json::object();
    j["id"] = id;
    j["session_id"] = session_id;
    j["event_type"] = rowText(event_type);
    j["event_time_seconds"] = event_time_seconds;
    j["drill_id"] = opt(drill_id);
    j["period_id"] = opt(period_id);
    j["player_id"] = opt(player_id);
    j["description"] = opt(description);
    // Both branches are wrapped in Json because the conditional operator needs one common type.
    j["severity"] = severity ? Json(rowText(*severity)) : Json(nullptr);
    j["metadata"] = metadata ? *metadata : Json(nullptr);
    j["created_at"] = created_at.toIso8601String();
    j["created_by_user_id"] = opt(created_by_user_id);
    j["updated_at"] = isoOrNull(updated_at);
    j["drill"] = drill ? drill->toJson() : Json(nullptr);
    j["period"] = period ? period->toJson() : Json(nullptr);
    j["player"] = rowOrNull(player);
    return j;
}

QString SessionEventModel::toJson() const { return jsonText(toMap()); }

bool SessionEventModel::operator==(const SessionEventModel& o) const {
    // Compares contents, not just the id as drills do: the same event with an edited description
    // is no longer equal.
    return id == o.id && session_id == o.session_id && event_type == o.event_type &&
           event_time_seconds == o.event_time_seconds && drill_id == o.drill_id && period_id == o.period_id &&
           player_id == o.player_id && description == o.description && severity == o.severity &&
           created_at == o.created_at && created_by_user_id == o.created_by_user_id && updated_at == o.updated_at;
}

size_t SessionEventModel::hashCode() const {
    // Uses the same fields as operator== and must change along with it. An absent severity hashes
    // as -1 because 0 is already minor.
    return hashAll(id, session_id, int(event_type), event_time_seconds, drill_id, period_id, player_id, description,
                   severity ? int(*severity) : -1, created_at, created_by_user_id, updated_at);
}

QString SessionEventModel::toString() const {
    // The kv:: prefix below is required: inside the class, the member toString() hides the enum
    // overloads.
    return FieldText("SessionEventModel")
        .add("id", id)
        .add("session_id", session_id)
        .add("event_type", kv::toString(event_type))
        .add("event_time_seconds", event_time_seconds)
        .add("drill_id", drill_id)
        .add("period_id", period_id)
        .add("player_id", player_id)
        .add("description", description)
        .add("severity", severity ? kv::toString(*severity) : QStringLiteral("null"))
        .add("metadata", metadata)
        .add("created_at", created_at)
        .add("created_by_user_id", created_by_user_id)
        .add("updated_at", updated_at)
        .add("drill", drill)
        .add("period", period)
        .add("player", player)
        .str();
}

std::optional<QString> SessionEventModel::contextName() const {
    // The drill wins when both are set. The nested objects decide, so a drill_id alone gives no
    // name.
    if (drill) return QStringLiteral("Drill: ") + drill->name;
    if (period) return QStringLiteral("Period: ") + period->periodName;
    return std::nullopt;
}

std::optional<QString> SessionEventModel::playerName() const {
    if (!player || !player->user) return std::nullopt;
    const UserModel& u = *player->user;
    // Trimming removes the joining space when one part is missing: "Sam" without a surname gives
    // "Sam", not "Sam ". With neither part the result is an empty string, not nullopt.
    return (u.name.value_or(QString()) + QLatin1Char(' ') + u.surname.value_or(QString())).trimmed();
}

QString SessionEventModel::formattedTime() const {
    const int64_t minutes = event_time_seconds / 60;
    // In C++ the remainder takes the sign of the dividend, so adding 60 and reducing again keeps
    // this within 0 to 59; for 3725 it is 5, then 65, then 5.
    const int64_t seconds = ((event_time_seconds % 60) + 60) % 60;
    // Pads to at least two digits and does not cut longer numbers, so 7500 seconds gives "125:00".
    const auto pad = [](int64_t v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    return pad(minutes) + QLatin1Char(':') + pad(seconds);
}

} // namespace kv
