#pragma once

#include "platform/base/clock.h"
#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

// Access to one team of the account: "read" or "write".
class MemberScope {
public:
    QString id;
    QString level = QStringLiteral("read");
    std::optional<QString> teamId;

    MemberScope() = default;
    MemberScope(QString id, QString level, std::optional<QString> teamId)
        : id(std::move(id)), level(std::move(level)), teamId(std::move(teamId)) {}

    static MemberScope fromMap(const Json& row);
    bool operator==(const MemberScope&) const = default;
};

// A member of the user's account, with its scopes. Roles: "owner", "admin", "member".
class AccountMember {
public:
    QString id;
    QString role = QStringLiteral("member");
    std::optional<QString> allTeamsLevel; // set when the member reaches every team
    std::optional<QString> userId;        // absent until the invitation is accepted
    std::optional<QString> invitedEmail;
    std::optional<QString> name;
    std::optional<QString> surname;
    std::optional<QString> email;
    std::optional<DateTime> declinedAt;
    std::optional<DateTime> expiresAt;
    std::vector<MemberScope> scopes;

    static AccountMember fromMap(const Json& row);

    bool isOwner() const;
    bool canManagePeople() const;
    bool reachesWholeAccount() const;
    bool hasExpired(const Clock& clock = Clock::instance()) const;
    // "Declined the invitation", "Invitation expired", "Invitation sent, not yet accepted" or
    // the member's e-mail.
    QString subtitle(const Clock& clock = Clock::instance()) const;
    // Name and surname, else the invited e-mail, else the e-mail, else "Unknown".
    QString displayName() const;
};

// The state of a member in the administration console.
enum class MemberStatus { active, invited, expired, declined };

// A member of an account as the administration console lists it.
class AccountMemberSummary {
public:
    QString id;
    QString role = QStringLiteral("member");
    MemberStatus status = MemberStatus::invited; // fixed when read, against the clock's now
    std::optional<QString> userId;
    std::optional<QString> invitedEmail;
    std::optional<DateTime> declinedAt;
    std::optional<DateTime> expiresAt;

    static AccountMemberSummary fromMap(const Json& row, const Clock& clock = Clock::instance());
    bool operator==(const AccountMemberSummary&) const = default;
};

// An account with its owner, organisation and members.
class AdminAccount {
public:
    QString id;
    std::optional<QString> name;
    std::optional<QString> ownerName;
    std::optional<QString> ownerEmail;
    std::optional<QString> organisationId;
    std::optional<QString> organisationName;
    std::optional<DateTime> createdAt;
    std::vector<AccountMemberSummary> members;

    static AdminAccount fromMap(const Json& row, const Clock& clock = Clock::instance());
    int64_t pendingInvites() const; // members `invited`
    int64_t expiredInvites() const; // members `expired`
    bool operator==(const AdminAccount&) const = default;
};

class AdminOrganisation {
public:
    QString id;
    QString name;

    static AdminOrganisation fromMap(const Json& row); // both keys required
    bool operator==(const AdminOrganisation&) const = default;
};

// The state of an invitation.
enum class InvitationStatus { open, used, declined, expired };

// What an invitation link shows before the person accepts it.
class InvitationPreview {
public:
    InvitationStatus status = InvitationStatus::open;
    std::optional<QString> accountName; // trimmed, never empty
    std::optional<QString> inviterName;
    std::optional<QString> invitedEmail;
    std::optional<QString> role;

    static InvitationPreview fromMap(const Json& row);

    // The account name unless it is the inviter's own name.
    std::optional<QString> organisation() const;
    QString headline() const;
    QString accessLine() const;
};

} // namespace kv
