/*
 * Checks how a session_data row is read, written, compared and copied. Most tests parse a JSON
 * text, pass it to fromMap and then look at the members or at the map that toMap returns, while
 * the clamping tests build the row directly so they can hold values JSON has no spelling for, such
 * as NaN. Log output is checked by swapping Qt's message handler for the length of one case. The
 * sample pod row is shared by the full read test and the column order test, so a change to it
 * affects both.
 */
#include "app/models/player_model.h"
#include "app/models/pod_model.h"
#include "app/models/record_test_support.h"
#include "app/models/session_data_model.h"

#include <QStringList>
#include <QtGlobal>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <unordered_set>

using namespace kv;

namespace {
using kv::test::keysOf;

// A global because a Qt message handler is a plain function pointer and can't carry an object of
// its own. Null means that nobody is collecting.
QStringList* gLog = nullptr;
// Takes messages of every type and category, so an unrelated message logged during a capture would
// be counted as well.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& msg) {
    if (gLog) gLog->append(msg);
}

// Collects what is written to the debug log while it lives.
struct LogCapture {
    QStringList lines;
    // The handler that was active before, kept so that the destructor can put it back.
    QtMessageHandler previous;
    // Sets the target before installing the handler, so the first message that arrives already has
    // a list to go to. Lines reach it only while debug output is enabled for the category.
    LogCapture() {
        gLog = &lines;
        previous = qInstallMessageHandler(captureLog);
    }
    // Restores the old handler first and then drops the pointer, so captureLog isn't left pointing
    // at a list that is about to be destroyed. Use one capture at a time: the end of an inner one
    // clears the pointer for the outer one too.
    ~LogCapture() {
        qInstallMessageHandler(previous);
        gLog = nullptr;
    }
};

Json j(const char* text) { return parseJson(std::string_view(text)); }

// A full-session row computed from a pod recording, as GET_SESSION_DATA_BY_SESSION returns it.
const char* kPodRow = R"({
  "id": "row-1", "session_id": "s-1", "drill_id": null, "player_id": "p-1",
  "player": {"id": "p-1", "is_managed": true, "is_generic": false, "first_name": "Ana", "last_name": "Kim",
             "position": "Wing", "personal_max_speed_ms": 9.1, "user": null},
  "pod_id": "pod-7", "raw_data_url": "raw/s-1/p-1.json.gz", "processed_at": "2024-03-05T10:20:30.123456",
  "total_distance_m": 6512, "distance_per_min": 72.4, "hmld_distance_m": 1210.5, "hmld_percentage": 18.6,
  "hmld_per_min": 13.4, "activity_distance_2ms": 3100.0, "activity_percentage": 47.6, "hsr_distance_m": 820.25,
  "hsr_efforts": 31, "sprint_distance_m": 240.0, "sprint_efforts": 9, "explosive_distance_m": 390.25,
  "max_speed_ms": 8.7, "personal_max_percentage": 95.6, "above_90_percent_max": true,
  "seconds_above_90_percent_max": 14, "accelerations_3ms": 22, "accelerations_per_min": 0.24,
  "max_acceleration": 4.1, "decelerations_3ms": 18, "hie_count": 40, "hie_per_min": 0.44,
  "power_play_count": 12, "impact_count": 5, "energy_kcal": 812.0, "player_load": 410.5, "momentum_peak": 652.5,
  "acceleration_index": 0.03, "jump_count": 3, "jump_load": 1.5, "rhie_bout_count": 2, "movement_area_m2": 4200,
  "metabolic_power_zone_distribution": {"z1": 120.5, "z2": {"m": 40}}, "speed_zone_distribution": null,
  "impact_zone_distribution": null, "collision_load": 12.5, "work_ratio": null, "cod_count": 44,
  "cod_severity_avg": 62.5, "ima_events": {"left": 3, "right": 4}, "lateral_movement_distance_m": 150.0,
  "peak_distance_1min_m": 190.0, "peak_distance_3min_m": 480.0, "peak_distance_5min_m": 720.0,
  "time_on_pitch_seconds": 5400, "bowling_delivery_count": 0, "position": "Wing",
  "session_type": "training", "session_intensity": "AMBER", "full_or_drill": "FULL", "ball_in_play": null,
  "load_score": 312.4, "fatigue_index": null, "recovery_score": null, "gps_quality_percentage": 97.5,
  "data_gaps_count": 1,
  "detailed_metrics": {"provider": "korvane", "duration_seconds": 5400, "metabolic_power_avg": 8.2,
                       "thresholds_used": {"sprint_threshold_ms": 6.3}},
  "data_source": "pod", "source_filename": "KV_0042.bin", "pod": {"id": "pod-7", "name": "KV-0042"},
  "pod_label": null, "created_at": "2024-03-05T10:25:00Z", "updated_at": "2024-03-05T10:25:00.5Z"
})";

} // namespace

