#pragma once

#include "app/pages/admin/admin_list_page.h"
#include "app/models/account_access.h"
#include "app/models/fleet_pod.h"
#include "app/design_system/kv_rows_model.h"
#include "platform/base/clock.h"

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

// A row of the fleet list: the totals, a group's header or a pod.
struct PodFleetRow {
    enum class Kind { totals, header, pod };
    Kind kind;
    QString header;
    FleetPod pod;
    bool operator==(const PodFleetRow&) const;
};

// Row 0 holds the totals (shown by a widget of the page), then per group its header row and
// its pods; headers go by their group's label, pods by id.
class PodFleetModel : public KvRowsModel<PodFleetRow> {
    Q_OBJECT
public:
    using Kind = PodFleetRow::Kind;
    explicit PodFleetModel(QObject* parent = nullptr);
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Kind kind(int at) const { return row(at).kind; }
    // The header's text ("DEMO COACHING · 9") or the pod.
    QString headerText(int at) const { return row(at).header; }
    const FleetPod& pod(int at) const { return row(at).pod; }
    // The row showing the pod, -1 when none does.
    int rowOfPod(const QString& podId) const;
    // Changes only the rows that differ.
    void setState(const PodFleetState& state);
    void setTotalsHeight(int height);

protected:
    QVariant rowData(const PodFleetRow& r, int column, int role) const override;

private:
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
