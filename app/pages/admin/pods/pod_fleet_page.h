#pragma once

#include "app/pages/admin/admin_list_page.h"
#include "app/models/account_access.h"
#include "app/models/fleet_pod.h"
#include "platform/base/clock.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QStyledItemDelegate>
#include <optional>
#include <vector>

namespace kv {

struct PodFleetState;
class KvChip;
class KvDialog;

// "KVP-0101 · Active · held by Jo Lee" (the coach's name, else e-mail, else "not assigned").
// The pod's state in words: "Active", "Inactive", "In maintenance".
QString podStatusText(const FleetPod& pod);
QString podHolderLine(const FleetPod& pod);
// "last synced 3 Mar 2025" or "never synced".
QString podSyncLine(const FleetPod& pod);
// "84%", none without a battery value.
std::optional<QString> podBatteryText(const FleetPod& pod);

// The answer of the distribution dialog: the target account (none: stock) and its label.
struct DistributeChoice {
    std::optional<QString> accountId;
    QString label;
};

// Row 0 holds the totals (shown by a widget of the page), then per group its header row and
// its pods.
class PodFleetModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { totals, header, pod };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Kind kind(int row) const { return rows_[size_t(row)].kind; }
    // The header's text ("DEMO COACHING · 9") or the pod.
    QString headerText(int row) const { return rows_[size_t(row)].header; }
    const FleetPod& pod(int row) const { return rows_[size_t(row)].pod; }
    // The row showing the pod, -1 when none does.
    int rowOf(const QString& podId) const;
    // Rows in the same places keep their rows and change only those that differ.
    void setState(const PodFleetState& state);
    void setTotalsHeight(int height);

private:
    struct Row {
        Kind kind;
        QString header;
        FleetPod pod;
        bool operator==(const Row&) const;
    };
    std::vector<Row> rows_;
    int totalsHeight_ = 0;
};

// Paints a group's overline and a pod as a bordered card: name, serial and holder, last sync,
// the battery chip and DISTRIBUTE or MOVE.
class PodRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kPodRowHeight = 86;    // the card (78) and the gap under it
    static constexpr int kHeaderRowHeight = 30;
    explicit PodRowDelegate(QWidget* view);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    static QRect buttonRect(const QRect& item, const FleetPod& pod);

signals:
    void distributeRequested(int row);

private:
    QWidget* view_;
    KvChip* toneChips_[2]; // default and red: their colours for the painted chips
};

// "/admin/pods": every pod of the platform grouped by the account that holds it.
class PodFleetPage : public AdminListPage {
    Q_OBJECT
public:
    explicit PodFleetPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~PodFleetPage() override;

    PodFleetModel* model() const { return model_; }

    // The distribution of one pod: the accounts, the dialog, the change and its message.
    QCoro::Task<void> openDistributeDialog(FleetPod pod);

protected:
    void reload() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(const PodFleetState& s);
    void moveRow(int step);
    PodFleetModel* model_;
};

// The distribution dialog of a pod over every account, with a search over their labels, owners
// and organisations; closes with a DistributeChoice.
KvDialog* makeDistributeDialog(const FleetPod& pod, const std::vector<AdminAccount>& accounts);

} // namespace kv
