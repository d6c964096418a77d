/*
 * Checks the session, comparison and share exports by building them and reading the results back
 * independently: Python's csv, zipfile and XML modules parse the CSV text and workbooks, and a PDF
 * text reader extracts the report pages. The plain tests work on rows and aggregates made in
 * memory. The fixture tests write into a documents folder, answer the save dialog from a script
 * and, for the demo sessions, fetch rows from a test backend. Those backend tests seed first,
 * check the failures that need missing rows or too few sessions, and only then compare finished
 * files.
 */
#include "app/services/excel_export_service.h"
#include "app/services/client_source.h"
#include "app/services/export_service.h"

#include "app/models/player_model.h"
#include "app/models/session_model.h"
#include "app/services/export_file_naming.h"
#include "app/services/service_test_support.h"
#include "app/services/session_context_service.h"
#include "app/services/session_data_service.h"
#include "app/services/session_pdf_export.h"
#include "app/services/session_export_rows.h"
#include "app/services/metric_profile_service.h"
#include "app/utils/session_comparison_helpers.h"
#include "app/graphql/http/graph_http_client.h"
#include "platform/pdf/pdf_read_back.h"
#include "platform/testing/test_output.h"
#include "app/utils/file_failure.h"
#include "devserver/demo_data.h"
#include "platform/base/csv_writer.h"
#include "platform/base/date_format.h"
#include "platform/system/documents_folder.h"
#include "platform/system/save_file_dialog.h"

#include <QDir>
#include <QUuid>
#include <set>
#include <QRegularExpression>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace kv {
namespace {

// Runs a Python read-back script on a file and gives what it prints as JSON.
Json exportReadBack(const QString& script, const QString& path) {
    // Without an interpreter the test is marked failed and gets a null Json instead of stopping
    // here, so callers assert the shape (is_array, is_object) before indexing into the result
    // where a crash would hide the message.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        ADD_FAILURE() << "python3 is missing (scripts/setup installs it)";
        return Json();
    }
    // The script goes in through -c and the path becomes sys.argv[1]. The wait ends after 30
    // seconds at the latest, and a script that fails shows its standard error in the test message.
    QProcess p;
    p.start(python, {QStringLiteral("-c"), script, path});
    p.waitForFinished(30000);
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // With exceptions turned off, output that is not JSON gives a discarded value, which is
    // neither an array nor an object, so the callers' shape checks catch it.
    return Json::parse(out.toStdString(), nullptr, false);
}

// newline="" hands the line ends to the csv module untouched, so the CRLF records are split by its
// own rules. json.dumps escapes non-ASCII characters, which keeps the output independent of the
// console's encoding.
const char* const kCsvReadBack = R"(
import csv, json, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    print(json.dumps(list(csv.reader(f))))
)";

// The workbook, its sheet names and shared strings, and column(ref) giving a cell's column from 1.
const char* const kWorkbookPrelude = R"(
import json, re, sys, zipfile
import xml.etree.ElementTree as ET
m = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
z = zipfile.ZipFile(sys.argv[1])
names = [s.get("name") for s in ET.fromstring(z.read("xl/workbook.xml")).find(m + "sheets")]
shared = []
if "xl/sharedStrings.xml" in z.namelist():
    shared = ["".join(t.text or "" for t in si.iter(m + "t")) for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall(m + "si")]
def column(ref):
    n = 0
    for ch in re.match("[A-Z]+", ref).group(0):
        n = n * 26 + ord(ch) - 64
    return n
)";

// Sheet names, the cells of the first sheet (value, shared string or not, bold through the
// styles) and the column widths.
const QString kWorkbookReadBack = QString::fromUtf8(kWorkbookPrelude) + QStringLiteral(R"(
styles = ET.fromstring(z.read("xl/styles.xml"))
bold_fonts = [f.find(m + "b") is not None for f in styles.find(m + "fonts")]
xf_bold = [bold_fonts[int(x.get("fontId", "0"))] for x in styles.find(m + "cellXfs")]
sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
rows = []
for r in sheet.find(m + "sheetData"):
    cells = []
    for c in r:
        v = c.find(m + "v")
        text = c.get("t") == "s"
        value = None if v is None else (shared[int(v.text)] if text else float(v.text))
        cells.append({"row": int(r.get("r")), "col": column(c.get("r")), "value": value, "shared": text, "bold": xf_bold[int(c.get("s", "0"))]})
    rows.append(cells)
cols = sheet.find(m + "cols")
widths = [] if cols is None else [[int(c.get("min")), int(c.get("max")), float(c.get("width"))] for c in cols]
print(json.dumps({"sheets": names, "rows": rows, "widths": widths}))
)");

// The cell of a read-back row at a column (from 1); null when the row has none there.
Json exportCell(const Json& row, int col) {
    // Cells are matched by their column number and not by their place in the row, because a
    // workbook leaves out cells that were never written and the later ones then move up in the
    // list.
    for (const Json& c : row)
        if (c["col"] == col) return c;
    return Json();
}

// The column list is searched first and the general lookup is used only for a key it lacks, so a
// key known to both gives the list's own column.
MetricColumnPtr exportColumn(const char* key) {
    for (const MetricColumnPtr& c : playertekColumns())
        if (c->key == QLatin1String(key)) return c;
    return metricColumnForKey(QString::fromLatin1(key));
}

// A null last name leaves the field unset instead of empty, and a missing weight leaves the player
// without a momentum figure in the exports.
std::shared_ptr<const PlayerModel> exportPlayer(const char* first, const char* last, std::optional<double> weight) {
    auto p = std::make_shared<PlayerModel>();
    p->is_managed = true;
    p->first_name = QString::fromUtf8(first);
    if (last) p->last_name = QString::fromUtf8(last);
    p->weight_kg = weight;
    return p;
}

// "Archer, Ann" (80 kg) with a full row and two splits, "Ben" with a full row, "Cal" with
// one split only.
struct ExportFixture {
    SessionModel session;
    std::vector<SessionDataModel> rows;
};

