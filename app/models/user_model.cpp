/*
 * Converts user, role and coach rows into value objects and those objects back into JSON, and
 * derives hashes and readable text from them. UserModel::fromMap drives the reading: it takes the
 * flat columns itself and hands the nested objects to the role, player and coach readers. Parent
 * profiles and role cards go only outwards, through toMap. Each toJson is the text of its toMap,
 * so a key added to the map also reaches the JSON text. No state is shared except the onboarding
 * pages, which are built once.
 */
#include "app/models/user_model.h"

#include "app/models/player_model.h"
#include "app/models/record_support.h"

namespace kv {

using namespace rec;
using row::opt;
using row::optString;

// ---- UserRole ----

UserRole UserRole::fromMap(const Json& r) {
    UserRole role;
    // The required readers are used here, unlike the optional ones in the other models. A role
    // without a tag makes the whole user row fail, and the error names the field by its path,
    // "role.tag".
    role.id = row::reqInt(r, "id");
    role.name = row::reqString(r, "name");
    role.tag = row::reqString(r, "tag");
    return role;
}

Json UserRole::toMap() const {
    Json j = Json::object();
    j["id"] = id;
    j["name"] = name;
    j["tag"] = tag;
    return j;
}

QString UserRole::toJson() const { return jsonText(toMap()); }
size_t UserRole::hashCode() const { return hashAll(id, name, tag); }
QString UserRole::toString() const {
    return FieldText("UserRole").add("id", id).add("name", name).add("tag", tag).str();
}

// ---- CoachModel ----

CoachModel CoachModel::fromMap(const Json& r) {
    CoachModel c;
    c.user_id = optString(r, "user_id");
    c.preferred_sport = optString(r, "preferred_sport");
    c.id_number = optString(r, "id_number");
    c.contact_number = optString(r, "contact_number");
    c.school = optString(r, "school");
    c.club = optString(r, "club");
    c.age_group = optString(r, "age_group");
    return c;
}

Json CoachModel::toMap() const {
    Json j = Json::object();
    // Absent values are written as null rather than left out, so the set of keys is the same for
    // each coach. The keys come out in the order they are assigned here, so moving a line changes
    // the JSON text.
    j["user_id"] = opt(user_id);
    j["preferred_sport"] = opt(preferred_sport);
    j["id_number"] = opt(id_number);
    j["contact_number"] = opt(contact_number);
    j["school"] = opt(school);
    j["club"] = opt(club);
    j["age_group"] = opt(age_group);
    return j;
}

QString CoachModel::toJson() const { return jsonText(toMap()); }

CoachModel CoachModel::copyWith(const CoachModelPatch& p) const {
    CoachModel c = *this;
    // An empty patch field means "keep the current value", so this method can replace a school,
    // club or age group but cannot clear one. Identity and contact fields are not in the patch and
    // are carried over by the copy above.
    if (p.school) c.school = p.school;
    if (p.club) c.club = p.club;
    if (p.age_group) c.age_group = p.age_group;
    return c;
}

size_t CoachModel::hashCode() const {
    return hashAll(user_id, preferred_sport, id_number, contact_number, school, club, age_group);
}

QString CoachModel::toString() const {
    return FieldText("CoachModel")
        .add("user_id", user_id)
        .add("preferred_sport", preferred_sport)
        .add("id_number", id_number)
        .add("contact_number", contact_number)
        .add("school", school)
        .add("club", club)
        .add("age_group", age_group)
        .str();
}

// ---- ParentModel ----

Json ParentModel::toMap() const {
    Json j = Json::object();
    j["user_id"] = opt(user_id);
    j["preferred_sport"] = opt(preferred_sport);
    j["id_number"] = opt(id_number);
    j["contact_number"] = opt(contact_number);
    return j;
}

QString ParentModel::toJson() const { return jsonText(toMap()); }

QString ParentModel::toString() const {
    return FieldText("ParentModel")
        .add("user_id", user_id)
        .add("preferred_sport", preferred_sport)
        .add("id_number", id_number)
        .add("contact_number", contact_number)
        .str();
}

// ---- RoleCardModel ----

Json RoleCardModel::toMap() const {
    Json j = Json::object();
    j["id"] = id;
    j["name"] = name;
    j["color"] = color;
    j["info"] = info;
    // Only the icon's name goes into the map. The rounded flag is left out, although hashCode
    // includes it, so two cards that differ only in that flag produce the same map.
    j["icon"] = icon.name;
    j["isVisible"] = isVisible;
    return j;
}

size_t RoleCardModel::hashCode() const {
    return hashAll(id, name, int64_t(color), info, icon.name, icon.rounded, isVisible);
}

QString RoleCardModel::toString() const {
    // The colour is printed as eight upper-case hex digits, padded on the left so that a zero
    // alpha stays visible: 0x0000FF00 would otherwise print as "0xFF00". The upper-casing applies
    // to the digits alone, which keeps the "0x" prefix in lower case.
    return FieldText("RoleCardModel")
        .add("id", id)
        .add("name", name)
        .add("color", QStringLiteral("0x") + QString::number(color, 16).toUpper().rightJustified(8, QLatin1Char('0')))
        .add("info", info)
        .add("icon", icon.name)
        .add("isVisible", isVisible)
        .str();
}

// ---- UserModel ----

UserModel UserModel::fromMap(const Json& r) {
    UserModel u;
    u.id = optString(r, "id");
    u.name = optString(r, "name");
    u.surname = optString(r, "surname");
    u.email = optString(r, "email");
    // The nested role is optional and independent of role_id: neither is filled from the other, so
    // a row may carry a role_id of 2 and still leave role null.
    u.role = optRow<UserRole>(r, "role", &UserRole::fromMap);
    u.number = optString(r, "number");
    u.role_id = row::optInt(r, "role_id");
    u.dob = optString(r, "dob");
    // A missing or null value becomes false here, so a user read from a row has a definite answer.
    // A default-constructed UserModel keeps the optional empty.
    u.unsub = row::optBool(r, "unsub").value_or(false);
    // The two profile ids are read from "coach_id" and "player_id", while the nested profiles use
    // camel-case keys. toMap writes the ids under other names, so its output is not a full
    // substitute for a row.
    u.coachId = optString(r, "coach_id");
    u.avatar_key = optString(r, "avatar_key");
    u.playerId = optString(r, "player_id");
    u.playerProfile = optRow<PlayerModel>(r, "playerProfile", [](const Json& j) { return PlayerModel::fromMap(j); });
    u.coachProfile = optRow<CoachModel>(r, "coachProfile", &CoachModel::fromMap);
    return u;
}

Json UserModel::toMap() const {
    Json j = Json::object();
    j["id"] = opt(id);
    j["name"] = opt(name);
    j["surname"] = opt(surname);
    j["email"] = opt(email);
    j["role"] = rowOrNull(role);
    j["number"] = opt(number);
    j["role_id"] = opt(role_id);
    j["dob"] = opt(dob);
    // An unset flag is written as null, and fromMap turns that null into false, so the unset state
    // does not survive a trip through the map.
    j["unsub"] = opt(unsub);
    j["avatar_key"] = opt(avatar_key);
    j["coachId"] = opt(coachId);
    j["playerId"] = opt(playerId);
    j["playerProfile"] = rowOrNull(playerProfile);
    j["coachProfile"] = rowOrNull(coachProfile);
    return j;
}

QString UserModel::toJson() const { return jsonText(toMap()); }

bool UserModel::operator==(const UserModel& o) const {
    // Role and profiles are held by shared_ptr, whose own == compares addresses. They go through
    // sameRecord instead, because a plain == would call two users different when equal profiles
    // were parsed separately.
    return id == o.id && name == o.name && surname == o.surname && email == o.email && sameRecord(role, o.role) &&
           number == o.number && role_id == o.role_id && dob == o.dob && unsub == o.unsub && coachId == o.coachId &&
           playerId == o.playerId && sameRecord(playerProfile, o.playerProfile) &&
           sameRecord(coachProfile, o.coachProfile);
}

size_t UserModel::hashCode() const {
    // This list has to match the fields of operator==. Adding avatar_key here alone would give
    // equal users different hashes and break lookups in hash containers.
    return hashAll(id, name, surname, email, role, number, role_id, dob, unsub, coachId, playerId, playerProfile,
                   coachProfile);
}

QString UserModel::toString() const {
    return FieldText("UserModel")
        .add("id", id)
        .add("name", name)
        .add("surname", surname)
        .add("email", email)
        .add("role", role)
        .add("number", number)
        .add("role_id", role_id)
        .add("dob", dob)
        .add("unsub", unsub)
        .add("coachId", coachId)
        .add("playerId", playerId)
        .add("playerProfile", playerProfile)
        .add("coachProfile", coachProfile)
        .str();
}

QString UserModel::fullName() const {
    // Trimming removes the joining space when one part is absent: no name and "Lee" gives " Lee",
    // then "Lee". It touches only the ends, so blanks inside a name stay.
    return (name.value_or(QString()) + QLatin1Char(' ') + surname.value_or(QString())).trimmed();
}

const std::vector<OnboardingPage>& UserModel::onboardingPages() {
    // The list is built on the first call and lives until the program ends, so callers may keep
    // the reference. The pages are returned in the order written here.
    static const std::vector<OnboardingPage> pages = {
        {QStringLiteral("Welcome Coach"),
         QStringLiteral("Maximize your team's potential with 41+ GPS metrics. Track distance, speed, intensity, and "
                        "load to make data-driven decisions."),
         QStringLiteral("assets/images/welcome.webp")},
        {QStringLiteral("Connect Pods"),
         QStringLiteral("Link GPS pods to capture real-time performance data. Track Total Distance, HMLD, HSR, and "
                        "Sprint metrics at 10Hz precision."),
         QStringLiteral("assets/images/link.webp")},
        {QStringLiteral("Key Metrics"),
         QStringLiteral("HMLD (High Metabolic Load Distance) reveals true workload. HIE (High Intensity Events) "
                        "counts demanding actions. Load Score combines it all."),
         QStringLiteral("assets/images/analyze.webp")},
        {QStringLiteral("Manage Load"),
         QStringLiteral("Monitor Acute:Chronic ratios to prevent injuries. Track recovery scores and fatigue index "
                        "for optimal training periodization."),
         QStringLiteral("assets/images/improve.webp")},
        {QStringLiteral("Get Started"),
         QStringLiteral("Visit the Metrics Glossary anytime for detailed explanations. Let's elevate your coaching "
                        "with data!"),
         QStringLiteral("assets/images/get_started.webp")},
    };
    return pages;
}

} // namespace kv
