#pragma once

#include "app/design_system/kv_widget.h"
#include "app/models/session_data_model.h"
#include "app/models/session_model.h"
#include "app/pages/sessions/desktop/components/playertek_metrics_data.h"
#include "app/pages/sessions/desktop/components/session_section_header.h"
#include "app/pages/sessions/desktop/components/team_analytics_components.h"
#include "platform/state/provider.h"

#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <vector>

class QVBoxLayout;

namespace kv {

class BarChartCompact;
class KvLabel;
class MacOSAnalyticsSection;
class PlayertekMetricsView;

// The team analytics of one session: a choice of the full session or a named segment, a strip of
// team figures, a player comparison bar chart with a tab per metric, leaderboards of the five best
// players per metric and the metrics table. Everything comes from the session's holders; nothing
// is written. Shows nothing while the session or its rows load or failed, when the session's
// metric selection holds none of the section's metrics, and when there are neither rows nor
// segments. The collapsed flag belongs to the host.
class MacOSTeamAnalyticsSection : public KvWidget {
    Q_OBJECT
public:
    // What the section shows (reloading: the header and pills over a spinner while the rows of a
    // new choice load).
    enum class Shown { nothing, collapsed, reloading, noSegmentData, content };

    MacOSTeamAnalyticsSection(ProviderContainer& container, QString sessionId, QString userId, bool isCollapsed,
                              QWidget* parent = nullptr);
    ~MacOSTeamAnalyticsSection() override;

    QString sessionId() const { return sessionId_; }
    bool isCollapsed() const { return isCollapsed_; }
    void setCollapsed(bool collapsed);

    // The session figures of the rows (means per player, as the key metrics give them):
    // "avgDistance", "avgSpeed" (m/s), "avgMaxSpeed", "avgLoad" (load score), "avgSprints",
    // "avgHie", "totalDistance".
    static std::map<QString, double> calculateTeamStats(const std::vector<SessionDataModel>& rows);
    // 24 up to 3 bars, 16 up to 6, 12 up to 10, else 8.
    static int barWidthFor(size_t bars);
    // 3 from 1440 logical pixels on, else 2.
    static int leaderboardColumnsFor(double windowWidth);
    // (window - 320 - 400 - 40 - 16 per further column) / columns, held to 200..400.
    static double leaderboardCardWidthFor(double windowWidth, int columns);
    // The rows whose player is a session player with a record, ranked by value (highest first,
    // equal values in row order); all of them.
    static std::vector<team_analytics::PlayerMetricData> rankPlayers(const std::vector<SessionDataModel>& rows,
                                                                     const std::vector<SessionPlayerModel>& sessionPlayers,
                                                                     const std::function<double(const SessionDataModel&)>& value);
    // The metric keys of which the session's selection must hold one.
    static const QStringList& analyticsMetricKeys();

    Shown shown() const { return shown_; }
    int selectedChartIndex() const { return selectedChartIndex_; }
    bool isTableCollapsed() const { return isTableCollapsed_; }

    SessionSectionHeader* header() const { return header_; }
    QList<team_analytics::SegmentPill*> segmentPills() const;
    QList<team_analytics::SummaryItem*> summaryItems() const;
    QList<team_analytics::SegmentPill*> metricTabs() const;
    // The title of the chart shown (empty without a player comparison).
    QString chosenChartTitle() const { return chosenChart_; }
    BarChartCompact* barChart() const;
    QList<team_analytics::LeaderboardCard*> leaderboardCards() const;
    MacOSAnalyticsSection* tableSection() const;
    PlayertekMetricsView* metricsTable() const;

signals:
    // The header was tapped; the host flips the collapsed flag.
    void collapseToggled();
    // A leaderboard entry or a table row asks for the player's analytics.
    void playerOpened(const QString& playerId);

protected:
    void resizeEvent(QResizeEvent*) override;
    void themeChanged() override;

private:
    void scheduleRebuild();
    void rebuild();
    QWidget* buildBody(const SessionModel& session, const std::vector<SessionDataModel>& rows,
                       const std::vector<QString>& titles, bool refreshing);
    QWidget* buildPills(const std::vector<QString>& titles, QWidget* parent);
    QWidget* buildSummary(const std::vector<SessionDataModel>& rows, QWidget* parent);
    QWidget* buildComparison(const SessionModel& session, const std::vector<SessionDataModel>& rows, QWidget* parent);
    QWidget* buildLeaderboards(const SessionModel& session, const std::vector<SessionDataModel>& rows, QWidget* parent);
    QWidget* buildTable(const SessionModel& session, QWidget* parent);
    // Card widths by the window, and room for the pills' scroll bar when they do not fit.
    void relayout();
    bool cardShown(const QString& key) const;

    ProviderContainer& container_;
    QString sessionId_, userId_;
    bool isCollapsed_;
    int selectedChartIndex_ = 0;
    bool isTableCollapsed_ = false;
    PlayertekMetricsViewState tableState_;
    Shown shown_ = Shown::nothing;
    QString chosenChart_;

    SessionSectionHeader* header_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* leaderboards_ = nullptr;
    QWidget* pillsScroll_ = nullptr;
    std::vector<ProviderSubscription> watches_;
    bool rebuildPending_ = false;
};

} // namespace kv
