/*
 * Feeds small CSV files and single JSON cells to the STATSports, Catapult-family and summary
 * export readers and pins down the SessionDataModel rows, warnings and exceptions that come back.
 * Whole-file tests take a stored fixture or write bytes into a temporary directory, run the
 * reader's coroutine to its end with test::runTask, then compare rows in file order. Cell and zone
 * tests call the static helpers directly with column names and a matching row. Log expectations go
 * through ReaderLogCapture, which replaces the process-wide Qt message handler and shares one
 * static list, so a capture must exist before the call whose messages it checks.
 */
#include "app/models/import_quality_flag.h"
#include "platform/testing/test_output.h"
#include "app/services/gps_data_processing/catapult_family_parser.h"
#include "app/services/gps_data_processing/gps_core_processor.h"
#include "app/services/gps_data_processing/statsports_parser.h"
#include "app/models/vendor_coverage.h"
#include "platform/base/date_time.h"
#include "platform/testing/run_task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <limits>

namespace kv {
namespace {

// Resolves against the source tree, so the fixtures are read where they are kept and the tests do
// not depend on the working directory.
QString fixture(const char* name) {
    return test::sourcePath("app/services/gps_data_processing/testdata/") + QLatin1String(name);
}

// Collects the debug lines written while it lives.
class ReaderLogCapture {
public:
    // The list is static and outlives each capture, so it is emptied here; otherwise a later test
    // could match a line logged by an earlier one. For the same reason a second capture made while
    // one is alive would wipe the first one's lines.
    ReaderLogCapture() { previous_ = qInstallMessageHandler(&ReaderLogCapture::collect); lines().clear(); }
    // Puts back whatever handler was active before, so messages after the test go to their usual
    // place again.
    ~ReaderLogCapture() { qInstallMessageHandler(previous_); }
    // Static because qInstallMessageHandler takes a plain function pointer, which leaves collect()
    // without an object to store into. The function-local list is built on first use.
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    // Matches the start of a message only, so tests can name the fixed part and leave out a tail
    // such as an exception's text. A phrase in the middle of a message is not found.
    bool has(const QString& start) const {
        for (const QString& l : lines())
            if (l.startsWith(start)) return true;
        return false;
    }

private:
    // Takes messages of every severity and does not pass them on to the previous handler, so
    // nothing logged during a capture reaches the console.
    static void collect(QtMsgType, const QMessageLogContext&, const QString& msg) { lines() << msg; }
    QtMessageHandler previous_;
};

// Json::parse throws on malformed text, so a typing error in an expected value fails the test
// instead of comparing as something else.
Json J(const char* text) { return Json::parse(text); }

// Separates three outcomes for a cell: a converted value, nullopt for content that is not of the
// wanted kind, and an exception for a number that cannot become an integer.
TEST(GPSCoreProcessorTest, CellConversions) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A comma is accepted only where it groups thousands: "1,234,567" is 1234567, while "7,5" and
    // "12,34" give nullopt instead of 75 and 1234. Blanks around the number are ignored, and a
    // JSON true is not taken as 1.
    struct DoubleCase {
        Json cell;
        std::optional<double> want;
    } doubles[] = {
        {nullptr, std::nullopt}, {5, 5.0}, {2.5, 2.5}, {"6,512.4", 6512.4}, {" 7.5 ", 7.5}, {"1,234,567", 1234567.0},
        {"7,5", std::nullopt}, {"12,34", std::nullopt}, {"abc", std::nullopt}, {true, std::nullopt}, {"", std::nullopt},
    };
    // The trace adds the cell's JSON text to a failure, which also shows whether the case was the
    // number 5 or the text "5".
    for (const auto& c : doubles) {
        SCOPED_TRACE(c.cell.dump());
        EXPECT_EQ(GPSCoreProcessor::parseDouble(c.cell), c.want);
    }
    // Numeric cells are cut toward zero, so 7.9 gives 7 and -7.9 gives -7. Text must already be a
    // whole number: "7.0" gives nullopt although the number 7.0 would convert.
    struct IntCase {
        Json cell;
        std::optional<int64_t> want;
    } ints[] = {
        {7, 7}, {7.9, 7}, {-7.9, -7}, {"1,200", 1200}, {" 12 ", 12}, {"7.0", std::nullopt}, {"x", std::nullopt},
        {nullptr, std::nullopt}, {false, std::nullopt},
    };
    for (const auto& c : ints) {
        SCOPED_TRACE(c.cell.dump());
        EXPECT_EQ(GPSCoreProcessor::parseIntValue(c.cell), c.want);
    }
    // NaN has no integer value, so it throws instead of passing as an empty cell. Callers that
    // convert a whole row must be ready to lose that row.
    EXPECT_THROW(GPSCoreProcessor::parseIntValue(Json(nan)), FormatException);
    // 1e300 is finite but far beyond the int64_t range of about 9.2e18, and it takes the same
    // exception path as NaN.
    EXPECT_THROW(GPSCoreProcessor::parseIntValue(Json(1e300)), FormatException);
    // Text is trimmed and compared without regard to case. An integer counts as true when it is
    // not zero, so 3 is true, but the real 1.0 is nullopt: the cell's JSON type matters as well as
    // its value.
    struct BoolCase {
        Json cell;
        std::optional<bool> want;
    } bools[] = {
        {"Yes", true}, {" no ", false}, {"1", true}, {"FALSE", false}, {0, false}, {3, true}, {true, true},
        {"maybe", std::nullopt}, {1.0, std::nullopt}, {nullptr, std::nullopt},
    };
    for (const auto& c : bools) {
        SCOPED_TRACE(c.cell.dump());
        EXPECT_EQ(GPSCoreProcessor::parseBool(c.cell), c.want);
    }
}

// Dropping the value silently would look like an empty cell, so the refusal has to leave a message
// that quotes the text as found in the file.
TEST(GPSCoreProcessorTest, DecimalCommaIsLeftOutWithAWarning) {
    ReaderLogCapture log;
    EXPECT_EQ(GPSCoreProcessor::parseDouble(Json("7,5")), std::nullopt);
    EXPECT_TRUE(log.has("Number \"7,5\" left out: its comma is not a thousands separator"));
}

TEST(GPSCoreProcessorTest, ZoneAndHeartRateReadings) {
    const std::vector<std::string> km = {"Distance (metres)", "Distance (km)"};
    // The metres cell is blank, so the kilometres cell is used: 5.2 * 1000 = 5200.
    EXPECT_EQ(GPSCoreProcessor::distanceInMetres(km, {Json(""), Json("5.2")}, km[0], km[1]), 5200.0);
    // Both cells hold the same distance here. The expected value is exact, so a reader that added
    // the two or scaled the metres would fail.
    EXPECT_EQ(GPSCoreProcessor::distanceInMetres(km, {Json("7250"), Json("7.25")}, km[0], km[1]), 7250.0);
    // The row has one cell for two columns. A missing trailing cell reads like a blank one, and
    // with neither unit present the result is nullopt, not 0.
    EXPECT_EQ(GPSCoreProcessor::distanceInMetres(km, {Json("")}, km[0], km[1]), std::nullopt);

    const std::vector<std::string> power = {"Distance in Power Zone: 20 - 25 w/kg  (metres)",
                                            "Distance in Power Zone: 25 - 30 w/kg  (metres)",
                                            "Distance in Power Zone: > 50 w/kg  (km)"};
    // The 20 - 25 zone lies below the threshold and is left out. The rest is 120 m plus 0.015 km,
    // so 120 + 15 = 135 m; the unit is taken per column from its name.
    EXPECT_EQ(GPSCoreProcessor::hmldFromPowerZones(power, {Json("300"), Json("120"), Json("0.015")}), 135.0);
    // Only the zone below the threshold has a cell, so there is no high-power reading at all,
    // which must stay distinct from a measured 0.
    EXPECT_EQ(GPSCoreProcessor::hmldFromPowerZones(power, {Json("300")}), std::nullopt);

    // The "other" label and the zone without a count add nothing: the Catapult fixture further
    // down has just the first and third of these zones with the same counts, and its load is 90
    // too.
    EXPECT_EQ(GPSCoreProcessor::collisionLoadFromZones(
                  J(R"J({"3 - 5 G":{"count":10},"> 20 G":{"count":2},"other":{"count":5},"5 - 10 G":{}})J")),
              90.0);
    // An empty object and no object both mean there was nothing to weigh, so neither yields a load
    // of 0.
    EXPECT_EQ(GPSCoreProcessor::collisionLoadFromZones(Json::object()), std::nullopt);
    EXPECT_EQ(GPSCoreProcessor::collisionLoadFromZones(std::nullopt), std::nullopt);

    const std::vector<std::string> hr = {"Hr Load", "Hr Max (bpm)", "Time In Red Zone (min)"};
    // Exports write 0 in heart-rate columns when nothing was measured, so "0", "0.0" and a blank
    // together count as no data.
    EXPECT_FALSE(GPSCoreProcessor::hasHeartRateData(hr, {Json("0"), Json("0.0"), Json("")}));
    EXPECT_EQ(GPSCoreProcessor::heartRateZoneTimes(hr, {Json("0"), Json("0.0"), Json("")}), std::nullopt);
    const std::vector<std::string> zones = {"Hr Load", "Time in 60% - 75% Max HR (secs)", "Time in 96% - 100% Max HR (secs)"};
    // One zone time above zero is enough for the row to count as having heart-rate data, even with
    // a load of 0.
    EXPECT_TRUE(GPSCoreProcessor::hasHeartRateData(zones, {Json("0"), Json("300"), Json("")}));
    // The blank 96% - 100% zone is left out of the object instead of being stored as 0 seconds,
    // and the label is what remains of the column name without "Time in" and the unit.
    EXPECT_EQ(GPSCoreProcessor::heartRateZoneTimes(zones, {Json("0"), Json("300"), Json("")}),
              J(R"J({"60% - 75% Max HR":{"seconds":300.0}})J"));
}

TEST(GPSCoreProcessorTest, RowMapKeys) {
    const std::vector<std::string> columns = {"Top Speed Km H", "HMLD Distance", "Load Score", "HSR Distance",
                                              "Sprint Distance", "% Max", " BIP "};
    // Five cells stand against seven columns, so "% Max" and " BIP " get no key at all. The other
    // names become lower case with underscores for spaces, which are the keys convertToSessionData
    // looks up.
    const Json map = GPSCoreProcessor::parseRowToMap(columns, {Json(30), Json(800), Json(55), Json(300), Json(90)});
    EXPECT_EQ(map, J(R"J({"top_speed_km_h":30,"hmld_distance":800,"load_score":55,"hsr_distance":300,"sprint_distance":90})J"));
    const SessionDataModel r = GPSCoreProcessor::convertToSessionData(map, "s1", {});
    EXPECT_EQ(r.hmld_distance_m, 800.0);
    EXPECT_EQ(r.hsr_distance_m, 300.0);
    EXPECT_EQ(r.sprint_distance_m, 90.0);
    // The map does hold load_score 55, yet the model's field stays unset: the conversion does not
    // carry this column over.
    EXPECT_EQ(r.load_score, std::nullopt);
    // With an empty id map the player stays unresolved, and the conversion reports that through an
    // empty id instead of failing.
    EXPECT_EQ(r.player_id, QString());
    // A missing surname becomes the word "null" in the lookup key. An id map meant to match such a
    // row has to contain "Anna null", so changing this changes which players are found.
    EXPECT_EQ(GPSCoreProcessor::playerKeyOf(J(R"J({"player_name":"Anna"})J")), "Anna null");
    EXPECT_EQ(GPSCoreProcessor::playerKeyOf(J(R"J({"player_name":"Anna","player_surname":"Berg"})J")), "Anna Berg");
    // A player_id cell wins over the name parts and is trimmed before use, so " Anna Berg " finds
    // the entry "Anna Berg".
    EXPECT_EQ(GPSCoreProcessor::playerKeyOf(J(R"J({"player_id":" Anna Berg ","player_name":"x"})J")), "Anna Berg");
}

TEST(GPSCoreProcessorTest, SummaryExportRowsWarningsAndUnmatchedPlayers) {
    ReaderLogCapture log;
    // Cara is in the map on purpose: her row is missing from the result because it fails to
    // convert, not because her player is unknown.
    const PlayerIdMap ids{{"Anna Berg", "p-anna"}, {"Cara Dunn", "p-cara"}, {"Ben Cole", "p-ben"}};
    const RawExportResult r = GPSCoreProcessor::readRawExport(fixture("summary_export.csv"), "s1", ids);
    // Anna, Zed (not in the map) and Ben; Cara's row fails to convert.
    ASSERT_EQ(r.rows.size(), 3u);
    const SessionDataModel& anna = r.rows[0];
    EXPECT_EQ(anna.session_id, "s1");
    EXPECT_EQ(anna.player_id, "p-anna");
    EXPECT_EQ(anna.total_distance_m, 6512.4);
    // 13.5 m/s triggers the validation warning checked below, but the row and the value are kept.
    // Validation here reports and does not filter.
    EXPECT_EQ(anna.max_speed_ms, 13.5);
    EXPECT_EQ(anna.hmld_distance_m, 1200.0);
    EXPECT_EQ(anna.hsr_distance_m, 450.0);
    EXPECT_EQ(anna.sprint_distance_m, 120.0);
    EXPECT_EQ(anna.accelerations_3ms, 14);
    EXPECT_EQ(anna.ball_in_play, true);
    EXPECT_EQ(anna.above_90_percent_max, 1);
    // The word comes from the HMLD rate through the bands of intensityOf: below 10 m/min is GREEN,
    // below 15 is AMBER, and anything from 15 up is RED.
    EXPECT_EQ(anna.session_intensity, "RED");
    EXPECT_EQ(anna.session_type, "Match");
    EXPECT_EQ(anna.load_score, std::nullopt);
    // The summary export leaves the vendor tag and the raw detail unset, unlike the STATSports and
    // Catapult readers, which fill both.
    EXPECT_EQ(anna.data_source, std::nullopt);
    EXPECT_EQ(anna.detailed_metrics, std::nullopt);
    // Zed is not in the map: his row is kept with an empty player_id, in file
    // order, and named among the unmatched; the import execution refuses it visibly.
    const SessionDataModel& zed = r.rows[1];
    EXPECT_EQ(zed.player_id, QString());
    EXPECT_EQ(zed.session_id, "s1");
    EXPECT_EQ(zed.total_distance_m, 5000.0);
    // Zed's cell says no and Ben's, checked below, says nothing usable; false and nullopt must not
    // be merged.
    EXPECT_EQ(zed.ball_in_play, false);
    const SessionDataModel& ben = r.rows[2];
    EXPECT_EQ(ben.player_id, "p-ben");
    EXPECT_EQ(ben.total_distance_m, 4500.5);
    EXPECT_EQ(ben.ball_in_play, std::nullopt);
    // Numbering starts at 2 because the header is row 1, so the second data row is reported as 3.
    EXPECT_EQ(r.unmatched, (std::vector<UnmatchedExportRow>{{3, "Zed Young"}}));
    EXPECT_TRUE(log.has("Row 2 validation warnings: Max speed exceeds human capability: 13.50 m/s"));
    EXPECT_TRUE(log.has("Error processing row 5: "));
    // Zed's row is valid apart from its unknown player, and an unknown player is reported through
    // the unmatched list, not as a validation warning.
    EXPECT_FALSE(log.has("Row 3: "));
    // The count agrees with the rows returned.
    EXPECT_TRUE(log.has("Successfully processed 3 records"));
    // The coroutine must give the same number of rows as the direct call, since it returns the
    // rows without the unmatched list.
    EXPECT_EQ(test::runTask(GPSCoreProcessor::processRawExport(fixture("summary_export.csv"), "s1", ids)).size(), 3u);

    // No map at all: every row that converts is kept, none with a player.
    const RawExportResult none = GPSCoreProcessor::readRawExport(fixture("summary_export.csv"), "s1", {});
    ASSERT_EQ(none.rows.size(), 3u);
    for (const SessionDataModel& row : none.rows) EXPECT_EQ(row.player_id, QString());
    // Three and not four: a row that fails to convert is in neither list, so unmatched entries
    // always belong to rows that were kept in this file.
    EXPECT_EQ(none.unmatched.size(), 3u);

    const auto rows = test::runTask(GPSCoreProcessor::processRawExport(fixture("summary_no_display.csv"), "s1",
                                                                       PlayerIdMap{{"Anna Berg", "p-anna"}}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].player_id, "p-anna");
    EXPECT_EQ(rows[0].total_distance_m, 3000.0);
}

// Three kinds of unusable file go through all the readers. The parse functions must throw
// FormatException, while the split listing must answer with an empty list.
TEST(GPSCoreProcessorTest, FileFailures) {
    QTemporaryDir dir;
    const QString empty = dir.filePath("empty.csv");
    const QString latin1 = dir.filePath("latin1.csv");
    {
        // The block ends before any reader runs, so both files are closed and their bytes are on
        // disk.
        QFile f(empty);
        // Opening for writing creates the file, and nothing is written to it, which gives a file
        // that exists with zero bytes.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QFile g(latin1);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        // The byte 0xE9 opens a three-byte UTF-8 sequence, but a comma follows instead of a
        // continuation byte, so strict decoding has to fail.
        g.write("Player Display Name,Distance Total\nJos\xe9,100\n");
    }
    struct Case {
        QString path;
        const char* error;
    } cases[] = {
        {dir.filePath("missing.csv"), "CSV file not found: "},
        {empty, "CSV file is empty"},
        {latin1, "CSV file is not UTF-8 text: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        ReaderLogCapture log;
        try {
            test::runTask(GPSCoreProcessor::processRawExport(c.path, "s1", {}));
            // Reached only when nothing was thrown. Without it a reader that quietly returned rows
            // would pass the test.
            ADD_FAILURE() << "no failure";
        } catch (const FormatException& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QLatin1String(c.error))) << e.what();
        }
        // Checked before the vendor readers run below, so the line can only come from the summary
        // export reader.
        EXPECT_TRUE(log.has("Error processing GPS CSV: "));
        EXPECT_THROW(test::runTask(STATSportsParser::parseSTATSportsCSV(c.path, "s1")), FormatException);
        EXPECT_THROW(test::runTask(CatapultFamilyParser::parse(c.path, "s1", std::nullopt, CatapultFamilyProvider::catapult)),
                     FormatException);
        // Split names serve to offer a choice, so an unreadable file yields no choices here and
        // its error is left to parse, which throws.
        EXPECT_TRUE(test::runTask(CatapultFamilyParser::splits(c.path)).empty());
    }
}

