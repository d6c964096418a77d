/*
 * Turns a replay's metrics into a PDF report or a CSV text and writes the result to an export
 * file. The builders only return their content; the two ExportService coroutines at the end choose
 * the file name, write the file, log the outcome and pass errors on. Both formats share the
 * helpers for zones, duration and intensity label, and take most rounding and units from the
 * metric catalogue, so a change in those shows in both. The PDF is built where the coroutine runs,
 * while the CSV is built on a worker because it may carry every raw point.
 */
#include "app/services/playback_report.h"
#include "app/services/iso_time_text.h"
#include "app/config/metric_catalog.h"
#include "app/utils/date_text.h"

#include "app/config/sport_metric_config.h"
#include "app/models/metric_thresholds.h"
#include "app/services/export_file_naming.h"
#include "app/services/export_service.h"
#include "app/services/service_support.h"
#include "app/services/session_pdf_export.h"
#include "platform/base/clock.h"
#include "platform/base/csv_writer.h"
#include "platform/base/date_format.h"
#include "platform/base/number_format.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace kv {

namespace {

// The match is case-sensitive, and an empty or unknown band falls through to slate, so an unrated
// session still gets a banner colour. The same three strings are matched in playbackIntensityLabel
// and have to stay in step with it.
QColor playbackIntensityColor(const QString& intensity) {
    if (intensity == QLatin1String("GREEN")) return QColor(0x4C, 0xAF, 0x50);
    if (intensity == QLatin1String("AMBER")) return QColor(0xFF, 0x98, 0x00);
    if (intensity == QLatin1String("RED")) return reportColor::red;
    return reportColor::slate;
}

// A figure as the screen writes it: the catalogue's rounding in the display units, distances in
// whole metres, HMLD per minute with the one decimal of the intensity card.
QString playbackFigure(const char* key, double stored, MetricUnits units) {
    // The key is compared with strcmp because == on two char pointers would compare addresses, not
    // text.
    const MetricColumnDef& def = metricDef(QString::fromLatin1(key));
    const std::optional<int> decimals = std::strcmp(key, "hmld_per_min") == 0 ? std::optional<int>(1) : wholeMetres(def);
    return metricFigure(def, stored, units, decimals);
}

QString playbackUnit(const char* key, MetricUnits units) { return metricUnit(metricDef(QString::fromLatin1(key)), units); }

// A figure of 12 with the unit m reads "12 m"; a metric without a unit gets no trailing space.
QString playbackText(const char* key, double stored, MetricUnits units) {
    const QString unit = playbackUnit(key, units);
    return unit.isEmpty() ? playbackFigure(key, stored, units) : playbackFigure(key, stored, units) + QLatin1Char(' ') + unit;
}

void playbackCsvLine(CsvWriter& w, std::initializer_list<QString> fields) {
    for (const QString& f : fields) w.field(f);
    w.endRecord();
}

} // namespace

// The metrics' own time wins over the points. The list may be null or empty, and both are ruled
// out before front(), which is undefined on an empty vector. The first point is taken as it
// stands, without a search for the earliest, so the list has to be in time order.
std::optional<DateTime> playbackRecordedAt(const std::vector<GPSDataPoint>* points, const LiveMetrics& m) {
    if (m.recordedAt) return m.recordedAt;
    if (points && !points->empty()) return points->front().timestamp();
    return std::nullopt;
}

std::optional<QString> playbackFileDate(const std::vector<GPSDataPoint>* points, const LiveMetrics& m) {
    const std::optional<DateTime> recorded = playbackRecordedAt(points, m);
    if (!recorded) return std::nullopt;
    // The day is the local one: a recording made at 23:30 UTC is dated the next day in a zone two
    // hours ahead.
    return formatDatePattern(recorded->toLocal(), u"yyyy-MM-dd");
}

