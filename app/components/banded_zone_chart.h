#pragma once

#include "app/components/banded_zone_datum.h"
#include "app/components/chart_value_morph.h"
#include "app/design_system/kv_widget.h"

#include <functional>
#include <optional>
#include <vector>

namespace kv {

class EmptyState;

// How one quantity splits over a few bands: a column per band, a legend cell per band (name,
// range, value, share) and an optional total. No data, or values summing to 0, shows the
// compact empty state instead.
class BandedZoneChart : public KvWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> title{};
        QString unit{};
        std::optional<QString> totalLabel{};
        bool showPercentages = false;
        double height = 140;
        std::function<QString(double)> valueFormatter{};
    };
    BandedZoneChart(std::vector<BandedZoneDatum> data, Options options, QWidget* parent = nullptr);

    // New bands; the columns move to them over 150 ms.
    void setData(std::vector<BandedZoneDatum> data);
    const std::vector<BandedZoneDatum>& data() const { return data_; }

    bool isEmpty() const;
    EmptyState* emptyState() const { return empty_; }
    double total() const;
    // The formatter, or no decimals for whole numbers and one otherwise.
    QString format(double v) const;
    // The stored share, else value / total x 100, else 0.
    double shareOf(size_t index) const;
    // 36 px up to 3 bands, 28 up to 5, 22 up to 7, else 16.
    static double barWidthFor(size_t bands);
    // max x 1.18, or 1 when the largest value is not above 0.
    double axisMax() const;
    // Top of the column area in widget coordinates.
    double chartTop() const;
    QRectF barRect(size_t index) const;
    int barAt(const QPointF& pos) const;
    int hoveredBar() const { return hovered_; }
    void setHoveredBar(int index);
    QString tooltipText(size_t index) const;
    QString legendValueText(size_t index) const;
    QString totalText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    double shownValue(size_t index) const;
    double titleHeight() const;
    double legendHeight(double width) const;
    double totalBoxHeight() const;
    void refresh();

    std::vector<BandedZoneDatum> data_;
    ChartValueMorph morph_;
    Options options_;
    int hovered_ = -1;
    EmptyState* empty_ = nullptr;
};

} // namespace kv
