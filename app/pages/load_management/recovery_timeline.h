#pragma once
// Every roster player on one horizontal strip of cards coloured by the days since their latest
// session, with a sort selector and a legend that counts the players per status.

#include "app/design_system/kv_rows_model.h"
#include "app/design_system/kv_widget.h"
#include "app/providers/load_management/squad_load_provider.h"
#include "platform/state/provider.h"

#include <QAbstractListModel>
#include <QSet>
#include <QString>
#include <vector>

class QListView;
class QVBoxLayout;

namespace kv {

class BrutalistSegmented;
class KvLabel;

enum class RecoverySortBy { recovery, name };

KvColor recoveryStatusColor(RecoveryStatus status);
// "2 days", "1 day", "No data".
QString recoveryDaysText(std::optional<int> days);
// Sorted in place: by name, or unknown first, then at risk … optimal, more days first.
void sortRecovery(std::vector<PlayerRecoveryData>& entries, RecoverySortBy sort);

class RecoveryTimelineModel : public KvRowsModel<PlayerRecoveryData> {
    Q_OBJECT
public:
    explicit RecoveryTimelineModel(QObject* parent = nullptr);
    void setEntries(std::vector<PlayerRecoveryData> entries) { setRows(std::move(entries)); }
    const std::vector<PlayerRecoveryData>& entries() const { return rows(); }
    QVariant data(const QModelIndex& index, int role) const override;
};

class RecoveryTimeline : public KvWidget {
    Q_OBJECT
public:
    enum class Shown { loading, error, empty, bodyLoading, noEntries, strip };

    explicit RecoveryTimeline(ProviderContainer& container, QWidget* parent = nullptr);
    ~RecoveryTimeline() override;

    Shown shown() const { return shown_; }
    void setSort(RecoverySortBy sort);
    // Only the players of these ids (the page's choices); none: every player.
    void setShownPlayers(std::optional<QSet<QString>> ids);
    RecoverySortBy sort() const { return sort_; }
    const RecoveryTimelineModel& model() const { return model_; }
    QListView* strip() const { return strip_; }
    // "0-2 days (3)" and the other three bands of days since the last session, in order.
    QStringList legendTexts() const;

private:
    void show_();
    void apply();

    ProviderContainer& container_;
    ProviderSubscription watch_;
    RecoverySortBy sort_ = RecoverySortBy::recovery;
    std::optional<QSet<QString>> shownIds_;
    Shown shown_ = Shown::loading;
    RecoveryTimelineModel model_;
    QVBoxLayout* host_;
    QWidget* shownWidget_ = nullptr;
    QWidget* body_ = nullptr;
    BrutalistSegmented* sorter_ = nullptr;
    QListView* strip_ = nullptr;
    QList<KvLabel*> legend_;
};

} // namespace kv
