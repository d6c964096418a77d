// The demo coach's exports read back (CSV, workbook XML, PDF text) against what the comparison page
// and the session's rows show, in both unit systems.
#include "app/pages/sessions/comparison/macos_session_comparison_page.h"

#include "app/components/analytics/analytics_test_support.h"
#include "app/config/metric_catalog.h"
#include "app/design_system/recording_navigator.h"
#include "app/models/session_model.h"
#include "app/pages/sessions/comparison/comparison_tables.h"
#include "app/pages/sessions/comparison/comparison_test_support.h"
#include "app/providers/auth_providers.h"
#include "app/providers/display_preferences.h"
#include "app/providers/services/export_actions.h"
#include "app/services/excel_export_service.h"
#include "app/services/export_service.h"
#include "app/services/service_test_support.h"
#include "app/services/session_context_service.h"
#include "app/services/session_data_service.h"
#include "devserver/demo_data.h"
#include "platform/pdf/pdf_read_back.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStandardPaths>

namespace kv {
namespace {

// Every cell of every sheet: {"sheet": {"A1": {"v": value, "x": value as stored, "f": number format or null, "t": type}}}.
const char* const kSheetCells = R"(
import json, re, sys, zipfile
import xml.etree.ElementTree as ET
m = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
r = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
z = zipfile.ZipFile(sys.argv[1])
shared = []
if "xl/sharedStrings.xml" in z.namelist():
    shared = ["".join(t.text or "" for t in si.iter(m + "t")) for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall(m + "si")]
styles = ET.fromstring(z.read("xl/styles.xml"))
codes = {14: "mm-dd-yy"}
fmts = styles.find(m + "numFmts")
if fmts is not None:
    for f in fmts: codes[int(f.get("numFmtId"))] = f.get("formatCode")
xfs = [int(x.get("numFmtId", "0")) for x in styles.find(m + "cellXfs")]
rels = {x.get("Id"): x.get("Target") for x in ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))}
out = {}
for s in ET.fromstring(z.read("xl/workbook.xml")).find(m + "sheets"):
    target = rels[s.get(r + "id")]
    sheet = ET.fromstring(z.read("xl/" + target.lstrip("/").replace("xl/", "")))
    cells = {}
    for c in sheet.iter(m + "c"):
        v = c.find(m + "v")
        if v is None: continue
        t = c.get("t", "n")
        value = shared[int(v.text)] if t == "s" else float(v.text)
        fmt = xfs[int(c.get("s", "0"))]
        cells[c.get("r")] = {"v": value, "x": v.text, "t": t, "f": codes.get(fmt)}
    out[s.get("name")] = cells
print(json.dumps(out))
)";

// Prints the CSV as an array of records, each an array of strings. Opening with newline="" leaves
// line ends to the csv module, so a line break inside a quoted field stays part of that field.
const char* const kCsvRecords = R"(
import csv, json, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    print(json.dumps(list(csv.reader(f))))
)";

// Gives the reason to skip as text, or nothing when both programs are on the path. The test calls
// it before any export, because the workbook and CSV checks run through python3.
std::optional<QString> readBackToolsMissing() {
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) return QStringLiteral("python3 is missing (scripts/setup installs it)");
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        return QStringLiteral("pdftotext is missing (scripts/setup installs poppler-utils)");
    return std::nullopt;
}

// Runs the script with -c, which makes path its sys.argv[1]. A failing script is recorded without
// ending the test, and output that is not JSON comes back as a discarded value instead of an
// exception, so callers must check is_array() or is_object() before indexing.
Json pythonReadBack(const char* script, const QString& path) {
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("python3")), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    p.waitForFinished(30000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return Json::parse(p.readAllStandardOutput().toStdString(), nullptr, false);
}

