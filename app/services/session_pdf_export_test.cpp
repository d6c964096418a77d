/*
 * Builds session report PDFs from made-up rows and from a seeded demo session, then reads them
 * back with the poppler tools to check page size, text, fonts and images. Two tests render
 * pdfReportFixture data through pdfReportWrite and match patterns against the extracted text;
 * another loads assets from wrong places and checks the error sentences. The last goes through
 * ExportService against the backend, first without session data, then after inserting rows. The
 * expected figures come from the fixture's formulas and fixed dates, so a change to the fixture
 * means working them out again.
 */
#include "app/services/session_pdf_export.h"
#include "app/services/client_source.h"

#include "app/models/player_model.h"
#include "app/models/session_model.h"
#include "app/services/export_file_naming.h"
#include "app/services/export_service.h"
#include "app/services/service_test_support.h"
#include "app/services/session_context_service.h"
#include "app/services/session_data_service.h"
#include "devserver/demo_data.h"
#include "platform/pdf/pdf_read_back.h"
#include "platform/system/documents_folder.h"
#include "platform/testing/test_output.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace kv {
namespace {

// Barlow and poppler are there (the asset folder is filled by scripts/setup, online).
std::optional<std::string> pdfReportMissing() {
    // Gives the reason as text for GTEST_SKIP, or nullopt when the report can be built and read
    // back. A missing font or tool therefore skips a test instead of failing it.
    const QString fonts = ReportAssets::fontFolder() + QStringLiteral("/fonts/");
    if (!QFile::exists(fonts + QStringLiteral("Barlow_400Regular.ttf")) || !QFile::exists(fonts + QStringLiteral("Barlow_700Bold.ttf")))
        return "the asset folder lacks the Barlow faces (scripts/setup fetches them when online)";
    if (!pdf::popplerAvailable()) return "poppler-utils is missing (scripts/setup installs it)";
    return std::nullopt;
}

// `players` players ("Player 01" …, position "Wing"), each with a full row and, when `splits`,
// a "Rondo" split; `fullRows` false leaves only the splits.
struct PdfReportFixture {
    SessionModel session;
    std::vector<SessionDataModel> rows;
};
// With 30 players the full rows run from 5100 to 8000 m, which averages 6550 m. The splits are a
// flat 1000 m so that counting them by mistake would show: the average would drop to 3775 m.
PdfReportFixture pdfReportFixture(int players, bool fullRows = true, bool splits = true) {
    PdfReportFixture f;
    f.session.name = QStringLiteral("U16 vs Eastgate");
    f.session.date = DateTime::local(2026, 2, 27, 10);
    SessionDrillModel drill;
    drill.id = QStringLiteral("d1");
    drill.name = QStringLiteral("Rondo");
    f.session.session_drills = std::vector<SessionDrillModel>{drill};
    std::vector<SessionPlayerModel> enrolled;
    for (int i = 1; i <= players; ++i) {
        const QString id = QStringLiteral("p%1").arg(i);
        auto p = std::make_shared<PlayerModel>();
        p->is_managed = true;
        p->first_name = QStringLiteral("Player");
        // Padded to two digits, so player 1 is "Player 01"; the line pattern in
        // PagedReportReadsBack relies on exactly two digits.
        p->last_name = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        p->position = QStringLiteral("Wing");
        SessionPlayerModel sp;
        sp.player_id = id;
        sp.player = p;
        enrolled.push_back(sp);
        auto row = [&](const char* kind, double metres) {
            SessionDataModel r;
            r.player_id = id;
            r.full_or_drill = QString::fromLatin1(kind);
            // Only a split row points at the drill. The link to "d1" is what lets the report find
            // the name "Rondo" among the session's drills.
            if (QLatin1String(kind) != QLatin1String("FULL")) r.drill_id = QStringLiteral("d1");
            r.total_distance_m = metres;
            r.hmld_distance_m = metres / 4;
            r.load_score = 100 + i;
            r.max_speed_ms = 7.5;
            return r;
        };
        if (fullRows) f.rows.push_back(row("FULL", 5000 + 100 * i));
        if (splits) f.rows.push_back(row("PERIOD", 1000));
    }
    f.session.session_players = enrolled;
    return f;
}

// The first n columns in the order of allMetricColumns(). Nothing checks n against the size of
// that list, so callers must stay within it; 0 gives an empty set.
MetricColumns pdfReportColumns(size_t n) { return MetricColumns(allMetricColumns().begin(), allMetricColumns().begin() + qsizetype(n)); }

// Renders the fixture and saves it as report.pdf inside dir, which must outlive every use of the
// returned path. The creation time is fixed at Mar 1, 2026, 14:05, apart from the session date of
// Feb 27, so the footer text is predictable and the two dates can't be confused.
QString pdfReportWrite(const QTemporaryDir& dir, const PdfReportFixture& f, size_t columns, int* pages = nullptr) {
    const pdf::Document::Rendered r = buildSessionReport(f.rows, ExportColumnConfig{}, DistanceUnit::kilometers, pdfReportColumns(columns), f.session,
                                                         SpeedUnit::kmh, ReportAssets::load(), DateTime::local(2026, 3, 1, 14, 5));
    if (pages) *pages = r.pages;
    return pdf::pdfSave(dir.filePath(QStringLiteral("report.pdf")), r.bytes);
}

TEST(SessionPdfReport, PagedReportReadsBack) {
    if (const auto why = pdfReportMissing()) GTEST_SKIP() << *why;
    QTemporaryDir dir;
    int pages = 0;
    const QString path = pdfReportWrite(dir, pdfReportFixture(30), 12, &pages);

    const QString info = pdf::popplerRun("pdfinfo", {path});
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    // A4 landscape is about 842 x 595 points; the tolerance of 1 absorbs rounding in the PDF's
    // page box.
    EXPECT_NEAR(size.captured(1).toDouble(), 842, 1);
    EXPECT_NEAR(size.captured(2).toDouble(), 595, 1);
    const QStringList texts = pdf::pdfPageTexts(path);
    // The renderer's page count has to agree with what poppler finds. This is an ASSERT because
    // the loops below index texts by page number up to pages.
    ASSERT_EQ(texts.size(), pages);
    ASSERT_GE(pages, 4); // two tables of 60 lines each run over pages

    const QString& first = texts[0];
    for (const char* want : {"SESSION PERFORMANCE REPORT", "U16 vs Eastgate", "Feb 27, 2026", "30 Players", "AVG TOTAL DISTANCE", "AVG HMLD", "AVG LOAD SCORE",
                             "PLAYER METRICS DETAIL (1 OF 2)"})
        EXPECT_TRUE(first.contains(QString::fromUtf8(want))) << want;
    // Averages over the full rows: 6550 m gives 6.55 km, a quarter of that is 1637.5 m or 1.64 km,
    // and loads of 101 to 130 give 115.5.
    EXPECT_TRUE(first.contains(QRegularExpression(QStringLiteral("6.55 km\\s+1.64 km\\s+115.5")))) << first.toStdString(); // the cards
    const QString all = texts.join(QLatin1Char('\f'));
    // The highest distance is player 30's 5000 + 3000 m, and the team total is 30 * 6550 = 196500
    // m. Both leave out the splits. These texts may fall on any page, so the joined text is
    // searched.
    for (const char* want : {"PLAYER METRICS DETAIL (2 OF 2)", "PERFORMANCE INSIGHTS", "Highest Distance: 8.00 km", "Team Total Distance: 196.50 km",
                             "Average Load Score Per Player: 115.5 AU", "Full Session", "Rondo"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(want))) << want;
    const QRegularExpression header(QStringLiteral("Player\\s+Position\\s+Split"));
    const QRegularExpression line(QStringLiteral("Player \\d\\d\\s+Wing"));
    for (int p = 0; p < pages; ++p) {
        // 14:05 must appear in 12-hour form. The closing $ with the multiline option ties the page
        // total to the end of its line, so a total of 4 can't be satisfied by "Page 1 of 40".
        EXPECT_TRUE(texts[p].contains(QRegularExpression(QStringLiteral("Mar 1, 2026 • 2:05 PM\\s+Page %1 of %2$").arg(p + 1).arg(pages), QRegularExpression::MultilineOption))) << texts[p].toStdString();
        // Only pages holding player lines are checked for the table heading, since a page may
        // carry just the insights.
        if (texts[p].contains(line)) {
            EXPECT_TRUE(texts[p].contains(header)) << "page " << p + 1 << " continues a table without its header";
            EXPECT_TRUE(texts[p].contains(QStringLiteral("PLAYER METRICS DETAIL"))) << "page " << p + 1 << " continues a table without its title";
        }
    }

    const QString fonts = pdf::popplerRun("pdffonts", {path});
    for (const char* face : {"Barlow-Regular", "Barlow-Bold"}) {
        // An embedded subset has a tag and a plus sign before the font name, hence the optional
        // prefix. The match takes in the whole line so that the flag columns of pdffonts can be
        // searched for a "yes" next.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\w+\\+)?") + QString::fromLatin1(face) + QStringLiteral("\\s.*$"),
                                                             QRegularExpression::MultilineOption).match(fonts);
        ASSERT_TRUE(m.hasMatch()) << face << "\n" << fonts.toStdString();
        EXPECT_TRUE(m.captured(0).contains(QStringLiteral(" yes "))) << m.captured(0).toStdString();
    }
    // The logo in the header band and in every footer.
    std::vector<int> perPage(size_t(pages) + 1, 0);
    // The first two lines of the listing are the column titles and a rule, so mid(2) drops them.
    // Page numbers start at 1, which is why perPage has one slot more than there are pages.
    for (const QString& l : pdf::popplerRun("pdfimages", {QStringLiteral("-list"), path}).split(QLatin1Char('\n')).mid(2)) {
        const QStringList fields = l.simplified().split(QLatin1Char(' '));
        // The third column is the kind of image. Counting only "image" leaves out the soft mask
        // that a transparent logo adds as a row of its own. The bounds keep an unexpected page
        // number inside the vector.
        if (fields.size() > 2 && fields[2] == QLatin1String("image")) ++perPage[size_t(qBound(0, fields[0].toInt(), pages))];
    }
    EXPECT_EQ(perPage[1], 2);
    // The first two pages as images, for a look.
    QProcess::execute(QStandardPaths::findExecutable(QStringLiteral("pdftoppm")),
                      {QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-png"), QStringLiteral("-l"), QStringLiteral("2"), path,
                       test::outputDir() + QStringLiteral("/session_report")});
    // Pages after the first have only the footer logo, while page 1 has the header's as well.
    for (int p = 2; p <= pages; ++p) EXPECT_EQ(perPage[size_t(p)], 1) << p;
}

