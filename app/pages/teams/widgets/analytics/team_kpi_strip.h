#pragma once
// The team overview as eight tiles flowing in rows of 4, 3 or 2 by width.

#include "app/design_system/kv_widget.h"
#include "app/models/display_units.h"
#include "app/providers/teams/team_analytics_complete_provider.h"

#include <QString>
#include <vector>

namespace kv {

class ProviderContainer;

class TeamKpiStrip : public KvWidget {
    Q_OBJECT
public:
    struct Spec {
        QString label, value;
        std::optional<QString> sub;
        KvColor accent;
    };
    TeamKpiStrip(ProviderContainer& container, TeamOverview overview, QWidget* parent = nullptr);
    ~TeamKpiStrip() override;

    // 4 from 900 wide, 3 from 560, else 2.
    static int tilesPerRow(double width);
    // The tiles of an overview in the units given.
    static std::vector<Spec> specs(const TeamOverview& o, DistanceUnit distance, SpeedUnit speed);
    const std::vector<Spec>& shown() const { return specs_; }
    // Each tile's box at the current width.
    std::vector<QRectF> tileRects() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(900, heightForWidth(900)); }
    QSize minimumSizeHint() const override { return QSize(240, heightForWidth(240)); }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    void refresh();
    ProviderContainer& container_;
    TeamOverview overview_;
    std::vector<Spec> specs_;
    std::vector<ProviderSubscription> watches_;
};

} // namespace kv
