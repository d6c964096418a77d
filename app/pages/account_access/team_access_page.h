#pragma once
// Team Access: the people on the signed-in user's account, their roles, invitations and reach,
// with the invite and manage buttons for those who may administer the account. One body in
// two frames: the profile page and the desktop profile panel.

#include "app/components/kv_panel.h"
#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QString>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace kv {

class AccountMember;
class KvButtonBase;
class KvLabel;

// "Write" for "write", "Read" for anything else.
QString levelWord(const QString& level);
// A member's access in one line; team names by id (teams without a name are counted).
QString scopeSummary(const AccountMember& member, const std::map<QString, QString>& teamNames);

// One person of the account: name, role and invitation pills, subtitle, access summary, and the
// manage button when the viewer may change this person.
class MemberRow : public KvWidget {
    Q_OBJECT
public:
    MemberRow(ProviderContainer& container, const AccountMember& member, bool canManage, QWidget* parent = nullptr);
    ~MemberRow() override;
    const AccountMember& member() const { return *member_; }
    KvButtonBase* manageButton() const { return manage_; }
    KvLabel* summaryLabel() const { return summary_; }

signals:
    void manageRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refreshSummary();
    ProviderContainer& container_;
    std::unique_ptr<AccountMember> member_;
    KvButtonBase* manage_ = nullptr;
    KvLabel* summary_ = nullptr;
    ProviderSubscription teamsWatch_;
};

class TeamAccessBody : public QWidget {
    Q_OBJECT
public:
    TeamAccessBody(ProviderContainer& container, bool inPanel, QWidget* parent = nullptr);
    ~TeamAccessBody() override;
    bool inPanel() const { return inPanel_; }
    QList<MemberRow*> rows() const;
    KvButtonBase* inviteButton() const { return invite_; }
    // The title of the message shown in place of the list, empty when the list shows.
    QString messageTitle() const { return messageTitle_; }
    bool isLoading() const { return loading_; }

private:
    void rebuild();
    ProviderContainer& container_;
    bool inPanel_;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
    KvButtonBase* invite_ = nullptr;
    QString messageTitle_;
    bool loading_ = false;
    ProviderSubscription accountWatch_;
    ProviderSubscription userWatch_;
};

// The profile route's page: a top bar titled "Team Access" over the body.
class TeamAccessPage : public QWidget {
    Q_OBJECT
public:
    explicit TeamAccessPage(ProviderContainer& container, QWidget* parent = nullptr);
    TeamAccessBody* body() const { return body_; }

private:
    TeamAccessBody* body_;
};

// The desktop profile page's panel.
class TeamAccessPanel : public KvPanel {
    Q_OBJECT
public:
    explicit TeamAccessPanel(ProviderContainer& container, QWidget* parent = nullptr);
    TeamAccessBody* body() const { return body_; }

private:
    TeamAccessBody* body_ = nullptr;
};

} // namespace kv
