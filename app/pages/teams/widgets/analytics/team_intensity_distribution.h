#pragma once
// The period's rows by intensity (a split bar with shares) and by data source (chips).

#include "app/design_system/kv_widget.h"
#include "app/providers/teams/team_analytics_complete_provider.h"

#include <QString>
#include <QStringList>

namespace kv {

class TeamIntensityDistribution : public KvWidget {
    Q_OBJECT
public:
    TeamIntensityDistribution(TeamCounts intensityCounts, TeamCounts sourceCounts, QWidget* parent = nullptr);

    // "RED 33%", "AMBER 33%", "GREEN 33%"; empty when nothing is classified.
    QStringList legends() const;
    // "CSV · 4", highest count first.
    QStringList sourceChips() const;
    // The shares of the bar out of the total, red, amber, green.
    int red() const { return red_; }
    int amber() const { return amber_; }
    int green() const { return green_; }
    // Half away from zero.
    static int percentOf(int count, int total);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(240, sizeHint().height()); }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    int red_, amber_, green_;
    TeamCounts sources_;
};

} // namespace kv
