#pragma once
// The overview of the coach's pods: search, status filter, grid or list, sort and "Add Pod";
// the health strip; the pods as cards or rows; the status bar; and on wide windows the details
// panel of the pod clicked last.

#include "app/design_system/kv_rows_model.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_widget.h"
#include "app/theme/kv/kv_look.h"
#include "app/models/pod_model.h"
#include "app/pages/pods/components/pod_display.h"
#include "platform/state/provider.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QSet>
#include <optional>
#include <vector>

class QListView;
class QStackedWidget;

namespace kv {

class KvLabel;
class KvSearchInput;
class PodMenuButton;
class BrutalistSegmented;

namespace podOverview {
enum class Rating { good, warning, critical };
// Critical: battery below 20 or disconnected; warning: otherwise not healthy; good otherwise.
Rating ratingOf(const PodModel& pod);
bool isLowBattery(const PodModel& pod); // a battery below 30
bool isOffline(const PodModel& pod);    // disconnected
bool isNeverSeen(const PodModel& pod);  // no battery reading, no battery report and no sync yet
bool isStale(const PodModel& pod);      // no battery report for a day, or never seen
bool isHealthy(const PodModel& pod);    // the pod's own health, and seen at least once
// Each pod counts once: maintenance, else offline, else stale, else low battery, else healthy.
struct HealthCounts {
    int healthy = 0, lowBattery = 0, offline = 0, stale = 0, maintenance = 0, total = 0;
    bool operator==(const HealthCounts&) const = default;
};
HealthCounts healthCounts(const std::vector<PodModel>& pods);
// The pods the search (lower-cased, untrimmed, in name or serial) and the status filter ("all",
// "healthy", "lowBattery", "disconnected", "maintenance") keep, sorted by "name" (character
// codes), "battery" (fuller first ascending, none as 0), "status" (healthy first ascending) or
// "lastSynced" (newest first ascending, never synced last both ways).
std::vector<PodModel> filterAndSort(const std::vector<PodModel>& pods, const QString& search, const QString& filter,
                                    const QString& sortKey, bool ascending);
QString filterLabel(const QString& key);
QString sortLabel(const QString& key);
// The name, else "Pod " and the first six characters of the id.
QString shownName(const PodModel& pod);
// "Never", "Mar 5, 3:30 PM", or the text unchanged when it is not a time.
QString syncDate(const std::optional<QString>& text);
// "1 pod", "3 pods", or "2 selected".
QString countText(int shown, int selected);
} // namespace podOverview

class PodOverviewModel : public KvRowsModel<PodModel> {
    Q_OBJECT
public:
    enum Role { podRole = Qt::UserRole + 1 };
    explicit PodOverviewModel(QObject* parent = nullptr);
    // Pods come, go, move and change by id.
    void setPods(std::vector<PodModel> pods) { setRows(std::move(pods)); }
    const std::vector<PodModel>& pods() const { return rows(); }
    void marksChanged(); // selection or focus changed: every row repaints
    QVariant data(const QModelIndex& index, int role) const override;
};

class MacOSPodManagementPage : public KvWidget, public PodListQuery {
    Q_OBJECT
public:
    enum class Content { loading, error, empty, pods };

    MacOSPodManagementPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);
    ~MacOSPodManagementPage() override;

    // The details panel's window width in each look.
    static int detailsPanelBreakpoint(const KvLook& look) { return look.breakpoints.wide; }

    Content content() const { return content_; }
    const std::vector<PodModel>& shownPods() const { return shown_; }
    podOverview::HealthCounts shownCounts() const { return counts_; }
    bool showsHealthStrip() const;
    QString emptyTitle() const { return emptyTitle_; }
    QString statusCountText() const;
    QString lastUpdatedText() const;
    QString badgeText() const;
    QString errorText() const;

    QString searchQuery() const { return search_; }
    bool sortAscending() const { return ascending_; }
    bool isGridView() const { return grid_; }
    const QSet<QString>& selectedPodIds() const { return selected_; }
    std::optional<QString> focusedPodId() const { return focused_; }
    void setSearchQuery(const QString& query);
    void setStatusFilter(const QString& filter);
    void setSort(const QString& key, bool ascending);
    void setGridView(bool grid);
    void focusPod(const QString& id);
    void clearFilters();

    bool showsDetailsPanel() const;
    // The details panel's value of an information row ("Battery", "Status", "Serial", "Last Synced").
    QString panelValue(const QString& label) const;
    QString panelTitle() const;
    QWidget* panelAction(const QString& label) const;

    KvSearchInput* searchInput() const { return searchInput_; }
    PodMenuButton* filterButton() const { return filterButton_; }
    PodMenuButton* sortButton() const { return sortButton_; }
    QListView* view() const { return view_; }
    PodOverviewModel* model() const { return model_; }

    // "Add Pod": opens the add dialog without waiting for it.
    void showAddPodSheet();
    QCoro::Task<void> showDeleteDialog(PodModel pod);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class PodOverviewDelegate;
    bool handleKey(QKeyEvent* e);
    void rebuild();
    void rebuildPanel();
    void layoutGrid();
    void setEmpty(bool noPods);
    QWidget* buildPanel(const PodModel& pod);

    ProviderContainer& container_;
    KvNavigator& navigation_;
    bool grid_ = true;
    QSet<QString> selected_;
    std::optional<QString> focused_;
    std::vector<PodModel> all_, shown_;
    bool hasData_ = false;
    podOverview::HealthCounts counts_;
    Content content_ = Content::loading;
    QString emptyTitle_;

    KvLabel* badge_;
    KvSearchInput* searchInput_;
    PodMenuButton* filterButton_;
    BrutalistSegmented* viewSwitch_;
    PodMenuButton* sortButton_;
    QWidget* healthStrip_;
    std::vector<KvLabel*> healthValues_;
    QStackedWidget* body_;
    QWidget* loading_;
    QWidget* error_;
    KvLabel* errorMessage_;
    QWidget* emptyHost_;
    QListView* view_;
    PodOverviewModel* model_;
    KvLabel* statusCount_;
    KvLabel* statusTime_;
    QWidget* panelHost_;
    QWidget* panel_ = nullptr;
    ProviderSubscription watch_;
};

} // namespace kv
