#pragma once

#include "app/components/bar_chart_data_point.h"
#include "app/components/chart_value_morph.h"
#include "app/design_system/kv_widget.h"

#include <optional>
#include <vector>

namespace kv {

class KvScrollArea;

// A labelled bar chart: bars from 0 with rounded tops on an axis up to 1.1 x the largest value,
// labels under the axis (turned by -45 degrees from 7 bars on), a row of value texts below, a
// tooltip on the hovered bar. Wider than its room when minSlotWidth asks for it (then it
// scrolls sideways).
class BarChartCompact : public KvWidget {
    Q_OBJECT
public:
    struct Options {
        double height = 160;
        double barWidth = 16;
        std::optional<QString> unit{};
        int decimals = 0;
        std::optional<double> minSlotWidth{};
    };
    BarChartCompact(std::vector<BarChartDataPoint> data, Options options, QWidget* parent = nullptr);
    explicit BarChartCompact(std::vector<BarChartDataPoint> data, QWidget* parent = nullptr)
        : BarChartCompact(std::move(data), Options(), parent) {}

    // New data; the bars move to it over 150 ms.
    void setData(std::vector<BarChartDataPoint> data);
    const std::vector<BarChartDataPoint>& data() const { return data_; }

    // The number with the decimals and the unit: "12.5 km" reads "12.5km" (no blank).
    QString valueText(double v) const;
    QString description() const;
    // Top of the value axis: 1.1 x the largest value, or 10 when that is not above 0.
    double axisMax() const;
    // 28 px below the axis under 7 bars, else 48 (labels turned).
    double labelAreaHeight() const;
    // Width the bars take for the room available.
    double chartWidth(double available) const;
    // The bar at index in a drawing width wide (full height, at the current animation step).
    QRectF barRect(size_t index, double width) const;
    // The bar under a point of the drawing (4 px of touch margin), or -1.
    int barAt(const QPointF& pos) const;
    int hoveredBar() const { return hovered_; }
    // The drawing (bars, labels, value row); its coordinates are those of barRect.
    QWidget* canvas() const { return canvas_; }
    bool scrolls() const;

    // exposed: the part in view (null for all).
    void paintCanvas(QPainter& painter, const QSizeF& size, const QRect& exposed = {});
    void setHoveredBar(int index);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void relayout();
    double shownValue(size_t index) const;
    double valueRowHeight() const;

    std::vector<BarChartDataPoint> data_;
    ChartValueMorph morph_;
    Options options_;
    int hovered_ = -1;
    KvScrollArea* scroll_ = nullptr;
    QWidget* canvas_ = nullptr;
};

} // namespace kv