// Covers one value of each kind in the sample row: text, integer, real, flag, date, nested object
// and explicit null.
TEST(SessionDataModel, ReadsAFullPodRow) {
    const auto r = SessionDataModel::fromMap(j(kPodRow));
    EXPECT_EQ(r.id, QString("row-1"));
    EXPECT_FALSE(r.drill_id);
    // ASSERT stops the test here if the value is absent, since dereferencing an empty optional on
    // the next line would be undefined.
    ASSERT_TRUE(r.total_distance_m);
    EXPECT_DOUBLE_EQ(*r.total_distance_m, 6512.0); // an integer reads as a real
    EXPECT_EQ(r.hsr_efforts, 31);
    // The sample holds true, which the lenient reader turns into 1.
    EXPECT_EQ(r.above_90_percent_max, 1);
    EXPECT_EQ(r.seconds_above_90_percent_max, 14);
    EXPECT_DOUBLE_EQ(r.movement_area_m2.value(), 4200.0);
    ASSERT_TRUE(r.processed_at);
    // The sample text has no "Z" or offset, so it is taken as local time, unlike created_at below.
    EXPECT_FALSE(r.processed_at->isUtc());
    // Of the fraction .123456 this is the part below a millisecond, the last three digits.
    EXPECT_EQ(r.processed_at->microsecond(), 456);
    ASSERT_TRUE(r.created_at);
    EXPECT_TRUE(r.created_at->isUtc());
    ASSERT_TRUE(r.pod);
    EXPECT_EQ(r.pod->name, QString("KV-0042"));
    ASSERT_TRUE(r.player);
    EXPECT_EQ(r.player->displayName(), "Ana Kim");
    // Looks two levels down to show that inner objects are kept as they came.
    EXPECT_EQ((*r.metabolic_power_zone_distribution)["z2"]["m"], 40);
    // Tests for absence, not for the value: an optional<bool> holding false would count as true
    // here and fail the check.
    EXPECT_FALSE(r.ball_in_play);
    // The sample has no "session" object, so all three members stay empty.
    EXPECT_FALSE(r.session_name || r.session_activity || r.session_date);
}

