/*
 * Pins how backend rows become pod, recording and sync-log values, and how a pod's status, health
 * and colours follow from its status text, battery level and report age. Rows enter as JSON text
 * through the fixture helper, pass through a fromMap and are compared field by field, while
 * malformed rows must throw RowFormatException. Age-dependent results are read through a
 * FixedClock set to kNow, and tests that compare local time text first set their own time zone, so
 * the machine's clock and zone do not decide the outcome.
 */
#include "app/models/pod_model.h"
#include "app/models/record_test_support.h"

#include <gtest/gtest.h>

using namespace kv;
using test::fixture;

namespace {
// Both the fixed clock and the report ages start from this instant, so an age given to pod() is
// exactly the age the model sees.
const DateTime kNow = DateTime::utc(2024, 5, 10, 12, 0, 0);

// Sets only the fields the status and health cases vary. A report age of 25 hours gives
// batteryUpdatedAt 2024-05-09 11:00 UTC; without an age it stays unset, which stands for a pod
// that has no battery report.
PodModel pod(std::optional<QString> status, std::optional<int64_t> battery = std::nullopt,
             std::optional<Duration> reportAge = std::nullopt) {
    PodModel p;
    p.id = QStringLiteral("pod");
    p.status = status;
    p.batteryPercentage = battery;
    if (reportAge) p.batteryUpdatedAt = kNow.subtract(*reportAge);
    return p;
}
} // namespace

TEST(PodModelTest, ReadsAndWritesARow) {
    // POSIX zone text counts its offset westward, so "EET-2" is two hours ahead of UTC, with no
    // daylight saving: 08:00Z reads 10:00 local.
    test::ScopedTimeZone tz("EET-2");
    const auto p = PodModel::fromMap(fixture(R"({"id":"pod1","name":"Pod 1","last_synced":"2024-05-01T08:00:00Z",
        "user_id":"u1","coach_user_id":"c1","device_serial":"SN1","firmware_version":"1.2","battery_percentage":85,
        "last_battery_update":"2024-05-01T08:00:00.000001Z","gps_module_type":"ublox","status":"active",
        "location":"Bag","created_at":"2024-01-01T00:00:00Z"})"));
    // The stored text is already converted to local time and carries no zone suffix.
    EXPECT_EQ(p.lastSynced, QStringLiteral("2024-05-01T10:00:00.000"));
    // The row has no "linked" key, and a missing flag reads as false.
    EXPECT_FALSE(p.linked);
    // Unlike lastSynced, the battery time stays in UTC, which lets it be written back below with
    // its "Z" and its single microsecond.
    EXPECT_TRUE(p.batteryUpdatedAt->isUtc());
    const Json m = p.toMap();
    // One key for each of the 13 fields. The row's "created_at" has no field, so it is dropped.
    EXPECT_EQ(m.size(), 13u);
    EXPECT_EQ(m["userId"], "u1");
    EXPECT_EQ(m["coachUserId"], "c1");
    EXPECT_FALSE(m.contains("user_id"));
    EXPECT_EQ(m["linked"], false);
    EXPECT_EQ(m["last_battery_update"], "2024-05-01T08:00:00.000001Z");
    EXPECT_EQ(p.batteryLevelText(), QStringLiteral("85%"));
    EXPECT_EQ(PodModel{}.batteryLevelText(), QStringLiteral("Unknown"));
}

// Text that cannot be read as a time passes through unchanged, and null gives no value.
// Microseconds survive the conversion: the fraction has six digits here, but three in the test
// above, where they are zero.
TEST(PodModelTest, LastSyncedKeepsTextThatIsNotATime) {
    test::ScopedTimeZone tz("EET-2");
    EXPECT_EQ(PodModel::fromMap(fixture(R"({"last_synced":"yesterday"})")).lastSynced, QStringLiteral("yesterday"));
    EXPECT_EQ(PodModel::fromMap(fixture(R"({"last_synced":"2024-05-01T08:00:00.123456Z"})")).lastSynced,
              QStringLiteral("2024-05-01T10:00:00.123456"));
    EXPECT_FALSE(PodModel::fromMap(fixture(R"({"last_synced":null})")).lastSynced);
}

TEST(PodModelTest, MalformedRowsFail) {
    // Each row has a single fault: a fraction or text for an integer, text for a flag, a battery
    // time that does not parse, or a number for text. "last_synced" forgives unreadable text but
    // not a wrong JSON type, so 7 fails where "yesterday" is kept.
    for (const char* bad : {R"({"battery_percentage":85.5})", R"({"battery_percentage":"85"})", R"({"linked":"true"})",
                            R"({"last_battery_update":"noon"})", R"({"status":1})", R"({"last_synced":7})"}) {
        EXPECT_THROW(PodModel::fromMap(fixture(bad)), RowFormatException) << bad;
    }
}