// "1:05:30" is 3600 + 300 + 30 = 3930 seconds, and two parts are minutes and seconds, so "45:00"
// is 2700. A lone number or a fractional second gives zero for the whole text; no part of it is
// used.
TEST(STATSportsParserTest, TimeTexts) {
    struct Case {
        const char* text;
        int64_t seconds;
    } cases[] = {{"1:05:30", 3930}, {"45:00", 2700}, {"90", 0}, {"", 0}, {"1:02:03.5", 0}, {" 1:00:00 ", 3600}, {"a:b", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(STATSportsParser::parseTime(c.text).inSeconds(), c.seconds);
    }
    // Made after the table loop, so the list holds only messages from the one call that follows.
    ReaderLogCapture log;
    STATSportsParser::parseTime("1:02:03.5");
    EXPECT_TRUE(log.has("Error parsing STATSports time: 1:02:03.5 - "));
}

TEST(STATSportsParserTest, SessionExport) {
    ReaderLogCapture log;
    const PlayerIdMap ids{{"Anna Berg", "p-anna"}, {"Chris Doe", "p-chris"}};
    const auto rows = test::runTask(STATSportsParser::parseSTATSportsCSV(fixture("statsports_session.csv"), "s1", ids));
    // The count is asserted, not just expected, because the rows are indexed below and a shorter
    // vector would be read past its end.
    ASSERT_EQ(rows.size(), 4u); // the blank line is no player

    const SessionDataModel& a = rows[0];
    EXPECT_EQ(a.player_id, "p-anna"); // blanks around the name
    EXPECT_EQ(a.data_source, "statsports");
    // "1:05:30" style times end up as seconds; 3930 s is 65.5 minutes, the divisor of the
    // per-minute values below.
    EXPECT_EQ(a.time_on_pitch_seconds, 3930);
    EXPECT_EQ(a.total_distance_m, 7654.3);
    EXPECT_EQ(a.distance_per_min, 116.9);
    EXPECT_EQ(a.max_speed_ms, 8.4);
    EXPECT_EQ(a.hmld_distance_m, 1310.0);
    // Written as the same expression the value should follow, and compared with EXPECT_DOUBLE_EQ
    // because a different order of operations may change the last bits.
    EXPECT_DOUBLE_EQ(*a.hmld_percentage, 1310.0 / 7654.3 * 100.0);
    // 1310 m over 65.5 minutes is 20 m/min, which is at or above 15 and therefore gives RED on the
    // next line.
    EXPECT_DOUBLE_EQ(*a.hmld_per_min, 20.0);
    EXPECT_EQ(a.session_intensity, "RED");
    EXPECT_EQ(a.activity_distance_2ms, 3200.5);
    EXPECT_DOUBLE_EQ(*a.activity_percentage, 3200.5 / 7654.3 * 100.0);
    // Zones 5 and 6 together: 420.5 + 110.25 = 530.75. The sprint distance is zone 6 alone, so it
    // is contained in this figure and must not be added to it.
    EXPECT_EQ(a.hsr_distance_m, 530.75);
    EXPECT_EQ(a.sprint_distance_m, 110.25);
    // What remains of the HML distance after high-speed running: 1310 - 530.75 = 779.25.
    EXPECT_EQ(a.explosive_distance_m, 779.25);
    EXPECT_EQ(a.hsr_efforts, 14);
    EXPECT_EQ(a.sprint_efforts, 5);
    // 17 equals the three acceleration zone counts listed in the detail below, 12 + 4 + 1.
    EXPECT_EQ(a.accelerations_3ms, 17);
    EXPECT_DOUBLE_EQ(*a.accelerations_per_min, 17.0 / 65.5);
    EXPECT_EQ(a.decelerations_3ms, 15);
    EXPECT_EQ(a.power_play_count, 5);
    EXPECT_EQ(a.impact_count, 6);
    EXPECT_EQ(a.max_acceleration, 4.1);
    EXPECT_EQ(a.session_type, "Match");
    EXPECT_EQ(a.speed_zone_distribution, J(R"J({"zone_5":{"distance_m":420.5},"zone_6":{"distance_m":110.25}})J"));
    // The row is const, so a copy is taken from which the raw cells can be removed; the rest is
    // then small enough to compare as a whole.
    Json detail = *a.detailed_metrics;
    const Json raw = detail["raw"];
    detail.erase("raw");
    const Json wantDetail = J(R"J({"provider":"statsports","zone_mapping":{"hsr_distance_m":"distance zones 5-6",
        "sprint_distance_m":"distance zone 6","activity_distance_2ms":"distance zones 2-6",
        "hmld_distance_m":"HML Distance (25.5 W/kg)"},"session_type":"Match","duration_seconds":3930,
        "hsr_efforts_relative":9,"sprint_efforts_relative":3,"collisions":6,"accel_zone4":12,"accel_zone5":4,
        "accel_zone6":1})J");
    // Comparing the dumped text is stricter than comparing the values: Json treats 3930 and 3930.0
    // as equal, but their text differs, so a change of number type shows up here.
    EXPECT_EQ(detail.dump(), wantDetail.dump());
    EXPECT_EQ(raw.size(), 23u);
    EXPECT_EQ(raw["Player Display Name"], " Anna Berg ");
    EXPECT_EQ(raw["Total Distance"], "7,654.3"); // quoted: stays text
    // This cell is unquoted, so it was turned into a number on reading. The quoted distance above
    // kept its text, and the typed field still came out as 7654.3.
    EXPECT_EQ(raw["Max Speed"], 8.4);
    EXPECT_EQ(raw["Collisions"], 6);

    const SessionDataModel& c = rows[1];
    EXPECT_EQ(c.player_id, "p-chris");
    EXPECT_EQ(c.time_on_pitch_seconds, 2700);
    // Zone 6 has no value in this row, so high-speed running is zone 5 alone, while the sprint
    // distance stays unset instead of becoming 0.
    EXPECT_EQ(c.hsr_distance_m, 350.0);
    EXPECT_EQ(c.sprint_distance_m, std::nullopt);
    EXPECT_EQ(c.speed_zone_distribution, J(R"J({"zone_5":{"distance_m":350}})J"));
    EXPECT_EQ(c.explosive_distance_m, 0.0); // HML below HSR
    EXPECT_EQ(c.session_intensity, "GREEN");
    EXPECT_EQ(c.impact_count, std::nullopt);
    // The collisions key is present with a null value, whereas the relative effort key in the next
    // check is absent altogether. Readers of the detail must handle both forms.
    EXPECT_EQ((*c.detailed_metrics)["collisions"], nullptr);
    // Uses contains because indexing a const Json object with a key it lacks is not allowed.
    EXPECT_FALSE(c.detailed_metrics->contains("hsr_efforts_relative"));
    EXPECT_EQ(c.power_play_count, 2);

    const SessionDataModel& e = rows[2];
    EXPECT_EQ(e.player_id, QString()); // not in the map
    EXPECT_EQ(e.time_on_pitch_seconds, std::nullopt); // "90" is no time
    // Without a usable time there is no divisor, so both per-minute values stay unset, and with no
    // rate there is no intensity either. Counts such as the 0 accelerations do not depend on time
    // and are kept.
    EXPECT_EQ(e.hmld_per_min, std::nullopt);
    EXPECT_EQ(e.accelerations_per_min, std::nullopt);
    EXPECT_EQ(e.accelerations_3ms, 0);
    EXPECT_EQ(e.activity_percentage, 0.0);
    EXPECT_EQ(e.session_intensity, std::nullopt);
    EXPECT_EQ((*e.detailed_metrics)["duration_seconds"], nullptr);

    const SessionDataModel& g = rows[3];
    EXPECT_EQ(g.total_distance_m, std::nullopt); // "7,5": a decimal comma, not 75
    EXPECT_EQ(g.time_on_pitch_seconds, std::nullopt);
    EXPECT_TRUE(log.has("Number \"7,5\" left out"));
    // Counts the rows returned, including the one without a known player and the one whose
    // distance was refused.
    EXPECT_TRUE(log.has("Successfully processed 4 STATSports records"));

    // Without a map every row is kept with no player.
    const auto unmapped = test::runTask(STATSportsParser::parseSTATSportsCSV(fixture("statsports_session.csv"), "s1"));
    ASSERT_EQ(unmapped.size(), 4u);
    EXPECT_EQ(unmapped[0].player_id, QString());
}

