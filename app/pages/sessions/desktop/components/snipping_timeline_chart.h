#pragma once
// The segment editor's chart: the speed over the whole recording, one band per segment, the
// selected segment's two handles and the split marker, in one widget that does its own
// hit-testing. A press released within the drag distance is a chart tap at its position (on a
// band too); a horizontal drag that begins on a handle or band moves it.

#include "app/design_system/kv_widget.h"
#include "app/models/display_units.h"
#include "app/models/gps_data_point.h"
#include "app/pages/sessions/desktop/components/snipping_editor.h"

#include <QPixmap>
#include <optional>
#include <vector>

namespace kv {

// The speed trace reduced to the plot's pixel columns, for lists with more points than columns.
// The line through every point is a function of x, so its extent over a column is that of its
// points inside and of its two crossings of the column's edges. Point i of n lies at
// columns * i / (n - 1); the right edge belongs to the last column.
struct SnippingSpeedEnvelope {
    // Lowest and highest speed of the line over each column.
    std::vector<double> low, high;
    // Highest speed of a point in each column (the bars); -1 for a column without one.
    std::vector<double> top;
    double vmax = 0;
    int64_t count = 0;
    int columns() const { return int(low.size()); }
    static SnippingSpeedEnvelope build(const std::vector<GPSDataPoint>& points, int columns);
};

// Paints the speed bars, grid, axis labels and split marker over a chart area.
class SnippingVelocityPainter {
public:
    static constexpr quint32 kSpeedColor = 0xFFEE4A78;
    static constexpr quint32 kSplitColor = 0xFFF44336;
    SnippingVelocityPainter(const std::vector<GPSDataPoint>* points, bool dark, std::optional<double> splitMarker,
                            SpeedUnit speedUnit = SpeedUnit::ms)
        : points_(points), dark_(dark), marker_(splitMarker), speedUnit_(speedUnit) {}
    // A prepared envelope of these points (used when its column count fits the plot); without
    // one, each paint of a long list builds its own.
    SnippingVelocityPainter& withEnvelope(const SnippingSpeedEnvelope* envelope) {
        envelope_ = envelope;
        return *this;
    }
    // The pixel columns of a plot of that width on a device of that pixel ratio.
    static int plotColumns(double plotWidth, qreal dpr);
    // Everything: the shapes, then the labels. Nothing without points or speed.
    void paint(QPainter& p, const QSizeF& size, const KvTokens& tokens) const;
    // Grid, bars, outline and split marker.
    void paintShapes(QPainter& p, const QSizeF& size) const;
    // The axis numbers, times, the speed unit ("M/S", "KM/H") and "TIME".
    void paintLabels(QPainter& p, const QSizeF& size, const KvTokens& tokens) const;
    // step = ceil(n / 800) clamped to 1..100.
    static int64_t barStep(int64_t n);
    // The bar width for n points on a plot of width pw.
    static double barWidth(int64_t n, double plotWidth);

private:
    void drawGrid(QPainter& p, const QRectF& plot) const;
    void drawVelocityBars(QPainter& p, const QRectF& plot, double vmax) const;
    void drawYAxisLabels(QPainter& p, const QRectF& plot, double vmax, const QColor& ink) const;
    void drawXAxisLabels(QPainter& p, const QRectF& plot, const QColor& ink) const;
    void drawSplitMarker(QPainter& p, const QRectF& plot) const;
    void drawEnvelope(QPainter& p, const QRectF& plot, double vmax, const SnippingSpeedEnvelope& e) const;
    double vmax() const;
    const std::vector<GPSDataPoint>* points_;
    const SnippingSpeedEnvelope* envelope_ = nullptr;
    bool dark_;
    std::optional<double> marker_;
    SpeedUnit speedUnit_;
};

class SnippingTimelineChart : public KvWidget {
    Q_OBJECT
public:
    static constexpr double kMargin = 12, kBorder = 2, kHandleWidth = 20;
    enum class Zone { none, hint, band, startHandle, endHandle };
    struct Hit {
        Zone zone = Zone::none;
        int index = -1;
    };

    explicit SnippingTimelineChart(QWidget* parent = nullptr);
    void setPoints(SharedGpsPoints points);
    void setSegments(const std::vector<SnippingSegment>& segments, std::optional<int> selected);
    void setSplitMarker(std::optional<double> marker);
    // The unit of the speed axis.
    void setSpeedUnit(SpeedUnit unit);

    // The chart area (inside the box's margin and border), in widget coordinates.
    QRectF area() const;
    // What lies under a point of the widget: handles over bands, later bands over earlier.
    Hit hitAt(const QPointF& pos) const;
    QRectF hintRect() const;
    // The x of a position in widget coordinates.
    double xOfPosition(double percent) const;

signals:
    void chartTapped(double percent);
    void segmentSelected(int index);
    void startHandleDragged(int index, double dx, double width);
    void endHandleDragged(int index, double dx, double width);
    void segmentDragged(int index, double dx, double width);

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void themeChanged() override;

private:
    void updateCursor(const QPointF& pos);
    void paintBands(QPainter& p, const QRectF& a) const;
    void paintHint(QPainter& p) const;
    const QPixmap& chartLayer();

    SharedGpsPoints points_;
    std::vector<SnippingSegment> segments_;
    std::optional<int> selected_;
    std::optional<double> marker_;
    SpeedUnit speedUnit_ = SpeedUnit::ms;
    QPixmap layer_;
    bool layerValid_ = false;
    // The envelope of points_ at the layer's column count, kept across marker and theme changes;
    // emptied with new points.
    SnippingSpeedEnvelope envelope_;
    // The press being followed.
    std::optional<QPointF> pressAt_;
    Hit pressHit_;
    bool dragging_ = false;
    double lastX_ = 0;
};

} // namespace kv