TEST(PodModelTest, StatusAndHealth) {
    FixedClock clock(kNow);
    const auto H = [](int64_t h, int64_t m = 0) { return Duration::fromHours(h) + Duration::fromMinutes(m); };
    struct Case {
        PodModel pod;
        PodConnectionStatus status;
        bool healthy;
        PodStatusColor health;
        const char* text;
    };
    // The rows sit on the edges of the rules. A report aged 24:59 is still connected and one aged
    // 25:00 is stale; an active pod with no battery data counts as connected and healthy. Battery
    // 30 is healthy, 29 and 20 are yellow, 19 is red, and a maintenance pod at 10 is red too.
    // "ACTIVE" counts as connected, yet its 100-hour-old report does not make it stale.
    const Case cases[] = {
        {pod(QStringLiteral("active"), 80, H(24, 59)), PodConnectionStatus::connected, true, PodStatusColor::green,
         "Connected"},
        {pod(QStringLiteral("active"), 80, H(25)), PodConnectionStatus::stale, false, PodStatusColor::orange, "Stale"},
        {pod(QStringLiteral("active")), PodConnectionStatus::connected, true, PodStatusColor::green, "Connected"},
        {pod(std::nullopt), PodConnectionStatus::disconnected, false, PodStatusColor::orange, "Disconnected"},
        {pod(QStringLiteral("inactive"), 50), PodConnectionStatus::disconnected, false, PodStatusColor::orange,
         "Disconnected"},
        {pod(QStringLiteral("ACTIVE"), 80, H(100)), PodConnectionStatus::connected, true, PodStatusColor::green,
         "Connected"},
        {pod(QStringLiteral("maintenance"), 10), PodConnectionStatus::maintenance, false, PodStatusColor::red,
         "Maintenance"},
        {pod(QStringLiteral("active"), 30), PodConnectionStatus::connected, true, PodStatusColor::green, "Connected"},
        {pod(QStringLiteral("active"), 29), PodConnectionStatus::connected, false, PodStatusColor::yellow,
         "Connected"},
        {pod(QStringLiteral("active"), 20), PodConnectionStatus::connected, false, PodStatusColor::yellow,
         "Connected"},
        {pod(QStringLiteral("active"), 19), PodConnectionStatus::connected, false, PodStatusColor::red, "Connected"},
    };
    // The index is printed on failure because several rows share the same status and text.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(c.pod.connectionStatus(clock), c.status) << i;
        EXPECT_EQ(c.pod.isHealthy(clock), c.healthy) << i;
        EXPECT_EQ(c.pod.healthColor(clock), c.health) << i;
        EXPECT_EQ(c.pod.connectionStatusText(clock), QString::fromLatin1(c.text)) << i;
    }
    // These colours follow the connection alone and differ from healthColor: a stale pod is grey
    // here but orange there, and a disconnected one is red here but orange there.
    EXPECT_EQ(pod(QStringLiteral("active"), 80, H(30)).connectionStatusColor(clock), PodStatusColor::grey);
    EXPECT_EQ(pod(QStringLiteral("maintenance")).connectionStatusColor(clock), PodStatusColor::orange);
    EXPECT_EQ(pod(std::nullopt).connectionStatusColor(clock), PodStatusColor::red);
    EXPECT_EQ(pod(QStringLiteral("active")).connectionStatusColor(clock), PodStatusColor::green);
}

TEST(PodModelTest, EqualityOverAllFields) {
    const auto a = PodModel::fromMap(fixture(R"({"id":"p","name":"A"})"));
    auto b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    // Changing a single field that the row left unset is enough to break equality.
    b.location = QStringLiteral("Shelf");
    EXPECT_NE(a, b);
}