// The rows are built to disagree with a plain copy: Ben comes before Ann although Ann is enrolled
// first, Ann's full row holds 1 m while her splits hold far more, one split names a drill the
// session lacks, and Cal has no full row. The expected texts in the tests depend on each of these.
ExportFixture exportFixture() {
    ExportFixture f;
    f.session.name = QStringLiteral("U16 vs Eastgate");
    f.session.date = DateTime::local(2026, 2, 27, 10);
    auto enrol = [](const char* id, std::shared_ptr<const PlayerModel> p) {
        SessionPlayerModel sp;
        sp.player_id = QString::fromLatin1(id);
        sp.player = std::move(p);
        return sp;
    };
    // The comma inside the first name makes the shown name "Archer, Ann", which forces the CSV
    // writer to quote the cell. Only Ann has a weight, so only she can get a momentum.
    f.session.session_players = std::vector<SessionPlayerModel>{enrol("ann", exportPlayer("Archer,", "Ann", 80)),
                                                                enrol("ben", exportPlayer("Ben", nullptr, std::nullopt)),
                                                                enrol("cal", exportPlayer("Cal", nullptr, std::nullopt))};
    // Only d1 is a drill of the session, so a row for d1 can be shown as Rondo while a row for d9
    // has no name to show but its id.
    SessionDrillModel drill;
    drill.id = QStringLiteral("d1");
    drill.name = QStringLiteral("Rondo");
    f.session.session_drills = std::vector<SessionDrillModel>{drill};
    auto row = [](const char* player, const char* kind, const char* drillId, double metres, std::optional<double> top) {
        SessionDataModel r;
        r.player_id = QString::fromLatin1(player);
        r.full_or_drill = QString::fromLatin1(kind);
        if (drillId) r.drill_id = QString::fromLatin1(drillId);
        r.total_distance_m = metres;
        r.max_speed_ms = top;
        return r;
    };
    // Ann's splits add up to 1234.5678 + 1000 = 2234.5678 m with a top speed of 8.0 m/s. Her full
    // row says 1 m and 1.0 m/s, so the export shows at once which of the two it used.
    f.rows = {row("ben", "FULL", nullptr, 5000, std::nullopt), row("ann", "FULL", nullptr, 1, 1.0), row("ann", "DRILL", "d1", 1234.5678, 8.0),
              row("ann", "DRILL", "d9", 1000, 7.5), row("cal", "DRILL", "d1", 777, 6.0)};
    return f;
}

