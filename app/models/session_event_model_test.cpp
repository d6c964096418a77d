/*
 * Checks how event and segment rows are read, written, compared and shown. A row is built from
 * JSON text, passed to fromMap, and the resulting fields, display helpers or written-back JSON are
 * compared with literals. Bad event rows are checked by the field path carried in
 * RowFormatException, bad segment rows by the exception type alone. The cases share no state;
 * eventRow gives the event cases a valid base row, so the members added to it explain the outcome.
 */
#include "app/models/player_model.h"
#include "app/models/record_test_support.h"
#include "app/models/session_drill_model.h"
#include "app/models/session_event_model.h"
#include "app/models/session_segment_model.h"

#include <gtest/gtest.h>

using namespace kv;
using test::fixture;

namespace {
// Extra holds bare members without braces or a leading comma, as in "severity":2. They are joined
// after the four base members.
Json eventRow(const char* extra = "") {
    std::string text = R"({"id":"e1","event_type":"injury","event_time_seconds":75,"created_at":"2024-03-01T09:45:00Z")";
    // The comma goes in only with extra text, since a trailing comma before the brace would not
    // parse.
    if (*extra) text += std::string(",") + extra;
    text += "}";
    return Json::parse(text);
}
} // namespace

// A full round trip: a row with a nested drill and player is read, written and read again. It also
// fixes the exact key order of the written object.
TEST(SessionEventModelTest, ReadsAndWritesAnEvent) {
    const auto e = SessionEventModel::fromMap(eventRow(R"("session_id":"s1","severity":"SEVERE",
        "metadata":{"side":"left","n":2},"updated_at":"2024-03-01T10:00:00",
        "drill":{"id":"d1","session_id":"s1","name":"Rondo","planned_duration_minutes":10,"order_index":1},
        "player":{"id":"p1","user":{"id":"u1","name":"Kai","surname":"Moss"}})"));
    EXPECT_EQ(e.event_type, SessionEventType::injury);
    EXPECT_EQ(e.severity, EventSeverity::severe);
    ASSERT_TRUE(e.metadata);
    EXPECT_EQ((*e.metadata)["n"], 2);
    // The zone marker decides the kind of time: created_at ends in Z and is UTC, updated_at has no
    // marker and is not.
    EXPECT_TRUE(e.created_at.isUtc());
    EXPECT_FALSE(e.updated_at->isUtc());
    EXPECT_EQ(e.contextName(), QStringLiteral("Drill: Rondo"));
    EXPECT_EQ(e.playerName(), QStringLiteral("Kai Moss"));

    // Keys are collected in iteration order, so this also requires an object that keeps insertion
    // order; a sorted one would start with created_at. Columns missing from the row, such as
    // drill_id and description, must still appear as keys.
    const Json m = e.toMap();
    std::vector<std::string> keys;
    for (auto it = m.begin(); it != m.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "session_id", "event_type", "event_time_seconds", "drill_id",
                                              "period_id", "player_id", "description", "severity", "metadata",
                                              "created_at", "created_by_user_id", "updated_at", "drill", "period",
                                              "player"}));
    EXPECT_EQ(m["severity"], "severe");
    EXPECT_EQ(m["created_at"], "2024-03-01T09:45:00.000Z");
    EXPECT_EQ(m["drill"]["name"], "Rondo");
    // Equality leaves out metadata and nested records, so those two are compared separately below;
    // the first check alone would pass if they were lost.
    const auto back = SessionEventModel::fromMap(m);
    EXPECT_EQ(back, e);
    EXPECT_EQ(back.metadata, e.metadata);
    EXPECT_EQ(back.contextName(), e.contextName());
}

// Row texts match without regard to case, but the underscore counts: WATER_BREAK is found while
// waterBreak falls back to other. An unknown severity text becomes minor, whereas an absent
// severity stays absent.
TEST(SessionEventModelTest, EnumerationTexts) {
    struct Case {
        const char* text;
        SessionEventType type;
    };
    const Case cases[] = {
        {"water_break", SessionEventType::waterBreak},
        {"WATER_BREAK", SessionEventType::waterBreak},
        {"waterBreak", SessionEventType::other},
        {"technical_issue", SessionEventType::technicalIssue},
        {"something", SessionEventType::other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sessionEventTypeFromString(QString::fromLatin1(c.text)), c.type) << c.text;
    }
    EXPECT_EQ(label(SessionEventType::waterBreak), QStringLiteral("Water Break"));
    EXPECT_EQ(rowText(SessionEventType::technicalIssue), QStringLiteral("technical_issue"));
    EXPECT_EQ(eventSeverityFromString(QStringLiteral("Moderate")), EventSeverity::moderate);
    EXPECT_EQ(eventSeverityFromString(QStringLiteral("critical")), EventSeverity::minor);
    EXPECT_EQ(label(EventSeverity::severe), QStringLiteral("Severe"));
    EXPECT_FALSE(SessionEventModel::fromMap(eventRow()).severity);
    EXPECT_EQ(SessionEventModel::fromMap(eventRow()).session_id, QString());
}

