/*
 * Converts sessions and their team, player and pod assignment rows between JSON and typed objects.
 * For each class a table of fields pairs a column name with a member, a reader and a writer;
 * fromMap, toMap, equality and toString all run over that table, as do the hashes of the three
 * child classes. SessionModel adds two things by hand: the aggregates, which are read leniently
 * from a nested group, and its own hash. The clock given to fromMap is handed on to the child rows
 * that need a time for "now".
 */
#include "app/models/session_model.h"

#include "app/models/player_model.h"
#include "app/models/pod_model.h"
#include "app/models/record_support.h"
#include "app/models/team_model.h"

#include <cmath>

namespace kv {

using namespace rec;
using row::opt;
using row::optString;

namespace {
// These tables are indexed by the enum value, so their order must follow the enum declarations:
// index 1 is match in both activity tables. A new enumerator needs an entry at the same position,
// or the lookup reads past the end.
constexpr const char* kActivityRows[] = {"training", "match"};
constexpr const char* kActivityNames[] = {"Training", "Match"};
constexpr const char* kStatusRows[] = {"confirmed", "attended", "absent", "injured"};

// A member of an object, or nullptr.
const Json* member(const Json* obj, const char* key) {
    // Accepting a null object lets calls be nested without a check between them; the first missing
    // step makes the whole path null.
    if (!obj || !obj->is_object()) return nullptr;
    auto it = obj->find(key);
    return it == obj->end() ? nullptr : &*it;
}

// Looks up group[fn][column], for example sum and then total_distance_m. A missing step or a value
// that is no number, such as the text "12", gives an absent result instead of an error, so a
// damaged aggregate does not stop the session from being read.
std::optional<double> aggregateNumber(const Json* group, const char* fn, const char* column) {
    const Json* f = member(group, fn);
    if (!f || !f->is_object()) return std::nullopt;
    const Json* v = member(f, column);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

// Reads the row count with the same leniency. Integers are taken directly, which keeps large
// counts exact; a real is cut toward zero, so 7.9 becomes 7.
std::optional<int64_t> aggregateCount(const Json* group) {
    const Json* v = member(group, "count");
    if (!v || !v->is_number()) return std::nullopt;
    if (v->is_number_integer()) return v->get<int64_t>();
    const double d = std::trunc(v->get<double>());
    // This must come before the cast, because converting NaN, infinity or a value outside the
    // int64_t range is undefined. The bound of 9.0e18 lies just below the largest int64_t, about
    // 9.22e18.
    if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return std::nullopt;
    return int64_t(d);
}

template <typename T>
Json drillList(const std::optional<std::vector<T>>& list) {
    // Drills and match periods convert their elements with toJson, which here has to yield Json.
    // The team, player and assignment classes use toMap for that, and their toJson gives text.
    return listOrNull(list, [](const T& el) { return el.toJson(); });
}

// Readers that take the clock for child rows without their creation times.
template <typename T>
constexpr auto clockedList = [](const Json& r, const char* key, const Clock& clock) {
    // Passes on the caller's clock. Calling T::fromMap with the row alone would fall back to
    // Clock::instance(), and a test with its own clock would then get the real time in child rows.
    // The clock is captured by reference, so the inner function must not outlive this call.
    return optList<T>(r, key, [&clock](const Json& j) { return T::fromMap(j, clock); });
};
// Gives timeOrNow the three-parameter form of a field reader. The tables mix readers with and
// without a clock parameter.
constexpr auto timeOrNowField = [](const Json& r, const char* key, const Clock& clock) {
    return timeOrNow(r, key, clock);
};
template <typename T>
constexpr auto nestedRow = [](const Json& r, const char* key) { return optRow<T>(r, key, &T::fromMap); };
// Read must be a function taking just the row. Default arguments are not part of a function's
// type, so a fromMap with a clock parameter does not fit here and goes through clockedList.
template <typename T, T (*Read)(const Json&)>
constexpr auto rowList = [](const Json& r, const char* key) { return optList<T>(r, key, Read); };
// The column name is unused; it is there to match the form in which the tables' writers are
// declared.
constexpr auto drillListWriter = [](const char*, const auto& list) { return drillList(list); };

// A member left out of this table would be neither read nor written, and would be ignored by
// equality, hash and toString, so a new column belongs here as well as in the class. Of the two
// times, added_at falls back to the clock while created_at stays absent.
constexpr auto kSessionTeamFields = std::tuple{
    field("id", &SessionTeamModel::id, idText, asValue),
    field("session_id", &SessionTeamModel::session_id, idText, asValue),
    field("team_id", &SessionTeamModel::team_id, idText, asValue),
    field("added_at", &SessionTeamModel::added_at, timeOrNowField, asValue),
    field("added_by_user_id", &SessionTeamModel::added_by_user_id, optString, asOpt),
    field("created_at", &SessionTeamModel::created_at, row::optDateTime, asOpt),
    field("team", &SessionTeamModel::team, nestedRow<TeamModel>, asRows)};

constexpr auto kSessionPlayerFields = std::tuple{
    field("id", &SessionPlayerModel::id, idText, asValue),
    field("session_id", &SessionPlayerModel::session_id, idText, asValue),
    field("player_id", &SessionPlayerModel::player_id, idText, asValue),
    field("status", &SessionPlayerModel::status,
          [](const Json& r, const char* key) {
              // An absent status is turned into the text "confirmed" first, so absent and unknown
              // texts both end as SessionPlayerStatus::confirmed.
              return sessionPlayerStatusFromString(optString(r, key).value_or(QStringLiteral("confirmed")));
          },
          [](const char*, SessionPlayerStatus v) -> Json { return rowText(v); }),
    field("invited_at", &SessionPlayerModel::invited_at, timeOrNowField, asValue),
    field("responded_at", &SessionPlayerModel::responded_at, row::optDateTime, asOpt),
    field("attended_at", &SessionPlayerModel::attended_at, row::optDateTime, asOpt),
    field("notes", &SessionPlayerModel::notes, optString, asOpt),
    field("created_at", &SessionPlayerModel::created_at, row::optDateTime, asOpt),
    field("updated_at", &SessionPlayerModel::updated_at, row::optDateTime, asOpt),
    field("position", &SessionPlayerModel::position, optString, asOpt),
    field("is_starter", &SessionPlayerModel::is_starter, row::optBool, asOpt),
    field("category_at_session", &SessionPlayerModel::category_at_session, optString, asOpt),
    field("age_at_session", &SessionPlayerModel::age_at_session, optWhole, asOpt),
    field("player", &SessionPlayerModel::player, nestedRow<PlayerModel>, asRows)};

// A missing assigned_at is filled from the clock, but a missing unassigned_at stays absent, so an
// assignment without an end does not receive one by being read.
constexpr auto kPodAssignmentFields = std::tuple{
    field("id", &PlayerPodAssignmentModel::id, idText, asValue),
    field("session_id", &PlayerPodAssignmentModel::session_id, idText, asValue),
    field("player_id", &PlayerPodAssignmentModel::player_id, idText, asValue),
    field("pod_id", &PlayerPodAssignmentModel::pod_id, idText, asValue),
    field("assigned_at", &PlayerPodAssignmentModel::assigned_at, timeOrNowField, asValue),
    field("assigned_by_user_id", &PlayerPodAssignmentModel::assigned_by_user_id, optString, asOpt),
    field("unassigned_at", &PlayerPodAssignmentModel::unassigned_at, row::optDateTime, asOpt),
    field("notes", &PlayerPodAssignmentModel::notes, optString, asOpt),
    field("source_filename", &PlayerPodAssignmentModel::source_filename, optString, asOpt),
    field("created_at", &PlayerPodAssignmentModel::created_at, row::optDateTime, asOpt),
    field("updated_at", &PlayerPodAssignmentModel::updated_at, row::optDateTime, asOpt),
    field("pod", &PlayerPodAssignmentModel::pod, nestedRow<PodModel>, asRows),
    field("player", &PlayerPodAssignmentModel::player, nestedRow<PlayerModel>, asRows)};

// The aggregates are read apart and not written.
constexpr auto kSessionFields = std::tuple{
    field("id", &SessionModel::id, optString, asOpt),
    field("name", &SessionModel::name, optString, asOpt),
    field("user_id", &SessionModel::user_id, optString, asOpt),
    field("date", &SessionModel::date, optLocalTime, asMs),
    field("activity", &SessionModel::activity, optString, asOpt),
    field("sport", &SessionModel::sport, optString, asOpt),
    field("pod_id", &SessionModel::pod_id, idText, asOpt), // "" for a row without one
    field("start_time", &SessionModel::start_time, optLocalTime, asMs),
    field("end_time", &SessionModel::end_time, optLocalTime, asMs),
    field("session_segments", &SessionModel::session_segments, rowList<SegmentModel, &SegmentModel::fromMap>,
          asRows),
    field("session_classification", &SessionModel::session_classification, optString, asOpt),
    field("session_intensity", &SessionModel::session_intensity, optString, asOpt),
    field("expected_duration_minutes", &SessionModel::expected_duration_minutes, row::optInt, asOpt),
    field("ball_in_play", &SessionModel::ball_in_play, row::optBool, asOpt),
    field("template_id", &SessionModel::template_id, optString, asOpt),
    field("session_status", &SessionModel::session_status,
          [](const Json& r, const char* key) { return optString(r, key).value_or(QStringLiteral("planned")); },
          asValue),
    field("session_drills", &SessionModel::session_drills,
          rowList<SessionDrillModel, &SessionDrillModel::fromJson>, drillListWriter),
    field("session_match_periods", &SessionModel::session_match_periods,
          rowList<SessionMatchPeriodModel, &SessionMatchPeriodModel::fromJson>, drillListWriter),
    field("session_teams", &SessionModel::session_teams, clockedList<SessionTeamModel>, asRows),
    field("session_players", &SessionModel::session_players, clockedList<SessionPlayerModel>, asRows),
    field("player_pod_assignments", &SessionModel::player_pod_assignments, clockedList<PlayerPodAssignmentModel>,
          asRows),
    field("session_events", &SessionModel::session_events, rowList<SessionEventModel, &SessionEventModel::fromMap>,
          asRows)};
} // namespace

QString rowText(SessionActivityType t) { return QLatin1String(kActivityRows[int(t)]); }
QString displayName(SessionActivityType t) { return QLatin1String(kActivityNames[int(t)]); }
QString toString(SessionActivityType t) { return QStringLiteral("SessionActivityType.") + rowText(t); }
QString rowText(SessionPlayerStatus s) { return QLatin1String(kStatusRows[int(s)]); }
QString toString(SessionPlayerStatus s) { return QStringLiteral("SessionPlayerStatus.") + rowText(s); }

std::optional<SessionActivityType> sessionActivityTypeFromString(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    // An unknown text falls back to training, while the check above keeps an absent one apart;
    // callers can thus tell "no activity" from "some other activity".
    return enumFromRowText(*text, kActivityRows, SessionActivityType::training);
}

SessionPlayerStatus sessionPlayerStatusFromString(const QString& text) {
    return enumFromRowText(text, kStatusRows, SessionPlayerStatus::confirmed);
}

// The player status in the column helpers: hashed as its index, shown as its enum name.
static size_t hashOf(SessionPlayerStatus s) { return rec::hashOf(int(s)); }
// Stands in kv, the namespace of the enum, where argument-dependent lookup from the rec templates
// can find it.
static QString textOf(SessionPlayerStatus s) { return toString(s); }

// ---- SessionTeamModel ----

SessionTeamModel SessionTeamModel::fromMap(const Json& r, const Clock& clock) {
    SessionTeamModel t;
    readFields(r, t, kSessionTeamFields, clock);
    return t;
}

Json SessionTeamModel::toMap() const {
    Json j = Json::object();
    writeFields(j, *this, kSessionTeamFields);
    return j;
}

QString SessionTeamModel::toJson() const { return jsonText(toMap()); }

bool SessionTeamModel::operator==(const SessionTeamModel& o) const {
    return sameFields(*this, o, kSessionTeamFields);
}

// Hashes over the same table that operator== compares. Keep both on one table, since equal objects
// must hash alike.
size_t SessionTeamModel::hashCode() const {
    size_t seed = 0;
    hashFields(seed, *this, kSessionTeamFields);
    return seed;
}

QString SessionTeamModel::toString() const {
    return FieldText("SessionTeamModel").addAll(*this, kSessionTeamFields).str();
}

// ---- SessionPlayerModel ----

SessionPlayerModel SessionPlayerModel::fromMap(const Json& r, const Clock& clock) {
    SessionPlayerModel p;
    // Without invited_at in the row the clock decides the value, so reading the same row twice can
    // give unequal objects. Pass a fixed clock where results are compared.
    readFields(r, p, kSessionPlayerFields, clock);
    return p;
}

Json SessionPlayerModel::toMap() const {
    Json j = Json::object();
    writeFields(j, *this, kSessionPlayerFields);
    return j;
}

QString SessionPlayerModel::toJson() const { return jsonText(toMap()); }

bool SessionPlayerModel::operator==(const SessionPlayerModel& o) const {
    return sameFields(*this, o, kSessionPlayerFields);
}

size_t SessionPlayerModel::hashCode() const {
    size_t seed = 0;
    hashFields(seed, *this, kSessionPlayerFields);
    return seed;
}

QString SessionPlayerModel::toString() const {
    return FieldText("SessionPlayerModel").addAll(*this, kSessionPlayerFields).str();
}

// ---- PlayerPodAssignmentModel ----

PlayerPodAssignmentModel PlayerPodAssignmentModel::fromMap(const Json& r, const Clock& clock) {
    PlayerPodAssignmentModel a;
    // The clock reaches assigned_at through the table. SessionModel passes its own clock here by
    // way of clockedList.
    readFields(r, a, kPodAssignmentFields, clock);
    return a;
}

Json PlayerPodAssignmentModel::toMap() const {
    Json j = Json::object();
    writeFields(j, *this, kPodAssignmentFields);
    return j;
}

QString PlayerPodAssignmentModel::toJson() const { return jsonText(toMap()); }

bool PlayerPodAssignmentModel::operator==(const PlayerPodAssignmentModel& o) const {
    return sameFields(*this, o, kPodAssignmentFields);
}

size_t PlayerPodAssignmentModel::hashCode() const {
    size_t seed = 0;
    hashFields(seed, *this, kPodAssignmentFields);
    return seed;
}

QString PlayerPodAssignmentModel::toString() const {
    return FieldText("PlayerPodAssignmentModel").addAll(*this, kPodAssignmentFields).str();
}

// ---- SessionModel ----

SessionModel SessionModel::fromMap(const Json& r, const Clock& clock) {
    SessionModel s;
    readFields(r, s, kSessionFields, clock);

    // The group sits two levels down, under session_data_aggregate and then aggregate. For
    // {"sum":{"player_load":410.5},"max":{"max_speed_ms":8.9},"count":11} the load is 410.5, the
    // top speed 8.9 and the count 11, while the distance stays absent because sum has no such
    // column.
    const Json* group = member(member(&r, "session_data_aggregate"), "aggregate");
    if (group && group->is_object()) {
        s.aggregate_player_load = aggregateNumber(group, "sum", "player_load");
        s.aggregate_distance_m = aggregateNumber(group, "sum", "total_distance_m");
        s.aggregate_max_speed_ms = aggregateNumber(group, "max", "max_speed_ms");
        s.aggregate_row_count = aggregateCount(group);
    }
    return s;
}

// The aggregates are not in the table, so a session written here and read back has lost them.
Json SessionModel::toMap() const {
    Json j = Json::object();
    writeFields(j, *this, kSessionFields);
    return j;
}

QString SessionModel::toJson() const { return jsonText(toMap()); }

// Works on a full copy and replaces what the patch carries. A patch can change a field but not
// clear it.
SessionModel SessionModel::copyWith(const SessionModelPatch& p) const {
    SessionModel s = *this;
    if (p.activity) s.activity = p.activity;
    // Tests whether a value is present, not whether it is true, so a patch with false does set
    // false. An expected duration of 0 is applied in the same way.
    if (p.ball_in_play) s.ball_in_play = p.ball_in_play;
    if (p.date) s.date = p.date;
    if (p.expected_duration_minutes) s.expected_duration_minutes = p.expected_duration_minutes;
    if (p.id) s.id = p.id;
    if (p.name) s.name = p.name;
    if (p.session_classification) s.session_classification = p.session_classification;
    if (p.session_intensity) s.session_intensity = p.session_intensity;
    if (p.sport) s.sport = p.sport;
    if (p.start_time) s.start_time = p.start_time;
    return s;
}

bool SessionModel::operator==(const SessionModel& o) const {
    return sameFields(*this, o, kSessionFields);
}

size_t SessionModel::hashCode() const {
    // Absent and empty lists hash apart, as they compare apart.
    const auto list = [](const auto& l) { return l ? hashOf(*l) + 1 : size_t(0); };
    // Lists the fields by hand, so it has to stay in step with kSessionFields. Leaving a table
    // field out costs just more collisions, but adding something the table lacks, such as an
    // aggregate, would let equal sessions hash differently.
    size_t seed = hashAll(id, name, user_id, date, activity, sport, pod_id, start_time, end_time,
                          session_classification, session_intensity, expected_duration_minutes, ball_in_play,
                          template_id, session_status);
    // An absent list mixes in 0 and a present one its hash plus 1, so an empty list whose hash
    // were 0 would still mix in 1.
    hashMix(seed, list(session_segments));
    hashMix(seed, list(session_drills));
    hashMix(seed, list(session_match_periods));
    hashMix(seed, list(session_teams));
    hashMix(seed, list(session_players));
    hashMix(seed, list(player_pod_assignments));
    hashMix(seed, list(session_events));
    return seed;
}

// The aggregates are appended by hand because the table lacks them. Two sessions that compare
// equal can therefore print different texts.
QString SessionModel::toString() const {
    return FieldText("SessionModel")
        .addAll(*this, kSessionFields)
        .add("aggregate_player_load", aggregate_player_load)
        .add("aggregate_distance_m", aggregate_distance_m)
        .add("aggregate_max_speed_ms", aggregate_max_speed_ms)
        .add("aggregate_row_count", aggregate_row_count)
        .str();
}

// Both an absent and an unknown activity count as training. The stored text is left as it was, so
// toMap still writes the original value.
SessionActivityType SessionModel::activityType() const {
    return sessionActivityTypeFromString(activity).value_or(SessionActivityType::training);
}

// Goes through activityType instead of comparing the raw text, so it follows the same matching and
// fallback; a session without an activity is not a match.
bool SessionModel::isMatch() const { return activityType() == SessionActivityType::match; }

} // namespace kv
