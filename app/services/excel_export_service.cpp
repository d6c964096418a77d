/*
 * Turns a session's data rows into an .xlsx file in three steps that can each be called alone.
 * groupByPlayer gathers the rows into one block per player, buildExcelRows flattens the blocks
 * into typed cells under a header, and writeWorkbook puts those cells on a sheet according to
 * their type. exportSessionExcel loads the rows, runs the steps in that order and returns the
 * path. The grid of cells is the only thing passed to the writer, so layout decisions belong in
 * buildExcelRows and formatting in writeWorkbook.
 */
#include "app/services/excel_export_service.h"
#include "app/services/client_source.h"

#include "app/models/session_model.h"
#include "app/services/export_file_naming.h"
#include "app/services/session_data_service.h"
#include "app/services/session_export_rows.h"
#include "platform/documents/workbook_file.h"

#include <algorithm>

namespace kv {

ExcelExportService::ExcelExportService(std::shared_ptr<SessionDataService> sessionData)
    : sessionData_(std::move(sessionData)) {}

std::vector<ExcelExportService::PlayerGroup> ExcelExportService::groupByPlayer(const std::vector<SessionDataModel>& rows,
                                                                               const QHash<QString, QString>& names,
                                                                               const QHash<QString, QString>& positions,
                                                                               const QHash<QString, QString>& splitNames, bool includeSegments) {
    // QHash has no dependable iteration order, so the keys are also kept in order of first
    // appearance. That makes the result repeatable for players whose names are equal.
    std::vector<QString> order;
    QHash<QString, std::vector<const SessionDataModel*>> byPlayer;
    for (const SessionDataModel& r : rows) {
        const QString key = exportPlayerKey(r);
        auto it = byPlayer.find(key);
        if (it == byPlayer.end()) {
            order.push_back(key);
            it = byPlayer.insert(key, {});
        }
        // Points into the caller's rows, which stay untouched during the call; whatever goes into
        // a block is copied.
        it->push_back(&r);
    }
    std::vector<PlayerGroup> out;
    out.reserve(order.size());
    for (const QString& key : order) {
        const std::vector<const SessionDataModel*>& group = byPlayer[key];
        const SessionDataModel* full = nullptr;
        std::vector<SessionDataModel> splits;
        for (const SessionDataModel* r : group) {
            // The first row marked FULL, or carrying no mark at all, serves as the full-session
            // row; later ones are ignored. A row with any other mark than FULL or DRILL ends up in
            // neither place.
            if (!full && (!r->full_or_drill || *r->full_or_drill == QLatin1String("FULL"))) full = r;
            if (r->full_or_drill == QLatin1String("DRILL")) splits.push_back(*r);
        }
        // A player without a known name is shown under the key itself, and an unknown position
        // stays empty instead of becoming a text.
        PlayerGroup block{names.value(key, key), positions.contains(key) ? std::optional<QString>(positions.value(key)) : std::nullopt, {}};
        // Splits take precedence: when there are any, the full line is aggregated from them, even
        // if the split lines themselves are not wanted. The recorded full row is then only handed
        // along and may be null.
        if (!splits.empty()) block.rows.push_back({QStringLiteral("Full Session"), SessionDataModel::aggregateFromSegments(splits, full)});
        else if (full) block.rows.push_back({QStringLiteral("Full Session"), *full});
        if (includeSegments)
            for (SessionDataModel& s : splits) {
                const QString drill = s.drill_id.value_or(QStringLiteral("unknown"));
                // The drill id was copied out above because the split is moved here. This is also
                // why the aggregate has to be made before this loop.
                block.rows.push_back({splitNames.value(drill, drill), std::move(s)});
            }
        // A player whose rows are neither full nor split has no line to show and gets no block.
        if (!block.rows.empty()) out.push_back(std::move(block));
    }
    // Stable, so two players with the same name keep the order in which they first appeared in the
    // rows.
    std::stable_sort(out.begin(), out.end(), [](const PlayerGroup& a, const PlayerGroup& b) { return a.name < b.name; });
    return out;
}

std::vector<std::vector<ExcelExportService::Cell>> ExcelExportService::buildExcelRows(const ExportColumnConfig& config,
                                                                                     const std::vector<SessionDataModel>& rows,
                                                                                     DistanceUnit distanceUnit, const MetricColumns& metricColumns,
                                                                                     const SessionModel& session, SpeedUnit speedUnit) {
    const SessionExportLookups lookups = SessionExportLookups::of(session);
    const std::vector<PlayerGroup> blocks = groupByPlayer(rows, lookups.names, lookups.positions, lookups.splitNames, config.includeSegments);
    const QString dateLabel = resolveSessionDateLabel(session, rows);
    // A label in ISO form such as 2025-05-01 becomes a real date cell; any other label is kept as
    // text so that nothing is lost.
    const QDate date = QDate::fromString(dateLabel, Qt::ISODate);
    const Cell dateCell = date.isValid() ? Cell(date) : Cell(dateLabel);
    const QString title = session.name.value_or(QString());

    std::vector<std::vector<Cell>> out;
    std::vector<Cell> header{QStringLiteral("#"), QStringLiteral("Session Title"), QStringLiteral("Player Name"),
                             QStringLiteral("Position"), QStringLiteral("Split Name"), QStringLiteral("Session Date")};
    for (const MetricColumnPtr& c : metricColumns) header.emplace_back(exportColumnHeading(*c, distanceUnit, speedUnit));
    out.push_back(std::move(header));
    for (size_t b = 0; b < blocks.size(); ++b) {
        const PlayerGroup& block = blocks[b];
        for (const PlayerRow& line : block.rows) {
            // The number counts players, not lines: if the second player has a full line and two
            // splits, all three lines carry 2. The six leading cells must stay in step with the
            // header above and with the widths in writeWorkbook.
            std::vector<Cell> cells{double(b + 1), title, block.name, block.position.value_or(QString()), line.splitName, dateCell};
            cells.reserve(6 + metricColumns.size());
            for (const MetricColumnPtr& c : metricColumns) {
                const std::optional<QString> text = exportCellText(*c, line.data, distanceUnit, speedUnit, lookups.weights);
                // The number is read back from the formatted text, so the cell holds the rounded
                // value and not the full-precision one. With a text of "7.46" and two decimals,
                // the cell holds 7.46 exactly as displayed.
                if (text) cells.push_back(Figure{text->toDouble(), exportCellDecimals(*c, distanceUnit, speedUnit)});
                else cells.push_back(Cell());
            }
            out.push_back(std::move(cells));
        }
    }
    return out;
}

void ExcelExportService::writeWorkbook(const QString& path, const std::vector<std::vector<Cell>>& rows) {
    WorkbookFile book(path);
    const int sheet = book.addSheet(QStringLiteral("Korvane Export"));
    for (size_t i = 0; i < rows.size(); ++i) {
        // Row 0 is taken to be the header. Only plain numbers and texts use this style; figures
        // and dates bring their own format.
        const WorkbookFile::Style style = i == 0 ? WorkbookFile::Style::bold : WorkbookFile::Style::plain;
        for (size_t j = 0; j < rows[i].size(); ++j) {
            const Cell& cell = rows[i][j];
            // A missing cell matches none of the branches, so nothing is written for it.
            if (const double* n = std::get_if<double>(&cell)) book.writeNumber(sheet, int(i), int(j), *n, style);
            else if (const QString* t = std::get_if<QString>(&cell)) book.writeText(sheet, int(i), int(j), *t, style);
            else if (const Figure* f = std::get_if<Figure>(&cell)) book.writeNumber(sheet, int(i), int(j), f->value, exportNumberFormat(f->decimals));
            else if (const QDate* d = std::get_if<QDate>(&cell)) book.writeDate(sheet, int(i), int(j), *d);
        }
    }
    // One width for each of the six leading columns, in header order; adding a leading column
    // means extending this list and the 6 below.
    const double widths[] = {5, 25, 20, 14, 15, 14};
    // The header row decides how many columns get a width, and no rows at all means none.
    const size_t columns = rows.empty() ? 0 : rows.front().size();
    for (size_t j = 0; j < columns; ++j) book.setColumnWidth(sheet, int(j), j < 6 ? widths[j] : 15);
    book.commit();
}

QCoro::Task<QString> ExcelExportService::exportSessionExcel(ExportColumnConfig config, DistanceUnit distanceUnit, MetricColumns metricColumns,
                                                            SessionModel session, QString sessionId, SpeedUnit speedUnit) {
    // The local copy keeps the data service alive while the coroutine is suspended, even if this
    // object is destroyed meanwhile.
    std::shared_ptr<SessionDataService> data = sessionData_;
    auto load = data->getSessionDataBySession(sessionId);
    const std::vector<SessionDataModel> rows = co_await std::move(load);
    const std::vector<std::vector<Cell>> cells = buildExcelRows(config, rows, distanceUnit, metricColumns, session, speedUnit);
    // Uses the same date label as the date column, so file name and cells agree. exportFilePath
    // also makes the folder, which has to exist before the workbook is written.
    const QString path =
        exportFilePath(buildExportFileName(sessionExportTitle(session), QStringLiteral("xlsx"), resolveSessionDateLabel(session, rows)));
    writeWorkbook(path, cells);
    co_return path;
}

} // namespace kv
