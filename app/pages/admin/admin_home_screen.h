#pragma once

#include "app/design_system/kv_rows_model.h"
#include "app/design_system/kv_widget.h"
#include "app/models/admin_dashboard.h"
#include "platform/state/provider.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <functional>
#include <vector>

class QChartView;
class QChart;
class QLineSeries;
class QGridLayout;
class QVBoxLayout;

namespace kv {

class AdminSectionBody;
class KvButton;

// The feed's entries (the first ten of those loaded).
class ActivityFeedModel : public KvRowsModel<ActivityItem> {
public:
    explicit ActivityFeedModel(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
    // The first ten.
    void setItems(std::vector<ActivityItem> items);
    const ActivityItem& item(int row) const { return this->row(row); }
};

// "▣" session, "⌬" team, "◉" user, "⏣" pod, "·" anything else.
QString activityGlyph(const QString& type);

// One feed row: the glyph in a column 24 wide, the description and the time since under it;
// a one-pixel line between rows.
class ActivityRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int kRowHeight = 52;
    ActivityRowDelegate(QWidget* view, std::function<DateTime()> now);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QWidget* view_;
    std::function<DateTime()> now_;
};

// The usage chart: sessions (accent) and active coaches (blue) over the days with activity,
// "M/d" under the points, a legend under the chart; 280 high.
class UsageTrendsChart : public KvWidget {
    Q_OBJECT
public:
    explicit UsageTrendsChart(QWidget* parent = nullptr);
    void setPoints(const std::vector<UsageTrendPoint>& points);
    QChart* chart() const { return chart_; }
    QLineSeries* sessionsSeries() const { return sessions_; }
    QLineSeries* coachesSeries() const { return coaches_; }
    QStringList bottomLabels() const { return labels_; }

protected:
    void themeChanged() override;

private:
    void restyle();
    QChartView* view_;
    QChart* chart_;
    QLineSeries* sessions_;
    QLineSeries* coaches_;
    QStringList labels_;
};

// "/admin": the platform's figures, the newest creations, the API's health, 30 days of usage
// and the shortcuts to the other console pages. Each section follows its own holder.
class AdminHomeScreen : public KvWidget {
    Q_OBJECT
public:
    explicit AdminHomeScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~AdminHomeScreen() override;

    KvButton* refreshButton() const { return refresh_; }
    AdminSectionBody* statsBody() const { return stats_; }
    AdminSectionBody* activityBody() const { return activity_; }
    AdminSectionBody* healthBody() const { return health_; }
    AdminSectionBody* trendsBody() const { return trends_; }
    QWidget* quickActions() const { return quick_; }
    // Where a quick action leads, in order.
    static const std::vector<std::pair<QString, QString>>& quickActionRoutes();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void arrange();
    void buildQuickActions();
    void showStats(const AsyncValue<std::optional<PlatformStats>>& v);
    void showActivity(const AsyncValue<std::vector<ActivityItem>>& v);
    void showHealth(const AsyncValue<std::vector<SystemHealth>>& v);
    void showTrends(const AsyncValue<std::vector<UsageTrendPoint>>& v);

    ProviderContainer& container_;
    KvButton* refresh_;
    AdminSectionBody* stats_;
    AdminSectionBody* activity_;
    AdminSectionBody* health_;
    AdminSectionBody* trends_;
    QWidget* quick_;
    QWidget* sections_[5] = {};
    QWidget* grid_ = nullptr;
    QVBoxLayout* column_;
    int screen_ = -1;
    int tilesScreen_ = -1;
    std::optional<PlatformStats> shownStats_;
    ProviderSubscription statsWatch_, activityWatch_, healthWatch_, trendsWatch_;
};

} // namespace kv
