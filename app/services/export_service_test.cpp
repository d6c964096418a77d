#include "app/services/excel_export_service.h"
#include "app/services/export_service.h"

#include "app/models/player_model.h"
#include "app/models/session_model.h"
#include "app/services/export_file_naming.h"
#include "app/services/service_test_support.h"
#include "app/services/session_context_service.h"
#include "app/utils/file_failure.h"
#include "devserver/demo_data.h"
#include "platform/base/csv_writer.h"
#include "platform/base/date_format.h"
#include "platform/system/documents_folder.h"
#include "platform/system/save_file_dialog.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace kv {
namespace {

// Runs a Python read-back script on a file and gives what it prints as JSON.
Json exportReadBack(const char* script, const QString& path) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        ADD_FAILURE() << "python3 is missing (scripts/setup installs it)";
        return Json();
    }
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), path});
    p.waitForFinished(30000);
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return Json::parse(out.toStdString(), nullptr, false);
}

const char* const kCsvReadBack = R"(
import csv, json, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    print(json.dumps(list(csv.reader(f))))
)";

// Sheet names, the cells of the first sheet (value, shared string or not, bold through the
// styles) and the column widths.
const char* const kWorkbookReadBack = R"(
import json, re, sys, zipfile
import xml.etree.ElementTree as ET
m = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
z = zipfile.ZipFile(sys.argv[1])
names = [s.get("name") for s in ET.fromstring(z.read("xl/workbook.xml")).find(m + "sheets")]
shared = []
if "xl/sharedStrings.xml" in z.namelist():
    shared = ["".join(t.text or "" for t in si.iter(m + "t")) for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall(m + "si")]
styles = ET.fromstring(z.read("xl/styles.xml"))
bold_fonts = [f.find(m + "b") is not None for f in styles.find(m + "fonts")]
xf_bold = [bold_fonts[int(x.get("fontId", "0"))] for x in styles.find(m + "cellXfs")]
sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
def column(ref):
    n = 0
    for ch in re.match("[A-Z]+", ref).group(0):
        n = n * 26 + ord(ch) - 64
    return n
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
)";

// The cell of a read-back row at a column (from 1); null when the row has none there.
Json exportCell(const Json& row, int col) {
    for (const Json& c : row)
        if (c["col"] == col) return c;
    return Json();
}

MetricColumnPtr exportColumn(const char* key) {
    for (const MetricColumnPtr& c : playertekColumns())
        if (c->key == QLatin1String(key)) return c;
    return metricColumnForKey(QString::fromLatin1(key));
}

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
    f.session.session_players = std::vector<SessionPlayerModel>{enrol("ann", exportPlayer("Archer,", "Ann", 80)),
                                                                enrol("ben", exportPlayer("Ben", nullptr, std::nullopt)),
                                                                enrol("cal", exportPlayer("Cal", nullptr, std::nullopt))};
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
    f.rows = {row("ben", "FULL", nullptr, 5000, std::nullopt), row("ann", "FULL", nullptr, 1, 1.0), row("ann", "DRILL", "d1", 1234.5678, 8.0),
              row("ann", "DRILL", "d9", 1000, 7.5), row("cal", "DRILL", "d1", 777, 6.0)};
    return f;
}

TEST(SessionCsvExport, BytesThenPythonsReader) {
    const ExportFixture f = exportFixture();
    const MetricColumns columns{exportColumn("total_distance_m"), exportColumn("max_speed_ms"), exportColumn("momentum_peak")};
    const QByteArray bytes =
        csvText(ExportService::buildSessionCsvRows(f.rows, ExportColumnConfig{}, DistanceUnit::kilometers, columns, f.session, SpeedUnit::kmh));
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(bytes.endsWith("\r\n"));
    EXPECT_EQ(bytes.split('\n').size(), 6) << bytes.toStdString(); // header and five lines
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
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const Json read = exportReadBack(kCsvReadBack, path);
    ASSERT_TRUE(read.is_array()) << read.dump();
    ASSERT_EQ(read.size(), 6u);
    EXPECT_EQ(read[1][0], "Archer, Ann");
    EXPECT_EQ(read[5], Json::parse(R"(["Cal", "", "Rondo", "2026-02-27", "0.78", "21.6", ""])"));

    // No columns: the eleven vendor-export columns; an empty list: the four fixed ones.
    EXPECT_EQ(ExportService::buildSessionCsvRows(f.rows, std::nullopt, DistanceUnit::meters, std::nullopt, f.session, SpeedUnit::ms)[0].size(), 15u);
    EXPECT_EQ(ExportService::buildSessionCsvRows(f.rows, std::nullopt, DistanceUnit::meters, MetricColumns{}, f.session, SpeedUnit::ms)[0],
              (std::vector<QString>{"Player Name", "Position", "Split Name", "Session Date"}));
}