TEST(STATSportsParserTest, ByteOrderMarkAndMissingColumns) {
    const ImportTable bom = GPSCoreProcessor::readCsvFile(fixture("statsports_bom.csv"), true);
    // The byte order mark has to be removed on reading. Left in place it would become part of the
    // first column's name, and the player column would no longer be found by name.
    EXPECT_EQ(bom.columns.front(), "Player Display Name");
    const auto rows = test::runTask(
        STATSportsParser::parseSTATSportsCSV(fixture("statsports_bom.csv"), "s1", PlayerIdMap{{"Anna Berg", "p-anna"}}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].player_id, "p-anna");
    // Exactly 15 m/min sits on the border, and the next line shows it belongs to RED, since AMBER
    // ends below 15.
    EXPECT_EQ(rows[0].hmld_per_min, 15.0);
    EXPECT_EQ(rows[0].session_intensity, "RED");

    const auto minimal = test::runTask(STATSportsParser::parseSTATSportsCSV(fixture("statsports_minimal.csv"), "s1"));
    ASSERT_EQ(minimal.size(), 1u);
    EXPECT_EQ(minimal[0].total_distance_m, 6000.0);
    EXPECT_EQ(minimal[0].time_on_pitch_seconds, 3600);
    EXPECT_EQ(minimal[0].impact_count, std::nullopt);
    // Columns missing from the file leave their fields unset, yet the activity percentage below is
    // 0.0: with a total distance and no zones it is computed from nothing covered.
    EXPECT_EQ(minimal[0].hsr_distance_m, std::nullopt);
    EXPECT_EQ(minimal[0].speed_zone_distribution, std::nullopt);
    EXPECT_EQ(minimal[0].activity_percentage, 0.0);
}

