#pragma once
// The period's positions, highest average load first, each with a bar of its share of the top.

#include <QString>
#include "app/design_system/kv_widget.h"
#include "app/providers/teams/team_analytics_complete_provider.h"

#include <vector>

namespace kv {

class ProviderContainer;

class TeamPositionalBreakdown : public KvWidget {
    Q_OBJECT
public:
    TeamPositionalBreakdown(ProviderContainer& container, std::vector<TeamPositionAggregate> positions, QWidget* parent = nullptr);
    ~TeamPositionalBreakdown() override;
    // The filled part of a position's bar out of 1000.
    static int filledWeight(std::optional<double> avgLoad, double referenceLoad);
    static double referenceLoad(const std::vector<TeamPositionAggregate>& positions);
    // The position's load figure as its row reads it: "AVG LOAD SCORE 12.3 AU".
    static QString loadText(const TeamPositionAggregate& position);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(240, sizeHint().height()); }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    ProviderContainer& container_;
    std::vector<TeamPositionAggregate> positions_;
    std::vector<ProviderSubscription> watches_;
};

} // namespace kv
