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
constexpr const char* kActivityRows[] = {"training", "match"};
constexpr const char* kActivityNames[] = {"Training", "Match"};
constexpr const char* kStatusRows[] = {"confirmed", "attended", "absent", "injured"};

// A member of an object, or nullptr.
const Json* member(const Json* obj, const char* key) {
    if (!obj || !obj->is_object()) return nullptr;
    auto it = obj->find(key);
    return it == obj->end() ? nullptr : &*it;
}

std::optional<double> aggregateNumber(const Json* group, const char* fn, const char* column) {
    const Json* f = member(group, fn);
    if (!f || !f->is_object()) return std::nullopt;
    const Json* v = member(f, column);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

std::optional<int64_t> aggregateCount(const Json* group) {
    const Json* v = member(group, "count");
    if (!v || !v->is_number()) return std::nullopt;
    if (v->is_number_integer()) return v->get<int64_t>();
    const double d = std::trunc(v->get<double>());
    if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return std::nullopt;
    return int64_t(d);
}

template <typename T>
Json drillList(const std::optional<std::vector<T>>& list) {
    return listOrNull(list, [](const T& el) { return el.toJson(); });
}
} // namespace

QString rowText(SessionActivityType t) { return QLatin1String(kActivityRows[int(t)]); }
QString displayName(SessionActivityType t) { return QLatin1String(kActivityNames[int(t)]); }
QString toString(SessionActivityType t) { return QStringLiteral("SessionActivityType.") + rowText(t); }
QString rowText(SessionPlayerStatus s) { return QLatin1String(kStatusRows[int(s)]); }
QString toString(SessionPlayerStatus s) { return QStringLiteral("SessionPlayerStatus.") + rowText(s); }

std::optional<SessionActivityType> sessionActivityTypeFromString(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    return enumFromRowText(*text, kActivityRows, SessionActivityType::training);
}

SessionPlayerStatus sessionPlayerStatusFromString(const QString& text) {
    return enumFromRowText(text, kStatusRows, SessionPlayerStatus::confirmed);
}

// ---- SessionTeamModel ----

SessionTeamModel SessionTeamModel::fromMap(const Json& r, const Clock& clock) {
    SessionTeamModel t;
    t.id = idText(r, "id");
    t.session_id = idText(r, "session_id");
    t.team_id = idText(r, "team_id");
    t.added_at = timeOrNow(r, "added_at", clock);
    t.added_by_user_id = optString(r, "added_by_user_id");
    t.created_at = row::optDateTime(r, "created_at");
    t.team = optRow<TeamModel>(r, "team", &TeamModel::fromMap);
    return t;
}

Json SessionTeamModel::toMap() const {
    Json j = Json::object();
    j["id"] = id;
    j["session_id"] = session_id;
    j["team_id"] = team_id;
    j["added_at"] = added_at.toIso8601String();
    j["added_by_user_id"] = opt(added_by_user_id);
    j["created_at"] = isoOrNull(created_at);
    j["team"] = rowOrNull(team);
    return j;
}

QString SessionTeamModel::toJson() const { return jsonText(toMap()); }

bool SessionTeamModel::operator==(const SessionTeamModel& o) const {
    return id == o.id && session_id == o.session_id && team_id == o.team_id && added_at == o.added_at &&
           added_by_user_id == o.added_by_user_id && created_at == o.created_at && sameRecord(team, o.team);
}

size_t SessionTeamModel::hashCode() const {
    return hashAll(id, session_id, team_id, added_at, added_by_user_id, created_at, team);
}

QString SessionTeamModel::toString() const {
    return FieldText("SessionTeamModel")
        .add("id", id)
        .add("session_id", session_id)
        .add("team_id", team_id)
        .add("added_at", added_at)
        .add("added_by_user_id", added_by_user_id)
        .add("created_at", created_at)
        .add("team", team)
        .str();
}

// ---- SessionPlayerModel ----

