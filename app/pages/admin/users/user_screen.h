#pragma once

#include "app/design_system/kv_rows_model.h"
#include "app/design_system/standard_snackbar.h"

#include "app/design_system/kv_widget.h"
#include "app/models/admin_users.h"
#include "platform/state/provider.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QStringList>
#include <QStyledItemDelegate>
#include <vector>

class QHBoxLayout;
class QListView;
class QStackedLayout;
class QVBoxLayout;

namespace kv {

class KvChip;
class KvDialog;
class KvFilterChip;
class KvLabel;
class KvPaginationBar;
class KvSearchInput;
class KvButton;
class KvStatusView;
struct UserManagementState;

// "jo@x.org · joined 3 Mar 2024 · never signed in · 1 team · 0 sessions" (counts for coaches only).
QString userRowDetails(const AdminUserRow& row);
// The row's role name, else the table's, else "UNKNOWN", in capitals.
QString userRoleChipLabel(const AdminUserRow& row);
// The title of the empty list.
QString userEmptyTitle(const UserManagementState& state);
// The typed confirmation of a deletion: the trimmed text is exactly "DELETE".
bool deleteConfirmationMatches(const QString& typed);

// The rows of the shown page and which of them are selected.
class UserListModel : public KvRowsModel<AdminUserRow> {
    Q_OBJECT
public:
    explicit UserListModel(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
    bool isSelected(int i) const { return selected_.contains(row(i).id); }
    // A new selection only touches the rows whose mark changed.
    void setSelection(const QStringList& ids);

private:
    QStringList selected_;
};

// Paints one user as a bordered card: check box, names and details, chips and MANAGE.
class UserRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 70; // the card (62) and the gap under it
    explicit UserRowDelegate(QWidget* view);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    static QRect cardRect(const QRect& item);
    static QRect boxRect(const QRect& item);
    QRect manageRect(const QRect& item) const;

signals:
    void toggleRequested(int row);
    void manageRequested(int row);

private:
    QWidget* view_;
    KvChip* toneChips_[4]; // default, accent, amber, red: their colours for the painted chips
};

// "/admin/users": the platform's users, 20 a page, with search, filters, bulk changes and the
// manage dialog.
class UserScreen : public KvWidget {
    Q_OBJECT
public:
    explicit UserScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~UserScreen() override;

    QListView* list() const { return list_; }
    UserListModel* model() const { return model_; }
    KvSearchInput* searchInput() const { return search_; }
    QWidget* bulkBar() const { return bulkBar_; }
    KvButton* bulkStatusButton() const { return bulkStatus_; }
    KvButton* bulkRoleButton() const { return bulkRole_; }
    KvPaginationBar* paginationBar() const { return pager_; }
    KvStatusView* statusView() const { return status_; }
    QList<KvFilterChip*> filterChips() const { return chips_; }

    // The page's dialogs, also reached from its controls.
    QCoro::Task<void> manageUser(AdminUserRow row);
    QCoro::Task<void> confirmBulkToggle();
    QCoro::Task<void> pickBulkRole();

protected:
    // Enter on the list opens MANAGE for the focused row.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(const UserManagementState& s);
    void showSnack(const QString& text, SnackbarType type);
    ProviderContainer& container_;
    ProviderSubscription watch_;
    KvSearchInput* search_;
    QList<KvFilterChip*> chips_;
    QWidget* bulkBar_;
    KvLabel* bulkCount_;
    KvButton* bulkRole_;
    KvButton* bulkStatus_;
    QStackedLayout* body_;
    QWidget* loading_;
    QWidget* statusHost_;
    QVBoxLayout* statusLayout_;
    KvStatusView* status_ = nullptr;
    QListView* list_;
    QWidget* listHost_;
    UserListModel* model_;
    QVBoxLayout* pagerHost_;
    KvPaginationBar* pager_ = nullptr;
};

// The confirmation of one step: true only for the primary action.
QCoro::Task<bool> confirmConsoleStep(const QWidget* context, QString title, QString message, QString confirmLabel,
                                     bool destructive = false);

// The typed confirmation of a deletion; shown by the manage dialog.
KvDialog* makeDeleteUserDialog(const QString& displayName);

} // namespace kv