// Guards the path for many rows: 20000 records must all arrive, and the last one must still line
// up with its own cells.
TEST(STATSportsParserTest, LargeExport) {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.csv");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Player Display Name,Session Date,Total Time,Total Distance,HML Distance,Collisions\n");
        // The distance is written in quotes, so it arrives as text and passes through the text
        // conversion for each row, not as a ready number.
        for (int i = 0; i < 20000; ++i)
            f.write(QStringLiteral("Player %1,2024-05-18,1:30:00,\"%2.5\",%3,%4\n").arg(i).arg(5000 + i).arg(900).arg(i % 9).toUtf8());
    }
    const auto rows = test::runTask(STATSportsParser::parseSTATSportsCSV(path, "s1"));
    ASSERT_EQ(rows.size(), 20000u);
    // The last row has i = 19999, so its distance is 5000 + 19999 with ".5" behind it.
    EXPECT_EQ(rows.back().total_distance_m, 24999.5);
    EXPECT_EQ(rows.back().impact_count, 19999 % 9);
    EXPECT_EQ(rows.back().time_on_pitch_seconds, 5400);
}

TEST(CatapultFamilyParserTest, WholeSessionRows) {
    ReaderLogCapture log;
    // No split is named, so only rows covering the whole session are wanted; drills and halves in
    // the same file would count the same distance twice.
    const auto rows = test::runTask(CatapultFamilyParser::parse(fixture("catapult_splits.csv"), "s1",
                                                                PlayerIdMap{{"Anna Berg", "p-anna"}},
                                                                CatapultFamilyProvider::catapult));
    // Full Session and all are kept; " FULL session " fails on its Hr Max of NaN.
    ASSERT_EQ(rows.size(), 2u);
    // A row that throws during conversion is logged and skipped, and the rows around it are still
    // returned.
    EXPECT_TRUE(log.has("Error processing catapult row: "));
    EXPECT_TRUE(log.has("Successfully processed 2 catapult records"));

    const SessionDataModel& a = rows[0];
    EXPECT_EQ(a.player_id, "p-anna");
    EXPECT_EQ(a.data_source, "catapult");
    EXPECT_EQ(a.total_distance_m, 7250.0); // metres win over kilometres
    // Sum of zones 2 to 5 as listed in the distribution below: 2000 + 1500 + 600 + 200 = 4300.
    // High-speed running takes the last two, 600 + 200 = 800.
    EXPECT_EQ(a.activity_distance_2ms, 4300.0);
    EXPECT_DOUBLE_EQ(*a.activity_percentage, 4300.0 / 7250.0 * 100.0);
    EXPECT_EQ(a.hsr_distance_m, 800.0);
    EXPECT_EQ(a.sprint_distance_m, 200.0);
    // Zones from 25 W/kg up, 120 + 15 = 135; the 300 m in the 20 - 25 zone appear in the
    // distribution only.
    EXPECT_EQ(a.hmld_distance_m, 135.0);
    EXPECT_DOUBLE_EQ(*a.hmld_percentage, 135.0 / 7250.0 * 100.0);
    // 135 m over 5400 s, which is 90 minutes, gives 1.5 m/min and so GREEN.
    EXPECT_DOUBLE_EQ(*a.hmld_per_min, 1.5);
    EXPECT_EQ(a.session_intensity, "GREEN");
    // 135 - 800 would be negative, and the value is held at 0.
    EXPECT_EQ(a.explosive_distance_m, 0.0);
    EXPECT_EQ(a.max_speed_ms, 8.9);
    EXPECT_EQ(a.accelerations_3ms, 16);
    EXPECT_DOUBLE_EQ(*a.accelerations_per_min, 16.0 / 90.0);
    EXPECT_EQ(a.max_acceleration, 4.2);
    EXPECT_EQ(a.decelerations_3ms, 14);
    EXPECT_EQ(a.power_play_count, 6); // "Power Plays" empty: the > 4 m/s/s count
    EXPECT_EQ(a.impact_count, 4);     // no Impacts, no IMA Count: IMA High Count
    EXPECT_EQ(a.energy_kcal, 850.0);
    EXPECT_EQ(a.player_load, 612.5);
    EXPECT_EQ(a.work_ratio, 0.21);
    const Json want_metabolic_power_zone_distribution = J(R"J({"20 - 25 w/kg":{"distance_m":300.0},"25 - 30 w/kg":{"distance_m":120.0,"time_s":40.0},
                   "> 50 w/kg":{"distance_m":15.0}})J");
    EXPECT_EQ(a.metabolic_power_zone_distribution, want_metabolic_power_zone_distribution);
    const Json want_speed_zone_distribution = J(R"J({"zone_2":{"distance_m":2000.0},"zone_3":{"distance_m":1500.0},
                   "zone_4":{"distance_m":600.0,"time_s":95.5},"zone_5":{"distance_m":200.0}})J");
    // An entry carries only the measures its zone had, so just zone 4 has a time. Consumers cannot
    // rely on time_s being there.
    EXPECT_EQ(a.speed_zone_distribution, want_speed_zone_distribution);
    EXPECT_EQ(a.impact_zone_distribution, J(R"J({"3 - 5 G":{"count":10},"> 20 G":{"count":2}})J"));
    EXPECT_EQ(a.collision_load, 90.0);
    EXPECT_EQ(a.hr_load, 88.5);
    EXPECT_EQ(a.hr_max_bpm, 188); // 187.5 rounds away from zero
    EXPECT_EQ(a.time_in_red_zone_min, 6.5);
    EXPECT_EQ(a.hr_zone_times, J(R"J({"85% - 96% Max HR":{"seconds":420.0}})J"));
    EXPECT_EQ(a.time_on_pitch_seconds, 5400);
    Json detail = *a.detailed_metrics;
    const Json raw = detail["raw"];
    detail.erase("raw");
    const Json wantDetail = J(R"J({"provider":"catapult","zone_mapping":{"hsr_distance_m":"speed zones 4-5",
        "sprint_distance_m":"speed zone 5","activity_distance_2ms":"speed zones 2-5",
        "hmld_distance_m":"power zones >= 25 W/kg"},"split_name":"Full Session","duration_seconds":5400,
        "power_score":11.4,"ima_high":4})J");
    EXPECT_EQ(detail.dump(), wantDetail.dump());
    // Unlike the STATSports reader, this one does not turn numeric cells into numbers in the raw
    // map, so comparisons against it need strings.
    EXPECT_EQ(raw["Distance (metres)"], "7250"); // every cell is text
    EXPECT_EQ(raw["IMA Count"], "");

    const SessionDataModel& b = rows[1];
    EXPECT_EQ(b.player_id, QString());
    EXPECT_EQ(b.time_on_pitch_seconds, std::nullopt); // Duration 0
    EXPECT_EQ(b.accelerations_per_min, std::nullopt);
    // The detail keeps the duration as read, 0, while the model's field treats 0 as no time. This
    // avoids a division by zero in the per-minute values.
    EXPECT_EQ((*b.detailed_metrics)["duration_seconds"], 0);
    // The fallback column feeds high-speed running only; the sprint distance below stays unset in
    // spite of the column's name.
    EXPECT_EQ(b.hsr_distance_m, 310.0); // no zone 4 or 5: "Sprint Distance (m)"
    EXPECT_EQ(b.sprint_distance_m, std::nullopt);
    EXPECT_EQ(b.hr_load, std::nullopt); // heart-rate columns all 0
    EXPECT_EQ(b.hr_max_bpm, std::nullopt);
    EXPECT_EQ(b.hr_zone_times, std::nullopt);
    // A count of 0 is a valid reading here and is kept, in contrast to the heart-rate columns,
    // where all zeros mean not measured.
    EXPECT_EQ(b.power_play_count, 0);
    EXPECT_EQ(b.impact_count, 0);
    EXPECT_EQ(b.collision_load, std::nullopt);
}