// A malformed value must raise an error that names its column, with a dotted path for a nested
// row.
TEST(SessionEventModelTest, MalformedRowsFailNamingTheField) {
    struct Case {
        Json row;
        const char* field;
    };
    // Near misses matter here: 1.5 is no whole second, 0 is no boolean, and an array is no
    // metadata object. The period row fails on period_number, reported as period.period_number.
    const Case cases[] = {
        {fixture(R"({"event_type":"injury","event_time_seconds":1,"created_at":"2024-03-01T00:00:00Z"})"), "id"},
        {fixture(R"({"id":"e","event_time_seconds":1,"created_at":"2024-03-01T00:00:00Z"})"), "event_type"},
        {fixture(R"({"id":"e","event_type":"injury","event_time_seconds":1.5,"created_at":"2024-03-01T00:00:00Z"})"),
         "event_time_seconds"},
        {fixture(R"({"id":"e","event_type":"injury","event_time_seconds":1,"created_at":"later"})"), "created_at"},
        {eventRow(R"("severity":2)"), "severity"},
        {eventRow(R"("metadata":[1])"), "metadata"},
        {eventRow(R"("updated_at":"x")"), "updated_at"},
        {eventRow(R"("period":{"session_id":"s","period_name":"H1","planned_duration_minutes":40})"),
         "period.period_number"},
        {eventRow(R"("player":{"is_generic":0})"), "player.is_generic"},
    };
    for (const auto& c : cases) {
        try {
            SessionEventModel::fromMap(c.row);
            // Reached when fromMap accepts the row. It records the failure without leaving the
            // loop, so the remaining rows are still tried.
            ADD_FAILURE() << "no failure for " << c.row.dump();
        } catch (const RowFormatException& e) {
            EXPECT_EQ(e.field(), c.field) << c.row.dump();
        }
    }
}

// Absent and empty names differ: a player without a user gives no name, a user without name parts
// gives an empty one. A surname alone comes out as "Moss", with no leading space.
TEST(SessionEventModelTest, DisplayHelpers) {
    auto e = SessionEventModel::fromMap(eventRow(
        R"("period":{"session_id":"s","period_name":"Second half","period_number":2,"planned_duration_minutes":40})"));
    EXPECT_EQ(e.contextName(), QStringLiteral("Period: Second half"));
    EXPECT_FALSE(SessionEventModel::fromMap(eventRow()).contextName());
    EXPECT_FALSE(SessionEventModel::fromMap(eventRow()).playerName());
    EXPECT_FALSE(SessionEventModel::fromMap(eventRow(R"("player":{"id":"p"})")).playerName());
    EXPECT_EQ(SessionEventModel::fromMap(eventRow(R"("player":{"id":"p","user":{"id":"u"}})")).playerName(), QString());
    EXPECT_EQ(SessionEventModel::fromMap(eventRow(R"("player":{"user":{"surname":"Moss"}})")).playerName(),
              QStringLiteral("Moss"));

    // Minutes do not roll over into hours: 3725 seconds are 62 full minutes and 5 seconds, so
    // "62:05". Minutes are padded to two digits but may grow beyond them, as 6000 seconds show.
    const std::pair<int64_t, const char*> times[] = {{0, "00:00"}, {59, "00:59"}, {60, "01:00"}, {75, "01:15"},
                                                     {3725, "62:05"}, {6000, "100:00"}};
    for (const auto& [seconds, text] : times) {
        e.event_time_seconds = seconds;
        EXPECT_EQ(e.formattedTime(), QString::fromLatin1(text)) << seconds;
    }
}

// Two events that differ in metadata and in a nested player are equal and must hash alike, while a
// plain column such as description still tells them apart.
TEST(SessionEventModelTest, EqualityIgnoresNestedRecordsAndMetadata) {
    const auto a = SessionEventModel::fromMap(eventRow(R"("metadata":{"a":1})"));
    const auto b = SessionEventModel::fromMap(eventRow(R"("metadata":{"a":2},"player":{"id":"p"})"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    EXPECT_NE(a, SessionEventModel::fromMap(eventRow(R"("description":"Knock")")));
}

// Segment positions are reals, so the integer 12 is written back as 12.0, and an absent player_id
// is written as null.
TEST(SegmentModelTest, ReadsWritesAndCopies) {
    const auto s = SegmentModel::fromMap(fixture(R"({"id":"g","session_id":"s","title":"Half","start":12,"end":50.5})"));
    EXPECT_EQ(s.start, 12.0);
    EXPECT_EQ(s.end, 50.5);
    EXPECT_FALSE(s.player_id);
    EXPECT_EQ(s.toJson(), QStringLiteral(R"({"id":"g","session_id":"s","player_id":null,"title":"Half","start":12.0,"end":50.5})"));
    EXPECT_EQ(SegmentModel::fromMap(s.toMap()), s);

    const auto none = SegmentModel::fromMap(fixture(R"({"id":"g"})"));
    EXPECT_FALSE(none.start);
    EXPECT_FALSE(none.end);

    auto titled = s;
    titled.title = QStringLiteral("Other");
    EXPECT_NE(s, titled);

    const auto owned = s.copyWith({.player_id = "p1"});
    EXPECT_EQ(owned.player_id, QStringLiteral("p1"));
    // An absent patch value means "keep", so copyWith cannot clear player_id once it is set.
    EXPECT_EQ(owned.copyWith({.player_id = std::nullopt}).player_id, QStringLiteral("p1"));
    const auto moved = owned.copyWith({.start = 20.0, .end = 30.0});
    EXPECT_EQ(moved.start, 20.0);
    EXPECT_EQ(moved.title, s.title);
    EXPECT_EQ(moved.id, s.id);

    // Values are not converted between types: the text "12" is refused as a start, and a number is
    // refused as a title.
    for (const char* bad : {R"({"start":"12"})", R"({"title":3})", R"({"player_id":true})"}) {
        EXPECT_THROW(SegmentModel::fromMap(fixture(bad)), RowFormatException) << bad;
    }
}
