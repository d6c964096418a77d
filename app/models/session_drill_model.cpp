#include "app/models/session_drill_model.h"

#include "app/models/record_support.h"

namespace kv {

using namespace rec;
using row::optDateTime;
using row::optInt;
using row::optString;

namespace {

// A required column: a stored null reads as the default, so that one incomplete row does not
// fail the session it belongs to; a key the row lacks is still a format error.
bool drillStoredNull(const Json& r, const char* key) {
    const auto it = r.find(key);
    return it != r.end() && it->is_null();
}

QString drillRequiredText(const Json& r, const char* key) {
    return drillStoredNull(r, key) ? QString() : row::reqString(r, key);
}

int64_t drillRequiredWhole(const Json& r, const char* key) { return drillStoredNull(r, key) ? 0 : row::reqInt(r, key); }

// Drills and match periods end with the same five timestamps, in this order.
template <class Row>
void readDrillStamps(Row& m, const Json& r) {
    m.startedAt = optDateTime(r, "started_at");
    m.completedAt = optDateTime(r, "completed_at");
    m.createdAt = optDateTime(r, "created_at");
    m.updatedAt = optDateTime(r, "updated_at");
    m.deletedAt = optDateTime(r, "deleted_at");
}

template <class Row>
void putDrillStamps(Json& j, const Row& m) {
    putIfPresent(j, "started_at", m.startedAt);
    putIfPresent(j, "completed_at", m.completedAt);
    putIfPresent(j, "created_at", m.createdAt);
    putIfPresent(j, "updated_at", m.updatedAt);
    putIfPresent(j, "deleted_at", m.deletedAt);
}

template <class Row>
QString drillStampsText(FieldText& text, const Row& m) {
    return text.add("startedAt", m.startedAt)
        .add("completedAt", m.completedAt)
        .add("createdAt", m.createdAt)
        .add("updatedAt", m.updatedAt)
        .add("deletedAt", m.deletedAt)
        .str();
}

} // namespace

// ---- SessionDrillModel ----

SessionDrillModel SessionDrillModel::fromJson(const Json& r) {
    SessionDrillModel d;
    d.id = optString(r, "id");
    d.sessionId = drillRequiredText(r, "session_id");
    d.templateDrillId = optString(r, "template_drill_id");
    d.name = drillRequiredText(r, "name");
    d.description = optString(r, "description");
    d.objectives = optString(r, "objectives");
    d.equipment = optString(r, "equipment");
    d.plannedDurationMinutes = drillRequiredWhole(r, "planned_duration_minutes");
    d.actualDurationMinutes = optInt(r, "actual_duration_minutes");
    d.orderIndex = drillRequiredWhole(r, "order_index");
    d.drillCategory = optString(r, "drill_category");
    d.intensityLevel = optString(r, "intensity_level");
    d.drillStatus = optString(r, "drill_status").value_or(QStringLiteral("pending"));
    readDrillStamps(d, r);
    return d;
}

Json SessionDrillModel::toJson() const {
    Json j = Json::object();
    putIfPresent(j, "id", id);
    j["session_id"] = sessionId;
    putIfPresent(j, "template_drill_id", templateDrillId);
    j["name"] = name;
    putIfPresent(j, "description", description);
    putIfPresent(j, "objectives", objectives);
    putIfPresent(j, "equipment", equipment);
    j["planned_duration_minutes"] = plannedDurationMinutes;
    putIfPresent(j, "actual_duration_minutes", actualDurationMinutes);
    j["order_index"] = orderIndex;
    putIfPresent(j, "drill_category", drillCategory);
    putIfPresent(j, "intensity_level", intensityLevel);
    j["drill_status"] = drillStatus;
    putDrillStamps(j, *this);
    return j;
}

size_t SessionDrillModel::hashCode() const { return hashOf(id); }

QString SessionDrillModel::toString() const {
    FieldText text("SessionDrillModel");
    text.add("id", id)
        .add("sessionId", sessionId)
        .add("templateDrillId", templateDrillId)
        .add("name", name)
        .add("description", description)
        .add("objectives", objectives)
        .add("equipment", equipment)
        .add("plannedDurationMinutes", plannedDurationMinutes)
        .add("actualDurationMinutes", actualDurationMinutes)
        .add("orderIndex", orderIndex)
        .add("drillCategory", drillCategory)
        .add("intensityLevel", intensityLevel)
        .add("drillStatus", drillStatus);
    return drillStampsText(text, *this);
}

// ---- SessionMatchPeriodModel ----

SessionMatchPeriodModel SessionMatchPeriodModel::fromJson(const Json& r) {
    SessionMatchPeriodModel p;
    p.id = optString(r, "id");
    p.sessionId = drillRequiredText(r, "session_id");
    p.templatePeriodId = optString(r, "template_period_id");
    p.periodName = drillRequiredText(r, "period_name");
    p.periodNumber = drillRequiredWhole(r, "period_number");
    p.plannedDurationMinutes = drillRequiredWhole(r, "planned_duration_minutes");
    p.actualDurationMinutes = optInt(r, "actual_duration_minutes");
    p.isBreak = row::optBool(r, "is_break").value_or(false);
    p.periodStatus = optString(r, "period_status").value_or(QStringLiteral("pending"));
    readDrillStamps(p, r);
    return p;
}

Json SessionMatchPeriodModel::toJson() const {
    Json j = Json::object();
    putIfPresent(j, "id", id);
    j["session_id"] = sessionId;
    putIfPresent(j, "template_period_id", templatePeriodId);
    j["period_name"] = periodName;
    j["period_number"] = periodNumber;
    j["planned_duration_minutes"] = plannedDurationMinutes;
    putIfPresent(j, "actual_duration_minutes", actualDurationMinutes);
    j["is_break"] = isBreak;
    j["period_status"] = periodStatus;
    putDrillStamps(j, *this);
    return j;
}

size_t SessionMatchPeriodModel::hashCode() const { return hashOf(id); }

QString SessionMatchPeriodModel::toString() const {
    FieldText text("SessionMatchPeriodModel");
    text.add("id", id)
        .add("sessionId", sessionId)
        .add("templatePeriodId", templatePeriodId)
        .add("periodName", periodName)
        .add("periodNumber", periodNumber)
        .add("plannedDurationMinutes", plannedDurationMinutes)
        .add("actualDurationMinutes", actualDurationMinutes)
        .add("isBreak", isBreak)
        .add("periodStatus", periodStatus);
    return drillStampsText(text, *this);
}

} // namespace kv
