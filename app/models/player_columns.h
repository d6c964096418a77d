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

} // namespace kv::rec
