#pragma once

#include "app/design_system/kv_widget.h"
#include "app/pages/maps/map_icon_action.h"
#include "app/pages/maps/map_web_surface.h"
#include "app/pages/maps/web_position_heatmap.h"

#include <vector>

class QStackedWidget;

namespace kv {

class SegmentModel;

// One player's heat map as a full page: the whole recording with its counts, or split into its
// two halves or into the player's segments (the app-bar action switches).
class FullscreenPositionHeatmap : public KvWidget {
    Q_OBJECT
public:
    FullscreenPositionHeatmap(GpsPointList points, QString playerName, std::vector<SegmentModel> segments,
                              MapWebSurfaceFactory factory = {}, QWidget* parent = nullptr);
    ~FullscreenPositionHeatmap() override;

    bool splitView() const { return splitView_; }
    void toggleSplitView();
    QString title() const { return playerName_ + QStringLiteral(" - Position Heatmap"); }
    // The action's tooltip for the current view.
    QString actionTooltip() const;
    MapIconAction* action() const { return action_; }
    // The heading of segment i (0-based): its title, or "Segment " and its position.
    QString segmentHeading(std::size_t i) const;
    // The heat maps now shown, in order.
    QList<WebPositionHeatmap*> heatmaps() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* buildFullView();
    QWidget* buildSplitView();
    QWidget* heading(const QString& text, QWidget* parent) const;
    QWidget* heatmapOf(std::vector<GPSDataPoint> points, double height, QWidget* parent) const;

    GpsPointList points_;
    QString playerName_;
    std::vector<SegmentModel> segments_;
    MapWebSurfaceFactory factory_;
    bool splitView_ = false;
    MapIconAction* action_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* current_ = nullptr;
};

} // namespace kv
