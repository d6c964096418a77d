/*
 * Turns backend rows into the access models and works out what a member may do, what state an
 * invitation is in and which text to show for it. Missing optional keys stay absent or take a
 * default, while a missing required key or a value of the wrong kind fails the read with
 * RowFormatException. Times are read leniently: text that is no valid time counts as absent.
 * AccountMember compares its expiry with the clock when asked, whereas AccountMemberSummary
 * settles its status once, while it is read.
 */
#include "app/models/account_access.h"

#include "app/models/admin_row_readers.h"
#include "app/models/record_support.h"

namespace kv {

namespace rec {

// Joins the parts that have text with one space, so an empty surname leaves no trailing space:
// "Ann" and "" give "Ann". With neither part the result is absent rather than an empty string.
std::optional<QString> joinedName(const Json& person) {
    QStringList parts;
    for (const char* key : {"name", "surname"}) {
        auto part = row::optString(person, key);
        if (part && !part->isEmpty()) parts << *part;
    }
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QLatin1Char(' '));
}

} // namespace rec

namespace {

// Reads a nested object with `read`, naming the path in errors.
template <typename Read>
void nested(const Json& row, const char* key, Read read) {
    // Without the object `read` is not run, so the fields it would fill keep their defaults.
    const Json* obj = row::optObject(row, key);
    if (!obj) return;
    try {
        read(*obj);
    } catch (const RowFormatException& e) {
        rec::rethrowNested(key, e);
    }
}

// Blank text becomes absent, so callers need only test for presence: " North " gives "North" and "
// " gives nothing. Text is read before trimming, so a value of the wrong kind still fails.
std::optional<QString> trimmedOrNone(const Json& row, const char* key) {
    auto text = row::optString(row, key);
    if (!text) return std::nullopt;
    const QString t = text->trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

bool nonEmpty(const std::optional<QString>& v) { return v && !v->isEmpty(); }

} // namespace

// ---- scopes and members -------------------------------------------------------------------

MemberScope MemberScope::fromMap(const Json& row) {
    MemberScope s;
    s.id = row::reqString(row, "id");
    // A scope without a level grants the lesser access, "read".
    s.level = row::optString(row, "level").value_or(QStringLiteral("read"));
    s.teamId = row::optString(row, "team_id");
    (void)row::optString(row, "player_id"); // must be text when present; not kept
    return s;
}

AccountMember AccountMember::fromMap(const Json& row) {
    AccountMember m;
    m.id = row::reqString(row, "id");
    m.role = row::optString(row, "role").value_or(QStringLiteral("member"));
    m.allTeamsLevel = row::optString(row, "all_teams_level");
    m.userId = row::optString(row, "user_id");
    m.invitedEmail = row::optString(row, "invited_email");
    // The names and the e-mail come from the linked user object; without one all three stay absent
    // and displayName falls back to the invited e-mail.
    nested(row, "user", [&m](const Json& user) {
        m.name = row::optString(user, "name");
        m.surname = row::optString(user, "surname");
        m.email = row::optString(user, "email");
    });
    // An unreadable decline time leaves the member undeclined, and an unreadable expiry leaves an
    // invitation that does not expire.
    m.declinedAt = row::lenientDateTime(row, "declined_at");
    m.expiresAt = row::lenientDateTime(row, "expires_at");
    (void)row::optString(row, "invited_at");
    (void)row::optString(row, "accepted_at");
    m.scopes = rec::optList<MemberScope>(row, "scopes", MemberScope::fromMap).value_or(std::vector<MemberScope>{});
    return m;
}

bool AccountMember::isOwner() const { return role == QLatin1String("owner"); }
bool AccountMember::canManagePeople() const { return isOwner() || role == QLatin1String("admin"); }
// Only the presence of the all-teams level counts here, not its value, so "read" reaches the whole
// account just as another level would.
bool AccountMember::reachesWholeAccount() const { return isOwner() || allTeamsLevel.has_value(); }

bool AccountMember::hasExpired(const Clock& clock) const { return expiresAt && expiresAt->isBefore(clock.now()); }

// The order of the checks matters. A decline wins over everything, even a user id or a past
// expiry. Expiry is looked at only while there is no user id, so a joined member whose old
// invitation has run out still shows an e-mail address.
QString AccountMember::subtitle(const Clock& clock) const {
    if (declinedAt) return QStringLiteral("Declined the invitation");
    if (!userId) {
        return hasExpired(clock) ? QStringLiteral("Invitation expired")
                                 : QStringLiteral("Invitation sent, not yet accepted");
    }
    if (email) return *email;
    // For a joined member without an e-mail of their own: the address they were invited by, or
    // empty text when that is absent too.
    return invitedEmail.value_or(QString());
}

// Empty name parts are skipped, so a member whose name is "" and surname "Dube" shows as "Dube"
// with no leading space.
QString AccountMember::displayName() const {
    QStringList parts;
    if (nonEmpty(name)) parts << *name;
    if (nonEmpty(surname)) parts << *surname;
    if (!parts.isEmpty()) return parts.join(QLatin1Char(' '));
    if (invitedEmail) return *invitedEmail;
    if (email) return *email;
    return QStringLiteral("Unknown");
}

// ---- administration -----------------------------------------------------------------------

AccountMemberSummary AccountMemberSummary::fromMap(const Json& row, const Clock& clock) {
    AccountMemberSummary s;
    s.id = row::reqString(row, "id");
    s.role = row::optString(row, "role").value_or(QStringLiteral("member"));
    s.userId = row::optString(row, "user_id");
    s.invitedEmail = row::optString(row, "invited_email");
    // The acceptance time is used only to choose the status below and is not kept.
    const auto acceptedAt = row::lenientDateTime(row, "accepted_at");
    s.declinedAt = row::lenientDateTime(row, "declined_at");
    s.expiresAt = row::lenientDateTime(row, "expires_at");
    (void)row::optString(row, "invited_at");
    // The first matching rule wins: acceptance beats a decline, and a decline beats expiry.
    // Without an expiry time the invitation stays open. With the clock at 1 June 2024, an expiry
    // of 1 May gives expired and one of 1 July gives invited.
    if (acceptedAt) s.status = MemberStatus::active;
    else if (s.declinedAt) s.status = MemberStatus::declined;
    else if (!s.expiresAt) s.status = MemberStatus::invited;
    else s.status = s.expiresAt->isBefore(clock.now()) ? MemberStatus::expired : MemberStatus::invited;
    return s;
}

AdminAccount AdminAccount::fromMap(const Json& row, const Clock& clock) {
    AdminAccount a;
    a.id = row::reqString(row, "id");
    a.name = row::optString(row, "name");
    (void)row::optString(row, "type");
    // The owner's two name parts are folded into one text here; an owner object without them
    // leaves ownerName absent.
    nested(row, "owner", [&a](const Json& owner) {
        a.ownerName = rec::joinedName(owner);
        a.ownerEmail = row::optString(owner, "email");
    });
    nested(row, "organisation", [&a](const Json& org) {
        a.organisationId = row::optString(org, "id");
        a.organisationName = row::optString(org, "name");
    });
    a.createdAt = row::lenientDateTime(row, "created_at");
    // The same clock is handed to each member, so their statuses are judged against one time
    // source. The lambda holds it by reference, which is enough as it runs only within this call.
    a.members = rec::optList<AccountMemberSummary>(row, "members", [&clock](const Json& m) {
                    return AccountMemberSummary::fromMap(m, clock);
                }).value_or(std::vector<AccountMemberSummary>{});
    return a;
}

// Counts the statuses stored at reading time, so an invitation that runs out later is still
// counted here until the account is read again.
int64_t AdminAccount::pendingInvites() const {
    int64_t n = 0;
    for (const auto& m : members) n += m.status == MemberStatus::invited ? 1 : 0;
    return n;
}

int64_t AdminAccount::expiredInvites() const {
    int64_t n = 0;
    for (const auto& m : members) n += m.status == MemberStatus::expired ? 1 : 0;
    return n;
}

AdminOrganisation AdminOrganisation::fromMap(const Json& row) {
    // The values fill the fields in declaration order, id before name; reordering the fields would
    // swap them without a compile error, since both are text.
    return {row::reqString(row, "id"), row::reqString(row, "name")};
}

// ---- invitations --------------------------------------------------------------------------

InvitationPreview InvitationPreview::fromMap(const Json& row) {
    InvitationPreview p;
    // A missing or unknown status leaves the default, open. The comparison is case-sensitive, so
    // "USED" also reads as open.
    const QString status = row::optString(row, "status").value_or(QString());
    if (status == QLatin1String("used")) p.status = InvitationStatus::used;
    else if (status == QLatin1String("declined")) p.status = InvitationStatus::declined;
    else if (status == QLatin1String("expired")) p.status = InvitationStatus::expired;
    p.accountName = trimmedOrNone(row, "account_name");
    p.inviterName = trimmedOrNone(row, "inviter_name");
    p.invitedEmail = trimmedOrNone(row, "invited_email");
    p.role = trimmedOrNone(row, "role");
    (void)row::optString(row, "expires_at");
    return p;
}

std::optional<QString> InvitationPreview::organisation() const {
    if (!accountName) return std::nullopt;
    // Letter case is ignored, so account "ANN DUBE" with inviter "Ann Dube" counts as the
    // inviter's own name and the headline does not say it twice.
    if (inviterName && accountName->compare(*inviterName, Qt::CaseInsensitive) == 0) return std::nullopt;
    return accountName;
}

// Both the inviter and the organisation may be absent, which gives four wordings. "their coaching
// team" needs a named inviter to refer to; without one the text says "a coaching team".
QString InvitationPreview::headline() const {
    const auto org = organisation();
    if (inviterName) {
        return *inviterName + QStringLiteral(" has invited you to join ") +
               org.value_or(QStringLiteral("their coaching team"));
    }
    return QStringLiteral("You've been invited to join ") + org.value_or(QStringLiteral("a coaching team"));
}

QString InvitationPreview::accessLine() const {
    // An absent role is not equal to "admin" and gets the general text. Since fromMap trims the
    // role, " admin " matches here.
    if (role == QStringLiteral("admin")) {
        return QStringLiteral(
            "You will be able to see the teams you are given and invite and manage people on the account.");
    }
    return QStringLiteral("You will be able to see the teams you are given. The coach decides which ones, and "
                          "whether you can edit them.");
}

} // namespace kv