// Fixes both the set of keys and their order, so a column that is added, moved or renamed must be
// changed here as well.
TEST(SessionDataModel, WritesTheUpsertMapInColumnOrder) {
    const auto r = SessionDataModel::fromMap(j(kPodRow));
    const Json m = r.toMap();
    // "player" stands between "position" and the two stamps because it is written between the two
    // field tables. "pod" is missing although the sample has one, since only its id and label are
    // columns.
    const std::vector<std::string> expected{
        "id", "session_id", "drill_id", "player_id", "pod_id", "pod_label", "raw_data_url", "data_source",
        "source_filename", "processed_at", "total_distance_m", "distance_per_min", "hmld_distance_m",
        "hmld_percentage", "hmld_per_min", "activity_distance_2ms", "activity_percentage", "hsr_distance_m",
        "hsr_efforts", "sprint_distance_m", "sprint_efforts", "explosive_distance_m", "max_speed_ms",
        "personal_max_percentage", "above_90_percent_max", "seconds_above_90_percent_max", "accelerations_3ms",
        "accelerations_per_min", "max_acceleration", "decelerations_3ms", "hie_count", "hie_per_min", "session_type",
        "session_intensity", "full_or_drill", "ball_in_play", "load_score", "fatigue_index", "recovery_score",
        "gps_quality_percentage", "data_gaps_count", "detailed_metrics", "power_play_count", "impact_count",
        "distance_to_max_speed_m", "momentum_peak", "energy_kcal", "player_load", "acceleration_index", "jump_count",
        "jump_load", "rhie_bout_count", "movement_area_m2", "metabolic_power_zone_distribution",
        "speed_zone_distribution", "impact_zone_distribution", "hr_load", "hr_max_bpm", "time_in_red_zone_min",
        "hr_zone_times", "work_ratio", "cod_count", "cod_severity_avg", "ima_events", "lateral_movement_distance_m",
        "collision_load", "peak_distance_1min_m", "peak_distance_3min_m", "peak_distance_5min_m",
        "time_on_pitch_seconds", "bowling_delivery_count", "position", "player", "created_at", "updated_at"};
    EXPECT_EQ(keysOf(m), expected);
    // The sample spells this as the integer 6512; passing through a double member makes it a real
    // in the output. Comparing values alone would not show the difference.
    EXPECT_EQ(m["total_distance_m"].type(), Json::value_t::number_float);
    EXPECT_EQ(m["hsr_efforts"].type(), Json::value_t::number_integer);
    EXPECT_EQ(m["above_90_percent_max"], true);
    EXPECT_EQ(m["processed_at"], "2024-03-05T10:20:30.123456"); // local stays local
    // The source has no fraction, and the written form adds three digits of milliseconds.
    EXPECT_EQ(m["created_at"], "2024-03-05T10:25:00.000Z");
    EXPECT_EQ(m["player"]["first_name"], "Ana");
    EXPECT_EQ(m["detailed_metrics"]["thresholds_used"]["sprint_threshold_ms"], 6.3);

    // What is written reads back to the same figures.
    const auto back = SessionDataModel::fromMap(m);
    // Compares the five identifiers only. The figures are covered by the next line, which compares
    // the complete text of both maps.
    EXPECT_EQ(back, r);
    EXPECT_EQ(back.toMap().dump(), m.dump());
}

// A drill row differs from a full-session one by its drill_id and the nested session that names
// where it belongs.
TEST(SessionDataModel, ReadsADrillRowWithItsSession) {
    const auto r = SessionDataModel::fromMap(j(R"({
      "id": "d-1", "session_id": "s-1", "drill_id": "seg-3", "player_id": "p-1", "full_or_drill": "DRILL",
      "total_distance_m": 1000.5, "hie_count": 4,
      "detailed_metrics": {"provider": "korvane", "segment_title": "Warm-up", "duration_seconds": 600},
      "session": {"id": "s-1", "name": "Tuesday", "activity": "training", "date": "2024-03-05T09:00:00Z"}})"));
    EXPECT_EQ(r.full_or_drill, QString("DRILL"));
    EXPECT_EQ(r.drill_id, QString("seg-3"));
    EXPECT_EQ(r.session_name, QString("Tuesday"));
    EXPECT_EQ(r.session_activity, QString("training"));
    ASSERT_TRUE(r.session_date);
    EXPECT_EQ(r.session_date->toIso8601String(), "2024-03-05T09:00:00.000Z");
    const Json m = r.toMap();
    // The session's name was read but belongs to another table, so it must not leak into the
    // written row. The player key is missing because this row had no player.
    EXPECT_FALSE(m.contains("session_name") || m.contains("session") || m.contains("pod") || m.contains("player"));
    EXPECT_EQ(m["drill_id"], "seg-3");
    // The key was absent on input, yet the flag is written as false and not as null, because an
    // absent count is taken as 0.
    EXPECT_EQ(m["above_90_percent_max"], false);
}