TEST(SessionPdfReport, CountsCardsAndTables) {
    if (const auto why = pdfReportMissing()) GTEST_SKIP() << *why;
    struct Case {
        const char* name;
        PdfReportFixture fixture;
        size_t columns;
        std::vector<const char*> present;
        std::vector<const char*> absent;
        const char* pattern;
    };
    // The edges of the layout. With no metric columns the heading line must end right after
    // "Split", and a single table carries no "(1 OF". With splits only, two players are enrolled
    // yet the count is 0, because it follows the full rows; the three cards and the insights then
    // show dashes without a unit.
    const Case cases[] = {
        {"one full row, no columns: one table of three columns", pdfReportFixture(1, true, false), 0,
         {"1 Player", "PLAYER METRICS DETAIL", "Average Load Score Per Player: 101.0 AU"}, {"(1 OF", "Players"}, "Player\\s+Position\\s+Split[ \\t]*\\n"},
        {"splits only: no summary rows", pdfReportFixture(2, false, true), 3,
         {"0 Players", "Highest Distance: —", "Team Total Distance: —", "Average Load Score Per Player: —"}, {" AU", "Full Session"},
         "AVG LOAD[^\\n]*\\s+—\\s+—\\s+—"},
    };
    for (const Case& c : cases) {
        // A new folder per case, as pdfReportWrite uses the same file name each time.
        QTemporaryDir dir;
        const QString all = pdf::pdfPageTexts(pdfReportWrite(dir, c.fixture, c.columns)).join(QLatin1Char('\f'));
        for (const char* want : c.present) EXPECT_TRUE(all.contains(QString::fromUtf8(want))) << c.name << ": " << want;
        for (const char* not_ : c.absent) EXPECT_FALSE(all.contains(QString::fromUtf8(not_))) << c.name << ": " << not_;
        EXPECT_TRUE(all.contains(QRegularExpression(QString::fromUtf8(c.pattern)))) << c.name << "\n" << all.toStdString();
    }
    EXPECT_EQ(ExportService::pdfPlayersLabel(0), "0 Players");
    EXPECT_EQ(ExportService::pdfPlayersLabel(1), "1 Player");
    EXPECT_EQ(ExportService::pdfPlayersLabel(2), "2 Players");
}