SessionPlayerModel SessionPlayerModel::fromMap(const Json& r, const Clock& clock) {
    SessionPlayerModel p;
    p.id = idText(r, "id");
    p.session_id = idText(r, "session_id");
    p.player_id = idText(r, "player_id");
    p.status = sessionPlayerStatusFromString(optString(r, "status").value_or(QStringLiteral("confirmed")));
    p.invited_at = timeOrNow(r, "invited_at", clock);
    p.responded_at = row::optDateTime(r, "responded_at");
    p.attended_at = row::optDateTime(r, "attended_at");
    p.notes = optString(r, "notes");
    p.created_at = row::optDateTime(r, "created_at");
    p.updated_at = row::optDateTime(r, "updated_at");
    p.position = optString(r, "position");
    p.is_starter = row::optBool(r, "is_starter");
    p.category_at_session = optString(r, "category_at_session");
    p.age_at_session = optWhole(r, "age_at_session");
    p.player = optRow<PlayerModel>(r, "player", &PlayerModel::fromMap);
    return p;
}

Json SessionPlayerModel::toMap() const {
    Json j = Json::object();
    j["id"] = id;
    j["session_id"] = session_id;
    j["player_id"] = player_id;
    j["status"] = rowText(status);
    j["invited_at"] = invited_at.toIso8601String();
    j["responded_at"] = isoOrNull(responded_at);
    j["attended_at"] = isoOrNull(attended_at);
    j["notes"] = opt(notes);
    j["created_at"] = isoOrNull(created_at);
    j["updated_at"] = isoOrNull(updated_at);
    j["position"] = opt(position);
    j["is_starter"] = opt(is_starter);
    j["category_at_session"] = opt(category_at_session);
    j["age_at_session"] = opt(age_at_session);
    j["player"] = rowOrNull(player);
    return j;
}

QString SessionPlayerModel::toJson() const { return jsonText(toMap()); }

bool SessionPlayerModel::operator==(const SessionPlayerModel& o) const {
    return id == o.id && session_id == o.session_id && player_id == o.player_id && status == o.status &&
           invited_at == o.invited_at && responded_at == o.responded_at && attended_at == o.attended_at &&
           notes == o.notes && created_at == o.created_at && updated_at == o.updated_at && position == o.position &&
           is_starter == o.is_starter && category_at_session == o.category_at_session &&
           age_at_session == o.age_at_session && sameRecord(player, o.player);
}

size_t SessionPlayerModel::hashCode() const {
    return hashAll(id, session_id, player_id, int(status), invited_at, responded_at, attended_at, notes, created_at,
                   updated_at, position, is_starter, category_at_session, age_at_session, player);
}

QString SessionPlayerModel::toString() const {
    return FieldText("SessionPlayerModel")
        .add("id", id)
        .add("session_id", session_id)
        .add("player_id", player_id)
        .add("status", kv::toString(status))
        .add("invited_at", invited_at)
        .add("responded_at", responded_at)
        .add("attended_at", attended_at)
        .add("notes", notes)
        .add("created_at", created_at)
        .add("updated_at", updated_at)
        .add("position", position)
        .add("is_starter", is_starter)
        .add("category_at_session", category_at_session)
        .add("age_at_session", age_at_session)
        .add("player", player)
        .str();
}

// ---- PlayerPodAssignmentModel ----

PlayerPodAssignmentModel PlayerPodAssignmentModel::fromMap(const Json& r, const Clock& clock) {
    PlayerPodAssignmentModel a;
    a.id = idText(r, "id");
    a.session_id = idText(r, "session_id");
    a.player_id = idText(r, "player_id");
    a.pod_id = idText(r, "pod_id");
    a.assigned_at = timeOrNow(r, "assigned_at", clock);
    a.assigned_by_user_id = optString(r, "assigned_by_user_id");
    a.unassigned_at = row::optDateTime(r, "unassigned_at");
    a.notes = optString(r, "notes");
    a.source_filename = optString(r, "source_filename");
    a.created_at = row::optDateTime(r, "created_at");
    a.updated_at = row::optDateTime(r, "updated_at");
    a.pod = optRow<PodModel>(r, "pod", &PodModel::fromMap);
    a.player = optRow<PlayerModel>(r, "player", &PlayerModel::fromMap);
    return a;
}

