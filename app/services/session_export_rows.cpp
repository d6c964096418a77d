/*
 * Turns a session record and its data rows into the lines, headings and cells that the exports
 * write. The resolve functions reduce the record to maps keyed by id; the names map then drives
 * the order of the lines, and the weights map reaches the cell functions. A cell takes three
 * steps: find the catalogue's metric for the column, read the stored value, then convert it to the
 * chosen units as a number or as text. ExportCellWriter does the first step once, in its
 * constructor, so that writing many rows repeats just the other two.
 */
#include "app/services/session_export_rows.h"

#include "app/models/player_model.h"
#include "app/models/session_data_model.h"
#include "app/models/session_model.h"
#include "platform/base/csv_writer.h"
#include "platform/base/date_format.h"
#include "platform/base/number_format.h"

#include <algorithm>

namespace kv {

QHash<QString, QString> resolvePlayerNames(const SessionModel& session) {
    QHash<QString, QString> out;
    for (const SessionPlayerModel& sp : session.session_players.value_or(std::vector<SessionPlayerModel>{})) {
        if (sp.player_id.isEmpty() || !sp.player) continue;
        const QString name = sp.player->displayName();
        // A player left out here can still be exported: chooseSessionExportRows falls back to the
        // id as the sort name.
        if (!name.isEmpty() && name != QLatin1String("Unknown Player")) out.insert(sp.player_id, name);
    }
    return out;
}

QHash<QString, QString> resolvePlayerPositions(const SessionModel& session) {
    QHash<QString, QString> out;
    for (const SessionPlayerModel& sp : session.session_players.value_or(std::vector<SessionPlayerModel>{}))
        if (!sp.player_id.isEmpty() && sp.player && sp.player->position && !sp.player->position->isEmpty())
            out.insert(sp.player_id, *sp.player->position);
    return out;
}

QHash<QString, QString> buildSplitNameLookup(const SessionModel& session) {
    QHash<QString, QString> out;
    for (const SessionMatchPeriodModel& p : session.session_match_periods.value_or(std::vector<SessionMatchPeriodModel>{}))
        if (p.id && !p.id->isEmpty()) out.insert(*p.id, p.periodName);
    for (const SessionDrillModel& d : session.session_drills.value_or(std::vector<SessionDrillModel>{}))
        if (d.id && !d.id->isEmpty()) out.insert(*d.id, d.name);
    // Runs last because insert replaces: a titled segment that shares a drill's id takes over its
    // name, while one without a title is skipped and the earlier name stays.
    for (const SegmentModel& s : session.session_segments.value_or(std::vector<SegmentModel>{}))
        if (s.id && !s.id->isEmpty() && s.title) out.insert(*s.id, *s.title);
    return out;
}

// A weight of 0 is kept as an entry; exportStoredValue is where weights that are not above 0 are
// turned away.
QHash<QString, double> resolvePlayerWeights(const SessionModel& session) {
    QHash<QString, double> out;
    for (const SessionPlayerModel& sp : session.session_players.value_or(std::vector<SessionPlayerModel>{}))
        if (!sp.player_id.isEmpty() && sp.player && sp.player->weight_kg) out.insert(sp.player_id, *sp.player->weight_kg);
    return out;
}

SessionExportLookups SessionExportLookups::of(const SessionModel& session) {
    return {resolvePlayerNames(session), resolvePlayerPositions(session), buildSplitNameLookup(session), resolvePlayerWeights(session)};
}

QString resolveSessionDateLabel(const SessionModel& session, const std::vector<SessionDataModel>& rows) {
    std::optional<DateTime> date = session.date;
    if (!date)
        for (const SessionDataModel& r : rows)
            if (r.created_at && (!date || r.created_at->isBefore(*date))) date = r.created_at;
    return date ? formatDatePattern(*date, u"yyyy-MM-dd") : QString();
}

QString sessionExportTitle(const SessionModel& session) {
    // Trimming serves the blank test alone: a name with outer spaces is returned with them.
    return session.name && !session.name->trimmed().isEmpty() ? *session.name : QStringLiteral("Session");
}

QString exportPlayerKey(const SessionDataModel& row) { return row.player_id.value_or(QStringLiteral("unknown")); }

SessionExportLines chooseSessionExportRows(const std::vector<SessionDataModel>& rows, const QHash<QString, QString>& names,
                                           bool includeSegments) {
    auto isFull = [](const SessionDataModel& r) { return r.full_or_drill == QLatin1String("FULL"); };
    struct Keyed {
        QString name;
        const SessionDataModel* row;
    };
    std::vector<Keyed> sorted;
    sorted.reserve(rows.size());
    // Counts the full rows with or without splits, which bounds the combinations, since a full row
    // adds at most one.
    size_t fullRows = 0;
    for (const SessionDataModel& r : rows) {
        // A row without a player gets an empty name and so sorts ahead of the named ones; a player
        // missing from names sorts by id.
        sorted.push_back({r.player_id ? names.value(*r.player_id, *r.player_id) : QString(), &r});
        fullRows += isFull(r);
    }
    // The sort must be stable: rows of the same name and kind keep their given order, so a
    // player's splits come out as they were passed in.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.name != b.name) return a.name < b.name;
        return isFull(*a.row) && !isFull(*b.row);
    });
    // Groups by player key rather than by name, so two players with the same name keep separate
    // splits. It has to be complete before the loop below, because a full row sorts ahead of the
    // splits it needs.
    QHash<QString, std::vector<const SessionDataModel*>> drills;
    for (const Keyed& k : sorted)
        if (k.row->full_or_drill == QLatin1String("DRILL")) drills[exportPlayerKey(*k.row)].push_back(k.row);
    SessionExportLines out;
    out.combined.reserve(fullRows); // the lines point into it: it must not grow after this
    out.lines.reserve(rows.size());
    std::vector<SessionDataModel> splits;
    for (const Keyed& k : sorted) {
        if (isFull(*k.row)) {
            auto it = drills.constFind(exportPlayerKey(*k.row));
            if (it == drills.constEnd()) {
                out.lines.push_back(k.row);
                continue;
            }
            splits.clear();
            for (const SessionDataModel* d : *it) splits.push_back(*d);
            // With splits of 300 m and 200 m, a stored full row of 9999 m comes out as 500 m.
            out.combined.push_back(SessionDataModel::aggregateFromSegments(splits, k.row));
            out.lines.push_back(&out.combined.back());
        } else if (includeSegments) {
            // Reached by any row that is not FULL, a missing kind included, although just the
            // DRILL ones feed a combination.
            out.lines.push_back(k.row);
        }
    }
    // Elision or a move keeps the buffer of combined, so the pointers in lines stay valid. A copy
    // of the result would still point into the original's combined.
    return out;
}