std::array<PlaybackZone, 4> playbackZones(const LiveMetrics& m, MetricUnits units) {
    // The bounds the figures were computed with, in the display speed unit.
    const MetricThresholds d = m.thresholds.value_or(MetricThresholds::defaults());
    // The max speed entry is borrowed for its unit and conversion only; the speeds formatted with
    // it here are the zone limits.
    const MetricColumnDef& speed = metricDef(QStringLiteral("max_speed_ms"));
    const QString unit = QLatin1Char(' ') + metricUnit(speed, units) + QLatin1Char(')');
    const auto limit = [&speed, units](double ms) { return metricFigure(speed, ms, units, 1); };
    // These four values pair with the names below by position, so the order here and in the
    // initialiser must match.
    const std::array<double, 4> distances = m.zoneDistances();
    // With limits that read 1.5, 5.5 and 7.0 in m/s, the first zone is named "Walking (<1.5 m/s)"
    // and the second "Active (1.5-5.5 m/s)". Neighbouring zones share a limit, so the names leave
    // no gap between them. Since the text changes with the thresholds, the units and the HSR
    // label, code that needs a certain zone has to go by its index, not its name. The shares start
    // at 0 and are filled in by the loop below.
    std::array<PlaybackZone, 4> zones{{{QStringLiteral("Walking (<") + limit(d.activityThresholdMs) + unit, distances[0], 0, QColor(0x9E, 0x9E, 0x9E)},
                                       {QStringLiteral("Active (") + limit(d.activityThresholdMs) + QLatin1Char('-') + limit(d.hsrThresholdMs) + unit,
                                        distances[1], 0, reportColor::slate},
                                       {speedBandLabel(QStringLiteral("HSR")) + QStringLiteral(" (") + limit(d.hsrThresholdMs) + QLatin1Char('-') +
                                            limit(d.sprintThresholdMs) + unit,
                                        distances[2], 0, reportColor::lightGrey},
                                       {QStringLiteral("Sprint (>") + limit(d.sprintThresholdMs) + unit, distances[3], 0, reportColor::red}}};
    // The share is a fraction, so 250 m of 1000 m gives 0.25; the callers multiply by 100 for
    // their percentages. The test keeps a replay without distance from dividing by zero.
    for (PlaybackZone& z : zones) z.share = m.totalDistance > 0 ? z.distance / m.totalDistance : 0;
    return zones;
}

// Takes its decimals from wholeMetres on the total distance entry, as playbackFigure does, so the
// zones and the total are rounded alike.
QString playbackZoneDistance(double metres, MetricUnits units) {
    const MetricColumnDef& def = metricDef(QStringLiteral("total_distance_m"));
    return metricText(def, metres, units, wholeMetres(def));
}

QString playbackDurationText(const LiveMetrics& m) {
    // A negative elapsed time is shown as "0m 0s". Minutes are not folded into hours: 3725 seconds
    // give 62 whole minutes and 5 left over, so "62m 5s".
    const int64_t s = std::max<int64_t>(0, m.elapsedTime.inSeconds());
    return QString::number(s / 60) + QStringLiteral("m ") + QString::number(s % 60) + QLatin1Char('s');
}

QString playbackIntensityBand(const LiveMetrics& m) { return m.intensity().value_or(QString()); }

// A session without a band arrives here as an empty string and takes the last return, as does any
// band other than the three named.
QString playbackIntensityLabel(const LiveMetrics& m) {
    const QString band = playbackIntensityBand(m);
    if (band == QLatin1String("RED")) return QStringLiteral("High Intensity");
    if (band == QLatin1String("AMBER")) return QStringLiteral("Moderate Intensity");
    if (band == QLatin1String("GREEN")) return QStringLiteral("Low Intensity");
    return QStringLiteral("Not Rated");
}

// Each zone becomes one row: a 120 wide name, a bar that takes the width left over, a 12 wide gap
// and an 80 wide block of right-aligned figures. The fixed outer widths make all the bars start
// and end at the same place, so their lengths can be compared by eye.
std::vector<pdf::Node> buildZoneBreakdownTable(const std::array<PlaybackZone, 4>& zones, MetricUnits units) {
    std::vector<pdf::Node> out;
    for (const PlaybackZone& z : zones) {
        // The text needs a percentage while the bar takes the fraction: a share of 0.25 prints as
        // "25.0%" and is passed on to the bar as 0.25.
        const QString figures = playbackZoneDistance(z.distance, units) + QStringLiteral(" (") + toStringAsFixed(z.share * 100, 1) + QStringLiteral("%)");
        // The bar is the zone's share of the track's own width.
        out.push_back(pdf::row({pdf::fixed(pdf::text(z.name, reportStyle(8, reportColor::band)), 120),
                                pdf::flex(pdf::bar(16, reportColor::cardBorder, z.color, z.share)), pdf::fixed(pdf::gap(0, 12), 12),
                                pdf::fixed(pdf::text(figures, reportStyle(8, reportColor::band, false, Qt::AlignRight)), 80)}));
        // The gap follows the last zone as well, so it adds to whatever space the caller puts
        // after the block.
        out.push_back(pdf::gap(8));
    }
    return out;
}

