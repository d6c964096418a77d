#pragma once
// The period's sessions, newest first: match and training load tiles, then one painted row per
// session with its PEAK or LOW badge.

#include "app/design_system/kv_widget.h"
#include "app/models/display_units.h"
#include "app/providers/teams/team_analytics_complete_provider.h"

#include <QString>
#include <functional>
#include <vector>

namespace kv {

class AnalyticsRowList;
class KvLabel;
class ProviderContainer;

class TeamSessionComparison : public KvWidget {
    Q_OBJECT
public:
    enum class Tag { none, peak, low };
    struct Row {
        QString sessionId, date, type;
        Tag tag;
        QString secondary, load;
    };
    TeamSessionComparison(ProviderContainer& container, std::vector<TeamSessionAggregate> sessions, QWidget* parent = nullptr);
    ~TeamSessionComparison() override;

    // Match sessions: the type, lower-cased, contains "match".
    static bool isMatch(const TeamSessionAggregate& s);
    static std::optional<double> matchLoad(const std::vector<TeamSessionAggregate>& sessions);
    static std::optional<double> trainingLoad(const std::vector<TeamSessionAggregate>& sessions);
    static std::vector<Row> rowsFor(const std::vector<TeamSessionAggregate>& sessions, DistanceUnit d);
    const std::vector<Row>& rows() const { return rows_; }
    // The tiles' texts ("MATCH LOAD 12.0", …); empty when neither load is known.
    QStringList tileTexts() const;
    AnalyticsRowList* list() const { return list_; }

signals:
    // A row was activated.
    void sessionTapped(const QString& sessionId);

private:
    void refresh();
    ProviderContainer& container_;
    std::vector<TeamSessionAggregate> sessions_;
    std::vector<Row> rows_;
    AnalyticsRowList* list_ = nullptr;
    std::vector<ProviderSubscription> watches_;
};

} // namespace kv