TEST(SessionWorkbookExport, PythonReadsTheWorkbookBack) {
    const ExportFixture f = exportFixture();
    const MetricColumns columns{exportColumn("total_distance_m"), exportColumn("momentum_peak")};
    ExportColumnConfig noSplits;
    noSplits.includeSegments = false;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    ExcelExportService::writeWorkbook(
        path, ExcelExportService::buildExcelRows(noSplits, f.rows, DistanceUnit::kilometers, columns, f.session, SpeedUnit::kmh));
    const Json book = exportReadBack(kWorkbookReadBack, path);
    ASSERT_TRUE(book.is_object()) << book.dump();
    EXPECT_EQ(book["sheets"], Json::parse(R"(["Korvane Export"])"));
    const Json& rows = book["rows"];
    ASSERT_EQ(rows.size(), 4u); // the header, Ann, Ben, and Cal from his split alone
    for (const Json& cell : rows[0]) {
        EXPECT_TRUE(cell["bold"].get<bool>()) << cell.dump();
        EXPECT_TRUE(cell["shared"].get<bool>()) << cell.dump();
    }
    EXPECT_EQ(exportCell(rows[0], 7)["value"], "Distance (km)");
    EXPECT_EQ(rows[0].size(), 8u);
    EXPECT_FALSE(exportCell(rows[1], 1)["bold"].get<bool>());
    EXPECT_EQ(exportCell(rows[1], 3)["value"], "Archer, Ann");
    EXPECT_EQ(exportCell(rows[1], 5)["value"], "Full Session");
    EXPECT_DOUBLE_EQ(exportCell(rows[1], 7)["value"].get<double>(), 2.2345678); // unrounded kilometres
    EXPECT_DOUBLE_EQ(exportCell(rows[1], 8)["value"].get<double>(), 640.0);
    EXPECT_EQ(exportCell(rows[3], 1)["value"], 3.0); // "#" of the third block
    EXPECT_EQ(exportCell(rows[3], 3)["value"], "Cal");
    EXPECT_EQ(exportCell(rows[2], 2)["value"], "U16 vs Eastgate");
    EXPECT_TRUE(exportCell(rows[2], 8).is_null()); // Ben's missing momentum leaves the cell empty
    const double want[] = {5, 25, 20, 14, 15, 14, 15, 15};
    ASSERT_EQ(book["widths"].size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        const double width = book["widths"][i][2].get<double>();
        EXPECT_GE(width, want[i]) << i;
        EXPECT_LT(width, want[i] + 1) << i; // libxlsxwriter adds its padding (5 reads about 5.71)
    }
}

class ExportServiceTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        ASSERT_TRUE(documents.isValid());
        DocumentsFolder::setInstance(&folder);
        SaveFileDialog::setInstance(&dialog);
    }
    void TearDown() override {
        SaveFileDialog::setInstance(nullptr);
        DocumentsFolder::setInstance(nullptr);
        ServiceBackendTest::TearDown();
    }
    static QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir documents;
    FixedDocumentsFolder folder{documents.path()};
    ScriptedSaveFileDialog dialog;
    ExportService service;
};

TEST_F(ExportServiceTest, ShareFileChecksTheFileAndCopiesWhereChosen) {
    const QString exported = exportFilePath(QStringLiteral("Tuesday_2026-02-27.csv"));
    writeFile(exported, "a,b");
    const QString empty = exportFilePath(QStringLiteral("Empty_2026-02-27.csv"));
    writeFile(empty, "");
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
    writeFile(chosen, "the user's own");
    dialog.answer = chosen;
    run(service.shareFile(exported));
    EXPECT_EQ(bytesOf(chosen), "a,b");
    dialog.answer = documents.filePath(QStringLiteral("new.csv"));
    run(service.shareFile(exported));
    EXPECT_EQ(bytesOf(*dialog.answer), "a,b");

    // Choosing the export itself keeps it.
    dialog.answer = exported;
    run(service.shareFile(exported));
    EXPECT_EQ(bytesOf(exported), "a,b");

    // A place that cannot take the copy fails and keeps the export.
    dialog.answer = exported + QStringLiteral("/inside-a-file.csv");
    EXPECT_EQ(test::expectThrows<FileFailure>(service.shareFile(exported)), "The file could not be saved there.");
    if (geteuid() != 0) { // root writes read-only files
        QFile::setPermissions(chosen, QFileDevice::ReadOwner);
        dialog.answer = chosen;
        EXPECT_EQ(test::expectThrows<FileFailure>(service.shareFile(exported)), "The file could not be saved there.");
        EXPECT_EQ(bytesOf(chosen), "a,b");
    }
    EXPECT_EQ(bytesOf(exported), "a,b");
}