// The nodes are added in reading order: title box, six metric cards, intensity banner, zone block
// and detail table. The time passed as now goes into the footer only; the recording's date comes
// from the metrics.
pdf::Document::Rendered buildPlaybackReport(const LiveMetrics& m, const PlaybackSubject& subject, const ReportAssets& assets,
                                            const DateTime& now, MetricUnits units) {
    pdf::Document doc(assets.fonts, pdf::Document::Orientation::portrait, 40);
    const QString time = formatDate(now, DateForm::shortForm) + QStringLiteral(" • ") + formatTime(now);
    // The callback holds its own copy of the time text, so it does not depend on the local
    // variable when a page is drawn.
    doc.setFooter([time](int page, int count) { return reportPageFooter(time, page, count); }, 12);
    std::vector<pdf::Node> title{pdf::text(QStringLiteral("GPS PLAYBACK REPORT"), reportStyle(20, reportColor::white, true))};
    // Adds a title line with its gap, or neither when the value is absent or empty, so no blank
    // space shows. It captures title by reference and may only be called until title is moved into
    // the box below.
    const auto named = [&title](const QString& label, const std::optional<QString>& value, double size, const QColor& color) {
        if (!value || value->isEmpty()) return;
        title.push_back(pdf::gap(4));
        title.push_back(pdf::text(label + *value, reportStyle(size, color)));
    };
    named(QStringLiteral("Session: "), subject.sessionName, 14, reportColor::red);
    named(QStringLiteral("Player: "), subject.playerName, 12, reportColor::white);
    // Only the metrics' own time is used, as the report gets no point list to fall back on.
    if (m.recordedAt) named(QStringLiteral("Recorded: "), formatDate(m.recordedAt->toLocal(), DateForm::shortForm), 10, reportColor::white);
    doc.add(pdf::box(pdf::row({pdf::natural(pdf::column(std::move(title))),
                               pdf::natural(pdf::text(QStringLiteral("Duration: ") + playbackDurationText(m), reportStyle(12, reportColor::white)))},
                              0, pdf::Justify::spaceBetween),
                     {.padding = QMarginsF(16, 16, 16, 16), .fill = reportColor::band}));
    doc.add(pdf::gap(24));
    const double perMin = m.hmldPerMin();
    // Built once and used in the card, the banner and the detail table, so the three always show
    // the same figure.
    const QString perMinText = playbackFigure("hmld_per_min", perMin, units) + QStringLiteral(" m/min");
    doc.add(pdf::row({pdf::flex(buildMetricCard(QStringLiteral("Total Distance"), playbackText("total_distance_m", m.totalDistance, units), reportColor::red)),
                      pdf::flex(buildMetricCard(QStringLiteral("HMLD"), playbackText("hmld_distance_m", m.hmldDistance, units), reportColor::lightGrey)),
                      pdf::flex(buildMetricCard(QStringLiteral("Max Speed"), playbackText("max_speed_ms", m.maxSpeed, units), reportColor::slate))},
                     12));
    doc.add(pdf::gap(16));
    doc.add(pdf::row({pdf::flex(buildMetricCard(QStringLiteral("Sprint Efforts"), QString::number(m.sprintEfforts), reportColor::red)),
                      pdf::flex(buildMetricCard(QStringLiteral("HIE Count"), QString::number(m.hieCount), reportColor::lightGrey)),
                      pdf::flex(buildMetricCard(QStringLiteral("HMLD/min"), perMinText, reportColor::slate))},
                     12));
    doc.add(pdf::gap(24));
    // Label and fill are both derived from the same band: "RED" gives "High Intensity" on red, and
    // no band gives "Not Rated" on slate.
    doc.add(pdf::box(pdf::row({pdf::natural(pdf::text(playbackIntensityLabel(m), reportStyle(14, reportColor::white, true))), pdf::natural(pdf::gap(0, 16)),
                               pdf::natural(pdf::text(perMinText + QStringLiteral(" HMLD"), reportStyle(12, reportColor::white)))},
                              0, pdf::Justify::center),
                     {.padding = QMarginsF(12, 12, 12, 12), .fill = playbackIntensityColor(playbackIntensityBand(m))}));
    doc.add(pdf::gap(24));
    doc.add(pdf::text(QStringLiteral("DISTANCE BY SPEED ZONE"), reportStyle(16, reportColor::band, true)));
    doc.add(pdf::gap(12));
    for (pdf::Node& n : buildZoneBreakdownTable(playbackZones(m, units), units)) doc.add(std::move(n));
    doc.add(pdf::gap(24));
    // One string serves both the first heading and the repeated one, so they cannot drift apart.
    const QString detailTitle = QStringLiteral("DETAILED METRICS");
    doc.add(pdf::keepWithNext(pdf::text(detailTitle, reportStyle(16, reportColor::band, true))));
    doc.add(pdf::gap(12));
    pdf::TableContent detail;
    // The title stands again above the rows carried over to the next page.
    detail.continued = pdf::column({pdf::text(detailTitle, reportStyle(16, reportColor::band, true)), pdf::gap(12)});
    detail.flex = {1, 1};
    detail.header = {QStringLiteral("Metric"), QStringLiteral("Value")};
    // Figures that also stand in the cards go through the same helper and key here, so card and
    // table agree. Current speed has no key of its own in use here and is formatted as a max
    // speed, since both are stored in metres per second.
    detail.rows = {{QStringLiteral("Total Distance"), playbackText("total_distance_m", m.totalDistance, units)},
                   {QStringLiteral("HMLD Distance"), playbackText("hmld_distance_m", m.hmldDistance, units)},
                   {QStringLiteral("HSR Distance"), playbackText("hsr_distance_m", m.hsrDistance, units)},
                   {QStringLiteral("Sprint Distance"), playbackText("sprint_distance_m", m.sprintDistance, units)},
                   {QStringLiteral("Current Speed"), playbackText("max_speed_ms", m.currentSpeed, units)},
                   {QStringLiteral("Max Speed"), playbackText("max_speed_ms", m.maxSpeed, units)},
                   {QStringLiteral("Sprint Efforts"), QString::number(m.sprintEfforts)},
                   {QStringLiteral("HIE Count"), QString::number(m.hieCount)},
                   {QStringLiteral("HMLD per Minute"), perMinText},
                   {QStringLiteral("Session Intensity"), playbackIntensityLabel(m)}};
    doc.add(pdf::table(std::move(detail), {.header = reportStyle(8, reportColor::white, true, Qt::AlignHCenter),
                                           .headerFill = reportColor::band,
                                           .headerPadding = QMarginsF(8, 8, 8, 8),
                                           .body = reportStyle(8, reportColor::band),
                                           .bodyPadding = QMarginsF(8, 8, 8, 8)}));
    return doc.render();
}

