/*
 * Sends and accepts invitations to an account. An open invitation is an account_member row with an
 * address and no user yet. sendAccountInvitation mails a link holding the row's token and renews
 * the token when needed; acceptAccountInvitation finds the row by that token and ties it to the
 * signed-in user, whose own address must be the invited one.
 */
#include "devserver/executor_run.h"

#include "platform/base/uuid.h"

#include <QString>

namespace kv::devserver::execution {

namespace {

// An invitation lasts two weeks from its (re)sending.
constexpr int64_t kInvitationLifetimeMicros = int64_t(14) * 24 * 3600 * 1000000;

// For comparing addresses only: the mail itself goes to the trimmed address with its case kept.
std::string invitationFolded(const std::string& email) {
    return QString::fromStdString(email).trimmed().toLower().toStdString();
}

} // namespace

// The owner named in the account row counts even without a member row, hence the two halves of the
// query; a row from either is enough. Plain members and people who declined do not qualify.
bool Run::managesPeople(const std::string& accountId) {
    if (isAdmin()) return true;
    auto r = store_.query("SELECT 1 FROM account WHERE id = ? AND owner_user_id = ? "
                          "UNION ALL SELECT 1 FROM account_member WHERE account_id = ? AND user_id = ? "
                          "AND role IN ('owner', 'admin') AND declined_at IS NULL",
                          {SqlValue::text(accountId), SqlValue::text(access_.userId), SqlValue::text(accountId),
                           SqlValue::text(access_.userId)});
    return !r.rows.empty();
}

Json Run::sendAccountInvitation(const Field& f, const Json& args, const std::string& path) {
    checkArgs(args, {"memberId"}, f.name(), path);
    SqlValue id = uuidArgument(args, "memberId", path);
    auto r = store_.query("SELECT account_id, invited_email, user_id, declined_at, accepted_at, expires_at, invite_token "
                          "FROM account_member WHERE id = ?",
                          {id});
    // An unknown member and another account's member answer alike.
    if (r.rows.empty() || !managesPeople(r.rows[0][0].s))
        fail("permission denied: you may not manage the people of this account", "permission-error", path);
    const auto& row = r.rows[0];
    // A user, a decline or an acceptance each close the invitation for good; a passed expiry does
    // not, as it is renewed below.
    if (!row[2].isNull() || !row[3].isNull() || !row[4].isNull())
        fail("the invitation is not open: it was accepted or declined", "validation-failed", path);
    const std::string email = QString::fromStdString(row[1].s).trimmed().toStdString();
    if (email.empty()) fail("the invitation has no e-mail address to send to", "validation-failed", path);
    std::string token = row[6].s;
    const bool expired = !row[5].isNull() && row[5].s < now_;
    // While the token is good, sending again mails the same link. An expired invitation gets a new
    // token and fourteen more days; one that merely lacks a token gets the token and keeps its
    // expiry.
    if (expired || row[6].isNull()) {
        // A new link: the old one stops working.
        token = uuidV4().toStdString();
        // The values must follow the order of the question marks: token, updated_at, expires_at if
        // present, and the id last.
        std::vector<SqlValue> params{SqlValue::text(token)};
        std::string sql = "UPDATE account_member SET invite_token = ?, updated_at = ?";
        params.push_back(SqlValue::text(now_));
        if (expired) {
            sql += ", expires_at = ?";
            params.push_back(SqlValue::text(timestampFromMicros(nowMicros_ + kInvitationLifetimeMicros)));
        }
        params.push_back(id);
        store_.query(sql + " WHERE id = ?", params);
    }
    // Built after the update, so the link carries the token now stored in the row.
    const OutboxMessage mail{email, "account_invitation", "/invite/" + token, nowMicros_ / 1000000};
    recordOutboxMessage(store_, mail);
    mails_.push_back(mail);
    return objectOf(f, "send_account_invitation_output", Json{{"success", true}, {"sent_to", email}}, path);
}

Json Run::acceptAccountInvitation(const Field& f, const Json& args, const std::string& path) {
    if (isAnonymous()) fail("not signed in: sign in, then open the invitation link again", "access-denied", path);
    SqlValue token = functionUuidArgument(f, args, "token", path);
    auto r = store_.query("SELECT id, account_id, invited_email, user_id, declined_at, accepted_at, expires_at, role "
                          "FROM account_member WHERE invite_token = ?",
                          {token});
    // An unknown token and a closed invitation give the same message, so the answer does not tell
    // which it was.
    const char* notOpen = "the invitation is not open: it was withdrawn, used or declined, or it has expired";
    if (r.rows.empty()) fail(notOpen, "validation-failed", path);
    const auto row = r.rows[0];
    const SqlValue me = SqlValue::text(access_.userId);
    // Asked before the tests on the invitation itself, so someone who opens their own used link
    // hears that they are already a member. A declined membership does not count as joined.
    auto joined = store_.query("SELECT 1 FROM account WHERE id = ? AND owner_user_id = ? "
                               "UNION ALL SELECT 1 FROM account_member WHERE account_id = ? AND user_id = ? AND declined_at IS NULL",
                               {row[1], me, row[1], me});
    if (!joined.rows.empty()) fail("you are already a member of this account", "constraint-violation", path);
    if (!row[3].isNull() || !row[4].isNull() || !row[5].isNull() || (!row[6].isNull() && row[6].s < now_))
        fail(notOpen, "validation-failed", path);
    // The invitation belongs to its address: the user's own e-mail (the user row's, else the
    // sign-in's) must be the invited one.
    auto mine = store_.query("SELECT u.email, (SELECT a.email FROM auth_users AS a WHERE a.sub = u.id) "
                             "FROM \"user\" AS u WHERE u.id = ?",
                             {me});
    // An empty address is refused before the comparison; otherwise a user and an invitation that
    // both lack one would match.
    std::string myEmail;
    if (!mine.rows.empty()) myEmail = !mine.rows[0][0].isNull() ? mine.rows[0][0].s : mine.rows[0][1].s;
    if (myEmail.empty() || invitationFolded(myEmail) != invitationFolded(row[2].s))
        fail("permission denied: this invitation was sent to another e-mail address; sign in with that address to accept it",
             "permission-error", path);
    // The token stays in the row, but the user and acceptance time set here make any later use
    // fail the test above.
    store_.query("UPDATE account_member SET user_id = ?, accepted_at = ?, updated_at = ? WHERE id = ?",
                 {me, SqlValue::text(now_), SqlValue::text(now_), row[0]});
    // Put together from the row read earlier and the values just written, without reading it
    // again.
    Json values = {{"id", row[0].s}, {"account_id", row[1].s}, {"role", row[7].isNull() ? Json(nullptr) : Json(row[7].s)},
                   {"accepted_at", now_}, {"user_id", access_.userId}};
    return Json::array({objectOf(f, "account_member", values, path)});
}

} // namespace kv::devserver::execution
