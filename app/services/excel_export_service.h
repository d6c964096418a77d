#pragma once

#include "app/config/metric_catalog.h"
#include "app/models/display_units.h"
#include "app/models/export_column_config.h"
#include "app/models/session_data_model.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace kv {

class SessionDataService;
class SessionModel;

// The session workbook: one worksheet "Korvane Export", a bold header and player by player a
// "Full Session" line and, when splits are wanted, one line per split. Made afresh for each
// export, with a SessionDataService of its own.
class ExcelExportService {
public:
    // A metric's figure: the value rounded as the screen writes it, shown with that many decimals.
    struct Figure {
        double value = 0;
        int decimals = 0;
        bool operator==(const Figure&) const = default;
    };
    // A cell: missing, a number, a text, a metric's figure or a date.
    using Cell = std::variant<std::monostate, double, QString, Figure, QDate>;

    struct PlayerRow {
        QString splitName;
        SessionDataModel data;
    };
    struct PlayerGroup {
        QString name;
        std::optional<QString> position;
        std::vector<PlayerRow> rows;
    };

    explicit ExcelExportService(std::shared_ptr<SessionDataService> sessionData);

    // Writes the workbook into the export folder and gives its full path; a session without rows
    // gives the header alone.
    QCoro::Task<QString> exportSessionExcel(ExportColumnConfig config, DistanceUnit distanceUnit, MetricColumns metricColumns,
                                            SessionModel session, QString sessionId, SpeedUnit speedUnit);
    // The header and the lines, cells as they are written.
    static std::vector<std::vector<Cell>> buildExcelRows(const ExportColumnConfig& config, const std::vector<SessionDataModel>& rows,
                                                         DistanceUnit distanceUnit, const MetricColumns& metricColumns,
                                                         const SessionModel& session, SpeedUnit speedUnit);
    // One block per player (rows without a player under "unknown"), sorted by name.
    static std::vector<PlayerGroup> groupByPlayer(const std::vector<SessionDataModel>& rows, const QHash<QString, QString>& names,
                                                  const QHash<QString, QString>& positions, const QHash<QString, QString>& splitNames,
                                                  bool includeSegments);
    // Writes the rows into a new workbook at the path (row i, column j as given; missing cells
    // left empty), the first row bold, with the column widths of the layout.
    static void writeWorkbook(const QString& path, const std::vector<std::vector<Cell>>& rows);

private:
    std::shared_ptr<SessionDataService> sessionData_;
};

} // namespace kv
