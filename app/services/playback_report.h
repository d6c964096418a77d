#pragma once

// The playback reports of a replay's running metrics: the one-document PDF and the CSV, built
// without the file system.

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

// One speed zone of a replay: its distance (never below 0) and share of the total distance
// (0 when the total is not above 0).
struct PlaybackZone {
    QString name;
    double distance = 0;
    double share = 0;
    QColor color;
};
// Below HMLD, HMLD below HSR, the HSR band and sprint, in that order.
std::array<PlaybackZone, 4> playbackZones(const LiveMetrics& metrics);
// "<minutes>m <seconds>s" of the elapsed whole seconds.
QString playbackDurationText(const LiveMetrics& metrics);
// The report's intensity band of the HMLD per minute: "GREEN" above 15, "AMBER" above 10, else
// "RED" (so no elapsed time is "RED").
QString playbackIntensityBand(const LiveMetrics& metrics);
// The banner label of the intensity band: "High Intensity", "Moderate Intensity", "Low Intensity".
QString playbackIntensityLabel(const LiveMetrics& metrics);

// The zone block: per zone its name, a track with the zone's share filled and the figures.
std::vector<pdf::Node> buildZoneBreakdownTable(const std::array<PlaybackZone, 4>& zones);
pdf::Document::Rendered buildPlaybackReport(const LiveMetrics& metrics, const std::optional<QString>& sessionName, const ReportAssets& assets,
                                            const DateTime& now);
// The CSV text; the raw section only when wanted and points are given.
QByteArray buildPlaybackCsv(const std::vector<GPSDataPoint>* points, bool includeRawData, const LiveMetrics& metrics,
                            const std::optional<QString>& sessionName, const DateTime& now);

} // namespace kv