// Writes the header lines, the summary and the zones through CsvWriter, then appends the raw
// points by hand to a copy of that text. Without raw data the writer's text is the whole result.
QByteArray buildPlaybackCsv(const std::vector<GPSDataPoint>* points, bool includeRawData, const LiveMetrics& m,
                            const PlaybackSubject& subject, MetricUnits units) {
    // When this is true, points is neither null nor empty, which the raw section below relies on
    // when it dereferences the pointer.
    const bool raw = includeRawData && points && !points->empty();
    CsvWriter w;
    if (raw) w.reserve(qsizetype(points->size()) * 96 + 2048);
    playbackCsvLine(w, {QStringLiteral("GPS Playback Export")});
    // The recording's own date, not the day of the export.
    if (const std::optional<DateTime> recorded = playbackRecordedAt(points, m)) playbackCsvLine(w, {QStringLiteral("Recorded"), isoDateTime(*recorded)});
    // Only presence is tested, so an empty name still gets its line here, while the PDF title
    // leaves it out.
    if (subject.sessionName) playbackCsvLine(w, {QStringLiteral("Session"), *subject.sessionName});
    if (subject.playerName) playbackCsvLine(w, {QStringLiteral("Player"), *subject.playerName});
    playbackCsvLine(w, {QStringLiteral("Duration"), playbackDurationText(m)});
    w.endRecord();
    playbackCsvLine(w, {QStringLiteral("SUMMARY METRICS")});
    playbackCsvLine(w, {QStringLiteral("Metric"), QStringLiteral("Value"), QStringLiteral("Unit")});
    const QString count = QStringLiteral("count");
    // Number and unit go into separate columns, so the value column holds a bare figure.
    const auto figure = [&w, units](const QString& name, const char* key, double stored) {
        playbackCsvLine(w, {name, playbackFigure(key, stored, units), playbackUnit(key, units)});
    };
    figure(QStringLiteral("Total Distance"), "total_distance_m", m.totalDistance);
    // The km and km/h lines keep their unit whatever display units are chosen: 3250 m always gives
    // 3.25 here.
    playbackCsvLine(w, {QStringLiteral("Total Distance (km)"), toStringAsFixed(m.totalDistance / 1000, 2), QStringLiteral("km")});
    figure(QStringLiteral("HMLD Distance"), "hmld_distance_m", m.hmldDistance);
    figure(QStringLiteral("Activity Distance"), "total_distance_m", m.activityDistance);
    figure(QStringLiteral("HSR Distance"), "hsr_distance_m", m.hsrDistance);
    figure(QStringLiteral("Sprint Distance"), "sprint_distance_m", m.sprintDistance);
    figure(QStringLiteral("Current Speed"), "max_speed_ms", m.currentSpeed);
    // Speeds are stored in m/s, and 3.6 converts them to km/h: 5 m/s becomes 18.0.
    playbackCsvLine(w, {QStringLiteral("Current Speed (km/h)"), toStringAsFixed(m.currentSpeed * 3.6, 1), QStringLiteral("km/h")});
    figure(QStringLiteral("Max Speed"), "max_speed_ms", m.maxSpeed);
    playbackCsvLine(w, {QStringLiteral("Max Speed (km/h)"), toStringAsFixed(m.maxSpeed * 3.6, 1), QStringLiteral("km/h")});
    playbackCsvLine(w, {QStringLiteral("Sprint Efforts"), QString::number(m.sprintEfforts), count});
    playbackCsvLine(w, {QStringLiteral("HSR Efforts"), QString::number(m.hsrEfforts), count});
    playbackCsvLine(w, {QStringLiteral("HIE Count"), QString::number(m.hieCount), count});
    figure(QStringLiteral("HMLD per Minute"), "hmld_per_min", m.hmldPerMin());
    // The label the screen and the PDF show.
    playbackCsvLine(w, {QStringLiteral("Intensity"), playbackIntensityLabel(m), QString()});
    w.endRecord();
    playbackCsvLine(w, {QStringLiteral("DISTANCE BY ZONE")});
    playbackCsvLine(w, {QStringLiteral("Zone"), QStringLiteral("Distance (") + playbackUnit("total_distance_m", units) + QLatin1Char(')'),
                        QStringLiteral("Percentage")});
    // Without any distance the section keeps its headings but has no zone lines, whereas the PDF
    // still lists all four zones at 0.
    if (m.totalDistance > 0)
        for (const PlaybackZone& z : playbackZones(m, units))
            playbackCsvLine(w, {z.name, playbackFigure("total_distance_m", z.distance, units), toStringAsFixed(z.share * 100, 1) + QLatin1Char('%')});
    w.endRecord();
    if (raw) {
        playbackCsvLine(w, {QStringLiteral("RAW GPS DATA POINTS")});
        playbackCsvLine(w, {QStringLiteral("Timestamp"), QStringLiteral("Latitude"), QStringLiteral("Longitude"), QStringLiteral("Velocity (m/s)"),
                            QStringLiteral("Acceleration (m/s²)"), QStringLiteral("Deceleration (m/s²)"), QStringLiteral("Distance (m)")});
    }
    if (!raw) return w.text();
    // Numbers and ISO times never need quotes: the point lines are written as bytes into the
    // one buffer, each line within a fixed room.
    static constexpr qsizetype kLineRoom = 2 + IsoTimeText::kMaxChars + 6 * (kFixedTextRoom + 1);
    QByteArray out = w.text();
    // The 80 bytes per point are a first estimate, not a limit; the loop enlarges the buffer when
    // lines run longer.
    out.resize(out.size() + qsizetype(points->size()) * 80 + kLineRoom);
    // The pointer is taken after the resize because resizing may move the buffer. Writing starts
    // right behind the text already copied from the writer.
    char* begin = out.data();
    char* at = begin + w.text().size();
    IsoTimeText times;
    // writeFixed returns the position after the last character it wrote, and the lambda stores
    // that back in at, so each call continues where the one before stopped.
    auto number = [&at](double v, int decimals) { at = writeFixed(v, decimals, at); };
    // Each point writes its line break first, so the output ends right after the last figure.
    for (const GPSDataPoint& p : *points) {
        // Growing may move the buffer, which would leave begin and at dangling. The offset is
        // saved first and both pointers are rebuilt from it. A full buffer of 1000 bytes grows to
        // 1500 plus one line's room, so the next line fits whatever the old size was.
        if (out.size() - (at - begin) < kLineRoom) {
            const qsizetype used = at - begin;
            out.resize(out.size() * 3 / 2 + kLineRoom);
            begin = out.data();
            at = begin + used;
        }
        *at++ = '\r';
        *at++ = '\n';
        at = times.write(p.timestampUs(), p.timestamp().isUtc(), at);
        *at++ = ',';
        // A point without a latitude leaves the field empty but keeps its comma, so the later
        // columns stay in place. Six decimals resolve about 0.1 m on the ground.
        if (const std::optional<double> lat = p.latitude()) number(*lat, 6);
        *at++ = ',';
        if (const std::optional<double> lon = p.longitude()) number(*lon, 6);
        *at++ = ',';
        // The motion columns are written as stored, in the units their headings name, and do not
        // follow the display units.
        number(p.velocity(), 2);
        *at++ = ',';
        number(p.acceleration(), 2);
        *at++ = ',';
        number(p.deceleration(), 2);
        *at++ = ',';
        number(p.distance(), 2);
    }
    // Cuts off the room that was not used; otherwise the file would end in leftover bytes.
    out.resize(at - begin);
    return out;
}

