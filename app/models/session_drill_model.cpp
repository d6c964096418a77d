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
    d.startedAt = optDateTime(r, "started_at");
    d.completedAt = optDateTime(r, "completed_at");
    d.createdAt = optDateTime(r, "created_at");
    d.updatedAt = optDateTime(r, "updated_at");
    d.deletedAt = optDateTime(r, "deleted_at");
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
    putIfPresent(j, "started_at", startedAt);
    putIfPresent(j, "completed_at", completedAt);
    putIfPresent(j, "created_at", createdAt);
    putIfPresent(j, "updated_at", updatedAt);
    putIfPresent(j, "deleted_at", deletedAt);
    return j;
}

size_t SessionDrillModel::hashCode() const { return hashOf(id); }

QString SessionDrillModel::toString() const {
    return FieldText("SessionDrillModel")
        .add("id", id)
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
        .add("drillStatus", drillStatus)
        .add("startedAt", startedAt)
        .add("completedAt", completedAt)
        .add("createdAt", createdAt)
        .add("updatedAt", updatedAt)
        .add("deletedAt", deletedAt)
        .str();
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
    p.startedAt = optDateTime(r, "started_at");
    p.completedAt = optDateTime(r, "completed_at");
    p.createdAt = optDateTime(r, "created_at");
    p.updatedAt = optDateTime(r, "updated_at");
    p.deletedAt = optDateTime(r, "deleted_at");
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
    putIfPresent(j, "started_at", startedAt);
    putIfPresent(j, "completed_at", completedAt);
    putIfPresent(j, "created_at", createdAt);
    putIfPresent(j, "updated_at", updatedAt);
    putIfPresent(j, "deleted_at", deletedAt);
    return j;
}

size_t SessionMatchPeriodModel::hashCode() const { return hashOf(id); }

QString SessionMatchPeriodModel::toString() const {
    return FieldText("SessionMatchPeriodModel")
        .add("id", id)
        .add("sessionId", sessionId)
        .add("templatePeriodId", templatePeriodId)
        .add("periodName", periodName)
        .add("periodNumber", periodNumber)
        .add("plannedDurationMinutes", plannedDurationMinutes)
        .add("actualDurationMinutes", actualDurationMinutes)
        .add("isBreak", isBreak)
        .add("periodStatus", periodStatus)
        .add("startedAt", startedAt)
        .add("completedAt", completedAt)
        .add("createdAt", createdAt)
        .add("updatedAt", updatedAt)
        .add("deletedAt", deletedAt)
        .str();
}

} // namespace kv