// The font half runs even where the Barlow faces are missing, since it points at an empty folder
// on purpose. The logo half needs the real fonts so that the logo is the only thing lacking, and
// so the skip stands between the two.
TEST(SessionPdfReport, MissingAssetsFailWithASentence) {
    QTemporaryDir empty;
    EXPECT_FALSE(QImage(ReportAssets::logoPath()).isNull()); // the logo is in the resources
    try {
        ReportAssets::load(empty.path(), ReportAssets::logoPath());
        ADD_FAILURE() << "no failure without fonts";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The report font Barlow Regular is missing from the assets.");
    }
    if (const auto why = pdfReportMissing()) GTEST_SKIP() << *why;
    try {
        ReportAssets::load(ReportAssets::fontFolder(), empty.filePath(QStringLiteral("logo.png")));
        ADD_FAILURE() << "no failure without the logo";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The report logo is missing from the assets.");
    }
}

class SessionPdfBackendTest : public test::DocumentsBackendTest {};

TEST_F(SessionPdfBackendTest, DemoSessionReportIsWrittenUnderItsName) {
    if (const auto why = pdfReportMissing()) GTEST_SKIP() << *why;
    // A fatal failure inside a helper returns from that helper only; this wrapper also ends the
    // test, so nothing below runs on a half-seeded backend.
    ASSERT_NO_FATAL_FAILURE(seedDemoAsCoach());
    const Json sessions = adminRows("sessions", "id session_players { player_id }", {{"name", {{"_eq", "U16 vs Eastgate Athletic"}}}});
    ASSERT_EQ(sessions.size(), 1u);
    const QString id = QString::fromStdString(sessions[0]["id"].get<std::string>());
    SessionContextService context(ClientSource(&svc::signedInClient));
    const SessionModel session = run(context.getSessionWithContext(id));
    ExportService service(std::make_shared<SessionDataService>(ClientSource(&svc::signedInClient)));
    // At this point the session has no data rows, so the export must fail with a message naming
    // the session instead of writing an empty report.
    EXPECT_EQ(test::expectThrows<std::runtime_error>(service.generateSessionPDF(id, {}, DistanceUnit::meters, pdfReportColumns(4), session, SpeedUnit::kmh)),
              "No session data found for session " + id.toStdString());
    // One full row of 4000 m for each enrolled player, which makes every average 4000.0 m as well.
    for (const Json& p : sessions[0]["session_players"])
        insertRow("session_data", {{"session_id", sessions[0]["id"]}, {"player_id", p["player_id"]}, {"full_or_drill", "FULL"}, {"total_distance_m", 4000}});
    const QString path = run(service.generateSessionPDF(id, {}, DistanceUnit::meters, pdfReportColumns(4), session, SpeedUnit::kmh));
    // Only the start and the extension are checked; what follows the underscore is left open.
    EXPECT_TRUE(path.startsWith(documents.path() + QStringLiteral("/Korvane Exports/U16 vs Eastgate Athletic_"))) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral(".pdf")));
    const QString text = pdf::pdfPageTexts(path).value(0);
    EXPECT_TRUE(text.contains(QStringLiteral("U16 vs Eastgate Athletic")));
    EXPECT_TRUE(text.contains(QStringLiteral("4000.0 m")));
}

} // namespace
} // namespace kv