// Pins the exact bytes first and then lets a foreign reader parse them, since a quoting mistake
// shared by writer and expectation would pass the byte comparison alone.
TEST(SessionCsvExport, BytesThenPythonsReader) {
    const ExportFixture f = exportFixture();
    const MetricColumns columns{exportColumn("total_distance_m"), exportColumn("max_speed_ms"), exportColumn("momentum_peak")};
    const QByteArray bytes =
        csvText(ExportService::buildSessionCsvRows(f.rows, ExportColumnConfig{}, DistanceUnit::kilometers, columns, f.session, SpeedUnit::kmh));
    // The text starts directly with the header, without a byte order mark, and the last record has
    // no line end. Splitting at the line feeds therefore gives exactly six pieces, not a seventh
    // empty one.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(bytes.endsWith("\r\n"));
    EXPECT_EQ(bytes.split('\n').size(), 6) << bytes.toStdString(); // header and five lines
    // Ann's full line comes from her splits: 2234.5678 m gives 2.23 km, 8.0 m/s times 3.6 gives
    // 28.8 km/h, and 80 kg times 8.0 m/s gives 640.0. Her d9 split gives 7.5 x 3.6 = 27.0 and 80 x
    // 7.5 = 600.0. Ben has no top speed and no weight, so both cells stay empty, and Cal gets 21.6
    // km/h but no momentum.
    EXPECT_EQ(bytes,
              QByteArray("Player Name,Position,Split Name,Session Date,Distance (km),Top Speed (km/h),Momentum Potential (kg·m/s)\r\n"
                                "\"Archer, Ann\",,Full Session,2026-02-27,2.23,28.8,640.0\r\n"
                                "\"Archer, Ann\",,Rondo,2026-02-27,1.23,28.8,640.0\r\n"
                                "\"Archer, Ann\",,d9,2026-02-27,1.00,27.0,600.0\r\n"
                                "Ben,,Full Session,2026-02-27,5.00,,\r\n"
                                "Cal,,Rondo,2026-02-27,0.78,21.6,"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("read.csv"));
    QFile file(path);
    // The bytes go to disk unchanged, and the file is closed before Python opens it, because QFile
    // buffers writes and an open file could still be incomplete.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const Json read = exportReadBack(kCsvReadBack, path);
    ASSERT_TRUE(read.is_array()) << read.dump();
    ASSERT_EQ(read.size(), 6u);
    EXPECT_EQ(read[1][0], "Archer, Ann");
    // The trailing comma of Cal's line must come back as an empty seventh cell, so a missing value
    // never shortens a record.
    EXPECT_EQ(read[5], Json::parse(R"(["Cal", "", "Rondo", "2026-02-27", "0.78", "21.6", ""])"));

    // No columns: the eleven vendor-export columns; an empty list: the four fixed ones.
    EXPECT_EQ(ExportService::buildSessionCsvRows(f.rows, std::nullopt, DistanceUnit::meters, std::nullopt, f.session, SpeedUnit::ms)[0].size(), 15u);
    // An absent column list and an empty one mean different things: absent falls back to the
    // default columns, 4 fixed + 11 = 15 cells, while empty is taken at its word and leaves the
    // four fixed cells.
    EXPECT_EQ(ExportService::buildSessionCsvRows(f.rows, std::nullopt, DistanceUnit::meters, MetricColumns{}, f.session, SpeedUnit::ms)[0],
              (std::vector<QString>{"Player Name", "Position", "Split Name", "Session Date"}));
}

// The file's text written cell by cell is the records' text, byte for byte: every catalogue
// column in every unit, with and without the splits.
TEST(SessionCsvExport, TextIsTheRecordsText) {
    // Compares the two ways to the same file: text written straight into a buffer, and records
    // built first and then joined. A change to the formatting of one must be made in the other
    // too, or this test fails.
    ExportFixture f = exportFixture();
    // Every catalogue column with a value: exact ties, a negative zero, large and tiny values.
    const double values[] = {2.125, -0.0, 1e17, 1e-9, 0.05, 1234.5678, -3.25, 99.95};
    // k counts on across the players, so it is 0 only when Ann's row is started: she gets the full
    // row and the other two get splits of d1. It also chooses the next test value, so the eight
    // values keep cycling from column to column.
    int k = 0;
    for (const char* player : {"ann", "ben", "cal"}) {
        Json r = {{"player_id", player}, {"full_or_drill", k == 0 ? "FULL" : "DRILL"}, {"detailed_metrics", {{"duration_seconds", 300}}}};
        if (k > 0) r["drill_id"] = "d1";
        for (const MetricColumnPtr& c : allMetricColumns()) {
            const std::string key = c->key.toStdString();
            r[key] = values[size_t(k++) % std::size(values)];
            // The map is parsed again after each added key, so a throw can only come from the key
            // just set. That field is then taken to refuse fractions and gets a whole number from
            // -3 to 896: for k = 1 it is 37 - 3 = 34.
            try {
                (void)SessionDataModel::fromMap(r);
            } catch (const std::exception&) {
                r[key] = k * 37 % 900 - 3; // a field of whole numbers
            }
        }
        // The row is left without a stored momentum, as the fixture's rows are, so both writers
        // have to deal with the case where the figure is not simply copied from the record.
        r["momentum_peak"] = nullptr;
        f.rows.push_back(SessionDataModel::fromMap(r));
    }
    // The loops cover two distance units, two speed units, splits on and off, and the whole
    // catalogue against the default columns: 16 comparisons, each over the fixture's five rows
    // plus the three added ones.
    const MetricColumns all = allMetricColumns();
    for (const DistanceUnit d : {DistanceUnit::kilometers, DistanceUnit::meters})
        for (const SpeedUnit v : {SpeedUnit::kmh, SpeedUnit::ms})
            for (const bool splits : {true, false}) {
                ExportColumnConfig config;
                config.includeSegments = splits;
                for (const std::optional<MetricColumns>& columns : {std::optional<MetricColumns>(all), std::optional<MetricColumns>()})
                    EXPECT_EQ(ExportService::buildSessionCsvText(f.rows, config, d, columns, f.session, v),
                              exportCsvText(ExportService::buildSessionCsvRows(f.rows, config, d, columns, f.session, v)))
                        << int(d) << int(v) << splits;
            }
}

// Switching the splits off still keeps one line for each player. Cal has no full row, so his only
// split has to stand in for it, and dropping splits too early would lose him.
TEST(SessionWorkbookExport, PythonReadsTheWorkbookBack) {
    const ExportFixture f = exportFixture();
    const MetricColumns columns{exportColumn("total_distance_m"), exportColumn("momentum_peak")};
    ExportColumnConfig noSplits;
    noSplits.includeSegments = false;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    // The workbook is written straight from the fixture, without the service's folder or a
    // backend, so a failure here points at the rows or the writer.
    ExcelExportService::writeWorkbook(
        path, ExcelExportService::buildExcelRows(noSplits, f.rows, DistanceUnit::kilometers, columns, f.session, SpeedUnit::kmh));
    const Json book = exportReadBack(kWorkbookReadBack, path);
    ASSERT_TRUE(book.is_object()) << book.dump();
    EXPECT_EQ(book["sheets"], Json::parse(R"(["Korvane Export"])"));
    const Json& rows = book["rows"];
    ASSERT_EQ(rows.size(), 4u); // the header, Ann, Ben, and Cal from his split alone
    // The header cells must be bold and stored as shared strings. The check after this loop that a
    // data cell is not bold shows that the style is not applied to the whole sheet.
    for (const Json& cell : rows[0]) {
        EXPECT_TRUE(cell["bold"].get<bool>()) << cell.dump();
        EXPECT_TRUE(cell["shared"].get<bool>()) << cell.dump();
    }
    EXPECT_EQ(exportCell(rows[0], 7)["value"], "Distance (km)");
    // Six fixed columns come before the two chosen ones, which puts the distance in column 7 and
    // the momentum in column 8.
    EXPECT_EQ(rows[0].size(), 8u);
    EXPECT_FALSE(exportCell(rows[1], 1)["bold"].get<bool>());
    EXPECT_EQ(exportCell(rows[1], 3)["value"], "Archer, Ann");
    EXPECT_EQ(exportCell(rows[1], 5)["value"], "Full Session");
    // The cell holds the rounded number and not 2.2345678 behind a display format, so sums made in
    // the sheet agree with what the screen shows.
    EXPECT_DOUBLE_EQ(exportCell(rows[1], 7)["value"].get<double>(), 2.23); // kilometres as the screen rounds them
    EXPECT_DOUBLE_EQ(exportCell(rows[1], 8)["value"].get<double>(), 640.0);
    EXPECT_EQ(exportCell(rows[3], 1)["value"], 3.0); // "#" of the third block
    EXPECT_EQ(exportCell(rows[3], 3)["value"], "Cal");
    EXPECT_EQ(exportCell(rows[2], 2)["value"], "U16 vs Eastgate");
    EXPECT_TRUE(exportCell(rows[2], 8).is_null()); // Ben's missing momentum leaves the cell empty
    // These are the widths asked for, one for each column. The size check makes sure that
    // neighbours of equal width, such as the last two, have entries of their own, so entry i
    // describes column i + 1.
    const double want[] = {5, 25, 20, 14, 15, 14, 15, 15};
    ASSERT_EQ(book["widths"].size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        const double width = book["widths"][i][2].get<double>();
        EXPECT_GE(width, want[i]) << i;
        EXPECT_LT(width, want[i] + 1) << i; // libxlsxwriter adds its padding (5 reads about 5.71)
    }
}

// Replaces the process-wide save dialog by a scripted one for the length of a test. The base class
// is set up first and torn down last, and the dialog pointer is taken back before this object,
// which owns the dialog, is destroyed.
class ExportServiceTest : public test::DocumentsBackendTest {
protected:
    void SetUp() override {
        DocumentsBackendTest::SetUp();
        SaveFileDialog::setInstance(&dialog);
    }
    void TearDown() override {
        SaveFileDialog::setInstance(nullptr);
        DocumentsBackendTest::TearDown();
    }
    // A file that cannot be opened gives a marker text instead of empty bytes, so a missing file
    // cannot be mistaken for an empty one in a comparison.
    static QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    // Opening for writing truncates, so the file ends up with exactly these bytes. A failed open
    // ends only this helper; the test is marked failed but runs on.
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The test sets the dialog's answer and reads its recorded requests. With no answer set, the
    // dialog counts as cancelled.
    ScriptedSaveFileDialog dialog;
    ExportService service{std::make_shared<SessionDataService>(ClientSource(&svc::signedInClient))};
};

// Walks one export through refusal, cancel, replace, new file, its own path and two failing
// targets. The steps build on each other: the file replaced early on is the one made read-only
// near the end.
TEST_F(ExportServiceTest, ShareFileChecksTheFileAndCopiesWhereChosen) {
    const QString exported = exportFilePath(QStringLiteral("Tuesday_2026-02-27.csv"));
    writeFile(exported, "a,b");
    const QString empty = exportFilePath(QStringLiteral("Empty_2026-02-27.csv"));
    writeFile(empty, "");
    // A missing file and an empty one are refused with the same message. The request list stays
    // empty afterwards, which shows that the file is checked before the user is asked for a place.
    for (const QString& refused : {documents.filePath(QStringLiteral("gone.csv")), empty})
        EXPECT_EQ(test::expectThrows<FileFailure>(service.shareFile(refused)), "The export file could not be found. Please export again.");
    EXPECT_TRUE(dialog.requests.empty());

    // Cancelled: nothing copied, no failure.
    run(service.shareFile(exported));
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].title, "Save Export");
    EXPECT_EQ(dialog.requests[0].suggestedName, "Tuesday_2026-02-27.csv");

    // A chosen file is replaced by a whole copy.
    const QString chosen = documents.filePath(QStringLiteral("mine.csv"));
    // The old content is longer than the export, so bytes left over from an overwrite without
    // truncation would show in the comparison.
    writeFile(chosen, "the user's own");
    dialog.answer = chosen;
    run(service.shareFile(exported));
    EXPECT_EQ(bytesOf(chosen), "a,b");
    dialog.answer = documents.filePath(QStringLiteral("new.csv"));
    run(service.shareFile(exported));
    EXPECT_EQ(bytesOf(*dialog.answer), "a,b");

    // Choosing the export itself keeps it.
    dialog.answer = exported;
    // Source and target are the same file here. Opening it for writing before reading would empty
    // the export, so its content is compared again.
    run(service.shareFile(exported));
    EXPECT_EQ(bytesOf(exported), "a,b");

    // A place that cannot take the copy fails and keeps the export.
    dialog.answer = exported + QStringLiteral("/inside-a-file.csv");
    // The target lies beneath a regular file used as if it were a folder, so no file can be
    // created there, whatever the user's rights are.
    EXPECT_EQ(test::expectThrows<FileFailure>(service.shareFile(exported)), "The file could not be saved there.");
    if (geteuid() != 0) { // root writes read-only files
        // The folder stays writable and only the file itself is read-only. Replacing it by a
        // rename would need no more than the folder's permission, so the refusal has to respect
        // the file's own.
        QFile::setPermissions(chosen, QFileDevice::ReadOwner);
        dialog.answer = chosen;
        EXPECT_EQ(test::expectThrows<FileFailure>(service.shareFile(exported)), "The file could not be saved there.");
        EXPECT_EQ(bytesOf(chosen), "a,b");
    }
    EXPECT_EQ(bytesOf(exported), "a,b");
}

