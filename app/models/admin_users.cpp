/*
 * Reads user rows for the administration list and holds the editable data of a portal user. Only
 * the id is required in a row; flags and counts fall back to false and 0. RegisterPortalUser is
 * changed by copying: copyWith returns a new object and leaves the original as it was.
 */
#include "app/models/admin_users.h"

#include "app/models/record_support.h"

namespace kv {

namespace {

// Follows key, "aggregate" and "count" downwards and gives 0 as soon as a level is missing.
// {"teams_aggregate": {"aggregate": {"count": 3}}} gives 3 for "teams_aggregate".
int64_t nestedCount(const Json& row, const char* key) {
    const Json* agg = row::optObject(row, key);
    if (!agg) return 0;
    const Json* inner = row::optObject(*agg, "aggregate");
    return inner ? row::optInt(*inner, "count").value_or(0) : 0;
}

} // namespace

AdminUserRow AdminUserRow::fromMap(const Json& row) {
    AdminUserRow r;
    r.id = row::reqString(row, "id");
    r.roleId = int(row::optInt(row, "role_id").value_or(0));
    r.disabled = row::optBool(row, "disabled").value_or(false);
    r.isDemo = row::optBool(row, "is_demo").value_or(false);
    r.name = row::optString(row, "name");
    r.surname = row::optString(row, "surname");
    r.email = row::optString(row, "email");
    if (const Json* role = row::optObject(row, "role")) r.roleName = row::optString(*role, "name");
    r.createdAt = row::tryDateTime(row, "created_at");
    r.lastSignInAt = row::tryDateTime(row, "last_sign_in_at");
    r.teamCount = nestedCount(row, "teams_aggregate");
    r.sessionCount = nestedCount(row, "sessions_aggregate");
    return r;
}

QString AdminUserRow::displayName() const {
    QStringList parts;
    if (name) parts << *name;
    if (surname) parts << *surname;
    // Trimming removes the space left by an empty part: "" and "Dube" join to " Dube" and give
    // "Dube". If nothing remains, the email is used, then the fixed text.
    const QString joined = parts.join(QLatin1Char(' ')).trimmed();
    if (!joined.isEmpty()) return joined;
    return email.value_or(QStringLiteral("Unknown user"));
}

// An unset patch field means "keep", so this method can replace a value but not clear one.
RegisterPortalUser RegisterPortalUser::copyWith(const Patch& p) const {
    RegisterPortalUser r = *this;
    if (p.name) r.name = p.name;
    if (p.surname) r.surname = p.surname;
    if (p.email) r.email = p.email;
    if (p.contact_number) r.contact_number = p.contact_number;
    if (p.role_id) r.role_id = p.role_id;
    return r;
}

// All five keys are written, with null for unset fields.
Json RegisterPortalUser::toMap() const {
    Json j = Json::object();
    j["name"] = row::opt(name);
    j["surname"] = row::opt(surname);
    j["email"] = row::opt(email);
    j["contact_number"] = row::opt(contact_number);
    j["role_id"] = row::opt(role_id);
    return j;
}

QString RegisterPortalUser::toJson() const { return jsonText(toMap()); }

// An equality used with this hash must not ignore any of these five fields, or equal users could
// hash differently.
size_t RegisterPortalUser::hashCode() const {
    return rec::hashOf(name) ^ rec::hashOf(surname) ^ rec::hashOf(email) ^ rec::hashOf(contact_number) ^ rec::hashOf(role_id);
}

QString RegisterPortalUser::toString() const {
    return QStringLiteral("RegisterPortalUser(name: ") + rec::textOf(name) + QStringLiteral(", surname: ") + rec::textOf(surname) +
           QStringLiteral(", email: ") + rec::textOf(email) + QStringLiteral(", contact_number: ") + rec::textOf(contact_number) +
           QStringLiteral(", role_id: ") + rec::textOf(role_id) + QLatin1Char(')');
}

} // namespace kv
