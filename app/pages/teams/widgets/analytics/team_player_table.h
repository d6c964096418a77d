#pragma once
// The period's players ranked by a chosen metric, each as a painted row with a bar of its share
// of the leader.

#include "app/design_system/kv_widget.h"
#include "app/models/display_units.h"
#include "app/providers/teams/team_analytics_complete_provider.h"

#include <QString>
#include <functional>
#include <vector>

namespace kv {

class KvFilterChip;
class AnalyticsRowList;
class ProviderContainer;

class TeamPlayerTable : public KvWidget {
    Q_OBJECT
public:
    enum class SortMetric { load, distance, speed, sessions };
    struct Row {
        QString playerId;
        int rank;
        QString name, value;
        double fraction;
        QString secondary;
    };
    TeamPlayerTable(ProviderContainer& container, std::vector<TeamPlayerAggregate> players, QWidget* parent = nullptr);
    ~TeamPlayerTable() override;

    static QString label(SortMetric m);
    SortMetric metric() const { return metric_; }
    void setMetric(SortMetric m);
    // The rows as shown, highest first.
    static std::vector<Row> rowsFor(const std::vector<TeamPlayerAggregate>& players, SortMetric m, DistanceUnit d, SpeedUnit s);
    const std::vector<Row>& rows() const { return rows_; }
    KvFilterChip* chip(SortMetric m) const { return chips_[int(m)]; }
    AnalyticsRowList* list() const { return list_; }

signals:
    // A row was activated.
    void playerTapped(const QString& playerId);

private:
    void refresh();
    ProviderContainer& container_;
    std::vector<TeamPlayerAggregate> players_;
    SortMetric metric_ = SortMetric::load;
    std::vector<Row> rows_;
    KvFilterChip* chips_[4] = {};
    AnalyticsRowList* list_ = nullptr;
    std::vector<ProviderSubscription> watches_;
};

} // namespace kv