Json PlayerPodAssignmentModel::toMap() const {
    Json j = Json::object();
    j["id"] = id;
    j["session_id"] = session_id;
    j["player_id"] = player_id;
    j["pod_id"] = pod_id;
    j["assigned_at"] = assigned_at.toIso8601String();
    j["assigned_by_user_id"] = opt(assigned_by_user_id);
    j["unassigned_at"] = isoOrNull(unassigned_at);
    j["notes"] = opt(notes);
    j["source_filename"] = opt(source_filename);
    j["created_at"] = isoOrNull(created_at);
    j["updated_at"] = isoOrNull(updated_at);
    j["pod"] = rowOrNull(pod);
    j["player"] = rowOrNull(player);
    return j;
}

QString PlayerPodAssignmentModel::toJson() const { return jsonText(toMap()); }

bool PlayerPodAssignmentModel::operator==(const PlayerPodAssignmentModel& o) const {
    return id == o.id && session_id == o.session_id && player_id == o.player_id && pod_id == o.pod_id &&
           assigned_at == o.assigned_at && assigned_by_user_id == o.assigned_by_user_id &&
           unassigned_at == o.unassigned_at && notes == o.notes && source_filename == o.source_filename &&
           created_at == o.created_at && updated_at == o.updated_at && sameRecord(pod, o.pod) &&
           sameRecord(player, o.player);
}

size_t PlayerPodAssignmentModel::hashCode() const {
    return hashAll(id, session_id, player_id, pod_id, assigned_at, assigned_by_user_id, unassigned_at, notes,
                   source_filename, created_at, updated_at, pod, player);
}

QString PlayerPodAssignmentModel::toString() const {
    return FieldText("PlayerPodAssignmentModel")
        .add("id", id)
        .add("session_id", session_id)
        .add("player_id", player_id)
        .add("pod_id", pod_id)
        .add("assigned_at", assigned_at)
        .add("assigned_by_user_id", assigned_by_user_id)
        .add("unassigned_at", unassigned_at)
        .add("notes", notes)
        .add("source_filename", source_filename)
        .add("created_at", created_at)
        .add("updated_at", updated_at)
        .add("pod", pod)
        .add("player", player)
        .str();
}

// ---- SessionModel ----

SessionModel SessionModel::fromMap(const Json& r, const Clock& clock) {
    SessionModel s;
    s.id = optString(r, "id");
    s.name = optString(r, "name");
    s.user_id = optString(r, "user_id");
    s.date = optLocalTime(r, "date");
    s.activity = optString(r, "activity");
    s.sport = optString(r, "sport");
    s.pod_id = idText(r, "pod_id");
    s.start_time = optLocalTime(r, "start_time");
    s.end_time = optLocalTime(r, "end_time");
    s.session_segments = optList<SegmentModel>(r, "session_segments", &SegmentModel::fromMap);
    s.session_classification = optString(r, "session_classification");
    s.session_intensity = optString(r, "session_intensity");
    s.expected_duration_minutes = row::optInt(r, "expected_duration_minutes");
    s.ball_in_play = row::optBool(r, "ball_in_play");
    s.template_id = optString(r, "template_id");
    s.session_status = optString(r, "session_status").value_or(QStringLiteral("planned"));
    s.session_drills = optList<SessionDrillModel>(r, "session_drills", &SessionDrillModel::fromJson);
    s.session_match_periods =
        optList<SessionMatchPeriodModel>(r, "session_match_periods", &SessionMatchPeriodModel::fromJson);
    s.session_teams = optList<SessionTeamModel>(r, "session_teams",
                                                [&clock](const Json& j) { return SessionTeamModel::fromMap(j, clock); });
    s.session_players = optList<SessionPlayerModel>(
        r, "session_players", [&clock](const Json& j) { return SessionPlayerModel::fromMap(j, clock); });
    s.player_pod_assignments = optList<PlayerPodAssignmentModel>(
        r, "player_pod_assignments", [&clock](const Json& j) { return PlayerPodAssignmentModel::fromMap(j, clock); });
    s.session_events = optList<SessionEventModel>(r, "session_events", &SessionEventModel::fromMap);

    const Json* group = member(member(&r, "session_data_aggregate"), "aggregate");
    if (group && group->is_object()) {
        s.aggregate_player_load = aggregateNumber(group, "sum", "player_load");
        s.aggregate_distance_m = aggregateNumber(group, "sum", "total_distance_m");
        s.aggregate_max_speed_ms = aggregateNumber(group, "max", "max_speed_ms");
        s.aggregate_row_count = aggregateCount(group);
    }
    return s;
}