// A sheet's cell, a record's field: null when missing.
const Json& cellOf(const Json& sheet, const QString& ref) {
    // Static because the function returns a reference: callers keep it in a const Json& after the
    // call. A cell that is found refers into sheet itself, so sheet must outlive the result.
    static const Json none;
    const auto it = sheet.is_object() ? sheet.find(ref.toStdString()) : sheet.end();
    return sheet.is_object() && it != sheet.end() ? *it : none;
}
// Line and field count from 0. Reading past the end gives "(missing)", so a short record shows up
// as a readable mismatch rather than an out-of-range access.
QString fieldOf(const Json& records, size_t line, size_t field) {
    if (!records.is_array() || line >= records.size() || field >= records[line].size()) return QStringLiteral("(missing)");
    return QString::fromStdString(records[line][field].get<std::string>());
}
// A missing or text cell gives -1e300, far from the figures compared here, so the comparison fails
// instead of passing as 0.
double numberOf(const Json& cell) { return cell.is_object() && cell["v"].is_number() ? cell["v"].get<double>() : -1e300; }
// Empty for a missing or numeric cell. The loop that collects the workbook's headers relies on
// this to stop at the first column without a text.
QString textOf(const Json& cell) { return cell.is_object() && cell["v"].is_string() ? QString::fromStdString(cell["v"].get<std::string>()) : QString(); }
// The number format code of a cell, or "(none)" when the cell is missing or the script found no
// code for its format id.
std::string formatIn(const Json& cell) { return cell.is_object() && cell["f"].is_string() ? cell["f"].get<std::string>() : std::string("(none)"); }