TEST_F(ExportServiceTest, DemoSessionExportsReadBack) {
    ASSERT_TRUE(devserver::seedDemoData(*server));
    signInAs(devserver::demoCoachId);
    const Json sessions = adminRows("sessions", "id session_players { player_id }", {{"name", {{"_eq", "U16 vs Eastgate Athletic"}}}});
    ASSERT_EQ(sessions.size(), 1u);
    const QString sessionId = QString::fromStdString(sessions[0]["id"].get<std::string>());
    SessionContextService context;
    const SessionModel session = run(context.getSessionWithContext(sessionId));
    const QString fileBase = sanitizeExportFileName(*session.name) + QStringLiteral("_") + formatDatePattern(*session.date, u"yyyy-MM-dd");
    const MetricColumns columns{exportColumn("total_distance_m"), exportColumn("max_speed_ms")};

    // Without rows the CSV fails and the workbook is the header alone.
    EXPECT_EQ(test::expectThrows<std::runtime_error>(service.exportSessionCSV(sessionId, {}, DistanceUnit::kilometers, columns, session, SpeedUnit::kmh)),
              "No session data found for session " + sessionId.toStdString());
    ExcelExportService excel;
    const QString emptyBook = run(excel.exportSessionExcel({}, DistanceUnit::kilometers, columns, session, sessionId, SpeedUnit::kmh));
    EXPECT_EQ(exportReadBack(kWorkbookReadBack, emptyBook)["rows"].size(), 1u);

    // A file of the user's own under the export's name stays; exports go to their own folder.
    const QString usersOwn = documents.filePath(fileBase + QStringLiteral(".csv"));
    writeFile(usersOwn, "mine");
    int n = 0;
    for (const Json& p : sessions[0]["session_players"])
        insertRow("session_data", {{"session_id", sessions[0]["id"]}, {"player_id", p["player_id"]}, {"full_or_drill", "FULL"},
                                   {"total_distance_m", 4000 + 100 * n++}, {"max_speed_ms", 8.0}});
    ASSERT_GT(n, 1);
    const QString csv = run(service.exportSessionCSV(sessionId, {}, DistanceUnit::kilometers, columns, session, SpeedUnit::kmh));
    EXPECT_EQ(csv, documents.path() + QStringLiteral("/Korvane Exports/") + fileBase + QStringLiteral(".csv"));
    EXPECT_EQ(bytesOf(usersOwn), "mine");
    const Json lines = exportReadBack(kCsvReadBack, csv);
    ASSERT_EQ(lines.size(), size_t(n) + 1) << lines.dump(); // one line per player
    EXPECT_EQ(lines[0][4], "Distance (km)");
    EXPECT_EQ(lines[1][2], "Full Session");
    EXPECT_EQ(lines[1][5], "28.8");

    const QString book = run(excel.exportSessionExcel({}, DistanceUnit::kilometers, columns, session, sessionId, SpeedUnit::kmh));
    EXPECT_EQ(book, emptyBook); // the second export of the session replaces the first
    const Json read = exportReadBack(kWorkbookReadBack, book);
    ASSERT_EQ(read["rows"].size(), size_t(n) + 1);
    double kilometres = 0;
    for (size_t i = 1; i < read["rows"].size(); ++i) kilometres += exportCell(read["rows"][i], 7)["value"].get<double>();
    EXPECT_NEAR(kilometres, (4000.0 * n + 100.0 * n * (n - 1) / 2) / 1000, 1e-9);
    EXPECT_EQ(QDir(documents.path() + QStringLiteral("/Korvane Exports")).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

} // namespace
} // namespace kv