// A split is matched on its whole name without regard to case. Matching by prefix would let "Drill
// 1" pull in the 400 m of "Drill 10". A name that occurs nowhere gives an empty result, not an
// error.
TEST(CatapultFamilyParserTest, SplitChoiceMatchesWholeNames) {
    struct Case {
        std::optional<QString> split;
        std::vector<double> distances;
    } cases[] = {
        {QStringLiteral("Drill 1"), {900}},   // not Drill 10
        {QStringLiteral("drill 10"), {400}},
        {QStringLiteral("First Half"), {3600}},
        {QStringLiteral("Warm Up"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.split->toStdString());
        const auto rows = test::runTask(CatapultFamilyParser::parse(fixture("catapult_splits.csv"), "s1", std::nullopt,
                                                                    CatapultFamilyProvider::catapult, c.split));
        std::vector<double> got;
        // Dereferences the distance unchecked, which relies on each selected fixture row having
        // one.
        for (const auto& r : rows) got.push_back(*r.total_distance_m);
        EXPECT_EQ(got, c.distances);
    }
    // The names are trimmed and ordered with capitals before small letters, so "all" comes last.
    // "FULL session" is listed although its row fails to convert, because listing does not convert
    // rows.
    EXPECT_EQ(test::runTask(CatapultFamilyParser::splits(fixture("catapult_splits.csv"))),
              (std::vector<QString>{"Drill 1", "Drill 10", "FULL session", "First Half", "Full Session", "all"}));
    // A file without a split column is readable but has no names to offer.
    EXPECT_TRUE(test::runTask(CatapultFamilyParser::splits(fixture("playertek_session.csv"))).empty());
    // Column 3 does not exist in a row of one cell. Such a row is kept, so a cut-off line does not
    // lose a player.
    EXPECT_TRUE(CatapultFamilyParser::_keepSplit({Json("x")}, 3, std::nullopt)); // short row
    // An index of -1 means the file has no split column, and then the requested split cannot
    // exclude anything.
    EXPECT_TRUE(CatapultFamilyParser::_keepSplit({Json("x")}, -1, QStringLiteral("Drill 1")));
}

TEST(CatapultFamilyParserTest, PlayerTekKilometres) {
    ReaderLogCapture log;
    // The map key contains the comma itself, so the lookup works only if the reader treats the
    // quoted name as one field.
    const auto rows = test::runTask(CatapultFamilyParser::parse(fixture("playertek_session.csv"), "s1",
                                                                PlayerIdMap{{"Berg, Anna", "p-anna"}},
                                                                CatapultFamilyProvider::playerTek));
    ASSERT_EQ(rows.size(), 2u); // no split column: every row
    const SessionDataModel& a = rows[0];
    EXPECT_EQ(a.player_id, "p-anna"); // a quoted name holding a comma
    EXPECT_EQ(a.data_source, "playertek");
    // This format gives kilometres, so 7.25 becomes 7250 m.
    EXPECT_EQ(a.total_distance_m, 7250.0);
    EXPECT_EQ(a.hsr_distance_m, 750.0);
    EXPECT_EQ(a.sprint_distance_m, 150.0);
    EXPECT_EQ(a.activity_distance_2ms, 750.0);
    EXPECT_EQ(a.power_play_count, 6);
    EXPECT_EQ(a.impact_count, 4);
    EXPECT_EQ(a.hr_max_bpm, 179);
    // The maximum heart rate above is present while the load is not, so each heart-rate field is
    // filled on its own.
    EXPECT_EQ(a.hr_load, std::nullopt);
    EXPECT_EQ(a.player_load, 540.2);
    EXPECT_EQ((*a.detailed_metrics)["split_name"], nullptr);
    EXPECT_EQ(rows[1].total_distance_m, std::nullopt); // "6,1" is not 61 km
    EXPECT_EQ(rows[1].power_play_count, 3);
    EXPECT_TRUE(log.has("Number \"6,1\" left out"));
    EXPECT_TRUE(log.has("Successfully processed 2 playertek records"));
}

// The Catapult-family reader: line ends outside quotes end a row (LF, CR LF or a lone CR); inside a
// quoted field every line break reads as LF, in the cells, the split names and the raw map.
TEST(CatapultFamilyParserTest, QuotedLineBreaksReadAsLineFeeds) {
    struct Case {
        const char* name;
        std::string eol;      // the record ends of the file
        std::string quoted;   // the bytes inside the quotes of the Split Name and Notes cells
        std::string read;     // what the cells hold
    } cases[] = {
        {"CR LF inside, LF rows", "\n", "Full\r\nSession", "Full\nSession"},
        {"CR LF inside, CR LF rows", "\r\n", "Full\r\nSession", "Full\nSession"},
        {"CR LF inside, CR rows", "\r", "Full\r\nSession", "Full\nSession"},
        {"lone CR inside", "\r\n", "Full\rSession", "Full\nSession"},
        {"LF inside", "\r\n", "Full\nSession", "Full\nSession"},
        {"CR CR LF inside", "\r\n", "Full\r\r\nSession", "Full\n\nSession"},
        {"CR LF at the ends", "\r\n", "\r\nFull Session\r\n", "\nFull Session\n"},
        {"doubled quote before CR LF", "\r\n", "Full \"\"\r\nSession\"\"", "Full \"\nSession\""},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string q = "\"" + c.quoted + "\"";
        // The player name always has CR LF inside its quotes, whatever record end the case uses,
        // so the two kinds of line break meet in one file. The doubled quotes in a case are
        // already in escaped form.
        const std::string text = "Player Name,Split Name,Distance (metres),Notes" + c.eol + "\"Anna\r\nBerg\"," + q +
                                 ",7250," + q + c.eol + "Ben Cole,all,5000,plain" + c.eol;
        const QString path = dir.filePath(QStringLiteral("quoted.csv"));
        {
            QFile f(path);
            // Opened without the Text flag, since translated line ends would change the very bytes
            // under test. Truncate clears the previous case's content, as all cases share one
            // path.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text.data(), qint64(text.size()));
        }
        const ImportTable table = test::runTask(CatapultFamilyParser::_readCsv(path));
        ASSERT_EQ(table.rows.size(), 2u);
        EXPECT_EQ(table.columns.back(), "Notes");
        EXPECT_EQ(table.rows[0][0], "Anna\nBerg");
        EXPECT_EQ(table.rows[0][1], c.read);
        EXPECT_EQ(table.rows[0][3], c.read);
        EXPECT_EQ(table.rows[1], (ImportRow{"Ben Cole", "all", "5000", "plain"}));

        // Passing no split keeps both rows even when the split name holds a line break or quotes.
        // The id map uses the LF form of the name, which is the form a lookup sees.
        const auto rows = test::runTask(CatapultFamilyParser::parse(
            path, "s1", PlayerIdMap{{QStringLiteral("Anna\nBerg"), "p-anna"}}, CatapultFamilyProvider::catapult));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].player_id, "p-anna");
        EXPECT_EQ(rows[0].total_distance_m, 7250.0);
        // The stored split name keeps line breaks at its ends, as in "\nFull Session\n"; the
        // listing below trims them.
        EXPECT_EQ((*rows[0].detailed_metrics)["split_name"], c.read);
        EXPECT_EQ((*rows[0].detailed_metrics)["raw"]["Notes"], c.read);
        EXPECT_EQ((*rows[0].detailed_metrics)["raw"]["Player Name"], "Anna\nBerg");
        EXPECT_EQ((*rows[1].detailed_metrics)["raw"]["Notes"], "plain");
        // Split names are trimmed at their ends only.
        EXPECT_EQ(test::runTask(CatapultFamilyParser::splits(path)),
                  (std::vector<QString>{QString::fromStdString(std::string(importTrim(c.read))), "all"}));
    }
}