// A file that cannot be opened gives no bytes, so the checks for a closing line end fail on it.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Turns a column index from 0 into sheet letters: 0 is A, 25 is Z, 26 is AA.
QString columnName(int c) {
    QString name;
    // Letters have no zero digit, so the index is raised to count from 1 and 1 is taken off again
    // before each division. For 26, c starts at 27: 26 % 26 gives A, c becomes 26 / 26 = 1, which
    // gives a second A, and then c is 0.
    for (++c; c > 0; c = (c - 1) / 26) name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

// "0", "0.0", "0.00" for the digits of a figure.
QString formatOf(const QString& figure) {
    // The zeros after the point are as many as the figure's decimals: "12.50" has 5 characters and
    // its point at 2, so 5 - 2 - 1 = 2 gives "0.00". A figure without a point gives "0".
    const qsizetype point = figure.indexOf(QLatin1Char('.'));
    return point < 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(figure.size() - point - 1, QLatin1Char('0'));
}

// Number cells stored with more decimals than their format shows, as "ref=stored (format)".
std::string noisyNumbers(const Json& sheet) {
    // An empty result means that no such cell was found, which is what the callers compare with. A
    // missing sheet gives "(no sheet)" and so fails the same comparison instead of passing as a
    // sheet without findings.
    QStringList out;
    if (!sheet.is_object()) return "(no sheet)";
    for (const auto& [ref, cell] : sheet.items()) {
        // Text cells and cells whose format id has no known code have no shown precision to
        // compare with.
        if (cell["t"] != "n" || !cell["f"].is_string()) continue;
        const QString stored = QString::fromStdString(cell["x"].get<std::string>());
        const QString format = QString::fromStdString(cell["f"].get<std::string>());
        if (!format.startsWith(QLatin1Char('0'))) continue; // dates
        const qsizetype point = stored.indexOf(QLatin1Char('.'));
        // Decimals the format shows: "0.00" gives 4 - 1 - 1 = 2, "0" gives 0.
        const qsizetype shown = format.contains(QLatin1Char('.')) ? format.size() - format.indexOf(QLatin1Char('.')) - 1 : 0;
        // With the format "0.0", a stored 5234.4137 is reported for its 4 decimals and 5234.4 is
        // not. Exponent notation is reported whatever its digits, since counting characters after
        // the point says nothing about its precision.
        if (stored.contains(QLatin1Char('E'), Qt::CaseInsensitive) || (point >= 0 && stored.size() - point - 1 > shown))
            out << QString::fromStdString(ref) + QLatin1Char('=') + stored + QStringLiteral(" (") + format + QLatin1Char(')');
    }
    return out.join(QStringLiteral(", ")).toStdString();
}

// One pair of units for a full pass of the export test; name labels the failures of that pass.
struct UnitCase {
    const char* name;
    DistanceUnit distance;
    SpeedUnit speed;
};
const UnitCase kUnits[] = {{"metric", DistanceUnit::meters, SpeedUnit::ms}, {"kilometres", DistanceUnit::kilometers, SpeedUnit::kmh}};

// Seeds the demo data and adds full-session rows for the players of two matches, so the exports
// have figures that need rounding. SetUp runs before each test, so both tests start from the same
// rows.
class ExportReadBackTest : public test::DocumentsBackendTest {
protected:
    void SetUp() override {
        DocumentsBackendTest::SetUp();
        // A fatal failure inside a called function ends just that function; this wrapper makes it
        // end SetUp too, so no rows are added to a half-seeded backend.
        ASSERT_NO_FATAL_FAILURE(seedDemoAsCoach());
        // Rows for the players of both sessions, with figures of many digits.
        int n = 0;
        // The counter runs on across both sessions, so each inserted row has its own total
        // distance. The session export's lines are later matched to rows by that distance.
        for (const char* name : {"U16 vs Millbrook Rovers", "U16 vs Eastgate Athletic"}) {
            const Json sessions = adminRows("sessions", "id session_players { player_id }", {{"name", {{"_eq", name}}}});
            ASSERT_EQ(sessions.size(), 1u) << name;
            for (const Json& p : sessions[0]["session_players"]) {
                // k holds the count before the increment and n the count after it: the first row
                // has k = 0 and n = 1, so its distance is 5234.4137 and its hie_count is 41.
                const double k = n++;
                // The value FULL matters, because the session checks below take in full rows only.
                // The positive metabolic_power_avg inside detailed_metrics is what the metabolic
                // power check of the comparison needs to find.
                insertRow("session_data", {{"session_id", sessions[0]["id"]}, {"player_id", p["player_id"]}, {"full_or_drill", "FULL"},
                                           {"total_distance_m", 5234.4137 + 137.31 * k}, {"distance_per_min", 96.634 + k},
                                           {"hmld_distance_m", 812.456 + 7.1 * k}, {"hsr_distance_m", 410.4449 + 3.3 * k},
                                           {"sprint_distance_m", 121.7333 + k}, {"peak_distance_1min_m", 180.2617 + k},
                                           {"peak_distance_3min_m", 401.555 + k}, {"max_speed_ms", 8.5813 + 0.013 * k},
                                           {"player_load", 13.1417 + 0.25 * k}, {"load_score", 10.2333 + 0.1 * k},
                                           {"hie_per_min", 1.8734 + 0.011 * k}, {"hie_count", 40 + n}, {"accelerations_3ms", 17 + n},
                                           {"sprint_efforts", 5 + n},
                                           {"detailed_metrics", {{"metabolic_power_avg", 10.8123 + 0.05 * k}, {"work_ratio", 0.4567}}}});
            }
            // Keeps the id of the match from which the first test opens the comparison and exports
            // the single session.
            if (QLatin1String(name) == QLatin1String("U16 vs Eastgate Athletic")) sessionId = QString::fromStdString(sessions[0]["id"].get<std::string>());
        }
        ASSERT_GT(n, 2);
    }
    QString sessionId;
};

TEST_F(ExportReadBackTest, EveryExportWritesWhatTheScreenShows) {
    if (const auto why = readBackToolsMissing()) GTEST_SKIP() << why->toStdString();
    for (const UnitCase& u : kUnits) {
        SCOPED_TRACE(u.name);
        // The exports receive the units as an argument while the page takes them from the
        // providers set below. Both must come from the same case, or the texts could not agree.
        const MetricUnits units{u.distance, u.speed};
        // A new store and container for each pass keep the units chosen in one pass out of the
        // next.
        auto prefs = std::make_shared<InMemoryPreferencesStore>();
        ProviderContainer c;
        test::signInCoach(c, prefs, devserver::demoCoachId);
        run(c.notifier(distanceUnitProvider).set(u.distance));
        run(c.notifier(speedUnitProvider).set(u.speed));

        // ---- The comparison: the page's metrics table against the three files.
        test::RecordingNavigator navigator;
        // The page is opened with one session id, yet two session columns are expected below. The
        // exports therefore take their ids from the page and not from this list.
        auto* page = new MacOSSessionComparisonPage(c, {sessionId}, navigator);
        test::PageWindow window(page, 1400, 900);
        ASSERT_TRUE(test::waitUntil([&] { return page->body() == MacOSSessionComparisonPage::Body::content; }, 20000));
        test::settle(20);
        std::vector<QStringList> shownRows; // the table's texts, row by row
        for (int r = 0; r < page->metricsTable()->rowCount(); ++r) shownRows.push_back(page->metricsTable()->rowTexts(r));
        ASSERT_GT(shownRows.size(), 1u);
        // The first column holds the metric names and the last the change, so a row of 4 texts
        // stands for 2 sessions.
        const int sessions = int(shownRows[0].size()) - 2;
        ASSERT_EQ(sessions, 2);
        std::vector<QString> ids = page->exportSessionIds();
        const QString csvPath = run(exportSessionComparison(&c, ExportFileFormat::csv, ids, false, std::nullopt, units));
        const QString bookPath = run(exportSessionComparison(&c, ExportFileFormat::xlsx, ids, false, std::nullopt, units));
        const QString pdfPath = run(exportSessionComparison(&c, ExportFileFormat::pdf, ids, false, std::nullopt, units));
        EXPECT_TRUE(fileBytes(csvPath).endsWith("\r\n"));
        const Json csv = pythonReadBack(kCsvRecords, csvPath);
        const Json book = pythonReadBack(kSheetCells, bookPath);
        // Stops here when a script's output was not usable, since the checks below index into both
        // values.
        ASSERT_TRUE(csv.is_array() && book.is_object()) << csv.dump() << book.dump();
        const Json& team = cellOf(book, QStringLiteral("Team Comparison"));
        for (const char* name : {"Team Comparison", "Player Comparison"})
            EXPECT_EQ(noisyNumbers(cellOf(book, QString::fromUtf8(name))), "") << name;
        // The form feed between pages keeps a text search from matching across a page break.
        const QString pdf = pdf::pdfPageTexts(pdfPath).join(QLatin1Char('\f'));
        // The loop checks just the rows the page shows, so a missing metabolic power row would go
        // unnoticed. The flag demands that the row exists and has a positive figure for some
        // session.
        bool sawMetabolic = false;
        for (size_t r = 1; r < shownRows.size(); ++r) {
            const QString label = shownRows[r].value(0);
            SCOPED_TRACE(label.toStdString());
            // 0 stands for not found, which is free to use because the search starts at record 1.
            // A record matches by the bare label or by the label followed by a unit in brackets,
            // and the first match ends the search.
            size_t line = 0;
            QString unit;
            for (size_t i = 1; i < csv.size() && !line; ++i) {
                const QString first = csv[i].empty() ? QString() : fieldOf(csv, i, 0);
                if (first == label) line = i;
                else if (first.startsWith(label + QStringLiteral(" (")) && first.endsWith(QLatin1Char(')'))) {
                    line = i;
                    // Cuts the unit out of the heading: for "Max Speed (km/h)" the label has 9
                    // characters, so mid(11) leaves "km/h)" and chopping one character leaves
                    // "km/h".
                    unit = first.mid(label.size() + 2).chopped(1);
                }
            }
            ASSERT_NE(line, 0u) << "no CSV line";
            const QString heading = fieldOf(csv, line, 0);
            // The workbook must keep the CSV's order of lines: record 3, counted from 0, is sheet
            // row 4, hence line + 1.
            EXPECT_EQ(textOf(cellOf(team, QStringLiteral("A%1").arg(line + 1))), heading);
            EXPECT_TRUE(pdf.contains(heading)) << "PDF lacks the heading";
            for (int s = 0; s < sessions; ++s) {
                const QString shown = shownRows[r].value(s + 1);
                const QString figure = fieldOf(csv, line, size_t(s + 1));
                // The page writes the unit after the figure while the CSV has it in the heading,
                // so the unit is put back before the texts are compared.
                EXPECT_EQ(shown, unit.isEmpty() ? figure : figure + QLatin1Char(' ') + unit);
                // Column A holds the headings, so session 0 is in column B.
                const Json& cell = cellOf(team, columnName(s + 1) + QString::number(line + 1));
                // The cell must hold the rounded figure itself, not the raw value with a format
                // that hides the remaining digits. The next check demands the format with the same
                // number of decimals.
                EXPECT_DOUBLE_EQ(numberOf(cell), figure.toDouble());
                EXPECT_EQ(formatIn(cell), formatOf(figure).toStdString());
                if (heading == QStringLiteral("Avg Metabolic Power (W/kg)") && figure.toDouble() > 0) sawMetabolic = true;
            }
            EXPECT_EQ(shownRows[r].value(sessions + 1), fieldOf(csv, line, size_t(sessions + 1)));
        }
        EXPECT_TRUE(sawMetabolic) << "metabolic power is read from the rows";

        // Every metric of the screen's player comparison, under its name and unit, in each file.
        const QStringList playerKeys = page->playerSection()->metricKeys();
        ASSERT_GT(playerKeys.size(), 8);
        const Json& playerSheet = cellOf(book, QStringLiteral("Player Comparison"));
        // Becomes the index of the header record, the one right after the "Player Comparison"
        // title. 0 again means not found, since even a title in record 0 gives 1.
        size_t playerLine = 0;
        for (size_t i = 0; i < csv.size() && !playerLine; ++i)
            if (fieldOf(csv, i, 0) == QLatin1String("Player Comparison")) playerLine = i + 1;
        ASSERT_NE(playerLine, 0u);
        QStringList csvHeaders, bookHeaders;
        for (size_t f = 0; f < csv[playerLine].size(); ++f) csvHeaders << fieldOf(csv, playerLine, f);
        for (int col = 0; !textOf(cellOf(playerSheet, columnName(col) + QStringLiteral("1"))).isEmpty(); ++col)
            bookHeaders << textOf(cellOf(playerSheet, columnName(col) + QStringLiteral("1")));
        QStringList pdfLines; // the player tables' titles stand on lines of their own
        // Trimming removes the layout's indentation, so a title can be compared as a whole line
        // and not merely found inside a longer one.
        for (const QString& l : pdf.split(QLatin1Char('\n'))) pdfLines << l.trimmed();
        for (const QString& key : playerKeys) {
            const MetricColumnDef& metric = metricDef(key);
            const QString unit = metricUnit(metric, units);
            const QString title = unit.isEmpty() ? metric.label : metric.label + QStringLiteral(" (") + unit + QLatin1Char(')');
            // The heading of the metric's change column contains its name and unit, so this one
            // check covers both.
            EXPECT_TRUE(csvHeaders.contains(title + QStringLiteral(" Δ (%)"))) << "CSV lacks " << title.toStdString();
            EXPECT_TRUE(bookHeaders.contains(title + QStringLiteral(" Δ (%)"))) << "workbook lacks " << title.toStdString();
            EXPECT_TRUE(pdfLines.contains(title)) << "PDF lacks " << title.toStdString();
        }
        // Named outright so that the check holds even if the page's own list of keys lacked this
        // metric.
        EXPECT_TRUE(csvHeaders.contains(QStringLiteral("Metabolic Power Avg (W/kg) Δ (%)")));
        const QString speedHeading = QStringLiteral("Max Speed (") + label(u.speed) + QLatin1Char(')');
        EXPECT_TRUE(pdf.contains(speedHeading));
        const int pages = int(pdf::pdfPageTexts(pdfPath).size());
        // arg() replaces both places of %1, so a report of 3 pages must contain "Page 3 of 3".
        EXPECT_TRUE(pdf.contains(QStringLiteral("Page %1 of %1").arg(pages)));
        for (const QString& p : pdf::pdfPageTexts(pdfPath)) {
            // No page ends on a heading: its last text line is a table row or the footer.
            QStringList lines = p.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // Nor starts with a table's column headers without its title above them.
            QStringList body = lines;
            // Drops the running header from the top of the page, so that body begins with the
            // page's first line of content.
            while (!body.isEmpty() && (body.first().trimmed().isEmpty() || body.first().contains(QStringLiteral("SESSION COMPARISON")) ||
                                       body.first().trimmed().startsWith(QStringLiteral("Generated:"))))
                body.removeFirst();
            ASSERT_FALSE(body.isEmpty());
            EXPECT_FALSE(body.first().contains(QStringLiteral("Delta (%)"))) << body.first().toStdString();
            while (!lines.isEmpty() && (lines.last().contains(QStringLiteral("KORVANE")) || lines.last().trimmed().isEmpty())) lines.removeLast();
            ASSERT_FALSE(lines.isEmpty());
            // With the footer removed, a table row is recognised by a digit, by DNP or by a dash
            // at its end. A heading without a digit matches none of these and fails.
            EXPECT_TRUE(lines.last().contains(QRegularExpression(QStringLiteral("\\d|DNP|-\\s*$")))) << lines.last().toStdString();
        }

        // ---- The session: its rows through the catalogue against the three files.
        SessionContextService context(ClientSource(&svc::signedInClient));
        const SessionModel session = run(context.getSessionWithContext(sessionId));
        auto data = std::make_shared<SessionDataService>(ClientSource(&svc::signedInClient));
        std::vector<SessionDataModel> rows = run(data->getSessionDataBySession(sessionId));
        ASSERT_FALSE(rows.empty());
        // The order of the keys fixes the columns of the files: the checks below find a metric by
        // its index in this list.
        const QStringList keys{"total_distance_m", "hsr_distance_m", "sprint_distance_m", "peak_distance_1min_m", "max_speed_ms", "player_load",
                               "hie_per_min"};
        MetricColumns columns;
        for (const QString& k : keys) columns.push_back(metricColumnForKey(k));
        ExportColumnConfig config;
        config.includeSegments = false;
        ExportService service(data);
        const QString sCsv = run(service.exportSessionCSV(sessionId, config, u.distance, columns, session, u.speed));
        ExcelExportService excel(data);
        const QString sBook = run(excel.exportSessionExcel(config, u.distance, columns, session, sessionId, u.speed));
        const QString sPdf = run(service.generateSessionPDF(sessionId, config, u.distance, columns, session, u.speed));
        EXPECT_TRUE(fileBytes(sCsv).endsWith("\r\n"));
        const Json lines = pythonReadBack(kCsvRecords, sCsv);
        const Json sessionBook = pythonReadBack(kSheetCells, sBook);
        const Json& sheet = cellOf(sessionBook, QStringLiteral("Korvane Export"));
        EXPECT_EQ(noisyNumbers(sheet), "");
        ASSERT_TRUE(lines.is_array() && lines.size() > 1) << lines.dump();
        for (int k = 0; k < keys.size(); ++k) {
            const MetricColumnDef& metric = metricDef(keys[k]);
            const QString unit = metricUnit(metric, units);
            const QString heading = unit.isEmpty() ? metric.label : metric.label + QStringLiteral(" (") + unit + QLatin1Char(')');
            // Four fields precede the metrics in the CSV and six columns in the workbook. Total
            // distance, at k = 0, is field 4 and column G; max speed, at k = 4, is field 8 and
            // column K.
            EXPECT_EQ(fieldOf(lines, 0, size_t(4 + k)), heading);
            EXPECT_EQ(textOf(cellOf(sheet, columnName(6 + k) + QStringLiteral("1"))), heading);
        }
        // Each full row as the catalogue writes it, matched by player and distance.
        std::map<std::string, const SessionDataModel*> byPlayerDistance;
        // The key is the distance as written in the units of this pass, because the CSV carries
        // just that text. The map points into rows, so rows must not change while it is in use,
        // and of two rows with the same text the later one stays.
        for (const SessionDataModel& row : rows)
            if (row.full_or_drill == QLatin1String("FULL") && row.total_distance_m)
                byPlayerDistance[metricFigure(metricDef("total_distance_m"), *row.total_distance_m, units).toStdString()] = &row;
        int matched = 0;
        double loadSum = 0;
        int loads = 0;
        for (size_t i = 1; i < lines.size(); ++i) {
            // Field 4 is the total distance, the first of the keys. Lines without a matching row
            // are passed over, which is why the count of matches is checked after the loop.
            const auto it = byPlayerDistance.find(fieldOf(lines, i, 4).toStdString());
            if (it == byPlayerDistance.end()) continue;
            ++matched;
            const SessionDataModel& row = *it->second;
            // Rows without a player load count neither in the sum nor in the number it is divided
            // by.
            if (row.player_load) {
                loadSum += *row.player_load;
                ++loads;
            }
            for (int k = 0; k < keys.size(); ++k) {
                const MetricColumnDef& metric = metricDef(keys[k]);
                const std::optional<double> stored = metric.readValue(row);
                // A row without a value must give an empty CSV field; the workbook cell is then
                // not compared.
                const QString want = stored ? metricFigure(metric, *stored, units) : QString();
                EXPECT_EQ(fieldOf(lines, i, size_t(4 + k)), want) << keys[k].toStdString();
                const Json& cell = cellOf(sheet, columnName(6 + k) + QString::number(i + 1));
                if (!stored) continue;
                EXPECT_DOUBLE_EQ(numberOf(cell), want.toDouble()) << keys[k].toStdString();
                EXPECT_EQ(formatIn(cell), formatOf(want).toStdString()) << keys[k].toStdString();
            }
            // The date must be stored as a number with a date format, not as text.
            const Json& date = cellOf(sheet, QStringLiteral("F") + QString::number(i + 1));
            EXPECT_TRUE(date.is_object() && date["t"] == "n") << date.dump();
            EXPECT_EQ(formatIn(date), "yyyy-mm-dd");
        }
        EXPECT_GT(matched, 0);
        const QString report = pdf::pdfPageTexts(sPdf).join(QLatin1Char('\f'));
        EXPECT_GT(loads, 0);
        // The expectation above does not end the test, so this keeps the division below from
        // running with 0 rows. The remaining report checks of this pass are skipped.
        if (loads == 0) continue;
        // The mean is taken from the stored loads and rounded once when written; a mean of already
        // rounded figures could differ in its last digit.
        const QString loadText = metricText(metricDef("player_load"), loadSum / loads, units);
        EXPECT_TRUE(report.contains(QStringLiteral("AVG PLAYER LOAD")));
        EXPECT_TRUE(report.contains(QStringLiteral("Average Player Load Per Player: ") + loadText)) << report.toStdString();
        // Headings wrap in the narrow columns: the distance unit stands whole, the speed's first part.
        EXPECT_TRUE(report.contains(QStringLiteral("(") + label(u.distance) + QLatin1Char(')')));
        // No closing bracket is demanded, since the rest may stand on the next line: of a label
        // "km/h" just "(km/" is looked for.
        EXPECT_TRUE(report.contains(QStringLiteral("(") + label(u.speed).left(3)));
        EXPECT_TRUE(report.contains(QStringLiteral("AVG TOTAL DISTANCE")));
        EXPECT_TRUE(report.contains(QRegularExpression(QStringLiteral("Page 1 of \\d"))));
    }
}

// Four sessions of long names at 1400 wide: the newest column and the change stay reachable.
TEST_F(ExportReadBackTest, TheDeltaColumnOfFourSessionsCanBeReachedAt1400) {
    std::vector<QString> ids;
    for (const char* name : {"U16 Technical Session", "U16 vs Millbrook Rovers", "U16 Small-Sided Games", "U16 vs Eastgate Athletic"}) {
        const Json sessions = adminRows("sessions", "id", {{"name", {{"_eq", name}}}});
        // The name must belong to exactly one session, otherwise the id taken below would be
        // ambiguous.
        ASSERT_EQ(sessions.size(), 1u) << name;
        ids.push_back(QString::fromStdString(sessions[0]["id"].get<std::string>()));
    }
    auto prefs = std::make_shared<InMemoryPreferencesStore>();
    ProviderContainer c;
    test::signInCoach(c, prefs, devserver::demoCoachId);
    test::RecordingNavigator navigator;
    auto* page = new MacOSSessionComparisonPage(c, ids, navigator);
    test::PageWindow window(page, 1400, 900);
    ASSERT_TRUE(test::waitUntil([&] { return page->body() == MacOSSessionComparisonPage::Body::content; }, 20000));
    test::settle(20);
    ComparisonGridTable* table = page->metricsTable();
    // The name column, four sessions and the change, so the change is column 5 counted from 0.
    ASSERT_EQ(table->columnCount(), 6);
    EXPECT_EQ(table->cellText(0, 5), "Delta");
    QWidget* delta = table->cellWidget(0, 5);
    ASSERT_TRUE(delta);
    // Under the columns' "oldest → newest" the change says what it compares, in both tables.
    ComparisonGridTable* players = page->playerSection()->table();
    ASSERT_TRUE(players && players->columnCount() == 6);
    for (QWidget* header : {delta, players->cellWidget(0, 5)})
        EXPECT_EQ(header->toolTip(), "Change of the newest session against the session before it");
    // Scrolled into view by the areas that scroll sideways: then wholly inside the window.
    for (QWidget* w = table->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            area->ensureWidgetVisible(delta, 0, 0);
    test::settle(5);
    // Moves the cell's rectangle into window coordinates, where its place after scrolling can be
    // compared with the window's width.
    const QRect shown(delta->mapTo(window.window.get(), QPoint(0, 0)), delta->size());
    EXPECT_GE(shown.left(), 0);
    EXPECT_LE(shown.right(), window.window->width()) << shown.right();
    // Lying within the window is not enough, because a scroll area may still cut the cell off. The
    // visible region is clipped by the parent widgets, so it equals the full rectangle only when
    // none of them hides a part.
    EXPECT_EQ(delta->visibleRegion().boundingRect(), delta->rect()) << "clipped by " << shown.right();
}

} // namespace
} // namespace kv
