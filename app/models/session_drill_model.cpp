/*
 * Turns stored drill and match-period rows into objects and back by way of field tables. A table
 * entry ties a JSON key to a member, to the reader that parses it and to the rule for writing it,
 * so fromJson and toJson walk the same table and cannot disagree on a key. Both tables end in the
 * shared timestamp entries. toString does not use the tables: it lists the members by hand and
 * leaves the timestamps to a shared helper.
 */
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
    // A key the row lacks gives end() and so false, which sends the caller on to the strict
    // reader. The end() test has to come first, because end() must not be dereferenced.
    const auto it = r.find(key);
    return it != r.end() && it->is_null();
}

// The null test runs before reqString. The member is a plain QString, so the null is not kept: a
// row with a null name and one with an empty name give equal names.
QString drillRequiredText(const Json& r, const char* key) {
    return drillStoredNull(r, key) ? QString() : row::reqString(r, key);
}

// A null and a stored 0 become the same number, so a planned duration of 0 may also mean that none
// was stored.
int64_t drillRequiredWhole(const Json& r, const char* key) { return drillStoredNull(r, key) ? 0 : row::reqInt(r, key); }

// Drills and match periods end with the same five timestamps, in this order.
template <class Row>
constexpr auto kDrillStampFields = std::tuple{field("started_at", &Row::startedAt, optDateTime, ifPresent),
                                              field("completed_at", &Row::completedAt, optDateTime, ifPresent),
                                              field("created_at", &Row::createdAt, optDateTime, ifPresent),
                                              field("updated_at", &Row::updatedAt, optDateTime, ifPresent),
                                              field("deleted_at", &Row::deletedAt, optDateTime, ifPresent)};

// Entries marked ifPresent belong to optional members and leave their key out when empty; those
// marked asValue belong to plain members. A new column needs its member in the class, an entry
// here and a line in toString.
constexpr auto kSessionDrillFields = std::tuple_cat(
    std::tuple{field("id", &SessionDrillModel::id, optString, ifPresent),
               field("session_id", &SessionDrillModel::sessionId, drillRequiredText, asValue),
               field("template_drill_id", &SessionDrillModel::templateDrillId, optString, ifPresent),
               field("name", &SessionDrillModel::name, drillRequiredText, asValue),
               field("description", &SessionDrillModel::description, optString, ifPresent),
               field("objectives", &SessionDrillModel::objectives, optString, ifPresent),
               field("equipment", &SessionDrillModel::equipment, optString, ifPresent),
               field("planned_duration_minutes", &SessionDrillModel::plannedDurationMinutes, drillRequiredWhole,
                     asValue),
               field("actual_duration_minutes", &SessionDrillModel::actualDurationMinutes, optInt, ifPresent),
               field("order_index", &SessionDrillModel::orderIndex, drillRequiredWhole, asValue),
               field("drill_category", &SessionDrillModel::drillCategory, optString, ifPresent),
               field("intensity_level", &SessionDrillModel::intensityLevel, optString, ifPresent),
               field("drill_status", &SessionDrillModel::drillStatus,
                     [](const Json& r, const char* key) {
                         // A row without a status gets the same "pending" as the member's own
                         // default. The member is not optional, so the fallback is written back by
                         // toJson as if it had been stored.
                         return optString(r, key).value_or(QStringLiteral("pending"));
                     },
                     asValue)},
    kDrillStampFields<SessionDrillModel>);

// Works like the drill table, with the period's own keys. is_break goes through boolOrFalse
// because the member is a plain bool with no state for a missing value.
constexpr auto kMatchPeriodFields = std::tuple_cat(
    std::tuple{field("id", &SessionMatchPeriodModel::id, optString, ifPresent),
               field("session_id", &SessionMatchPeriodModel::sessionId, drillRequiredText, asValue),
               field("template_period_id", &SessionMatchPeriodModel::templatePeriodId, optString, ifPresent),
               field("period_name", &SessionMatchPeriodModel::periodName, drillRequiredText, asValue),
               field("period_number", &SessionMatchPeriodModel::periodNumber, drillRequiredWhole, asValue),
               field("planned_duration_minutes", &SessionMatchPeriodModel::plannedDurationMinutes,
                     drillRequiredWhole, asValue),
               field("actual_duration_minutes", &SessionMatchPeriodModel::actualDurationMinutes, optInt, ifPresent),
               field("is_break", &SessionMatchPeriodModel::isBreak, boolOrFalse, asValue),
               field("period_status", &SessionMatchPeriodModel::periodStatus,
                     [](const Json& r, const char* key) {
                         // Same fallback as for drill_status; it has to match the default of
                         // periodStatus in the class, so that a period read from a row and one
                         // built in code start alike.
                         return optString(r, key).value_or(QStringLiteral("pending"));
                     },
                     asValue)},
    kDrillStampFields<SessionMatchPeriodModel>);

// Works for both models because they name their five timestamp members alike; renaming one in a
// single class stops this from compiling for that class.
template <class Row>
QString drillStampsText(FieldText& text, const Row& m) {
    // Adds to the caller's text and then closes it with str(), so the model's own fields must have
    // been added before this call.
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
    // Starts from the member defaults and overwrites them from the row. A format error in any
    // required key leaves the function before a half-filled drill can be returned.
    SessionDrillModel d;
    readFields(r, d, kSessionDrillFields);
    return d;
}

Json SessionDrillModel::toJson() const {
    // A default Json would be null, so the object is made explicitly. A drill that has no id yet
    // gives an object without an "id" key rather than one holding null.
    Json j = Json::object();
    writeFields(j, *this, kSessionDrillFields);
    return j;
}

// Must rest on the same field as operator==, which compares the id alone; hashing any other field
// could give equal drills different hashes. Two drills without an id count as equal, whatever else
// they hold.
size_t SessionDrillModel::hashCode() const { return hashOf(id); }

QString SessionDrillModel::toString() const {
    // A named variable is needed because drillStampsText takes the text by non-const reference and
    // finishes it.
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
    // Same path as for drills: defaults first, then the table.
    SessionMatchPeriodModel p;
    readFields(r, p, kMatchPeriodFields);
    return p;
}

Json SessionMatchPeriodModel::toJson() const {
    // Optional members without a value add no key, so a reader of the result must not expect, say,
    // "completed_at" for a period still running.
    Json j = Json::object();
    writeFields(j, *this, kMatchPeriodFields);
    return j;
}

// Follows operator==, which for periods also looks at the id alone.
size_t SessionMatchPeriodModel::hashCode() const { return hashOf(id); }

QString SessionMatchPeriodModel::toString() const {
    // The fields come out in the order added here, with the shared timestamps last.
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