// Every export reader reads a quoted cell that spans lines with its line break as LF: the player name
// finds its mapping and the note keeps one LF between its lines.
TEST(GPSImportReadersTest, QuotedCellSpanningLinesReadsWithLineFeedInEveryReader) {
    // Captured by reference in the reader functions below, so it has to be declared before them
    // and outlive the loop.
    const PlayerIdMap ids{{QStringLiteral("Anna\nBerg"), "p-anna"}};
    struct Case {
        const char* reader;
        std::string header;
        std::string cellsAfterNotes; // the row's cells after the player name and the notes
        bool keepsRaw; // the rows carry the raw cells under detailed_metrics
        std::function<std::vector<SessionDataModel>(const QString&)> read;
    } cases[] = {
        {"STATSports", "Player Display Name,Notes,Session Date,Total Time,Total Distance", "2024-05-18,1:00:00,6000", true,
         [&](const QString& p) { return test::runTask(STATSportsParser::parseSTATSportsCSV(p, "s1", ids)); }},
        {"Catapult", "Player Name,Notes,Distance (metres)", "7250", true,
         [&](const QString& p) { return test::runTask(CatapultFamilyParser::parse(p, "s1", ids, CatapultFamilyProvider::catapult)); }},
        {"PlayerTek", "Player Name,Notes,Distance (km)", "7.25", true,
         [&](const QString& p) { return test::runTask(CatapultFamilyParser::parse(p, "s1", ids, CatapultFamilyProvider::playerTek)); }},
        {"summary export", "Player Display Name,Notes,Name,Total Time,Distance Total", "Anna,90:00,6000", false,
         [&](const QString& p) { return test::runTask(GPSCoreProcessor::processRawExport(p, "s1", ids)); }},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("multiline.csv"));
    // One loop serves readers with different columns: player and notes always come first, so only
    // the header and the trailing cells vary.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reader);
        const std::string text = c.header + "\r\n\"Anna\r\nBerg\",\"first line\r\nsecond line\"," + c.cellsAfterNotes + "\r\n";
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text.data(), qint64(text.size()));
        }
        const std::vector<SessionDataModel> rows = c.read(path);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].player_id, "p-anna");
        // Must hold before the detail is dereferenced below. The summary export row has no detail,
        // so for it the notes cannot be checked and only the player lookup counts.
        ASSERT_EQ(rows[0].detailed_metrics.has_value(), c.keepsRaw);
        if (c.keepsRaw) {
            EXPECT_EQ((*rows[0].detailed_metrics)["raw"]["Notes"], "first line\nsecond line");
        }
    }
}

