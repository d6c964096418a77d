#pragma once

#include "app/design_system/kv_rows_model.h"
#include "app/design_system/kv_widget.h"
#include "app/models/email_stats.h"
#include "platform/state/provider.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <optional>
#include <vector>

class QListView;
class QVBoxLayout;

namespace kv {

class AdaptiveRefreshIndicator;
class KvFilterChip;
class KvIconButton;
class KvMetricGrid;

// rate x 100 without decimals and "%", or "—" without a denominator.
QString emailPercent(int64_t part, int64_t whole);
// The warning under the figures, when they need one.
std::optional<QString> emailNoticeText(const EmailStats& stats);
// The headline's columns: 3 on a wide page, else 2 from 380 of space, else 1.
int emailGridColumns(bool widePage, int space);

// The newest messages.
class EmailRecentModel : public KvRowsModel<EmailMessageSummary> {
    Q_OBJECT
public:
    explicit EmailRecentModel(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
};

// One bordered row per message: status dot, recipient and kind, the status on a wide page, the
// open and click marks and the time.
class EmailRecentDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 62; // the row (54) and the gap under it
    explicit EmailRecentDelegate(QWidget* view) : QStyledItemDelegate(view), view_(view) {}
    void setWide(bool wide) { wide_ = wide; }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    // A row's creation time, "d MMM HH:mm" in local time, or "—".
    static QString timeText(const EmailMessageSummary& m);
    // The time at the row's end, as wide as its text, and the "O" and "C" marks before it.
    struct RowParts {
        QRectF time;
        QRect marks[2];
    };
    static RowParts partsOf(const QRect& item, const QString& time);

private:
    QWidget* view_;
    bool wide_ = true;
};

// "/admin/email": how the platform's mail fares over 7, 30 or 90 days.
class EmailStatsPage : public KvWidget {
    Q_OBJECT
public:
    explicit EmailStatsPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~EmailStatsPage() override;

    bool isWide() const;
    QList<KvFilterChip*> windowChips() const { return chips_; }
    KvIconButton* refreshButton() const { return refresh_; }
    KvMetricGrid* grid() const { return grid_; }
    int gridColumns() const { return gridColumns_; }
    QWidget* headline() const { return headline_; }
    QWidget* byTemplate() const { return byTemplate_; }
    QWidget* recent() const { return recent_; }
    QListView* recentList() const { return list_; }
    EmailRecentModel* recentModel() const { return model_; }
    AdaptiveRefreshIndicator* refreshIndicator() const { return pull_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyWindow(int days);
    void applyStats();
    void applyByTemplate();
    void applyRecent();
    ProviderContainer& container_;
    ProviderSubscription windowWatch_, statsWatch_, templateWatch_, recentWatch_;
    QList<KvFilterChip*> chips_;
    KvIconButton* refresh_;
    AdaptiveRefreshIndicator* pull_;
    QWidget* headline_;
    QVBoxLayout* headlineLayout_;
    KvMetricGrid* grid_ = nullptr;
    int gridColumns_ = 0;
    QWidget* byTemplate_;
    QVBoxLayout* byTemplateLayout_;
    QWidget* recent_;
    QVBoxLayout* recentLayout_;
    QWidget* recentState_ = nullptr;
    QListView* list_;
    EmailRecentModel* model_;
    EmailRecentDelegate* delegate_;
};

} // namespace kv