// Runs the CSV and workbook exports from stored rows to finished files. The order matters: the
// cases without rows come first, because the rows inserted later stay for the remainder of the
// test.
TEST_F(ExportServiceTest, DemoSessionExportsReadBack) {
    ASSERT_NO_FATAL_FAILURE(seedDemoAsCoach());
    const Json sessions = adminRows("sessions", "id session_players { player_id }", {{"name", {{"_eq", "U16 vs Eastgate Athletic"}}}});
    ASSERT_EQ(sessions.size(), 1u);
    const QString sessionId = QString::fromStdString(sessions[0]["id"].get<std::string>());
    SessionContextService context(ClientSource(&svc::signedInClient));
    const SessionModel session = run(context.getSessionWithContext(sessionId));
    // The expected name is built with the same cleaning helper the exports use, so the test pins
    // the pattern of name, underscore and date without repeating the cleaning rules.
    const QString fileBase = sanitizeExportFileName(*session.name) + QStringLiteral("_") + formatDatePattern(*session.date, u"yyyy-MM-dd");
    const MetricColumns columns{exportColumn("total_distance_m"), exportColumn("max_speed_ms")};

    // Without rows the CSV fails and the workbook is the header alone.
    EXPECT_EQ(test::expectThrows<std::runtime_error>(service.exportSessionCSV(sessionId, {}, DistanceUnit::kilometers, columns, session, SpeedUnit::kmh)),
              "No session data found for session " + sessionId.toStdString());
    // The two exports treat a session without rows differently: the CSV throws, while the workbook
    // is still written with its header line. The path is kept to compare it with the second
    // export.
    ExcelExportService excel(std::make_shared<SessionDataService>(ClientSource(&svc::signedInClient)));
    const QString emptyBook = run(excel.exportSessionExcel({}, DistanceUnit::kilometers, columns, session, sessionId, SpeedUnit::kmh));
    EXPECT_EQ(exportReadBack(kWorkbookReadBack, emptyBook)["rows"].size(), 1u);

    // A file of the user's own under the export's name stays; exports go to their own folder.
    const QString usersOwn = documents.filePath(fileBase + QStringLiteral(".csv"));
    writeFile(usersOwn, "mine");
    // The distances rise by 100 m per player: 4000, 4100, 4200 and so on. No two players in the
    // session share a value, so a line exported twice or left out changes the sum checked below.
    int n = 0;
    for (const Json& p : sessions[0]["session_players"])
        insertRow("session_data", {{"session_id", sessions[0]["id"]}, {"player_id", p["player_id"]}, {"full_or_drill", "FULL"},
                                   {"total_distance_m", 4000 + 100 * n++}, {"max_speed_ms", 8.0}});
    // With a single player, the line count and the sum could not tell a complete export from one
    // that stops after the first row.
    ASSERT_GT(n, 1);
    const QString csv = run(service.exportSessionCSV(sessionId, {}, DistanceUnit::kilometers, columns, session, SpeedUnit::kmh));
    EXPECT_EQ(csv, documents.path() + QStringLiteral("/Korvane Exports/") + fileBase + QStringLiteral(".csv"));
    EXPECT_EQ(bytesOf(usersOwn), "mine");
    const Json lines = exportReadBack(kCsvReadBack, csv);
    ASSERT_EQ(lines.size(), size_t(n) + 1) << lines.dump(); // one line per player
    EXPECT_EQ(lines[0][4], "Distance (km)");
    EXPECT_EQ(lines[1][2], "Full Session");
    // The stored 8.0 m/s comes out as 8.0 x 3.6 = 28.8 km/h.
    EXPECT_EQ(lines[1][5], "28.8");

    const QString book = run(excel.exportSessionExcel({}, DistanceUnit::kilometers, columns, session, sessionId, SpeedUnit::kmh));
    EXPECT_EQ(book, emptyBook); // the second export of the session replaces the first
    const Json read = exportReadBack(kWorkbookReadBack, book);
    ASSERT_EQ(read["rows"].size(), size_t(n) + 1);
    // Three players would give 4000 + 4100 + 4200 = 12300 m, and the formula 12000 + 100 x 3 x 2 /
    // 2 gives the same, so 12.3 km. Each distance is a multiple of 0.1 km, so rounding the cells
    // to two decimals loses nothing and the tight tolerance holds.
    double kilometres = 0;
    for (size_t i = 1; i < read["rows"].size(); ++i) kilometres += exportCell(read["rows"][i], 7)["value"].get<double>();
    EXPECT_NEAR(kilometres, (4000.0 * n + 100.0 * n * (n - 1) / 2) / 1000, 1e-9);
    // Hidden files are counted as well, so a temporary file left behind by an export would raise
    // the count above the one CSV and the one workbook.
    EXPECT_EQ(QDir(documents.path() + QStringLiteral("/Korvane Exports")).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Every sheet of a workbook: its name, cells by row and column, column widths and frozen pane.
const QString kComparisonBookReadBack = QString::fromUtf8(kWorkbookPrelude) + QStringLiteral(R"(
out = []
for i in range(len(names)):
    sheet = ET.fromstring(z.read("xl/worksheets/sheet%d.xml" % (i + 1)))
    rows = {}
    for r in sheet.find(m + "sheetData"):
        for c in r:
            v = c.find(m + "v")
            if v is None: continue
            rows.setdefault(r.get("r"), {})[str(column(c.get("r")))] = shared[int(v.text)] if c.get("t") == "s" else float(v.text)
    cols = sheet.find(m + "cols")
    widths = [] if cols is None else [[int(c.get("min")), int(c.get("max")), float(c.get("width"))] for c in cols]
    pane = sheet.find(m + "sheetViews/" + m + "sheetView/" + m + "pane")
    out.append({"name": names[i], "rows": rows, "widths": widths, "pane": None if pane is None else pane.get("topLeftCell")})
print(json.dumps(out))
)");

// Two sessions: "Old match" (18 players) and, later, an unnamed one (20). p0 runs 1000 m, then
// 1123.456 m; p1 1234.56 m in the newer one; p2 has no impacts in the newer one; p18 and p19
// missed the older one.
std::vector<SessionMetricsAggregate> comparisonExportAggregates() {
    // The newer session is left without a name on purpose, so its heading has to be made from its
    // position and id: "Session 2 (new)".
    auto older = std::make_shared<SessionModel>();
    older->id = QStringLiteral("old");
    older->name = QStringLiteral("Old match");
    older->date = DateTime::local(2026, 2, 1, 10);
    auto newer = std::make_shared<SessionModel>();
    newer->id = QStringLiteral("new");
    newer->date = DateTime::local(2026, 2, 8, 10);
    // The rows for p0, p1 and p2 are changed by index afterwards, so players must be at least 3.
    // The others run the same distance in both sessions, which leaves p0 with an easily checked
    // change: 1000 to 1123.456 m is 12.3456 %.
    auto rows = [](int players, bool isNewer) {
        std::vector<SessionDataModel> out;
        for (int i = 0; i < players; ++i) {
            SessionDataModel r;
            r.player_id = QStringLiteral("p%1").arg(i);
            r.total_distance_m = 3000 + i;
            r.impact_count = 10 + i;
            out.push_back(r);
        }
        out[0].total_distance_m = isNewer ? 1123.456 : 1000;
        if (isNewer) {
            out[1].total_distance_m = 1234.56;
            out[2].impact_count.reset();
        }
        return out;
    };
    return {SessionMetricsAggregate::fromSessionData(QStringLiteral("old"), rows(18, false), older),
            SessionMetricsAggregate::fromSessionData(QStringLiteral("new"), rows(20, true), newer)};
}

// Gives the first line whose first cell matches, as a pointer into the given array, which must
// outlive it, and null when there is none. Blank lines are skipped first, because they have no
// cell 0 to compare.
const Json* comparisonCsvLine(const Json& lines, const char* first) {
    for (const Json& l : lines)
        if (!l.empty() && l[0] == first) return &l;
    return nullptr;
}

// Checks the shared tables before a file format is involved, so a wrong figure can be told from a
// writer's mistake.
TEST(SessionComparisonExport, TablesCellsAndTexts) {
    const SessionComparisonExportTables t = buildSessionComparisonExportTables(comparisonExportAggregates(), false, std::nullopt);
    EXPECT_EQ(t.teamHeaders, (std::vector<QString>{"Metric", "Old match", "Session 2 (new)", "Delta (%)"}));
    // The player comparison's keys, all of them.
    EXPECT_EQ(t.playerMetricKeys, playerComparisonMetricKeys(comparisonProfilesForAggregates(comparisonExportAggregates())));
    EXPECT_GT(t.playerMetricKeys.size(), 8);
    // One column holds the player, and each metric adds three: the older session, the newer one
    // and the change.
    EXPECT_EQ(t.playerHeaders.size(), 1u + size_t(t.playerMetricKeys.size()) * 3);
    EXPECT_EQ(t.playerHeaders[1], "Total Distance (m) (Old match)");
    EXPECT_EQ(t.playerHeaders[2], "Total Distance (m) (Session 2 (new))");
    EXPECT_EQ(t.playerHeaders[3], "Total Distance (m) Δ (%)");
    ASSERT_EQ(t.playerRows.size(), 20u);

    // Positions scope with nothing picked: no players; players scope with one pick: that one.
    EXPECT_TRUE(buildSessionComparisonExportTables(comparisonExportAggregates(), true, std::vector<QString>{}).playerRows.empty());
    EXPECT_EQ(buildSessionComparisonExportTables(comparisonExportAggregates(), false, std::vector<QString>{"p3"}).playerRows.size(), 1u);

    // The cell kinds and their CSV text: a figure is rounded to its own precision, a change gets
    // one decimal and a percent sign without a precision being set, and a cell without a value
    // shows its text, or nothing when it has none.
    const struct {
        SessionComparisonExportCell cell;
        const char* text;
    } cells[] = {
        {{.value = 1234.56, .precision = 1}, "1234.6"},
        {{.value = 7, .precision = 0}, "7"},
        {{.isDnp = true, .text = QStringLiteral("DNP")}, "DNP"},
        {{.value = 12.3456, .isDelta = true}, "12.3%"},
        {{.isDelta = true, .text = QStringLiteral("-")}, "-"},
        {{.text = QStringLiteral("n/a")}, "n/a"},
        {{}, ""},
    };
    for (const auto& c : cells) EXPECT_EQ(c.cell.csvValue(), QString::fromUtf8(c.text));

    // The PDF splits the wide player table into one small table per metric, since three columns
    // for each metric would not fit a page side by side.
    const std::vector<SessionComparisonPdfPlayerMetricTable> pdfTables = sessionComparisonPdfPlayerMetricTables(t);
    ASSERT_EQ(pdfTables.size(), size_t(t.playerMetricKeys.size()));
    EXPECT_EQ(pdfTables[0].title, "Total Distance (m)");
    EXPECT_EQ(pdfTables[0].headers, (std::vector<QString>{"Player", "Old match", "Session 2 (new)", "Delta (%)"}));
    EXPECT_EQ(pdfTables[0].rows[0][3], "12.3%");
    // The second row is p1, whose 1234.56 m in the newer session is shown as a whole number.
    EXPECT_EQ(pdfTables[0].rows[1][2], "1235");
}

// Gives the comparison files a suite name of their own while keeping the documents folder, the
// scripted dialog and the service.
class SessionComparisonExportFiles : public ExportServiceTest {};

// Writes the same tables as CSV, workbook and PDF and checks each by reading it back, so the three
// formats are held to the same figures.
TEST_F(SessionComparisonExportFiles, CsvWorkbookAndPdfReadBack) {
    const SessionComparisonExportTables t = buildSessionComparisonExportTables(comparisonExportAggregates(), false, std::nullopt);

    const QString csvPath = documents.filePath(QStringLiteral("cmp.csv"));
    writeFile(csvPath, csvText(sessionComparisonCsvRows(t)));
    const Json lines = exportReadBack(kCsvReadBack, csvPath);
    ASSERT_TRUE(lines.is_array()) << lines.dump();
    EXPECT_EQ(lines[0], Json::parse(R"J(["Metric", "Old match", "Session 2 (new)", "Delta (%)"])J"));
    // The change is (20 - 18) / 18 = 11.1 %.
    EXPECT_EQ(lines[1], Json::parse(R"J(["Total Players", "18", "20", "11.1%"])J"));
    ASSERT_NE(comparisonCsvLine(lines, "Avg Load Score (AU)"), nullptr);
    EXPECT_EQ((*comparisonCsvLine(lines, "Avg Load Score (AU)"))[3], "-"); // older 0
    const size_t empty = t.teamRows.size() + 1;
    EXPECT_EQ(lines[empty], Json::array());
    EXPECT_EQ(lines[empty + 1], Json::parse(R"J(["Player Comparison"])J"));
    EXPECT_EQ(lines[empty + 2][1], "Total Distance (m) (Old match)");
    EXPECT_EQ(lines[empty + 2][3], "Total Distance (m) Δ (%)");
    // The aggregates carry no player records, so the players all have the same placeholder name
    // and the search stops at the first of them, p0.
    const Json& p0 = *comparisonCsvLine(lines, "Unknown player");
    EXPECT_EQ(p0[1], "1000");
    EXPECT_EQ(p0[3], "12.3%");
    // p19 missed the older session: its cell says DNP instead of 0, and without a starting value
    // there is no change to show.
    const Json& p19 = lines.back();
    EXPECT_EQ(p19[1], "DNP");
    EXPECT_EQ(p19[3], "-");
    // Cell 0 is the name and each of the six metrics before takes three cells, so the seventh
    // starts at 1 + 18 = 19 and its newer session is at 20.
    const int impacts = 1 + 6 * 3; // the seventh key
    EXPECT_EQ(lines[empty + 2][size_t(impacts)], "Impacts (Old match)");
    EXPECT_EQ(lines[empty + 3 + 2][size_t(impacts) + 1], "DNP"); // p2 without impacts in the newer one

    const QString bookPath = documents.filePath(QStringLiteral("cmp.xlsx"));
    writeSessionComparisonWorkbook(bookPath, t);
    const Json book = exportReadBack(kComparisonBookReadBack, bookPath);
    ASSERT_TRUE(book.is_array() && book.size() == 2u) << book.dump();
    EXPECT_EQ(book[0]["name"], "Team Comparison");
    EXPECT_EQ(book[1]["name"], "Player Comparison");
    EXPECT_EQ(book[0]["rows"]["1"]["4"], "Delta (%)");
    // Read back as numbers and not as shared strings, so the sheet can calculate with them. The
    // change is stored as the rounded 11.1 without a percent sign.
    EXPECT_EQ(book[0]["rows"]["2"]["2"], 18.0);
    EXPECT_EQ(book[0]["rows"]["2"]["3"], 20.0);
    EXPECT_NEAR(book[0]["rows"]["2"]["4"].get<double>(), 11.1, 1e-9);
    const Json& p0Row = book[1]["rows"]["2"];
    EXPECT_DOUBLE_EQ(p0Row["3"].get<double>(), 1123); // as the screen rounds it
    EXPECT_NEAR(p0Row["4"].get<double>(), 12.3, 1e-9);
    // Row 1 is the header and p0 is in row 2, so p19 is in row 21. Cells without a figure are
    // stored as text next to the numeric ones.
    EXPECT_EQ(book[1]["rows"]["21"]["2"], "DNP");
    EXPECT_EQ(book[1]["rows"]["21"]["4"], "-");
    EXPECT_EQ(book[0]["pane"], nullptr);
    // A pane starting at B2 keeps the header row and the player column in view while scrolling.
    // The short team sheet has no frozen pane.
    EXPECT_EQ(book[1]["pane"], "B2");
    // One width entry may cover a range of columns, so the column is looked up between its first
    // and last. The -1 for a column without an entry fails the lower bound.
    auto width = [](const Json& sheet, int col) {
        for (const Json& w : sheet["widths"])
            if (w[0].get<int>() <= col && col <= w[1].get<int>()) return w[2].get<double>();
        return -1.0;
    };
    // The writer adds its own padding to the widths it is given.
    const struct {
        // Sheets count from 0 and columns from 1. Column 25 is the change column of the eighth
        // metric, 1 + 8 x 3, so the width is also checked far to the right.
        int sheet, col;
        double width;
    } widths[] = {{0, 1, 28}, {0, 2, 18}, {0, 4, 18}, {1, 1, 22}, {1, 25, 18}};
    for (const auto& w : widths) {
        EXPECT_GE(width(book[size_t(w.sheet)], w.col), w.width) << w.sheet << ":" << w.col;
        EXPECT_LE(width(book[size_t(w.sheet)], w.col), w.width + 1) << w.sheet << ":" << w.col;
    }

    const ReportAssets assets = ReportAssets::load();
    // The time of creation is passed in, so the text printed on the pages can be compared exactly.
    const pdf::Document::Rendered doc = buildSessionComparisonReport(t, 2, assets.fonts, DateTime::local(2026, 2, 9, 14, 5));
    const QString pdfPath = pdf::pdfSave(test::outputDir() + QStringLiteral("/session_comparison_report.pdf"), doc.bytes);
    const QStringList pages = pdf::pdfPageTexts(pdfPath);
    ASSERT_GE(pages.size(), 2);
    ASSERT_EQ(pages.size(), doc.pages);
    // The title and the footer must be repeated on each page, and the total in "Page n of m" has
    // to match the real number of pages, which is known only after the layout.
    for (const QString& page : pages) {
        EXPECT_TRUE(page.trimmed().startsWith(QStringLiteral("SESSION COMPARISON"))) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("Generated: 2026-02-09 14:05")));
        EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("KORVANE\\s+2026-02-09 14:05\\s+Page \\d+ of %1\\s*$").arg(pages.size())))) << page.toStdString();
    }
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Sessions Compared: 2")));
    // Text taken from a PDF does not keep its column gaps reliably, so whitespace of varying
    // length is accepted between the cells.
    EXPECT_TRUE(pages[0].contains(QRegularExpression(QStringLiteral("Total Players\\s+18\\s+20\\s+11.1%"))));
    EXPECT_TRUE(pages.join(QString()).contains(QStringLiteral("1235")));
}