// The flag is raised when the maximum heart-rate column exists and holds nothing but zeros, blanks
// or missing cells. A single real value, even as the text "142", prevents it, and a file with only
// an average column is not flagged.
TEST(ImportQualityFlagTest, EmptyHeartRate) {
    const std::vector<QString> hrMax = {"Player Name", "Hr Max (bpm)"};
    struct Case {
        const char* name;
        std::vector<QString> headers;
        ImportRows rows;
        bool flagged;
    } cases[] = {
        {"zeros and blanks", hrMax, {{Json("a"), Json(0)}, {Json("b"), Json("")}, {Json("c"), Json(0.0)}}, true},
        {"one real value", hrMax, {{Json("a"), Json(0)}, {Json("b"), Json("142")}}, false},
        {"short rows", hrMax, {{Json("a")}}, true},
        {"other heart-rate columns only", {"Hr Avg (bpm)"}, {{Json(0)}}, false},
        {"no columns", {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImportQualityFlag::_hasEmptyHeartRate(c.headers, c.rows), c.flagged);
        const auto flags = ImportQualityFlag::detect(c.headers, c.rows);
        // Asserts the size first because flags[0] is read below. It also shows that detect raises
        // no other flag for these inputs.
        ASSERT_EQ(flags.size(), c.flagged ? 1u : 0u);
        if (c.flagged) {
            EXPECT_EQ(flags[0].title, "No heart-rate data");
            EXPECT_EQ(flags[0].detail, "This export has heart-rate columns but every value is zero, which means no straps "
                                       "were worn. Heart-rate metrics will be blank rather than zero.");
        }
    }
}

TEST(VendorCoverageTest, FormatsPerProvider) {
    // Catapult and PlayerTek are separate providers but share one coverage, as both files go
    // through the same family parser.
    EXPECT_EQ(coverageForProvider(GPSProvider::catapult), VendorCoverage::catapultFamily);
    EXPECT_EQ(coverageForProvider(GPSProvider::playerTek), VendorCoverage::catapultFamily);
    EXPECT_EQ(coverageForProvider(GPSProvider::statSports), VendorCoverage::statSports);
    // A provider without a vendor format and no provider at all both give nullopt, so callers have
    // to check before asking for coverageInfo.
    EXPECT_EQ(coverageForProvider(GPSProvider::korvane), std::nullopt);
    EXPECT_EQ(coverageForProvider(std::nullopt), std::nullopt);
    EXPECT_EQ(toString(VendorCoverage::statSports), "VendorCoverage.statSports");
    EXPECT_EQ(toString(CatapultFamilyProvider::playerTek), "CatapultFamilyProvider.playerTek");
    // Both lists must have entries: a coverage has to say what is imported and also what is not.
    for (const auto v : {VendorCoverage::catapultFamily, VendorCoverage::statSports}) {
        EXPECT_FALSE(coverageInfo(v).imported.empty());
        EXPECT_FALSE(coverageInfo(v).gaps.empty());
    }
}

} // namespace
} // namespace kv
