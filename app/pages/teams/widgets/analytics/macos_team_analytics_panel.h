#pragma once
// A team's analytics tab: the period chips (7, 14, 30 days, ALL), then the team overview, the
// load trend beside (from 1,100 wide) or above the intensity summary, the ranked players, the
// sessions and the positions of the period.

#include "app/design_system/kv_widget.h"
#include "app/design_system/kv_navigator.h"
#include "app/providers/teams/team_analytics_complete_provider.h"

#include <QString>
#include <QStringList>
#include <vector>

class QBoxLayout;
class QStackedWidget;

namespace kv {

class KvFilterChip;
class KvLabel;
class TeamIntensityDistribution;
class TeamKpiStrip;
class TeamPlayerTable;
class TeamPositionalBreakdown;
class TeamSessionComparison;
class TeamTrendChart;

class MacOSTeamAnalyticsPanel : public KvWidget {
    Q_OBJECT
public:
    enum class Shown { loading, error, empty, content };
    MacOSTeamAnalyticsPanel(ProviderContainer& container, QString teamId, KvNavigator& navigation, QWidget* parent = nullptr);
    ~MacOSTeamAnalyticsPanel() override;

    static const std::vector<int>& dayOptions(); // 7, 14, 30, 0
    static QString dayLabel(int days);           // "7 DAYS" … "ALL"
    // The two lines of the empty period.
    static std::pair<QString, QString> emptyTexts(int days);

    int days() const { return days_; }
    void setDays(int days);
    Shown shown() const { return shown_; }
    KvFilterChip* dayChip(int days) const;
    // The message of the error or empty view.
    QString messageText() const;
    // Section captions in order.
    QStringList captions() const;
    // Whether the trend and intensity sections stand side by side.
    bool trendBesideIntensity() const;

    TeamKpiStrip* kpis() const { return kpis_; }
    TeamTrendChart* trendChart() const { return trend_; }
    TeamIntensityDistribution* intensity() const { return intensity_; }
    TeamPlayerTable* playerTable() const { return players_; }
    TeamSessionComparison* sessionList() const { return sessions_; }
    TeamPositionalBreakdown* positions() const { return positions_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void watch();
    void rebuild();
    void showContent(const TeamAnalyticsComplete& a);
    void arrange();
    ProviderContainer& container_;
    QString teamId_;
    KvNavigator& navigation_;
    int days_ = 30;
    Shown shown_ = Shown::loading;
    ProviderSubscription watch_;
    std::vector<KvFilterChip*> chips_;
    QWidget* body_ = nullptr;
    QWidget* current_ = nullptr;
    KvLabel* message_ = nullptr;
    QBoxLayout* pair_ = nullptr;
    QWidget* content_ = nullptr;
    QStringList captions_;
    TeamKpiStrip* kpis_ = nullptr;
    TeamTrendChart* trend_ = nullptr;
    TeamIntensityDistribution* intensity_ = nullptr;
    TeamPlayerTable* players_ = nullptr;
    TeamSessionComparison* sessions_ = nullptr;
    TeamPositionalBreakdown* positions_ = nullptr;
};

} // namespace kv
