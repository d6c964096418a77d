#pragma once
// The coach's pods: search, status filter and sort over the pod list, the table, the status bar,
// the row menu (recordings, details, edit, unlink) and pairing.

#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_widget.h"
#include "app/models/pod_model.h"
#include "app/pages/pods/components/pod_display.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <vector>

#include <QMenu>
class QStackedWidget;

namespace kv {

class KvLabel;
class MacOSPodsTable;
class MacOSPodsToolbar;

// "active" keeps linked pods, "inactive" the others; a search text (lower-cased, untrimmed) keeps
// the pods whose name or serial contains it.
std::vector<PodModel> filterPods(const std::vector<PodModel>& pods, const QString& statusFilter, const QString& search);
// By "name" (character codes), "status" (linked first when descending), "battery" (none as 0) or
// "lastSynced" (as text); another key keeps the order.
std::vector<PodModel> sortPods(std::vector<PodModel> pods, const QString& key, bool ascending);
// "3 pods (2 active)".
QString podCountText(const std::vector<PodModel>& pods);

class MacOSLinkedPodsPage : public KvWidget, public PodListQuery {
    Q_OBJECT
public:
    enum class Content { loading, error, empty, table };

    MacOSLinkedPodsPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);
    ~MacOSLinkedPodsPage() override;

    Content content() const { return content_; }
    const std::vector<PodModel>& shownPods() const { return shown_; }
    QString statusBarText() const;
    QString emptyTitle() const { return emptyTitle_; }
    QString searchText() const { return search_; }
    bool ascending() const { return ascending_; }
    void setSearchText(const QString& text);
    void setStatusFilter(const QString& filter);
    void setSortKey(const QString& key);
    void setSort(const QString& key, bool ascending);

    MacOSPodsToolbar* toolbar() const { return toolbar_; }
    MacOSPodsTable* table() const { return table_; }
    QMenu* contextMenu() const { return menu_; }

    // The row menu at a global position; its choice is acted on when it closes.
    QCoro::Task<void> showContextMenu(PodModel pod, QPoint globalPosition);
    // What a menu choice does ("viewData", "details", "edit", "unlink").
    QCoro::Task<void> choose(PodModel pod, QString value);
    QCoro::Task<void> showEditDialog(PodModel pod);
    QCoro::Task<void> confirmUnlink(PodModel pod);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void rebuild();
    void openPairing();

    ProviderContainer& container_;
    KvNavigator& navigation_;
    std::vector<PodModel> all_, shown_;
    Content content_ = Content::loading;
    QString emptyTitle_;
    MacOSPodsToolbar* toolbar_;
    QStackedWidget* body_;
    QWidget* loading_;
    QWidget* error_;
    QWidget* emptyHost_;
    MacOSPodsTable* table_;
    KvLabel* status_;
    QPointer<QMenu> menu_;
    ProviderSubscription watch_;
};

} // namespace kv