// Uses columns that the pod sample leaves out, chiefly the heart rate figures, and checks that
// they survive the way in and out.
TEST(SessionDataModel, ReadsAnImportedVendorRow) {
    const auto r = SessionDataModel::fromMap(j(R"({
      "session_id": "s-2", "player_id": "p-9", "data_source": "statsports", "source_filename": "apex.csv",
      "total_distance_m": 5230.0, "sprint_efforts": 12, "hr_load": 88.5, "hr_max_bpm": 191.0,
      "time_in_red_zone_min": 6, "hr_zone_times": {"z5": 360}, "work_ratio": 1.8, "ball_in_play": true,
      "speed_zone_distribution": {"zone5": 230.0}, "impact_zone_distribution": {"z1": 3},
      "detailed_metrics": {"provider": "statsports", "duration_seconds": 4800,
                           "raw": {" Distance ": 5230.0, "Sprints": 12}}})"));
    // Sent as 191.0; the whole-number reader accepts a real and drops its fraction.
    EXPECT_EQ(r.hr_max_bpm, 191);
    EXPECT_DOUBLE_EQ(r.time_in_red_zone_min.value(), 6.0);
    EXPECT_EQ(r.ball_in_play, true);
    const Json m = r.toMap();
    EXPECT_EQ(m["hr_max_bpm"], 191);
    EXPECT_EQ(m["work_ratio"], 1.8);
    EXPECT_EQ(m["ball_in_play"], true);
    // The blanks around the key are part of it: keys inside detailed_metrics are neither trimmed
    // nor renamed.
    EXPECT_EQ(m["detailed_metrics"]["raw"][" Distance "], 5230.0);
    // A column missing from the source is written as null, so the key itself is still there.
    EXPECT_TRUE(m["id"].is_null());
}

// Covers both sides of each limit, and the columns that have none, by setting a single member per
// row.
TEST(SessionDataModel, ClampsOutOfRangeValuesWithOneLogLineEach) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A null log means that the case must not log at all, which is how the silent raising of
    // negative values is told apart from a logged clamp.
    struct Case { const char* name; SessionDataModel row; const char* key; Json written; const char* log; };
    const Case cases[] = {
        {"large negative", {.total_distance_m = -5.0}, "total_distance_m", 0.0, nullptr},
        {"large overflow", {.total_distance_m = 1e12}, "total_distance_m", 99999999.99,
         "SessionDataModel: total_distance_m overflow (1000000000000.0) clamped to 99,999,999.99"},
        {"large NaN", {.total_distance_m = nan}, "total_distance_m", 0.0,
         "SessionDataModel: total_distance_m is NaN/Infinite, clamping to 0.0"},
        {"large infinite", {.load_score = -inf}, "load_score", 0.0,
         "SessionDataModel: load_score is NaN/Infinite, clamping to 0.0"},
        {"large at limit", {.energy_kcal = 99999999.99}, "energy_kcal", 99999999.99, nullptr},
        {"rate overflow", {.max_speed_ms = 1200.0}, "max_speed_ms", 999.99,
         "SessionDataModel: max_speed_ms overflow (1200.0) clamped to 999.99"},
        {"rate percentage", {.hmld_percentage = 1000.5}, "hmld_percentage", 999.99,
         "SessionDataModel: hmld_percentage overflow (1000.5) clamped to 999.99"},
        {"rate negative", {.gps_quality_percentage = -1.0}, "gps_quality_percentage", 0.0, nullptr},
        {"count negative", {.impact_count = -3}, "impact_count", 0, nullptr},
        {"count overflow", {.impact_count = 3000000000LL}, "impact_count", 2147483647,
         "SessionDataModel: impact_count overflow (3000000000) clamped to 2,147,483,647"},
        {"whole count overflow", {.time_on_pitch_seconds = 2147483648LL}, "time_on_pitch_seconds", 2147483647,
         "SessionDataModel: time_on_pitch_seconds overflow (2147483648) clamped to 2,147,483,647"},
        {"not clamped: hr load", {.hr_load = 1e12}, "hr_load", 1e12, nullptr},
        {"not clamped: seconds", {.seconds_above_90_percent_max = -4}, "seconds_above_90_percent_max", -4, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew in each pass, so the lines counted below belong to this case alone.
        LogCapture log;
        // The other members are absent and are written without clamping, so at most the one member
        // that was set can log.
        const Json m = c.row.toMap();
        EXPECT_EQ(m[c.key], c.written);
        if (c.log) {
            // Guards the index on the next line. A failure here leaves the whole test, so the
            // cases after it don't run.
            ASSERT_EQ(log.lines.size(), 1);
            EXPECT_EQ(log.lines[0], QString::fromUtf8(c.log));
        } else {
            EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join("\n").toStdString();
        }
    }
}

