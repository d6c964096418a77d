#pragma once
// The segment editor's state without widgets: the segments being cut from one recording, the
// selection, split mode, and every editing step with its limits; the recording's figures from
// prefix sums made once per point list; the time texts of positions.

#include "app/models/gps_data_point.h"
#include "app/models/session_segment_model.h"
#include "platform/base/date_time.h"

#include <QColor>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

// One editable segment: positions in percent of the point list.
struct SnippingSegment {
    std::optional<QString> id;
    std::optional<QString> title;
    double start = 0;
    double end = 100;
    bool operator==(const SnippingSegment&) const = default;
};

// The title, or "Segment " + position + 1 without one.
QString snippingSegmentName(const SnippingSegment& segment, int index);
// The fixed colour of a segment on the chart and in the sidebar, by index modulo 8.
QColor snippingSegmentColor(int index);

// The chart's insets and its position <-> pixel arithmetic, for a chart area of width w.
namespace SnippingChartGeometry {
inline constexpr double kLeft = 50, kTop = 24, kRight = 16, kBottom = 36;
inline double plotWidth(double w) { return w - kLeft - kRight; }
double xOf(double percent, double w);
// The position under x, clamped to 0..100.
double positionAt(double x, double w);
} // namespace SnippingChartGeometry

// Figures of a point list and of windows of it, in O(1) (sums) and O(n / block) (maximum).
class SnippingPointStats {
public:
    struct Window {
        double distance = 0;
        Duration duration;
        double averageSpeed = 0;
        double maxSpeed = 0;
        int64_t count = 0;
    };
    SnippingPointStats() = default;
    explicit SnippingPointStats(SharedGpsPoints points);

    int64_t count() const { return n_; }
    double totalDistance() const { return n_ ? distance_[size_t(n_)] : 0; }
    double maxSpeed() const;
    // Last minus first timestamp; zero without points.
    Duration duration() const;
    // The points [a, b) clamped to the list.
    Window window(int64_t a, int64_t b) const;
    // The details panel's window of a segment: round(n × start / 100) .. round(n × end / 100).
    Window segmentWindow(double start, double end) const;
    const std::vector<GPSDataPoint>& points() const;

private:
    static constexpr int64_t kBlock = 256;
    double rangeMax(int64_t a, int64_t b) const;
    SharedGpsPoints points_;
    int64_t n_ = 0;
    std::vector<double> distance_; // prefix sums, n + 1 entries
    std::vector<double> velocity_;
    std::vector<double> blockMax_;
};

// Time texts of positions on a point list.
namespace SnippingTimes {
// "HH:MM:SS" in local time of the point at the position; "00:00:00" without points.
QString atPosition(const std::vector<GPSDataPoint>& points, double percent);
QString clock(const DateTime& time);
// h ≥ 1: "1h 5m"; under a minute: "59s"; else "3m 20s".
QString formatDuration(const Duration& d);
// The sidebar's "75m 0s" (minutes not folded into hours); "0s" without points.
QString segmentDuration(const std::vector<GPSDataPoint>& points, double start, double end);
// A typed "HH:MM:SS" to a position; none when the text or the recording does not allow it.
std::optional<double> timestampToPercent(const std::vector<GPSDataPoint>& points, const QString& text, bool isEnd = false);
} // namespace SnippingTimes

// The editing state and steps of the page. Each step returns the error text to show (empty
// when it went through).
class SnippingEditor {
public:
    static constexpr int kMaxSegments = 8;
    static constexpr double kMinLength = 0.5;
    static constexpr double kTapLength = 10;
    static inline const QString kMaximumText = QStringLiteral("Maximum segments reached");
    static inline const QString kNoSpaceText = QStringLiteral("No space for new segment");

    std::vector<SnippingSegment> segments;
    std::optional<int> selected;
    bool splitMode = false;
    std::optional<double> splitMarker;
    QString keptHalf = QStringLiteral("left");

    void load(const std::vector<SegmentModel>& existing);
    // Replaces the list (auto-detection): no limit, selection cleared.
    void replace(const std::vector<SegmentModel>& detected);
    QString tapChart(double percent);
    QString add();
    void dragStartHandle(int index, double dx, double width);
    void dragEndHandle(int index, double dx, double width);
    void dragBody(int index, double dx, double width);
    // Removes the segment and shifts the selection; the removed segment.
    std::optional<SnippingSegment> remove(int index);
    // Puts a removed segment back where it was (a failed delete).
    void restore(int index, const SnippingSegment& segment);
    // Sidebar tap: the selected one toggles off, another is selected.
    void tapSidebar(int index);
    void selectFromChart(int index);
    void setTitle(int index, std::optional<QString> title);
    void setRange(int index, double start, double end);
    void toggleSplitMode();
    void clearAll();

private:
    bool valid(int index) const { return index >= 0 && index < int(segments.size()); }
    static double drag(double dx, double width);
};

} // namespace kv
