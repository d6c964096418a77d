#include "app/models/session_template_model.h"

#include "app/models/record_support.h"

namespace kv {

TemplateDrillModel TemplateDrillModel::fromJson(const Json& row) {
    TemplateDrillModel d;
    d.id = row::optString(row, "id");
    d.templateId = row::reqString(row, "template_id");
    d.name = row::reqString(row, "name");
    d.plannedDurationMinutes = row::reqInt(row, "planned_duration_minutes");
    d.orderIndex = row::reqInt(row, "order_index");
    d.createdAt = row::optDateTime(row, "created_at");
    d.updatedAt = row::optDateTime(row, "updated_at");
    d.deletedAt = row::optDateTime(row, "deleted_at");
    return d;
}

Json TemplateDrillModel::toJson() const {
    Json j = Json::object();
    rec::putIfPresent(j, "id", id);
    j["template_id"] = templateId;
    j["name"] = name;
    j["planned_duration_minutes"] = plannedDurationMinutes;
    j["order_index"] = orderIndex;
    rec::putIfPresent(j, "created_at", createdAt);
    rec::putIfPresent(j, "updated_at", updatedAt);
    rec::putIfPresent(j, "deleted_at", deletedAt);
    return j;
}

QString TemplateDrillModel::toString() const {
    return QStringLiteral("TemplateDrillModel(id: ") + rec::textOf(id) + QStringLiteral(", name: ") + name +
           QStringLiteral(", duration: ") + QString::number(plannedDurationMinutes) + QStringLiteral("min, order: ") +
           QString::number(orderIndex) + QLatin1Char(')');
}

TemplatePeriodModel TemplatePeriodModel::fromJson(const Json& row) {
    TemplatePeriodModel p;
    p.id = row::optString(row, "id");
    p.templateId = row::optString(row, "template_id").value_or(QString());
    p.periodName = row::reqString(row, "period_name");
    p.periodNumber = row::optInt(row, "period_number").value_or(0);
    p.plannedDurationMinutes = row::optInt(row, "planned_duration_minutes").value_or(0);
    p.isBreak = row::optBool(row, "is_break").value_or(false);
    return p;
}

Json TemplatePeriodModel::toJson() const {
    Json j = Json::object();
    rec::putIfPresent(j, "id", id);
    j["template_id"] = templateId;
    j["period_name"] = periodName;
    j["period_number"] = periodNumber;
    j["planned_duration_minutes"] = plannedDurationMinutes;
    j["is_break"] = isBreak;
    return j;
}

SessionTemplateModel SessionTemplateModel::fromJson(const Json& row) {
    SessionTemplateModel t;
    t.id = row::optString(row, "id");
    t.name = row::reqString(row, "name");
    t.description = row::optString(row, "description");
    t.sport = row::reqString(row, "sport");
    t.activity = row::reqString(row, "activity");
    t.createdByUserId = row::reqString(row, "created_by_user_id");
    t.isPublic = row::optBool(row, "is_public").value_or(false);
    t.isSystemTemplate = row::optBool(row, "is_system_template").value_or(false);
    t.expectedDurationMinutes = row::optInt(row, "expected_duration_minutes");
    t.sessionClassification = row::optString(row, "session_classification");
    t.sessionIntensity = row::optString(row, "session_intensity");
    t.createdAt = row::optDateTime(row, "created_at");
    t.updatedAt = row::optDateTime(row, "updated_at");
    t.deletedAt = row::optDateTime(row, "deleted_at");
    t.templateDrills = rec::optList<TemplateDrillModel>(row, "template_drills", TemplateDrillModel::fromJson);
    t.matchTemplatePeriods = rec::optList<TemplatePeriodModel>(row, "match_template_periods", TemplatePeriodModel::fromJson);
    return t;
}

Json SessionTemplateModel::toJson() const {
    Json j = Json::object();
    rec::putIfPresent(j, "id", id);
    j["name"] = name;
    rec::putIfPresent(j, "description", description);
    j["sport"] = sport;
    j["activity"] = activity;
    j["created_by_user_id"] = createdByUserId;
    j["is_public"] = isPublic;
    j["is_system_template"] = isSystemTemplate;
    rec::putIfPresent(j, "expected_duration_minutes", expectedDurationMinutes);
    rec::putIfPresent(j, "session_classification", sessionClassification);
    rec::putIfPresent(j, "session_intensity", sessionIntensity);
    rec::putIfPresent(j, "created_at", createdAt);
    rec::putIfPresent(j, "updated_at", updatedAt);
    rec::putIfPresent(j, "deleted_at", deletedAt);
    if (templateDrills) {
        Json drills = Json::array();
        for (const auto& d : *templateDrills) drills.push_back(d.toJson());
        j["template_drills"] = std::move(drills);
    }
    if (matchTemplatePeriods) {
        Json periods = Json::array();
        for (const auto& p : *matchTemplatePeriods) periods.push_back(p.toJson());
        j["match_template_periods"] = std::move(periods);
    }
    return j;
}

int64_t SessionTemplateModel::totalDrillDuration() const {
    int64_t total = 0;
    if (templateDrills) {
        for (const auto& d : *templateDrills) total += d.plannedDurationMinutes;
    }
    return total;
}

QString SessionTemplateModel::toString() const {
    return QStringLiteral("SessionTemplateModel(id: ") + rec::textOf(id) + QStringLiteral(", name: ") + name +
           QStringLiteral(", sport: ") + sport + QStringLiteral(", activity: ") + activity +
           QStringLiteral(", isSystemTemplate: ") + rec::textOf(isSystemTemplate) + QLatin1Char(')');
}

} // namespace kv