namespace {

// The catalogue's column of the key, else the column itself.
const MetricColumnDef& exportMetricOf(const MetricColumnDef& column) {
    const MetricColumnPtr known = metricColumnForKey(column.key);
    return known ? *known : column;
}

// The stored value (metres, m/s, …) the catalogue reads for the column.
std::optional<double> exportStoredValue(const MetricColumnDef& metric, const SessionDataModel& row, const QHash<QString, double>& weights) {
    std::optional<double> value = metric.readValue ? metric.readValue(row) : std::nullopt;
    if (value || metric.key != QLatin1String("momentum_peak") || !row.player_id) return value;
    const auto weight = weights.constFind(*row.player_id);
    // 80 kg at 8 m/s gives 640. The speed is used as stored, before any display conversion, and a
    // 0 on either side leaves the value missing rather than 0.
    if (weight != weights.constEnd() && *weight > 0 && row.max_speed_ms && *row.max_speed_ms > 0) return *weight * *row.max_speed_ms;
    return std::nullopt;
}

} // namespace

QString exportColumnHeading(const MetricColumnDef& column, DistanceUnit distanceUnit, SpeedUnit speedUnit) {
    // The unit follows the catalogue's entry, while the label stays the caller's, so a column can
    // be renamed without losing its unit conversion.
    const QString unit = metricUnit(exportMetricOf(column), {distanceUnit, speedUnit});
    return unit.isEmpty() ? column.label : column.label + QStringLiteral(" (") + unit + QLatin1Char(')');
}

