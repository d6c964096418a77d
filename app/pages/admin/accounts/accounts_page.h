#pragma once

#include "app/pages/admin/admin_list_page.h"
#include "app/models/account_access.h"
#include "app/design_system/kv_rows_model.h"

#include <QCoroTask>
#include <QStyledItemDelegate>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kv {

struct AccountOversightState;
class KvChip;
class KvDialog;
class KvPaginationBar;

// "jo@x.org · since Mar 2024", each part left out when absent.
QString accountSubtitle(const AdminAccount& account);
// The invited e-mail, else the user id, else `fallback`.
QString memberName(const AccountMemberSummary& member, const QString& fallback);
// "Active", "Invited", "Expired", "Declined".
QString memberStatusLabel(MemberStatus status);
// "Owner", "Admin", else "Member".
QString memberRoleLabel(const QString& role);
// The member is an owner and the only one of the account.
bool isLastOwner(const AdminAccount& account, const AccountMemberSummary& member);
// "Remove jo@x.org from Lions? Access stops immediately."
QString removeMemberMessage(const AdminAccount& account, const AccountMemberSummary& member);
// "Invitation re-sent to jo@x.org", or "Invitation re-sent" without an address.
QString resentMessage(const QString& address);

// The result of the organisation dialog: an organisation (none detaches), or one to create.
struct OrgChoice {
    std::optional<QString> organisationId;
    std::optional<QString> createName;
    QString label; // what the confirmation names
};

// The buttons of an account card.
enum class AccountAction { organisation, resend, role, remove };
struct AccountCardAction {
    AccountAction kind;
    int member = -1; // index into the account's members; -1 for the organisation button
    QRect rect;
    QString label;
};

// A row of the account list: the totals (no account) or an account.
struct AccountListRow {
    std::optional<AdminAccount> account;
    bool operator==(const AccountListRow&) const = default;
};

// Row 0 holds the totals (shown by a widget of the page), then one row per account, by id.
class AccountListModel : public KvRowsModel<AccountListRow> {
    Q_OBJECT
public:
    explicit AccountListModel(QObject* parent = nullptr);
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    static bool isTotalsRow(int row) { return row == 0; }
    const AdminAccount& account(int at) const { return *row(at).account; }
    int accountCount() const { return size() > 0 ? size() - 1 : 0; }
    // Changes only the cards that differ, and lays the list out again when a card's height did.
    void setAccounts(const std::vector<AdminAccount>& accounts);
    void setTotalsHeight(int height);

protected:
    QVariant rowData(const AccountListRow& r, int column, int role) const override;

private:
    int totalsHeight_ = 0;
};

// Paints an account as a bordered card: label, owner and date, organisation with its button,
// the members with their status chips and buttons. Its buttons answer clicks; the page moves
// among them with Left and Right and presses the focused one with Enter or Space.
class AccountCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit AccountCardDelegate(QWidget* view);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    static int cardHeight(const AdminAccount& account);
    // The buttons of the card in an item rectangle, in keyboard order.
    static std::vector<AccountCardAction> actions(const QRect& item, const AdminAccount& account);
    void setFocusedAction(int action) { focusedAction_ = action; }
    int focusedAction() const { return focusedAction_; }

signals:
    void actionRequested(int row, int action);

private:
    QWidget* view_;
    KvChip* toneChips_[5]; // default, accent, red, amber, green: their colours for the painted chips
    int focusedAction_ = 0;
};

// "/admin/accounts": every customer account, 50 a page, with its owner, organisation and members.
class AccountsPage : public AdminListPage {
    Q_OBJECT
public:
    explicit AccountsPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~AccountsPage() override;

    AccountListModel* model() const { return model_; }
    AccountCardDelegate* delegate() const { return delegate_; }
    KvPaginationBar* paginationBar() const { return pager_; }

    // Runs the action of a card as its button does.
    void trigger(int row, int action);
    QCoro::Task<void> openOrganisationDialog(AdminAccount account);
    QCoro::Task<void> openRoleDialog(AdminAccount account, AccountMemberSummary member);
    QCoro::Task<void> confirmRemove(AdminAccount account, AccountMemberSummary member);
    QCoro::Task<void> resend(AccountMemberSummary member);

protected:
    void reload() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(const AccountOversightState& s);
    void moveRow(int step);
    AccountListModel* model_;
    AccountCardDelegate* delegate_;
    QVBoxLayout* pagerHost_;
    KvPaginationBar* pager_ = nullptr;
};

// The organisation dialog for an account: choosing among the organisations, or naming a new one.
// Closes with an OrgChoice.
KvDialog* makeOrganisationDialog(const AdminAccount& account, const std::vector<AdminOrganisation>& organisations);
// The member's role dialog; closes with the chosen role.
KvDialog* makeRoleDialog(const AccountMemberSummary& member);
// The removal confirmation; closes with true for REMOVE.
KvDialog* makeRemoveMemberDialog(const AdminAccount& account, const AccountMemberSummary& member);

} // namespace kv