TEST(PodRecordingTest, ReadsRecordingRows) {
    test::ScopedTimeZone tz("EET-2");
    struct Case {
        const char* row;
        const char* start;
        std::optional<QString> player;
        std::optional<int64_t> durationSeconds;
        const char* sessionName;
    };
    // Start is the session's start, else the row's creation time, which is also used when the
    // session's start is "soon". Length is the recorded span, else the session window: 08:00 to
    // 09:30 gives 5400 seconds, while an empty window gives none. Blank or non-text name parts are
    // left out, but a kept part is not trimmed, so " Kai" keeps its space.
    const Case cases[] = {
        {R"({"id":"r","session_id":"s","created_at":"2024-05-02T08:00:00Z","total_distance_m":5000,
             "player":{"first_name":"Kai","last_name":"Moss"},
             "session":{"name":"Tue","start_time":"2024-05-01T08:00:00Z","end_time":"2024-05-01T09:30:00Z"}})",
         "2024-05-01T10:00:00.000", QStringLiteral("Kai Moss"), 5400, "Tue"},
        // The row's recorded span, not the session's planned window.
        {R"({"id":"r","session_id":"s","created_at":"2024-05-02T08:00:00Z","duration_seconds":599,
             "session":{"name":"Tue","start_time":"2024-05-01T08:00:00Z","end_time":"2024-05-01T09:30:00Z"}})",
         "2024-05-01T10:00:00.000", std::nullopt, 599, "Tue"},
        {R"({"id":"r","session_id":"s","created_at":"2024-05-02T08:00:00Z","session":{"name":null}})",
         "2024-05-02T10:00:00.000", std::nullopt, std::nullopt, "Untitled session"},
        {R"({"id":"r","session_id":"s","created_at":"2024-05-02T08:00:00Z","player":{"first_name":"Kai","last_name":" "},
             "session":{"start_time":"2024-05-01T08:00:00Z","end_time":"2024-05-01T08:00:00Z"}})",
         "2024-05-01T10:00:00.000", QStringLiteral("Kai"), std::nullopt, "Untitled session"},
        {R"({"id":"r","session_id":"s","created_at":"2024-05-02T08:00:00Z","player":{"first_name":"  ","last_name":""},
             "session":{"start_time":"soon","end_time":"2024-05-01T08:00:00Z"}})",
         "2024-05-02T10:00:00.000", std::nullopt, std::nullopt, "Untitled session"},
        {R"({"id":"r","session_id":"s","created_at":"2024-05-02T08:00:00Z","player":{"first_name":" Kai","last_name":7}})",
         "2024-05-02T10:00:00.000", QStringLiteral(" Kai"), std::nullopt, "Untitled session"},
    };
    for (const auto& c : cases) {
        const auto r = PodRecording::fromMap(fixture(c.row));
        EXPECT_EQ(r.start.toIso8601String(), QString::fromLatin1(c.start)) << c.row;
        // Start must be local whichever of the two times it came from.
        EXPECT_FALSE(r.start.isUtc());
        EXPECT_EQ(r.playerName, c.player) << c.row;
        // Turned into optional seconds so that an absent length compares equal to nullopt instead
        // of being dereferenced.
        EXPECT_EQ(r.duration ? std::optional(r.duration->inSeconds()) : std::nullopt, c.durationSeconds) << c.row;
        EXPECT_EQ(r.sessionName, QString::fromLatin1(c.sessionName)) << c.row;
    }
    // What may not be forgiven: a missing id, a missing or unreadable creation time, a session
    // that is not an object, and a session start that is a number. Only an unreadable start given
    // as text falls back.
    for (const char* bad : {R"({"session_id":"s","created_at":"2024-05-02T08:00:00Z"})",
                            R"({"id":"r","session_id":"s"})", R"({"id":"r","session_id":"s","created_at":"x"})",
                            R"({"id":"r","session_id":"s","created_at":"2024-05-02T08:00:00Z","session":"S"})",
                            R"({"id":"r","session_id":"s","created_at":"2024-05-02T08:00:00Z","session":{"start_time":5}})"}) {
        EXPECT_THROW(PodRecording::fromMap(fixture(bad)), RowFormatException) << bad;
    }
}

TEST(PodSyncLogModelTest, DefaultsDurationAndRoundTrip) {
    FixedClock clock(kNow);
    // An empty row is accepted: the ids become empty strings and the start comes from the clock,
    // which is fixed so the result can be compared exactly.
    const auto empty = PodSyncLogModel::fromMap(fixture(R"({})"), clock);
    EXPECT_EQ(empty.id, QString());
    EXPECT_EQ(empty.pod_id, QString());
    EXPECT_EQ(empty.sync_started_at, kNow.toLocal());
    EXPECT_FALSE(empty.syncDurationSeconds());

    const auto l = PodSyncLogModel::fromMap(fixture(R"({"id":"l","pod_id":"p","session_id":"s",
        "sync_started_at":"2024-05-01T08:00:00Z","sync_completed_at":"2024-05-01T08:01:30.700Z",
        "data_points_received":1000,"data_points_processed":990,"errors_count":0,"avg_gps_quality":87,
        "battery_at_sync":64,"created_at":"2024-05-01T08:00:00Z"})"), clock);
    // The span is 90.7 seconds, and the fraction is cut.
    EXPECT_EQ(l.syncDurationSeconds(), 90);
    // A whole JSON number is accepted for a floating-point field; the reverse, 1.0 for an integer
    // count, is refused at the end of this test.
    EXPECT_EQ(l.avg_gps_quality, 87.0);
    EXPECT_EQ(l.toMap().size(), 11u);
    // Reading back what toMap wrote must give an equal value, so the keys and time formats of the
    // two must stay in step.
    EXPECT_EQ(PodSyncLogModel::fromMap(l.toMap(), clock), l);

    auto early = l;
    // Completion 1.5 seconds before the start gives -1, which tells cutting toward zero from
    // rounding down, where the result would be -2.
    early.sync_completed_at = l.sync_started_at.subtract(Duration::fromMilliseconds(1500));
    EXPECT_EQ(early.syncDurationSeconds(), -1);
    EXPECT_THROW(PodSyncLogModel::fromMap(fixture(R"({"errors_count":1.0})"), clock), RowFormatException);
}