std::optional<double> exportCellValue(const MetricColumnDef& column, const SessionDataModel& row, DistanceUnit distanceUnit,
                                      SpeedUnit speedUnit, const QHash<QString, double>& weights) {
    const MetricColumnDef& metric = exportMetricOf(column);
    const std::optional<double> stored = exportStoredValue(metric, row, weights);
    if (!stored) return std::nullopt;
    return metricDisplayValue(metric, *stored, {distanceUnit, speedUnit});
}

std::optional<QString> exportCellText(const MetricColumnDef& column, const SessionDataModel& row, DistanceUnit distanceUnit,
                                      SpeedUnit speedUnit, const QHash<QString, double>& weights) {
    const MetricColumnDef& metric = exportMetricOf(column);
    const std::optional<double> stored = exportStoredValue(metric, row, weights);
    if (!stored) return std::nullopt;
    return metricFigure(metric, *stored, {distanceUnit, speedUnit});
}

// Keeps a pointer, not a copy: for a column outside the catalogue it points at the argument
// itself, which must then outlive the writer.
ExportCellWriter::ExportCellWriter(const MetricColumnDef& column, DistanceUnit distanceUnit, SpeedUnit speedUnit)
    : metric_(&exportMetricOf(column)), units_{distanceUnit, speedUnit}, decimals_(1) {
    // metricFigure's choice of decimals, made once.
    const MetricColumnDef& m = *metric_;
    // The chosen units decide before the metric's own formatter does. A distance in a unit other
    // than kilometres falls through to the formatter, and without one keeps the initial 1.
    if (m.dimension == MetricDimension::speed && speedUnit == SpeedUnit::kmh) decimals_ = 1;
    else if (m.dimension == MetricDimension::distance && distanceUnit == DistanceUnit::kilometers) decimals_ = 2;
    else if (m.dimension == MetricDimension::speed) decimals_ = 1;
    else if (m.formatValue) {
        using Format = QString (*)(double);
        const Format* f = m.formatValue.target<Format>();
        // target gives null unless the formatter holds a plain function pointer of this type, so a
        // lambda ends at -1, as does a function other than the three compared here.
        decimals_ = !f ? -1 : *f == &_formatInt ? 0 : *f == &_format1dp ? 1 : *f == &_format2dp ? 2 : -1;
    }
}

void ExportCellWriter::field(CsvWriter& w, const SessionDataModel& row, const QHash<QString, double>& weights) const {
    const std::optional<double> stored = exportStoredValue(*metric_, row, weights);
    if (!stored) {
        // An empty field is still written, so that the later cells of the record stay under their
        // headings.
        w.plainField({});
        return;
    }
    if (decimals_ < 0) {
        w.field(metricFigure(*metric_, *stored, units_));
        return;
    }
    char text[kFixedTextRoom];
    const char* end = writeFixed(metricDisplayValue(*metric_, *stored, units_), decimals_, text);
    // The length comes from the returned end, so the text needs no terminating zero.
    w.plainField(std::string_view(text, size_t(end - text)));
}

int exportCellDecimals(const MetricColumnDef& column, DistanceUnit distanceUnit, SpeedUnit speedUnit) {
    return metricDecimals(exportMetricOf(column), {distanceUnit, speedUnit});
}

QString exportNumberFormat(int decimals) {
    // 2 gives "0.00"; 0 and negative counts give "0", without a trailing point.
    return decimals <= 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
}

QByteArray exportCsvText(const std::vector<std::vector<QString>>& records) {
    QByteArray text = csvText(records);
    // No records means no line end is added, so an empty export does not gain a blank line.
    if (!records.empty()) text += "\r\n";
    return text;
}

} // namespace kv
