#pragma once
// One roster player's acute and chronic load per session over 7, 14 or 28 days, in HMLD or
// HIE, with the latest values and their change over the range.

#include "app/design_system/kv_widget.h"
#include "app/models/coach_player_list_item.h"
#include "app/providers/load_management/squad_load_provider.h"
#include "platform/state/provider.h"

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kv {

class BrutalistSegmented;
class KvDropdownField;
class KvLineChart;

class LoadProgressionChart : public KvWidget {
    Q_OBJECT
public:
    enum class Shown { loading, error, empty, bodyLoading, noPoints, chart };

    explicit LoadProgressionChart(ProviderContainer& container, QWidget* parent = nullptr);
    ~LoadProgressionChart() override;

    // The id of the player of the roster item with the newest last session, or none.
    static std::optional<QString> initialPlayerIdOf(const std::vector<CoachPlayerListItem>& roster);
    // Bottom labels of n points: every ceil(n / 5) positions.
    static std::vector<int> labelledIndices(int n);

    Shown shown() const { return shown_; }
    std::optional<QString> selectedPlayerId() const { return selectedId_; }
    int rangeDays() const { return days_; }
    QString metric() const { return metric_; }
    void selectPlayer(int index);
    void setRangeDays(int days); // 7, 14, 28 or 90
    // Only the players of these ids in the player choice (the page's choices); none: every player.
    void setShownPlayers(std::optional<QSet<QString>> ids);
    void setMetric(const QString& metric); // "HMLD" or "HIE"
    KvLineChart* chart() const { return chart_; }
    KvDropdownField* playerField() const { return dropdown_; }
    // The names of the players to choose from, in order.
    QStringList playerNames() const;
    // "Acute Load", latest value, change text; then the same of the chronic card.
    QStringList statTexts() const;
    bool selectorsStacked() const { return stacked_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void showRoster();
    void watchPoints();
    void showPoints();
    void buildBody();
    void drawChart();
    void layoutSelectors();

    ProviderContainer& container_;
    ProviderSubscription rosterWatch_;
    ProviderSubscription pointsWatch_;
    ProviderSubscription unitWatch_;
    std::vector<PlayerModel> players_;
    std::optional<QString> selectedId_;
    std::optional<QSet<QString>> shownIds_;
    bool bodyMade_ = false;
    int days_ = 28;
    QString metric_ = QStringLiteral("HMLD");
    std::vector<LoadDataPoint> points_;
    Shown shown_ = Shown::loading;
    bool stacked_ = false;
    QVBoxLayout* host_;
    QWidget* shownWidget_ = nullptr;
    QWidget* body_ = nullptr;
    KvDropdownField* dropdown_ = nullptr;
    BrutalistSegmented* range_ = nullptr;
    BrutalistSegmented* metricSel_ = nullptr;
    class QBoxLayout* selectors_ = nullptr;
    QVBoxLayout* content_ = nullptr;
    QWidget* contentWidget_ = nullptr;
    KvLineChart* chart_ = nullptr;
    QStringList stats_;
};

} // namespace kv
