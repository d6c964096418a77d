/*
 * Builds teams and memberships from JSON rows, writes them back, and works out who is active in a
 * team. The two fromMap functions call each other through nested rows, so a membership can carry
 * its team while a team carries its memberships. A failure inside a nested object is rethrown with
 * the outer key added, so the error names the whole path. Reading and writing are not mirror
 * images: counts and session dates are read from nested query results but written flat. The active
 * lists prefer memberships and turn to the plain player list when there are none.
 */
#include "app/models/team_model.h"

#include "app/models/pod_model.h"
#include "app/models/record_support.h"

namespace kv {

using namespace rec;
using row::opt;
using row::optString;

// ---- TeamPlayerModel ----

TeamPlayerModel TeamPlayerModel::fromMap(const Json& r) {
    TeamPlayerModel m;
    m.id = optString(r, "id");
    m.team_id = optString(r, "team_id");
    m.player_id = optString(r, "player_id");
    m.jersey_number = optString(r, "jersey_number");
    m.role = optString(r, "role");
    // A missing is_active means active, so a row has to say false for the membership to drop out
    // of the active lists.
    m.is_active = row::optBool(r, "is_active").value_or(true);
    m.joined_at = row::optDateTime(r, "joined_at");
    m.left_at = row::optDateTime(r, "left_at");
    m.notes = optString(r, "notes");
    m.created_at = row::optDateTime(r, "created_at");
    m.updated_at = row::optDateTime(r, "updated_at");
    m.default_pod_id = optString(r, "default_pod_id");
    m.player = optRow<PlayerModel>(r, "player", &PlayerModel::fromMap);
    // This calls back into TeamModel::fromMap, which may read memberships again; the recursion
    // goes only as deep as the row itself is nested.
    m.team = optRow<TeamModel>(r, "team", &TeamModel::fromMap);
    m.defaultPod = optRow<PodModel>(r, "pod", &PodModel::fromMap);
    return m;
}

Json TeamPlayerModel::toMap() const {
    Json j = Json::object();
    j["id"] = opt(id);
    j["team_id"] = opt(team_id);
    j["player_id"] = opt(player_id);
    j["jersey_number"] = opt(jersey_number);
    j["role"] = opt(role);
    j["is_active"] = is_active;
    j["joined_at"] = isoOrNull(joined_at);
    j["left_at"] = isoOrNull(left_at);
    j["notes"] = opt(notes);
    j["created_at"] = isoOrNull(created_at);
    j["updated_at"] = isoOrNull(updated_at);
    j["default_pod_id"] = opt(default_pod_id);
    j["player"] = rowOrNull(player);
    j["team"] = rowOrNull(team);
    j["defaultPod"] = rowOrNull(defaultPod);
    return j;
}

QString TeamPlayerModel::toJson() const { return jsonText(toMap()); }

bool TeamPlayerModel::operator==(const TeamPlayerModel& o) const {
    return id == o.id && team_id == o.team_id && player_id == o.player_id && jersey_number == o.jersey_number &&
           role == o.role && is_active == o.is_active;
}

// Hashes exactly the fields operator== compares. A field hashed here but not compared there would
// give equal memberships different hashes.
size_t TeamPlayerModel::hashCode() const { return hashAll(id, team_id, player_id, jersey_number, role, is_active); }

QString TeamPlayerModel::toString() const {
    return FieldText("TeamPlayerModel")
        .add("id", id)
        .add("team_id", team_id)
        .add("player_id", player_id)
        .add("jersey_number", jersey_number)
        .add("role", role)
        .add("is_active", is_active)
        .str();
}

bool TeamPlayerModel::isLeadershipRole() const {
    // The match is exact and case-sensitive, and a membership without a role is not a leader.
    return role && (*role == QLatin1String("captain") || *role == QLatin1String("vice_captain"));
}

// ---- TeamModel ----

namespace {

// The "count" of {"aggregate": {"count": n}}; a missing or null aggregate gives none.
std::optional<int64_t> aggregateCount(const Json& r, const char* key, bool* hadAggregate = nullptr) {
    const Json* wrapper = row::optObject(r, key);
    if (!wrapper) return std::nullopt;
    const Json* aggregate = nullptr;
    try {
        aggregate = row::optObject(*wrapper, "aggregate");
    } catch (const RowFormatException& e) {
        // Puts the outer key in front of the field name, because the inner reader only knows the
        // path from the wrapper down.
        rethrowNested(key, e);
    }
    // Set only when the wrapper object exists, so the caller must start the flag at false. It
    // reports the aggregate object, not its count: {"aggregate": {"count": null}} sets it to true
    // although the result is none.
    if (hadAggregate) *hadAggregate = aggregate != nullptr;
    if (!aggregate) return std::nullopt;
    try {
        return row::optInt(*aggregate, "count");
    } catch (const RowFormatException& e) {
        // A count of 7.5 under "team_players_aggregate" ends up here and is reported as
        // "team_players_aggregate.aggregate.count".
        rethrowNested(std::string(key) + ".aggregate", e);
    }
}

// The "session" of the first element of a one-row session list, or nullptr.
const Json* firstSession(const Json& r, const char* key) {
    const Json* list = row::optArray(r, key);
    // A missing list and an empty one both mean that there is no such session.
    if (!list || list->empty()) return nullptr;
    const Json& first = list->front();
    // The error path of the element, such as "next_session[0]"; only the first element is looked
    // at, so the index is fixed.
    const std::string at = std::string(key) + "[0]";
    if (first.is_null()) return nullptr;
    // A null element passes as no session, but any other non-object, such as the number 5, is a
    // malformed row.
    if (!first.is_object()) throw RowFormatException(at, std::string("expected Map, got ") + row::kindName(first));
    try {
        return row::optObject(first, "session");
    } catch (const RowFormatException& e) {
        rethrowNested(at, e);
    }
}

} // namespace

TeamModel TeamModel::fromMap(const Json& r) {
    TeamModel t;
    t.id = optString(r, "id");
    t.name = optString(r, "name");
    t.sport = optString(r, "sport");
    t.description = optString(r, "description");
    t.coach_user_id = optString(r, "coach_user_id");
    t.age_group = optString(r, "age_group");
    t.level = optString(r, "level");
    t.location = optString(r, "location");
    t.contact_email = optString(r, "contact_email");
    t.season = optString(r, "season");
    t.is_generic = row::optBool(r, "is_generic");
    t.players = optList<PlayerModel>(r, "players", &PlayerModel::fromMap);
    // A "teamPlayers" key that is present but null does not win; the memberships are then read
    // from "team_players".
    const char* membershipKey = row::has(r, "teamPlayers") ? "teamPlayers" : "team_players";
    t.teamPlayers = optList<TeamPlayerModel>(r, membershipKey, &TeamPlayerModel::fromMap);

    bool hadMembershipAggregate = false;
    t.playerCount = aggregateCount(r, "team_players_aggregate", &hadMembershipAggregate);
    // The second source is used only when the first has no aggregate object. With counts 7 and 9
    // the result is 7; with a null count in the first it stays none and the 9 is not consulted.
    if (!hadMembershipAggregate) t.playerCount = aggregateCount(r, "players_aggregate");
    t.sessionCount = aggregateCount(r, "session_teams_aggregate");
    t.upcomingSessionsCount = aggregateCount(r, "upcoming_sessions");

    if (const Json* next = firstSession(r, "next_session")) {
        // The date is read leniently and the name strictly: the date "next week" leaves
        // nextSessionDate absent, while a numeric name fails the whole row.
        t.nextSessionDate = row::tryDateTime(*next, "date");
        try {
            t.nextSessionName = optString(*next, "name");
        } catch (const RowFormatException& e) {
            // Adds the path down to the session object, giving "next_session[0].session.name" for
            // a bad name.
            rethrowNested("next_session[0].session", e);
        }
    }
    if (const Json* last = firstSession(r, "last_session")) t.lastSessionDate = row::tryDateTime(*last, "date");
    t.createdAt = row::tryDateTime(r, "created_at");
    return t;
}

Json TeamModel::toMap() const {
    Json j = Json::object();
    j["id"] = opt(id);
    j["name"] = opt(name);
    j["sport"] = opt(sport);
    j["description"] = opt(description);
    j["coach_user_id"] = opt(coach_user_id);
    j["age_group"] = opt(age_group);
    j["level"] = opt(level);
    j["location"] = opt(location);
    j["contact_email"] = opt(contact_email);
    j["season"] = opt(season);
    j["is_generic"] = opt(is_generic);
    j["players"] = listOrNull(players);
    j["team_players"] = listOrNull(teamPlayers);
    // The counts are written as plain numbers, not in the aggregate shape that fromMap expects;
    // sessionCount is not written at all.
    j["playerCount"] = opt(playerCount);
    j["upcomingSessionsCount"] = opt(upcomingSessionsCount);
    j["nextSessionDate"] = isoOrNull(nextSessionDate);
    j["nextSessionName"] = opt(nextSessionName);
    j["lastSessionDate"] = isoOrNull(lastSessionDate);
    j["createdAt"] = isoOrNull(createdAt);
    return j;
}

QString TeamModel::toJson() const { return jsonText(toMap()); }

TeamModel TeamModel::copyWith(const TeamModelPatch& p) const {
    TeamModel t = *this;
    // An absent patch field keeps the current value, so a patch can replace a text but cannot
    // clear it to none.
    if (p.name) t.name = p.name;
    if (p.sport) t.sport = p.sport;
    if (p.description) t.description = p.description;
    if (p.age_group) t.age_group = p.age_group;
    if (p.level) t.level = p.level;
    if (p.location) t.location = p.location;
    if (p.contact_email) t.contact_email = p.contact_email;
    if (p.season) t.season = p.season;
    return t;
}

bool TeamModel::operator==(const TeamModel& o) const {
    return id == o.id && name == o.name && sport == o.sport && description == o.description &&
           coach_user_id == o.coach_user_id && age_group == o.age_group && level == o.level &&
           location == o.location && contact_email == o.contact_email && season == o.season && players == o.players &&
           playerCount == o.playerCount && upcomingSessionsCount == o.upcomingSessionsCount &&
           nextSessionDate == o.nextSessionDate && nextSessionName == o.nextSessionName &&
           lastSessionDate == o.lastSessionDate && createdAt == o.createdAt;
}

size_t TeamModel::hashCode() const {
    // Must stay in step with operator==: is_generic, teamPlayers and sessionCount are left out
    // here because teams differing only in those compare equal.
    return hashAll(id, name, sport, description, coach_user_id, age_group, level, location, contact_email, season,
                   players, playerCount, upcomingSessionsCount, nextSessionDate, nextSessionName, lastSessionDate,
                   createdAt);
}

QString TeamModel::toString() const {
    return FieldText("TeamModel")
        .add("id", id)
        .add("name", name)
        .add("sport", sport)
        .add("description", description)
        .add("coach_user_id", coach_user_id)
        .add("age_group", age_group)
        .add("level", level)
        .add("location", location)
        .add("contact_email", contact_email)
        .add("season", season)
        .add("players", players)
        .str();
}

bool TeamModel::isGeneric() const {
    // Either sign is enough. The reserved id makes a team generic even when the row says
    // is_generic is false.
    return is_generic.value_or(false) || (id && *id == QLatin1String(kGenericTeamId));
}

std::vector<PlayerModel> TeamModel::activePlayers() const {
    std::vector<PlayerModel> out;
    // One membership, even an inactive one, makes the membership list decide alone. If all are
    // inactive the result is empty, and the plain player list is not used.
    if (teamPlayers && !teamPlayers->empty()) {
        for (const auto& m : *teamPlayers) {
            // An active membership whose row carried no nested player has nothing to return and is
            // skipped, so this list can be shorter than activeTeamPlayers().
            if (m.is_active && m.player) out.push_back(*m.player);
        }
        return out;
    }
    if (players) out = *players;
    return out;
}

std::vector<TeamPlayerModel> TeamModel::activeTeamPlayers() const {
    std::vector<TeamPlayerModel> out;
    if (teamPlayers && !teamPlayers->empty()) {
        for (const auto& m : *teamPlayers) {
            if (m.is_active) out.push_back(m);
        }
        return out;
    }
    // Without memberships, one is made up for each plain player so that callers get the same type
    // either way.
    if (!players) return out;
    for (const auto& p : *players) {
        TeamPlayerModel m;
        // No membership row exists, so the player's id doubles as the membership id; it must not
        // be taken for the id of a stored membership. Role, jersey number and dates stay absent.
        m.id = p.id;
        m.player_id = p.id;
        m.team_id = id;
        m.is_active = true;
        m.player = std::make_shared<const PlayerModel>(p);
        out.push_back(std::move(m));
    }
    return out;
}

} // namespace kv
