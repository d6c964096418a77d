#pragma once

// The playback reports of a replay's running metrics: the one-document PDF and the CSV, built
// without the file system.

#include "app/config/metric_catalog.h"
#include "app/models/gps_data_point.h"
#include "app/services/ble_simulation_service.h"
#include "platform/base/date_time.h"
#include "platform/pdf/pdf_document.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace kv {

struct ReportAssets;

// The recording's first sample time: the metrics' own, else the first point's.
std::optional<DateTime> playbackRecordedAt(const std::vector<GPSDataPoint>* points, const LiveMetrics& metrics);
// The date label of an export file name (yyyy-MM-dd of the recording), none without one.
std::optional<QString> playbackFileDate(const std::vector<GPSDataPoint>* points, const LiveMetrics& metrics);

// One speed zone of a replay: its distance (never below 0) and share of the total distance
// (0 when the total is not above 0).
struct PlaybackZone {
    QString name;
    double distance = 0;
    double share = 0;
    QColor color;
};
// Walking, active, the HSR band and sprint, in that order (LiveMetrics::zoneDistances): they add
// up to the total distance. The names give the speed limits in the display units.
std::array<PlaybackZone, 4> playbackZones(const LiveMetrics& metrics, MetricUnits units = {});
// A zone distance as the other distances read: whole metres, or kilometres with 2 decimals.
QString playbackZoneDistance(double metres, MetricUnits units);
// "<minutes>m <seconds>s" of the elapsed whole seconds.
QString playbackDurationText(const LiveMetrics& metrics);
// The session row's intensity band ("GREEN", "AMBER", "RED"), empty when the row has none.
QString playbackIntensityBand(const LiveMetrics& metrics);
// The banner label of the band: "RED" is "High Intensity", "AMBER" "Moderate Intensity", "GREEN"
// "Low Intensity", none "Not Rated".
QString playbackIntensityLabel(const LiveMetrics& metrics);

// The zone block: per zone its name, a track with the zone's share filled and the figures.
std::vector<pdf::Node> buildZoneBreakdownTable(const std::array<PlaybackZone, 4>& zones, MetricUnits units = {});
// The report, its figures written as the screen writes them (the metric catalogue in the display
// units); every page numbered.
pdf::Document::Rendered buildPlaybackReport(const LiveMetrics& metrics, const PlaybackSubject& subject, const ReportAssets& assets,
                                            const DateTime& now, MetricUnits units = {});
// The CSV text, dated by the recording; the raw section only when wanted and points are given.
// The summary figures are the catalogue's in the display units, the intensity its label.
QByteArray buildPlaybackCsv(const std::vector<GPSDataPoint>* points, bool includeRawData, const LiveMetrics& metrics,
                            const PlaybackSubject& subject, MetricUnits units = {});

} // namespace kv
