#pragma once
// The invite sheet and one member's access sheet. Both change the account through
// accountAccessProvider and turn the backend's failures into sentences of their own.

#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QVBoxLayout;

namespace kv {

class Account;
class AccountAccess;
class AccountMember;
class KvTileButton;
class KvFormField;
class KvLabel;
class KvTileButton;
class ReachChoice;
class LevelChoice;
class TeamScopeRow;

// The invite sheet's sentence for a failed invitation.
QString inviteFailureText(const QString& failure);
// The member sheet's sentence for a failed change.
QString memberChangeFailureText(const QString& failure);
// The sentence for teams that could not be loaded.
QString teamLoadFailureText(const QString& failure);

class InviteSheet : public QWidget {
    Q_OBJECT
public:
    // Team id → level, in the order chosen.
    using TeamChoices = std::vector<std::pair<QString, QString>>;
    InviteSheet(ProviderContainer& container, const Account& account, QWidget* parent = nullptr);
    ~InviteSheet() override;

    void submit();
    bool isBlocked() const;
    bool isSending() const { return sending_; }
    std::optional<QString> error() const { return error_; }
    const TeamChoices& chosenTeams() const { return chosen_; }
    KvFormField* emailField() const { return email_; }
    KvTileButton* sendButton() const { return send_; }
    ReachChoice* reachChoice() const { return reach_; }
    KvTileButton* managePeopleChoice() const { return manage_; }
    LevelChoice* levelChoice() const { return level_; }
    QList<TeamScopeRow*> teamRows() const;
    // The text shown in place of the team list (loading, failure or none), empty when none.
    QString teamListNote() const { return teamNote_; }

signals:
    // After a successful invitation; the sheet's route closes too.
    void invited();

protected:
    void showEvent(QShowEvent*) override;

private:
    QCoro::Task<void> runSubmit();
    void rebuild();

    ProviderContainer& container_;
    std::unique_ptr<Account> account_;
    bool allTeams_ = false;
    QString level_value_ = QStringLiteral("read");
    bool canManagePeople_ = false;
    bool sending_ = false;
    std::optional<QString> error_;
    TeamChoices chosen_;
    QString teamNote_;
    KvFormField* email_ = nullptr;
    QWidget* dynamic_ = nullptr;
    ReachChoice* reach_ = nullptr;
    LevelChoice* level_ = nullptr;
    KvTileButton* manage_ = nullptr;
    KvTileButton* send_ = nullptr;
    bool focused_ = false;
    ProviderSubscription teamsWatch_;
    ProviderSubscription userWatch_;
};

class MemberAccessSheet : public QWidget {
    Q_OBJECT
public:
    MemberAccessSheet(ProviderContainer& container, const AccountMember& member, QWidget* parent = nullptr);
    ~MemberAccessSheet() override;

    // The member as the current account shows it (else as the sheet was opened for).
    AccountMember member() const;
    bool isBusy() const { return busy_; }
    std::optional<QString> error() const { return error_; }
    ReachChoice* reachChoice() const { return reach_; }
    LevelChoice* levelChoice() const { return level_; }
    KvTileButton* managePeopleChoice() const { return manage_; }
    QList<TeamScopeRow*> teamRows() const;
    KvTileButton* resendButton() const { return resend_; }
    KvTileButton* removeButton() const { return remove_; }

    void resend();
    void confirmRemove();

signals:
    // A snack bar was shown with this message.
    void snackShown(const QString& message);

private:
    using Change = std::function<QCoro::Task<void>(AccountAccess&)>;
    void change(Change make);
    QCoro::Task<void> runChange(Change make);
    // Runs a change, waits for the account to reload and shows a failure; true when it worked
    // and the sheet is still there.
    QCoro::Task<bool> settle(Change make);
    QCoro::Task<void> runResend();
    QCoro::Task<void> runRemove();
    void rebuild();

    ProviderContainer& container_;
    std::unique_ptr<AccountMember> opened_;
    bool busy_ = false;
    std::optional<QString> error_;
    QVBoxLayout* column_ = nullptr;
    QWidget* content_ = nullptr;
    ReachChoice* reach_ = nullptr;
    LevelChoice* level_ = nullptr;
    KvTileButton* manage_ = nullptr;
    KvTileButton* resend_ = nullptr;
    KvTileButton* remove_ = nullptr;
    ProviderSubscription accountWatch_;
    ProviderSubscription teamsWatch_;
};

// The sheets in their frame: a dialog on desktop-type windows, else a bottom sheet; each
// completes when the sheet closes.
QCoro::Task<void> showInviteMemberSheet(const QWidget* context, ProviderContainer* container, Account account);
QCoro::Task<void> showMemberAccessSheet(const QWidget* context, ProviderContainer* container, AccountMember member);

} // namespace kv
