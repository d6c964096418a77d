#pragma once

#include "app/design_system/kv_widget.h"
#include "app/models/gps_data_point.h"

#include <QPolygonF>
#include <vector>

namespace kv {

// A recorded track drawn north-up in a rounded box: segments coloured by speed class (faded
// past the replay position), start and end markers, an optional current-position marker and a
// legend. Samples without a position are left out.
class GPSTrackView : public KvWidget {
    Q_OBJECT
public:
    enum class SpeedClass { sprint, hsr, active, walk };

    GPSTrackView(std::vector<GPSDataPoint> points, int currentIndex = 0, bool showCurrentPosition = false, double height = 200,
                 QWidget* parent = nullptr);

    void setPoints(std::vector<GPSDataPoint> points);
    void setCurrentIndex(int index);
    void setShowCurrentPosition(bool on);

    // Above 4.0 m/s sprint, above 2.0 HSR, above 1.0 active, else walk.
    static SpeedClass speedClassOf(double velocity);
    static QColor colorOf(SpeedClass c);
    // The valid point nearest in time to points[currentIndex] (to the last point when the index
    // runs past the end); 0 without valid points.
    int currentValidIndex() const { return current_; }
    size_t validCount() const { return valid_.size(); }
    // Where valid point i lands in a drawing of size; false when the track has no extent.
    bool project(size_t i, const QSizeF& size, QPointF& out) const;
    // The text shown instead of a track, empty when a track is drawn.
    QString notice() const;

    void paintChart(QPainter& painter, const QSizeF& size);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Sample {
        double lat, lon, velocity;
        int64_t us;
    };
    void refresh();

    std::vector<GPSDataPoint> points_;
    int currentIndex_;
    bool showCurrent_;
    std::vector<Sample> valid_;
    bool inTimeOrder_ = true;
    int current_ = 0;
    double minLat_ = 0, maxLat_ = 0, minLon_ = 0, maxLon_ = 0;
    QPolygonF run_;
};

} // namespace kv