// Pairs what is read with what is written: 12.9 reads as 12 and goes out as true, while 0 reads as
// 0 and goes out as false.
TEST(SessionDataModel, Above90PercentMaxIsLenientInAndAFlagOut) {
    struct Case { const char* row; std::optional<int64_t> read; bool written; };
    const Case cases[] = {
        {R"({"above_90_percent_max": true})", 1, true},
        {R"({"above_90_percent_max": false})", 0, false},
        {R"({"above_90_percent_max": 0})", 0, false},
        {R"({"above_90_percent_max": 12})", 12, true},
        {R"({"above_90_percent_max": 12.9})", 12, true},
        {R"({"above_90_percent_max": "  7 "})", 7, true},
        {R"({"above_90_percent_max": "seven"})", std::nullopt, false},
        {R"({"above_90_percent_max": [1]})", std::nullopt, false},
        {R"({"above_90_percent_max": null})", std::nullopt, false},
        {R"({})", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const auto r = SessionDataModel::fromMap(j(c.row));
        EXPECT_EQ(r.above_90_percent_max, c.read);
        // Anything below 1 and anything unreadable come out as false, so the written flag can't
        // tell "no time" from "not known".
        EXPECT_EQ(r.toMap()["above_90_percent_max"], c.written);
    }
}

// Each text holds a single wrong value, so the exception can be traced to that key. A wrong kind
// for pod, player or the session's date is not listed, as those fall back to absent.
TEST(SessionDataModel, WrongKindsFailTheWholeRow) {
    const char* const rows[] = {
        R"({"hsr_efforts": 12.9})",        // a real under an integer key
        R"({"total_distance_m": "12"})",   // text under a real key
        R"({"session_id": 5})",            // a number under a text key
        R"({"detailed_metrics": [1, 2]})", // a list under a map key
        R"({"ball_in_play": 1})",
        R"({"processed_at": "yesterday"})",
        R"({"created_at": "2024-13-45T99:00:00Z"})",
        R"({"updated_at": 17})",
        R"({"jump_count": "3"})",
        R"({"session": "s-1"})",
        R"({"session": {"name": 3}})",
        R"({"session": {"activity": false}})",
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        EXPECT_THROW(SessionDataModel::fromMap(j(row)), RowFormatException);
    }
    // The outermost value must be an object too; a list is refused before any column is read.
    EXPECT_THROW(SessionDataModel::fromMap(j("[1]")), RowFormatException);
}

// These keys go through the whole-number reader, which accepts reals. The value -2.5 shows the
// direction: cutting toward zero gives -2, where rounding down would give -3.
TEST(SessionDataModel, WholeFieldsCutTowardZero) {
    const auto r = SessionDataModel::fromMap(
        j(R"({"seconds_above_90_percent_max": 12.9, "jump_count": -2.5, "hr_max_bpm": 180, "cod_count": 7.99})"));
    EXPECT_EQ(r.seconds_above_90_percent_max, 12);
    EXPECT_EQ(r.jump_count, -2);
    EXPECT_EQ(r.hr_max_bpm, 180);
    EXPECT_EQ(r.cod_count, 7);
}

// Applies to the pod, the player and the session's date. A wrong kind for the session itself, its
// name or its activity still throws, as the test for wrong kinds shows.
TEST(SessionDataModel, NestedValuesNeverFail) {
    const auto r = SessionDataModel::fromMap(j(R"({"pod": "KV-1", "player": [1],
        "session": {"name": "Match", "activity": "match", "date": "not a date"}})"));
    EXPECT_FALSE(r.pod);
    EXPECT_FALSE(r.player);
    EXPECT_FALSE(r.session_date);
    // The unreadable date must not take its neighbours with it.
    EXPECT_EQ(r.session_name, QString("Match"));
    EXPECT_EQ(r.session_activity, QString("match"));

    // A nested object that is itself broken leaves the field absent too.
    const auto broken = SessionDataModel::fromMap(j(R"({"pod": {"name": 5}, "session": {"date": 17}})"));
    // The pod is an object this time, so its own reader runs and throws on the numeric name; the
    // exception is caught and the member stays null.
    EXPECT_FALSE(broken.pod);
    // The number 17 is turned into the text "17", which is no date.
    EXPECT_FALSE(broken.session_date);
}

TEST(SessionDataModel, EmptyRowWritesEveryKeyAsNull) {
    const Json m = SessionDataModel{}.toMap();
    // Fails when a column is added to the table, as a reminder to update the list of expected keys
    // too.
    EXPECT_EQ(m.size(), 74u); // 79 fields less pod, player and the three session fields
    EXPECT_FALSE(m.contains("player"));
    for (auto it = m.begin(); it != m.end(); ++it) {
        // The only column whose writer turns absence into a value.
        if (it.key() == "above_90_percent_max") {
            EXPECT_EQ(it.value(), false);
        } else {
            EXPECT_TRUE(it.value().is_null()) << it.key();
        }
    }
    // Also shows that the text is compact and that "id" comes first.
    EXPECT_EQ(SessionDataModel{}.toJson().left(10), "{\"id\":null");
}

// Changes the source after reading; the model must still hold the old text, so it can't be
// referring to the caller's JSON.
TEST(SessionDataModel, CopiesOwnMaps) {
    Json row = j(R"({"detailed_metrics": {"provider": "korvane"}})");
    const auto r = SessionDataModel::fromMap(row);
    row["detailed_metrics"]["provider"] = "changed";
    EXPECT_EQ((*r.detailed_metrics)["provider"], "korvane");
}

// The two rows agree in their identifiers and differ in distance and hie_count, which is enough to
// show that figures don't count.
TEST(SessionDataModel, EqualityIsIdentityAndCopyWithReplacesFiveFields) {
    const SessionDataModel a{.id = "r", .session_id = "s", .player_id = "p", .pod_id = "pod", .total_distance_m = 10.0};
    const SessionDataModel b{.id = "r", .session_id = "s", .player_id = "p", .pod_id = "pod", .total_distance_m = 99.0,
                             .hie_count = 3};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    // Only the drill differs, so a full-session row and a drill row of the same player stay
    // distinct.
    EXPECT_NE(a, (SessionDataModel{.id = "r", .session_id = "s", .drill_id = "d", .player_id = "p", .pod_id = "pod"}));
    // Relies on the std::hash specialisation and on operator== together: the second row is taken
    // as a duplicate of the first and is not stored.
    std::unordered_set<SessionDataModel> set{a, b};
    EXPECT_EQ(set.size(), 1u);

    // One member of the patch is set; the checks below confirm that the id and a figure are
    // carried over.
    const auto c = a.copyWith({.pod_id = "pod-2"});
    EXPECT_EQ(c.pod_id, QString("pod-2"));
    EXPECT_EQ(c.id, QString("r"));
    EXPECT_EQ(c.total_distance_m, 10.0);
    EXPECT_EQ(a.copyWith({}), a);
    // Needed beside the line above, because equality would not notice a lost figure.
    EXPECT_EQ(a.copyWith({}).total_distance_m, 10.0);

    auto player = std::make_shared<const PlayerModel>(PlayerModel::fromMap(j(R"({"id":"p","first_name":"A"})")));
    const auto d = a.copyWith({.id = "r2", .player = player, .personal_max_percentage = 88.0,
                               .detailed_metrics = Json{{"provider", "korvane"}}});
    EXPECT_EQ(d.id, QString("r2"));
    // Compares the pointers, so it shows that the copy shares the same player object instead of
    // making another.
    EXPECT_EQ(d.player, player);
    EXPECT_EQ(d.personal_max_percentage, 88.0);
    EXPECT_EQ((*d.detailed_metrics)["provider"], "korvane");
    // The other four patched values must not disturb a figure that the patch can't name.
    EXPECT_EQ(d.total_distance_m, 10.0);

    const QString text = b.toString();
    // drill_id is not part of the text, so player_id follows session_id directly.
    EXPECT_TRUE(text.startsWith("SessionDataModel(id: r, session_id: s, player_id: p")) << text.toStdString();
    EXPECT_TRUE(text.contains("hie_count: 3")) << text.toStdString();
}
