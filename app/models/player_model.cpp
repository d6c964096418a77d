/*
 * Reads player rows of several query shapes into one flat record, writes that record back as a
 * map, and derives the names, icon and colour shown for a player. Values the row lacks directly,
 * such as the last session date and the totals, are looked up in nested objects while reading, so
 * later code sees just the resolved field. Equality and hash cover a chosen set of fields, not the
 * whole record.
 */
#include "app/models/player_model.h"

#include "app/models/player_columns.h"
#include "app/models/record_support.h"
#include "app/models/user_model.h"

#include <QRegularExpression>

namespace kv {

using namespace rec;
using row::opt;
using row::optDateTime;
using row::optDouble;
using row::optString;

namespace {

// The object under key, or nullptr when the key is missing or null.
const Json* step(const Json* obj, const char* key) { return obj ? row::optObject(*obj, key) : nullptr; }

// Tries three sources and takes the first that yields a date: the row's own column, the session of
// the first "last_session" entry, then the latest "created_at" in the aggregate. Odd shapes in
// "last_session" are skipped without an error, so the search goes on to the aggregate.
std::optional<DateTime> lastSessionDateOf(const Json& r) {
    if (auto direct = optDateTime(r, "last_session_date")) return direct;
    auto it = r.find("last_session");
    if (it != r.end() && it->is_array() && !it->empty()) {
        const Json& first = it->front();
        if (first.is_object()) {
            auto s = first.find("session");
            if (s != first.end() && s->is_object()) {
                if (auto t = row::tryDateTime(*s, "date")) return t;
            }
        }
    }
    const Json* max = step(step(row::optObject(r, "session_data_aggregate"), "aggregate"), "max");
    if (max) {
        // The inner read knows only its own key, so the error is passed on together with the path
        // to the nested object.
        try {
            return optDateTime(*max, "created_at");
        } catch (const RowFormatException& e) {
            rethrowNested("session_data_aggregate.aggregate.max", e);
        }
    }
    return std::nullopt;
}

// Cuts the ISO text at the "T": "2005-03-14T00:00:00.000Z" has it at index 10, which leaves
// "2005-03-14". Text without a "T" is returned whole.
QString dateOnly(const DateTime& t) {
    const QString iso = t.toIso8601String();
    const qsizetype at = iso.indexOf(QLatin1Char('T'));
    return at < 0 ? iso : iso.left(at);
}

// Puts a space only between two names that are both there, so a lone first or last name gets no
// stray blank, and two missing names give empty text that displayName can test for.
QString joinPresent(const std::optional<QString>& a, const std::optional<QString>& b) {
    QStringList parts;
    if (a && !a->isEmpty()) parts << *a;
    if (b && !b->isEmpty()) parts << *b;
    return parts.join(QLatin1Char(' '));
}

} // namespace

PlayerModel PlayerModel::fromMap(const Json& r) {
    PlayerModel p;
    p.id = optString(r, "id");
    p.user_id = optString(r, "user_id");
    p.preferred_sport = optString(r, "preferred_sport");
    p.position = optString(r, "position");
    p.age_group = optString(r, "age_group");
    p.school = optString(r, "school");
    p.club = optString(r, "club");
    p.id_number = optString(r, "id_number");
    p.contact_number = optString(r, "contact_number");
    p.team_id = optString(r, "team_id");
    p.user = optRow<UserModel>(r, "user", &UserModel::fromMap);
    p.first_name = optString(r, "first_name");
    p.last_name = optString(r, "last_name");
    p.is_managed = row::optBool(r, "is_managed");
    p.is_generic = row::optBool(r, "is_generic");
    p.personal_max_speed_ms = optDouble(r, "personal_max_speed_ms");
    p.last_max_speed_date = optDateTime(r, "last_max_speed_date");
    p.date_of_birth = optDateTime(r, "date_of_birth");
    p.weight_kg = optDouble(r, "weight_kg");
    p.height_cm = optDouble(r, "height_cm");
    p.acwr_current = optDouble(r, "acwr_current");
    p.hmld_7d_avg = optDouble(r, "hmld_7d_avg");
    p.hmld_28d_avg = optDouble(r, "hmld_28d_avg");
    p.explosive_7d_avg = optDouble(r, "explosive_7d_avg");
    p.explosive_28d_avg = optDouble(r, "explosive_28d_avg");
    p.acwr_updated_at = optDateTime(r, "acwr_updated_at");
    p.last_session_date = lastSessionDateOf(r);
    p.load_risk_level = optString(r, "load_risk_level");

    // A missing or null level makes step return nullptr, which the next step passes along, so the
    // chain needs no checks in between.
    const Json* aggregate = step(row::optObject(r, "session_data_aggregate"), "aggregate");
    p.session_count = row::optInt(r, "session_count");
    // A stored count of 0 is a value and is kept; the aggregate is asked only when the column is
    // missing or null.
    if (!p.session_count && aggregate) {
        try {
            p.session_count = row::optInt(*aggregate, "count");
        } catch (const RowFormatException& e) {
            rethrowNested("session_data_aggregate.aggregate", e);
        }
    }
    p.total_distance_m = optDouble(r, "total_distance_m");
    // The same rule as for the count: a stored distance of 0 stands, and the aggregate's sum fills
    // in only for an absent one.
    if (!p.total_distance_m) {
        if (const Json* sum = step(aggregate, "sum")) {
            try {
                p.total_distance_m = optDouble(*sum, "total_distance_m");
            } catch (const RowFormatException& e) {
                rethrowNested("session_data_aggregate.aggregate.sum", e);
            }
        }
    }
    p.sports = optList<PlayerSportModel>(r, "sports", &PlayerSportModel::fromMap);
    return p;
}

// Writes the resolved totals and last session date under their direct keys and does not rebuild
// the nested aggregate. fromMap looks at the direct keys first, so a map written here needs no
// fallback for the values it holds.
Json PlayerModel::toMap() const {
    Json j = Json::object();
    j["id"] = opt(id);
    // The shared columns come without the id, which is why it is written separately above.
    putPlayerColumns(j, *this);
    j["team_id"] = opt(team_id);
    j["user"] = rowOrNull(user);
    j["first_name"] = opt(first_name);
    j["last_name"] = opt(last_name);
    j["is_managed"] = opt(is_managed);
    j["is_generic"] = opt(is_generic);
    // A birthday has no time of day, so it bypasses isoOrNull, which the other dates here go
    // through.
    j["date_of_birth"] = date_of_birth ? Json(dateOnly(*date_of_birth)) : Json(nullptr);
    j["personal_max_speed_ms"] = opt(personal_max_speed_ms);
    j["last_max_speed_date"] = isoOrNull(last_max_speed_date);
    j["weight_kg"] = opt(weight_kg);
    j["height_cm"] = opt(height_cm);
    j["acwr_current"] = opt(acwr_current);
    j["hmld_7d_avg"] = opt(hmld_7d_avg);
    j["hmld_28d_avg"] = opt(hmld_28d_avg);
    j["explosive_7d_avg"] = opt(explosive_7d_avg);
    j["explosive_28d_avg"] = opt(explosive_28d_avg);
    j["acwr_updated_at"] = isoOrNull(acwr_updated_at);
    j["last_session_date"] = isoOrNull(last_session_date);
    j["load_risk_level"] = opt(load_risk_level);
    j["session_count"] = opt(session_count);
    j["total_distance_m"] = opt(total_distance_m);
    j["sports"] = listOrNull(sports);
    return j;
}

QString PlayerModel::toJson() const { return jsonText(toMap()); }

// Two players that differ only in a field outside this list, say weight_kg or session_count,
// compare equal, so this cannot be used to detect every change. The user goes through sameRecord
// because == on shared pointers would compare addresses.
bool PlayerModel::operator==(const PlayerModel& o) const {
    return id == o.id && user_id == o.user_id && preferred_sport == o.preferred_sport && position == o.position &&
           age_group == o.age_group && school == o.school && club == o.club && id_number == o.id_number &&
           contact_number == o.contact_number && team_id == o.team_id &&
           personal_max_speed_ms == o.personal_max_speed_ms && last_max_speed_date == o.last_max_speed_date &&
           sameRecord(user, o.user);
}

// Must take in no field that operator== ignores, or equal players could get different hashes;
// change the two lists together.
size_t PlayerModel::hashCode() const {
    return hashAll(id, user_id, preferred_sport, position, age_group, school, club, id_number, contact_number,
                   team_id, personal_max_speed_ms, last_max_speed_date, user);
}

QString PlayerModel::toString() const {
    FieldText text("PlayerModel");
    return addPlayerColumns(text, *this)
        .add("team_id", team_id)
        .add("user", user)
        .add("personal_max_speed_ms", personal_max_speed_ms)
        .add("last_max_speed_date", last_max_speed_date)
        .add("sports", sports)
        .str();
}

QString PlayerModel::displayName() const {
    // The row's own names count only for a managed player; for others they are ignored even when
    // set. A managed player with both names missing or empty goes on to the linked user.
    if (is_managed.value_or(false)) {
        const QString managed = joinPresent(first_name, last_name);
        if (!managed.isEmpty()) return managed;
    }
    const QString unknown = QStringLiteral("Unknown Player");
    if (!user) return unknown;
    const QString fromUser = joinPresent(user->name, user->surname);
    return fromUser.isEmpty() ? unknown : fromUser;
}

// Shortens the name for generic players only, keeping the digits at its end: a display name of
// "Squad 2 Member 07" becomes "Player 07", with the zero kept and the earlier 2 passed over. A
// name that does not end in digits gives plain "Player".
QString PlayerModel::shortDisplayName() const {
    const QString name = displayName();
    if (!is_generic.value_or(false)) return name;
    // Static, so the pattern is built once and not on each call; blanks after the number are
    // tolerated.
    static const QRegularExpression trailingNumber(QStringLiteral("([0-9]+)\\s*$"));
    const auto m = trailingNumber.match(name);
    return m.hasMatch() ? QStringLiteral("Player ") + m.captured(1) : QStringLiteral("Player");
}

MaterialIcon PlayerModel::sportIcon() const {
    // A missing sport matches none of the names below and gets the "abc" icon. The comparison is
    // exact, so "Rugby" with a capital ends there too.
    const QString sport = preferred_sport.value_or(QString());
    if (sport == QLatin1String("rugby")) return {QStringLiteral("sports_rugby")};
    if (sport == QLatin1String("hockey")) return {QStringLiteral("sports_hockey")};
    if (sport == QLatin1String("cricket")) return {QStringLiteral("sports_cricket")};
    if (sport == QLatin1String("soccer")) return {QStringLiteral("sports_soccer"), true};
    if (sport == QLatin1String("netball")) return {QStringLiteral("sports_volleyball")};
    return {QStringLiteral("abc")};
}

uint32_t PlayerModel::getColorForSport() const {
    // Matches the same exact names as sportIcon, but cricket has an icon of its own and shares the
    // fallback colour. The leading FF in the values makes them fully opaque.
    const QString sport = preferred_sport.value_or(QString());
    if (sport == QLatin1String("rugby")) return 0xFF861A1A;
    if (sport == QLatin1String("hockey")) return 0xFF1A4C86;
    if (sport == QLatin1String("soccer")) return 0xFF1A862A;
    if (sport == QLatin1String("netball")) return 0xFFC46500;
    return 0xFF1A8674; // cricket and every other sport
}

} // namespace kv