// Nothing is awaited in the body, so loading the assets, building the report and writing the file
// run in one go and hold up the thread they run on.
QCoro::Task<QString> ExportService::generatePlaybackMetricsPDF(LiveMetrics metrics, PlaybackSubject subject, MetricUnits units) {
    try {
        const ReportAssets assets = ReportAssets::load();
        const pdf::Document::Rendered doc = buildPlaybackReport(metrics, subject, assets, Clock::instance().now(), units);
        // With no point list to fall back on, the file name gets a date only if the metrics carry
        // a recording time.
        const QString path =
            writeExportFile(buildExportFileName(QStringLiteral("Playback Report"), QStringLiteral("pdf"), playbackFileDate(nullptr, metrics)), doc.bytes);
        svc::log(QStringLiteral("[ExportService] Playback metrics PDF generated: ") + path);
        co_return path;
    } catch (const std::exception& e) {
        // The error is logged and then thrown on, so the caller still has to handle it.
        svc::log(QStringLiteral("[ExportService] Error generating playback metrics PDF: ") + svc::errorText(e));
        throw;
    }
}

QCoro::Task<QString> ExportService::exportPlaybackMetricsCSV(std::optional<std::vector<GPSDataPoint>> points, bool includeRawData,
                                                             LiveMetrics metrics, PlaybackSubject subject, MetricUnits units) {
    // Carries the worker's outcome back: the path on success, or the exception with an empty path.
    struct Written {
        QString path;
        std::exception_ptr failure;
    };
    // Tens of thousands of points: built and written on a worker.
    auto work = QtConcurrent::run([points = std::move(points), includeRawData, metrics, subject, units]() -> Written {
        // The exception is caught and carried as a value because QFuture would deliver one that is
        // not a QException as a QUnhandledException. This way the original error reaches the
        // caller.
        try {
            // The lambda owns the moved-in points, so this pointer stays valid for the whole run
            // on the worker. It is null when no points were given, which the builder accepts.
            const std::vector<GPSDataPoint>* list = points ? &*points : nullptr;
            const QByteArray csv = buildPlaybackCsv(list, includeRawData, metrics, subject, units);
            return {writeExportFile(buildExportFileName(QStringLiteral("Playback Metrics"), QStringLiteral("csv"), playbackFileDate(list, metrics)), csv),
                    nullptr};
        } catch (...) {
            return {QString(), std::current_exception()};
        }
    });
    // The coroutine is suspended until the worker is done, so the waiting thread is not blocked.
    // Logging is left until after this point.
    const Written written = co_await std::move(work);
    try {
        // Rethrowing inside the try lets a std::exception be logged as in the PDF export; anything
        // else passes through unlogged.
        if (written.failure) std::rethrow_exception(written.failure);
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("[ExportService] Error exporting playback metrics CSV: ") + svc::errorText(e));
        throw;
    }
    svc::log(QStringLiteral("[ExportService] Playback metrics CSV exported to: ") + written.path);
    co_return written.path;
}

} // namespace kv
