#pragma once

#include "app/models/record_support.h"

namespace kv::rec {

// The columns a player row and a new player's row share, in their order, added to a record's
// text.
template <class Player>
FieldText& addPlayerColumns(FieldText& text, const Player& p) {
    return text.add("id", p.id)
        .add("user_id", p.user_id)
        .add("preferred_sport", p.preferred_sport)
        .add("position", p.position)
        .add("age_group", p.age_group)
        .add("school", p.school)
        .add("club", p.club)
        .add("id_number", p.id_number)
        .add("contact_number", p.contact_number);
}

// The same columns but the id, put in a record's map in their order.
template <class Player>
void putPlayerColumns(Json& j, const Player& p) {
    j["user_id"] = row::opt(p.user_id);
    j["preferred_sport"] = row::opt(p.preferred_sport);
    j["position"] = row::opt(p.position);
    j["age_group"] = row::opt(p.age_group);
    j["school"] = row::opt(p.school);
    j["club"] = row::opt(p.club);
    j["id_number"] = row::opt(p.id_number);
    j["contact_number"] = row::opt(p.contact_number);
}

} // namespace kv::rec
