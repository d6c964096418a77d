#pragma once

#include "app/pages/maps/map_points.h"
#include "app/pages/maps/web_map_frame.h"

#include <limits>

namespace kv {

class KvBadge;

struct PositionHeatmapInputs {
    GpsPointList points{};
    // Height of the map box; infinity takes what the parent allows.
    double height = std::numeric_limits<double>::infinity();
    bool interactive = true;
};

// Where a player moved: a density heat map of the active samples over a satellite map in the
// web view, with a Low–High legend, the active point count and (when interactive) zoom buttons.
class WebPositionHeatmap : public WebMapFrame {
    Q_OBJECT
public:
    explicit WebPositionHeatmap(PositionHeatmapInputs inputs, MapWebSurfaceFactory factory = {}, QWidget* parent = nullptr);

    const PositionHeatmapInputs& inputs() const { return inputs_; }
    // New inputs: the page is reloaded only when the points differ and the map is ready.
    void setInputs(PositionHeatmapInputs inputs);
    int activePointCount() const { return activeCount_; }
    // "N active pts"
    QString badgeText() const;

protected:
    PageJob pageJob() const override;
    bool showsMap() const override { return activeCount_ > 0; }
    bool showsZoomButtons() const override { return inputs_.interactive; }
    void layoutOverlays(const QRect& inner) override;
    void paintEvent(QPaintEvent*) override;

private:
    void applyHeight();

    PositionHeatmapInputs inputs_;
    int activeCount_ = 0;
    QWidget* legend_ = nullptr;
    KvBadge* badge_ = nullptr;
};

// The heat map as screens place it: always the web heat map with the same inputs.
class AdaptivePositionHeatmap : public QWidget {
    Q_OBJECT
public:
    explicit AdaptivePositionHeatmap(PositionHeatmapInputs inputs, MapWebSurfaceFactory factory = {},
                                     QWidget* parent = nullptr);
    void setInputs(PositionHeatmapInputs inputs);
    WebPositionHeatmap* map() const { return map_; }

private:
    WebPositionHeatmap* map_;
};

} // namespace kv