// Compares two stored sessions and one id that does not exist, then repeats the export with the
// session records out of reach. The rows are inserted once and serve all the exports.
TEST_F(SessionComparisonExportFiles, DemoSessionsFromTheBackend) {
    ASSERT_NO_FATAL_FAILURE(seedDemoAsCoach());
    std::vector<QString> ids;
    int rowsAdded = 0;
    // A player may be in both sessions, so the inserted rows are counted by rowsAdded and the
    // people by this set. The team totals are checked against the first and the player lines
    // against the second.
    std::set<std::string> distinctPlayers;
    for (const char* name : {"U16 vs Millbrook Rovers", "U16 vs Eastgate Athletic"}) {
        const Json sessions = adminRows("sessions", "id session_players { player_id }", {{"name", {{"_eq", name}}}});
        ASSERT_EQ(sessions.size(), 1u) << name;
        ids.push_back(QString::fromStdString(sessions[0]["id"].get<std::string>()));
        int n = 0;
        const std::string drill = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        insertRow("session_drills", {{"id", drill}, {"session_id", sessions[0]["id"]}, {"name", "Rondo"}});
        for (const Json& p : sessions[0]["session_players"]) {
            distinctPlayers.insert(p["player_id"].get<std::string>());
            insertRow("session_data", {{"session_id", sessions[0]["id"]}, {"player_id", p["player_id"]}, {"full_or_drill", "FULL"},
                                       {"total_distance_m", 4000 + 100 * n++}, {"max_speed_ms", 8.0}});
            // The split carries a far greater distance and speed than the full row, so if splits
            // were counted, the maximum speed would read 11.0 instead of 8.0.
            insertRow("session_data", {{"session_id", sessions[0]["id"]}, {"player_id", p["player_id"]}, {"full_or_drill", "DRILL"},
                                       {"drill_id", drill}, {"total_distance_m", 90000}, {"max_speed_ms", 11.0}});
        }
        ASSERT_GT(n, 1);
        rowsAdded += n;
    }
    const QString gone = QStringLiteral("5d1b0d3c-0000-4000-8000-000000000000");

    // One id is refused before a file is created, which the empty export folder confirms.
    EXPECT_EQ(test::expectThrows<std::runtime_error>(service.exportSessionComparisonCSV({ids[0]}, false, std::nullopt)),
              "At least 2 sessions required for comparison");
    EXPECT_TRUE(QDir(documents.path() + QStringLiteral("/Korvane Exports")).entryList(QDir::Files).isEmpty());

    const QString csv = run(service.exportSessionComparisonCSV({ids[0], ids[1], gone}, false, std::nullopt));
    EXPECT_TRUE(csv.endsWith(QStringLiteral(".csv")));
    EXPECT_TRUE(QFileInfo(csv).fileName().startsWith(QStringLiteral("Session Comparison_")));
    const Json lines = exportReadBack(kCsvReadBack, csv);
    ASSERT_TRUE(lines.is_array()) << lines.dump();
    // One cell for the metric, three for the sessions and one for the change.
    ASSERT_EQ(lines[0].size(), 5u);
    EXPECT_EQ(lines[0][3], "Session 3 (" + gone.toStdString() + ")"); // undated, so last
    const Json& players = *comparisonCsvLine(lines, "Total Players");
    // The two counts are added up, so the check does not depend on which session comes first by
    // date.
    EXPECT_EQ(std::stoi(players[1].get<std::string>()) + std::stoi(players[2].get<std::string>()), rowsAdded);
    EXPECT_EQ(players[3], "0");
    EXPECT_EQ((*comparisonCsvLine(lines, "Max Speed (m/s)"))[2], "8.0"); // split rows never count
    // The missing session keeps its column and shows zeros in the team table, whereas the player
    // lines below show DNP for it.
    EXPECT_EQ((*comparisonCsvLine(lines, "Max Speed (m/s)"))[3], "0.0");
    size_t firstPlayer = 0;
    while (firstPlayer < lines.size() && lines[firstPlayer] != Json::parse(R"J(["Player Comparison"])J")) ++firstPlayer;
    // Steps over the section title and the player header to the first player.
    firstPlayer += 2;
    EXPECT_EQ(lines.size() - firstPlayer, distinctPlayers.size()); // every player, each once
    for (size_t i = firstPlayer; i < lines.size(); ++i) {
        EXPECT_NE(lines[i][0], "Unknown player");
        EXPECT_EQ(lines[i][3], "DNP") << lines[i].dump(); // nobody played in the missing session
    }

    const QString book = run(service.exportSessionComparisonXLSX({ids[0], ids[1]}, false, std::nullopt));
    const Json read = exportReadBack(kComparisonBookReadBack, book);
    ASSERT_TRUE(read.is_array()) << read.dump();
    // The first session's heading is the same in the workbook as in the CSV, although the CSV also
    // held a third session.
    EXPECT_EQ(read[0]["rows"]["1"]["2"], lines[0][1]);
    EXPECT_EQ(read[1]["rows"].size(), distinctPlayers.size() + 1);
    // Positions scope with nothing picked leaves the player part empty, but the report is still
    // written with its team page.
    const QString pdfPath = run(service.exportSessionComparisonPDF({ids[0], ids[1]}, true, std::vector<QString>{}));
    const QStringList pages = pdf::pdfPageTexts(pdfPath);
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Sessions Compared: 2")));

    // The sessions' records cannot be read: the export goes on without names.
    F::setConfiguration(Json{{"dev", {{"graphqlEndpoint", "http://127.0.0.1:9/v1/graphql"}}}});
    // The client is dropped after the configuration has changed, so that one already connected to
    // the working endpoint is not used again.
    Graph::clearClient();
    const QString token = QString::fromStdString(tokenFor(devserver::demoCoachId));
    // This client gets the test server's address directly and does not depend on the changed
    // configuration. The token is captured by value, since it is asked for later, when a request
    // is sent.
    auto rowsClient = std::make_shared<GraphQLClient>(QUrl(server->graphqlUrl()), createGraphHttpClient(),
                                                      [token]() -> QCoro::Task<QString> { co_return QStringLiteral("Bearer ") + token; });
    // The two clients part the two reads: the rows still arrive through the first, while the
    // sessions' names and dates are requested through the second and fail.
    ExportService withoutMeta(std::make_shared<SessionDataService>(fixedClient(rowsClient)), ClientSource(&svc::signedInClient));
    const Json blind = exportReadBack(kCsvReadBack, run(withoutMeta.exportSessionComparisonCSV({ids[0], ids[1]}, false, std::nullopt)));
    ASSERT_TRUE(blind.is_array());
    // Without names and dates the headings fall back to number and id, and the sessions stay in
    // the order they were given.
    EXPECT_EQ(blind[0][1], "Session 1 (" + ids[0].toStdString() + ")");
    // The totals still match the inserted rows, so the failed read costs only the headings and not
    // the figures.
    EXPECT_EQ(std::stoi((*comparisonCsvLine(blind, "Total Players"))[1].get<std::string>()) +
                  std::stoi((*comparisonCsvLine(blind, "Total Players"))[2].get<std::string>()),
              rowsAdded);
}

} // namespace
} // namespace kv
