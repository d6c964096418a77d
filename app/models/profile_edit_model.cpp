/*
 * Turns two profile records into JSON objects, JSON text, debug text and patched copies.
 * PlayerAddModel leaves its column list to shared helpers, while EditProfileModel names its own
 * five columns. Each toJson is the text of toMap, so a column added there reaches both forms, and
 * toChangesMap filters that same object.
 */
#include "app/models/profile_edit_model.h"

#include "app/models/player_columns.h"
#include "app/models/record_support.h"

namespace kv {

using namespace rec;
using row::opt;

Json PlayerAddModel::toMap() const {
    Json j = Json::object();
    putPlayerColumns(j, *this);
    return j;
}

QString PlayerAddModel::toJson() const { return jsonText(toMap()); }

// An absent patch field keeps the current value, so a patch cannot clear one. user_id and
// contact_number have no patch field and carry over.
PlayerAddModel PlayerAddModel::copyWith(const PlayerAddModelPatch& p) const {
    PlayerAddModel m = *this;
    if (p.id) m.id = p.id;
    if (p.preferred_sport) m.preferred_sport = p.preferred_sport;
    if (p.position) m.position = p.position;
    if (p.age_group) m.age_group = p.age_group;
    if (p.school) m.school = p.school;
    if (p.club) m.club = p.club;
    if (p.id_number) m.id_number = p.id_number;
    return m;
}

size_t PlayerAddModel::hashCode() const {
    // Covers the members that operator== compares, so equal records hash equally.
    return hashAll(id, user_id, preferred_sport, position, age_group, school, club, id_number, contact_number);
}

QString PlayerAddModel::toString() const {
    FieldText text("PlayerAddModel");
    return addPlayerColumns(text, *this).str();
}

Json EditProfileModel::toMap() const {
    Json j = Json::object();
    j["id"] = opt(id);
    j["name"] = opt(name);
    j["surname"] = opt(surname);
    j["dob"] = opt(dob);
    j["contact_number"] = opt(contact_number);
    return j;
}

Json EditProfileModel::toChangesMap() const {
    const Json all = toMap();
    Json out = Json::object();
    for (auto it = all.begin(); it != all.end(); ++it) {
        // An id "7" with only the name "Ann" set gives {"name": "Ann"}; an empty string is still
        // written, because only null counts as unchanged.
        if (it.key() != "id" && !it->is_null()) out[it.key()] = *it;
    }
    return out;
}

QString EditProfileModel::toJson() const { return jsonText(toMap()); }

EditProfileModel EditProfileModel::copyWith(const EditProfileModelPatch& p) const {
    EditProfileModel m = *this;
    if (p.name) m.name = p.name;
    if (p.surname) m.surname = p.surname;
    if (p.dob) m.dob = p.dob;
    if (p.contact_number) m.contact_number = p.contact_number;
    return m;
}

QString EditProfileModel::toString() const {
    return FieldText("EditProfileModel")
        .add("id", id)
        .add("name", name)
        .add("surname", surname)
        .add("dob", dob)
        .add("contact_number", contact_number)
        .str();
}

} // namespace kv