Json SessionModel::toMap() const {
    Json j = Json::object();
    j["id"] = opt(id);
    j["name"] = opt(name);
    j["user_id"] = opt(user_id);
    j["date"] = msOrNull(date);
    j["activity"] = opt(activity);
    j["sport"] = opt(sport);
    j["pod_id"] = opt(pod_id);
    j["start_time"] = msOrNull(start_time);
    j["end_time"] = msOrNull(end_time);
    j["session_segments"] = listOrNull(session_segments);
    j["session_classification"] = opt(session_classification);
    j["session_intensity"] = opt(session_intensity);
    j["expected_duration_minutes"] = opt(expected_duration_minutes);
    j["ball_in_play"] = opt(ball_in_play);
    j["template_id"] = opt(template_id);
    j["session_status"] = session_status;
    j["session_drills"] = drillList(session_drills);
    j["session_match_periods"] = drillList(session_match_periods);
    j["session_teams"] = listOrNull(session_teams);
    j["session_players"] = listOrNull(session_players);
    j["player_pod_assignments"] = listOrNull(player_pod_assignments);
    j["session_events"] = listOrNull(session_events);
    return j;
}

QString SessionModel::toJson() const { return jsonText(toMap()); }

SessionModel SessionModel::copyWith(const SessionModelPatch& p) const {
    SessionModel s = *this;
    if (p.activity) s.activity = p.activity;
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
    return id == o.id && name == o.name && user_id == o.user_id && date == o.date && activity == o.activity &&
           sport == o.sport && pod_id == o.pod_id && start_time == o.start_time && end_time == o.end_time &&
           session_segments == o.session_segments && session_classification == o.session_classification &&
           session_intensity == o.session_intensity && expected_duration_minutes == o.expected_duration_minutes &&
           ball_in_play == o.ball_in_play && template_id == o.template_id && session_status == o.session_status &&
           session_drills == o.session_drills && session_match_periods == o.session_match_periods &&
           session_teams == o.session_teams && session_players == o.session_players &&
           player_pod_assignments == o.player_pod_assignments && session_events == o.session_events;
}

size_t SessionModel::hashCode() const {
    // Absent and empty lists hash apart, as they compare apart.
    const auto list = [](const auto& l) { return l ? hashOf(*l) + 1 : size_t(0); };
    size_t seed = hashAll(id, name, user_id, date, activity, sport, pod_id, start_time, end_time,
                          session_classification, session_intensity, expected_duration_minutes, ball_in_play,
                          template_id, session_status);
    hashMix(seed, list(session_segments));
    hashMix(seed, list(session_drills));
    hashMix(seed, list(session_match_periods));
    hashMix(seed, list(session_teams));
    hashMix(seed, list(session_players));
    hashMix(seed, list(player_pod_assignments));
    hashMix(seed, list(session_events));
    return seed;
}

QString SessionModel::toString() const {
    return FieldText("SessionModel")
        .add("id", id)
        .add("name", name)
        .add("user_id", user_id)
        .add("date", date)
        .add("activity", activity)
        .add("sport", sport)
        .add("pod_id", pod_id)
        .add("start_time", start_time)
        .add("end_time", end_time)
        .add("session_segments", session_segments)
        .add("session_classification", session_classification)
        .add("session_intensity", session_intensity)
        .add("expected_duration_minutes", expected_duration_minutes)
        .add("ball_in_play", ball_in_play)
        .add("template_id", template_id)
        .add("session_status", session_status)
        .add("session_drills", session_drills)
        .add("session_match_periods", session_match_periods)
        .add("session_teams", session_teams)
        .add("session_players", session_players)
        .add("player_pod_assignments", player_pod_assignments)
        .add("session_events", session_events)
        .add("aggregate_player_load", aggregate_player_load)
        .add("aggregate_distance_m", aggregate_distance_m)
        .add("aggregate_max_speed_ms", aggregate_max_speed_ms)
        .add("aggregate_row_count", aggregate_row_count)
        .str();
}

SessionActivityType SessionModel::activityType() const {
    return sessionActivityTypeFromString(activity).value_or(SessionActivityType::training);
}

bool SessionModel::isMatch() const { return activityType() == SessionActivityType::match; }

} // namespace kv
