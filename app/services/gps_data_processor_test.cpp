/*
 * Checks the path of an import file from header detection to parsed rows. Detection is tested on
 * fixture files and on hand-written header lists, dispatch on one fixture per vendor, and the pod
 * reader on a file generated in a temporary directory. The asynchronous calls go through
 * test::runTask, which gives the task's result or lets its exception out.
 */
#include "app/services/gps_data_processor.h"
#include "platform/testing/test_output.h"

#include "platform/base/date_time.h"
#include "platform/testing/run_task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace kv {
namespace {

QString processorFixture(const char* name) {
    return test::sourcePath("app/services/gps_data_processing/testdata/") + QLatin1String(name);
}

std::vector<QString> headersOfText(const QByteArray& text) {
    // The length is passed explicitly so that zero bytes inside the text do not end it early; the
    // binary log case depends on this.
    return GPSCoreProcessor::readCsvText(std::string_view(text.constData(), size_t(text.size())), false).columnNames();
}

std::vector<QString> headersOfFixture(const char* name) {
    QFile f(processorFixture(name));
    // EXPECT is used because ASSERT macros need a function that returns void. An unopened fixture
    // is recorded as a failure even in a case that expects no provider.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return headersOfText(f.readAll());
}

// The cases fix the precedence between headers. HML Distance alone means STATSports, but beside
// "Distance (metres)" it means Catapult, and among the summary export's columns it means nothing.
// Matching is case-sensitive, as "distance (km)" shows. The Catapult fixture is detected as
// playerTek although the dispatch test reads it as catapult, so detection and the choice of reader
// are tested apart.
TEST(GPSDataProcessorTest, DetectionByHeaders) {
    struct Case {
        const char* name;
        std::vector<QString> headers;
        std::optional<GPSProvider> provider;
    } cases[] = {
        {"STATSports export", headersOfFixture("statsports_session.csv"), GPSProvider::statSports},
        {"STATSports export with byte-order mark", headersOfFixture("statsports_bom.csv"), GPSProvider::statSports},
        {"Catapult export", headersOfFixture("catapult_splits.csv"), GPSProvider::playerTek},
        {"PlayerTek export", headersOfFixture("playertek_session.csv"), GPSProvider::playerTek},
        {"summary export (it has HML Distance too)", headersOfFixture("summary_export.csv"), std::nullopt},
        {"summary export pair", {"Name", "Player Display Name", "Total Time", "Distance Total", "HML Distance"}, std::nullopt},
        {"kilometres before Player Load", {"Distance (km)", "Player Load"}, GPSProvider::playerTek},
        {"metres before HML Distance", {"Distance (metres)", "HML Distance"}, GPSProvider::catapult},
        {"Catapult by Power Plays", {"Player Name", "Power Plays"}, GPSProvider::catapult},
        {"HML Distance alone", {"HML Distance"}, GPSProvider::statSports},
        {"single blank zone header", {"Distance in Speed Zone 4 (km)"}, std::nullopt},
        {"lower-case kilometres", {"distance (km)"}, std::nullopt},
        {"raw pod CSV", headersOfText("$06:53:10.100,0.436,0.925,0.003,-26.092,27.776,0.09*\n"), std::nullopt},
        {"binary log", headersOfText(QByteArray("\x01\x00\x10\xff\xfe,\x00\x07\n\x02", 10)), std::nullopt},
        {"unknown file", {"Foo", "Bar"}, std::nullopt},
        {"empty file", headersOfText(""), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detectGpsProviderFromHeaders(c.headers), c.provider);
    }
}

// The expected data_source shows which reader or family ran, since the row count alone could not
// tell Catapult from PlayerTek: both fixtures give two rows.
TEST(GPSDataProcessorTest, DispatchToTheReaders) {
    struct Case {
        GPSProvider provider;
        const char* file;
        size_t rows;
        const char* dataSource;
    } cases[] = {
        {GPSProvider::statSports, "statsports_session.csv", 4, "statsports"},
        {GPSProvider::catapult, "catapult_splits.csv", 2, "catapult"},
        {GPSProvider::playerTek, "playertek_session.csv", 2, "playertek"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto rows =
            test::runTask(GPSDataProcessor::processProviderExport(processorFixture(c.file), "s1", c.provider));
        // This has to stop the test on a mismatch, because the lines below index rows[0].
        ASSERT_EQ(rows.size(), c.rows);
        EXPECT_EQ(rows[0].data_source, c.dataSource);
        EXPECT_EQ(rows[0].session_id, "s1");
    }
    // Naming a split picks that part of the export: one row of 400 m for "Drill 10", where the
    // call without a split gave two rows.
    const auto drill = test::runTask(GPSDataProcessor::processProviderExport(
        processorFixture("catapult_splits.csv"), "s1", GPSProvider::catapult, std::nullopt, QStringLiteral("Drill 10")));
    ASSERT_EQ(drill.size(), 1u);
    EXPECT_EQ(drill[0].total_distance_m, 400.0);
}

TEST(GPSDataProcessorTest, PodRawFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("log.csv");
    {
        // The inner block closes the file through the QFile destructor, so the samples are written
        // out before the reader opens the path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Writes 50 samples 100 ms apart, from 06:00:00.000 to 06:00:04.900. For i = 37 the
        // seconds are 37 / 10 = 3, padded to 03, and the milliseconds 37 % 10 * 100 = 700.
        for (int i = 0; i < 50; ++i)
            f.write(QStringLiteral("$06:00:%1.%2,0.1,0.2,1.0,51.5,-0.1,3.0*\n")
                        .arg(i / 10, 2, 10, QLatin1Char('0'))
                        .arg(i % 10 * 100, 3, 10, QLatin1Char('0'))
                        .toUtf8());
    }
    const auto unmapped = test::runTask(GPSDataProcessor::processProviderExport(path, "s1", GPSProvider::korvane));
    ASSERT_EQ(unmapped.size(), 1u);
    // Without a map the row carries an empty player id, which ImportRowPreparer::add later rejects
    // as unmapped.
    EXPECT_EQ(unmapped[0].player_id, QString());
    EXPECT_EQ(unmapped[0].session_id, "s1");
    const auto mapped = test::runTask(GPSDataProcessor::processProviderExport(
        path, "s1", GPSProvider::korvane, PlayerIdMap{{"Anna", "p-anna"}, {"Ben", "p-ben"}}));
    ASSERT_EQ(mapped.size(), 1u);
    EXPECT_EQ(mapped[0].player_id, "p-anna"); // the first entry of the map

    // A missing file fails with the same exception type as a file without samples.
    EXPECT_THROW(test::runTask(GPSDataProcessor::processProviderExport(dir.filePath("none.csv"), "s1",
                                                                       GPSProvider::korvane)),
                 FormatException);
    const QString empty = dir.filePath("empty.csv");
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("# no samples\n");
    }
    // A try block takes the place of EXPECT_THROW because the message is compared too; ADD_FAILURE
    // covers the case where nothing is thrown.
    try {
        test::runTask(GPSDataProcessor::processProviderExport(empty, "s1", GPSProvider::korvane));
        ADD_FAILURE() << "no failure";
    } catch (const FormatException& e) {
        EXPECT_STREQ(e.what(), "No valid data points found in file");
    }
}

} // namespace
} // namespace kv
