/*
 * Converts sports, a player's sports, a user's preferred sports, positions and playing categories
 * between JSON rows and records. A joined sport is read through SportOptionModel::fromMap and is
 * optional, under a key that differs from one record to the next. Equality and hash of each record
 * use the same fields, and some records leave the joined sport out of both.
 */
#include "app/models/sport_option_model.h"

#include "app/models/record_support.h"

namespace kv {

using namespace rec;
using row::opt;
using row::optString;

SportOptionModel SportOptionModel::fromMap(const Json& r) {
    // The values are matched by position and both are strings, so swapping them would still
    // compile.
    return SportOptionModel{row::reqString(r, "value"), row::reqString(r, "title")};
}

Json SportOptionModel::toMap() const {
    Json j = Json::object();
    j["value"] = value;
    j["title"] = title;
    return j;
}

QString SportOptionModel::toJson() const { return jsonText(toMap()); }
size_t SportOptionModel::hashCode() const { return hashAll(value, title); }
QString SportOptionModel::toString() const {
    return FieldText("SportOptionModel").add("value", value).add("title", title).str();
}

// ---- PlayerSportModel ----

PlayerSportModel PlayerSportModel::fromMap(const Json& r) {
    PlayerSportModel s;
    s.id = optString(r, "id");
    s.player_id = optString(r, "player_id");
    s.sport_value = row::reqString(r, "sport_value");
    // A row without the flag counts as not primary.
    s.is_primary = row::optBool(r, "is_primary").value_or(false);
    s.sport = optRow<SportOptionModel>(r, "sport", &SportOptionModel::fromMap);
    s.created_at = row::optDateTime(r, "created_at");
    return s;
}

// The joined sport is not written, so reading this map back gives a record without it; sport_value
// still identifies the sport.
Json PlayerSportModel::toMap() const {
    Json j = Json::object();
    j["id"] = opt(id);
    j["player_id"] = opt(player_id);
    j["sport_value"] = sport_value;
    j["is_primary"] = is_primary;
    j["created_at"] = isoOrNull(created_at);
    return j;
}

// The map for a new row: unlike toMap it carries neither id nor created_at.
Json PlayerSportModel::toInsertInput() const {
    Json j = Json::object();
    j["player_id"] = opt(player_id);
    j["sport_value"] = sport_value;
    j["is_primary"] = is_primary;
    return j;
}

QString PlayerSportModel::toJson() const { return jsonText(toMap()); }

// A false is_primary is applied, because the test is for presence. An absent player_id keeps the
// current one, so it cannot be cleared here.
PlayerSportModel PlayerSportModel::copyWith(const PlayerSportModelPatch& p) const {
    PlayerSportModel s = *this;
    if (p.is_primary) s.is_primary = *p.is_primary;
    if (p.player_id) s.player_id = p.player_id;
    return s;
}

// Leaves out sport and created_at, so a record loaded with its joined sport equals the same one
// loaded without it.
bool PlayerSportModel::operator==(const PlayerSportModel& o) const {
    return id == o.id && player_id == o.player_id && sport_value == o.sport_value && is_primary == o.is_primary;
}

// Has to use the fields that == compares. Adding created_at here, for example, would give equal
// records different hashes.
size_t PlayerSportModel::hashCode() const { return hashAll(id, player_id, sport_value, is_primary); }

QString PlayerSportModel::toString() const {
    return FieldText("PlayerSportModel")
        .add("id", id)
        .add("player_id", player_id)
        .add("sport_value", sport_value)
        .add("is_primary", is_primary)
        .add("sport", sport)
        .add("created_at", created_at)
        .str();
}

// ---- UserPreferredSportModel ----

UserPreferredSportModel UserPreferredSportModel::fromMap(const Json& r) {
    UserPreferredSportModel s;
    s.id = optString(r, "id");
    s.user_id = optString(r, "user_id");
    s.sport_value = row::reqString(r, "sport_value");
    // The joined option arrives under "sports_enum" here, not under "sport" as for a player's
    // sport.
    s.sport = optRow<SportOptionModel>(r, "sports_enum", &SportOptionModel::fromMap);
    s.created_at = row::optDateTime(r, "created_at");
    return s;
}

Json UserPreferredSportModel::toMap() const {
    Json j = Json::object();
    j["id"] = opt(id);
    j["user_id"] = opt(user_id);
    j["sport_value"] = sport_value;
    j["created_at"] = isoOrNull(created_at);
    return j;
}

QString UserPreferredSportModel::toJson() const { return jsonText(toMap()); }

// As with a player's sport, the joined option and the creation time do not affect equality.
bool UserPreferredSportModel::operator==(const UserPreferredSportModel& o) const {
    return id == o.id && user_id == o.user_id && sport_value == o.sport_value;
}

size_t UserPreferredSportModel::hashCode() const { return hashAll(id, user_id, sport_value); }

QString UserPreferredSportModel::toString() const {
    return FieldText("UserPreferredSportModel")
        .add("id", id)
        .add("user_id", user_id)
        .add("sport_value", sport_value)
        .add("sport", sport)
        .add("created_at", created_at)
        .str();
}

// ---- SportPositionModel ----

SportPositionModel SportPositionModel::fromMap(const Json& r) {
    SportPositionModel p;
    p.id = row::reqString(r, "id");
    p.position = optString(r, "position");
    // In this row "sport" is plain text and the joined option sits under "sport_enum", so the two
    // keys must not be exchanged.
    p.sportName = optString(r, "sport");
    p.positionGroup = optString(r, "position_group");
    p.sport = optRow<SportOptionModel>(r, "sport_enum", &SportOptionModel::fromMap);
    return p;
}

// The keys written are not those fromMap reads: the text goes out as "sportName", and "sport"
// holds the joined option. Do not feed this map back to fromMap.
Json SportPositionModel::toMap() const {
    Json j = Json::object();
    j["id"] = id;
    j["position"] = opt(position);
    j["sportName"] = opt(sportName);
    j["position_group"] = opt(positionGroup);
    j["sport"] = rowOrNull(sport);
    return j;
}

QString SportPositionModel::toJson() const { return jsonText(toMap()); }

// Here the joined sport does count, so a position loaded with its option differs from the same one
// loaded without it. The hash includes it too.
bool SportPositionModel::operator==(const SportPositionModel& o) const {
    return id == o.id && position == o.position && sportName == o.sportName && positionGroup == o.positionGroup &&
           sameRecord(sport, o.sport);
}

size_t SportPositionModel::hashCode() const { return hashAll(id, position, sportName, positionGroup, sport); }

QString SportPositionModel::toString() const {
    return FieldText("SportPositionModel")
        .add("id", id)
        .add("position", position)
        .add("sportName", sportName)
        .add("positionGroup", positionGroup)
        .add("sport", sport)
        .str();
}

// ---- PlayingCategoryModel ----

PlayingCategoryModel PlayingCategoryModel::fromGraphql(const Json& r) {
    PlayingCategoryModel c;
    c.code = row::reqString(r, "code");
    // Needs code to be read first, since it replaces a missing label: a row with only the code
    // "U16" is labelled "U16".
    c.label = optString(r, "label").value_or(c.code);
    return c;
}

QString PlayingCategoryModel::toString() const {
    return FieldText("PlayingCategoryModel").add("code", code).add("label", label).str();
}

} // namespace kv
