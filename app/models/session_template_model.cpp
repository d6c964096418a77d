/*
 * Reads and writes session templates with their drills and match periods. Each record type has one
 * table that ties a JSON key to a member, a reader and a writer, and fromJson and toJson both walk
 * that table. A template's table calls the drill and period readers for its nested lists, so one
 * call loads the whole tree. A new column needs a member and a table entry, and the conversion
 * methods stay as they are.
 */
#include "app/models/session_template_model.h"

#include "app/models/record_support.h"

namespace kv {

namespace {
using rec::asValue;
using rec::field;
using rec::ifPresent;

// The reader and writer in an entry have to suit the member: optional members pair an opt reader
// with ifPresent, which omits the key when unset, and plain members use asValue, which always
// writes it.
constexpr auto kTemplateDrillFields = std::tuple{
    field("id", &TemplateDrillModel::id, row::optString, ifPresent),
    field("template_id", &TemplateDrillModel::templateId, row::reqString, asValue),
    field("name", &TemplateDrillModel::name, row::reqString, asValue),
    field("planned_duration_minutes", &TemplateDrillModel::plannedDurationMinutes, row::reqInt, asValue),
    field("order_index", &TemplateDrillModel::orderIndex, row::reqInt, asValue),
    field("created_at", &TemplateDrillModel::createdAt, row::optDateTime, ifPresent),
    field("updated_at", &TemplateDrillModel::updatedAt, row::optDateTime, ifPresent),
    field("deleted_at", &TemplateDrillModel::deletedAt, row::optDateTime, ifPresent)};

// Periods are read more leniently than drills. A row without template_id gets an empty string, and
// the two numbers use intOrZero where the drill table uses reqInt.
constexpr auto kTemplatePeriodFields = std::tuple{
    field("id", &TemplatePeriodModel::id, row::optString, ifPresent),
    field("template_id", &TemplatePeriodModel::templateId,
          [](const Json& r, const char* key) { return row::optString(r, key).value_or(QString()); }, asValue),
    field("period_name", &TemplatePeriodModel::periodName, row::reqString, asValue),
    field("period_number", &TemplatePeriodModel::periodNumber, rec::intOrZero, asValue),
    field("planned_duration_minutes", &TemplatePeriodModel::plannedDurationMinutes, rec::intOrZero, asValue),
    field("is_break", &TemplatePeriodModel::isBreak, rec::boolOrFalse, asValue)};

// The descriptive columns are optional, but name, sport, activity and created_by_user_id go
// through reqString, as in a drill's name.
constexpr auto kSessionTemplateFields = std::tuple{
    field("id", &SessionTemplateModel::id, row::optString, ifPresent),
    field("name", &SessionTemplateModel::name, row::reqString, asValue),
    field("description", &SessionTemplateModel::description, row::optString, ifPresent),
    field("sport", &SessionTemplateModel::sport, row::reqString, asValue),
    field("activity", &SessionTemplateModel::activity, row::reqString, asValue),
    field("created_by_user_id", &SessionTemplateModel::createdByUserId, row::reqString, asValue),
    field("is_public", &SessionTemplateModel::isPublic, rec::boolOrFalse, asValue),
    field("is_system_template", &SessionTemplateModel::isSystemTemplate, rec::boolOrFalse, asValue),
    field("expected_duration_minutes", &SessionTemplateModel::expectedDurationMinutes, row::optInt, ifPresent),
    field("session_classification", &SessionTemplateModel::sessionClassification, row::optString, ifPresent),
    field("session_intensity", &SessionTemplateModel::sessionIntensity, row::optString, ifPresent),
    field("created_at", &SessionTemplateModel::createdAt, row::optDateTime, ifPresent),
    field("updated_at", &SessionTemplateModel::updatedAt, row::optDateTime, ifPresent),
    field("deleted_at", &SessionTemplateModel::deletedAt, row::optDateTime, ifPresent),
    field("template_drills", &SessionTemplateModel::templateDrills,
          [](const Json& r, const char* key) {
              // Runs once for each element of the list. An absent list stays without a value,
              // which keeps it distinct from an empty one, and listIfPresent then leaves the key
              // out on writing.
              return rec::optList<TemplateDrillModel>(r, key, TemplateDrillModel::fromJson);
          },
          rec::listIfPresent),
    field("match_template_periods", &SessionTemplateModel::matchTemplatePeriods,
          [](const Json& r, const char* key) {
              return rec::optList<TemplatePeriodModel>(r, key, TemplatePeriodModel::fromJson);
          },
          rec::listIfPresent)};
} // namespace

// Starts from a default-constructed drill, and readFields then fills the members named in the
// table.
TemplateDrillModel TemplateDrillModel::fromJson(const Json& row) {
    TemplateDrillModel d;
    rec::readFields(row, d, kTemplateDrillFields);
    return d;
}

Json TemplateDrillModel::toJson() const {
    Json j = Json::object();
    rec::writeFields(j, *this, kTemplateDrillFields);
    return j;
}

// The id is absent until the drill is saved, so it goes through textOf, while the plain name is
// appended directly.
QString TemplateDrillModel::toString() const {
    return QStringLiteral("TemplateDrillModel(id: ") + rec::textOf(id) + QStringLiteral(", name: ") + name +
           QStringLiteral(", duration: ") + QString::number(plannedDurationMinutes) + QStringLiteral("min, order: ") +
           QString::number(orderIndex) + QLatin1Char(')');
}

TemplatePeriodModel TemplatePeriodModel::fromJson(const Json& row) {
    TemplatePeriodModel p;
    rec::readFields(row, p, kTemplatePeriodFields);
    return p;
}

// Uses the table that fromJson reads with, so the keys cannot drift apart between the two
// directions.
Json TemplatePeriodModel::toJson() const {
    Json j = Json::object();
    rec::writeFields(j, *this, kTemplatePeriodFields);
    return j;
}

SessionTemplateModel SessionTemplateModel::fromJson(const Json& row) {
    SessionTemplateModel t;
    rec::readFields(row, t, kSessionTemplateFields);
    return t;
}

Json SessionTemplateModel::toJson() const {
    Json j = Json::object();
    rec::writeFields(j, *this, kSessionTemplateFields);
    return j;
}

// Drills of 10 and 15 minutes give 25. Each drill in the list counts whatever its deletedAt says,
// and expectedDurationMinutes plays no part.
int64_t SessionTemplateModel::totalDrillDuration() const {
    int64_t total = 0;
    if (templateDrills) {
        for (const auto& d : *templateDrills) total += d.plannedDurationMinutes;
    }
    return total;
}

// A short form for logs and messages that leaves out the drills, the periods and the timestamps.
QString SessionTemplateModel::toString() const {
    return QStringLiteral("SessionTemplateModel(id: ") + rec::textOf(id) + QStringLiteral(", name: ") + name +
           QStringLiteral(", sport: ") + sport + QStringLiteral(", activity: ") + activity +
           QStringLiteral(", isSystemTemplate: ") + rec::textOf(isSystemTemplate) + QLatin1Char(')');
}

} // namespace kv
