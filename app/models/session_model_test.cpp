/*
 * Checks how session rows and their child rows are read from JSON, written back, compared and
 * copied. Rows go as JSON text through fixture into the fromMap or fromJson readers, and the tests
 * look at the fields, at the map written from them, or at the exception thrown. FixedClock stands
 * in for the present moment, which some readers use to fill a missing timestamp. Lenient and
 * strict reading are tested apart: some bad values fall back to a default, others must raise
 * RowFormatException with the path of the field.
 */
#include "app/models/player_model.h"
#include "app/models/pod_model.h"
#include "app/models/record_test_support.h"
#include "app/models/session_model.h"
#include "app/models/team_model.h"

#include <gtest/gtest.h>

using namespace kv;
using test::fixture;

namespace {
// Later than every timestamp in kListRow, so a time filled in from the clock cannot be mistaken
// for one read from the row.
const DateTime kNow = DateTime::utc(2024, 8, 1, 12, 0, 0);

// As the session list query returns it.
const char* kListRow = R"({
  "id": "s1", "name": "Tuesday", "date": "2024-03-01T09:30:00Z", "activity": "MATCH", "pod_id": null,
  "sport": "rugby", "user_id": "c1", "start_time": "2024-03-01T09:30:00.250Z", "end_time": "2024-03-01T11:00:00Z",
  "session_classification": "game", "session_intensity": "RED", "expected_duration_minutes": 90,
  "ball_in_play": true, "template_id": null, "session_status": "completed",
  "session_data_aggregate": {"aggregate": {"count": 5, "sum": {"player_load": 412, "total_distance_m": null},
                                           "max": {"max_speed_ms": 8.7}}},
  "session_segments": [{"id": "g1", "title": "First half", "start": 0, "end": 50, "session_id": "s1",
                        "player_id": null}],
  "session_teams": [{"id": "st1", "session_id": "s1", "team_id": "t1", "added_at": "2024-02-28T10:00:00Z",
                     "team": {"id": "t1", "name": "U16", "sport": "rugby", "age_group": "U16"}}],
  "session_players": [{"id": "sp1", "player_id": "p1", "status": "ABSENT", "invited_at": "2024-02-28T10:00:00Z",
                       "session_id": "s1", "position": "Wing", "is_starter": true, "age_at_session": 14.6,
                       "player": {"id": "p1", "is_managed": true, "first_name": "Kai",
                                  "user": {"id": "u1", "name": "Kai", "surname": "Moss"}}}],
  "player_pod_assignments": [{"id": "a1", "player_id": "p1", "pod_id": "pod1",
                              "assigned_at": "2024-02-28T10:05:00Z", "session_id": "s1",
                              "pod": {"id": "pod1", "name": "Pod 1", "battery_percentage": 80,
                                      "last_synced": "2024-02-27T08:00:00Z"},
                              "player": {"id": "p1"}}],
  "session_events": [{"id": "e1", "event_type": "injury", "event_time_seconds": 75, "severity": "moderate",
                      "created_at": "2024-03-01T09:45:00Z", "player": {"id": "p1", "user": {"id": "u1"}}}]
})";
} // namespace

// Runs one full row through the reader, with null columns, integers where doubles are wanted, and
// joined rows nested two levels deep.
TEST(SessionModelTest, ReadsTheListRow) {
    // POSIX zone text counts its offset westward, so "EET-2" is two hours ahead of UTC. The row's
    // 09:30Z therefore has to read as 11:30 local time, and without this line the hour checks
    // would depend on the machine.
    test::ScopedTimeZone tz("EET-2");
    FixedClock clock(kNow);
    const auto s = SessionModel::fromMap(fixture(kListRow), clock);
    ASSERT_TRUE(s.date);
    EXPECT_FALSE(s.date->isUtc());
    EXPECT_EQ(s.date->hour(), 11);
    EXPECT_EQ(s.date->minute(), 30);
    // A null pod_id reads as a present but empty string, not as an absent value. Code that asks
    // whether a session has a pod must test for both.
    EXPECT_EQ(s.pod_id, QString());
    // The row holds "MATCH" in capitals, so the activity is matched without regard to case.
    EXPECT_EQ(s.activityType(), SessionActivityType::match);
    EXPECT_TRUE(s.isMatch());
    EXPECT_EQ(s.session_status, QStringLiteral("completed"));
    EXPECT_EQ(s.expected_duration_minutes, 90);
    // The row stores the integer 412, which must come out as a double. The null total_distance_m
    // beside it stays without a value and does not become 0.
    EXPECT_EQ(s.aggregate_player_load, 412.0);
    EXPECT_FALSE(s.aggregate_distance_m);
    EXPECT_EQ(s.aggregate_max_speed_ms, 8.7);
    EXPECT_EQ(s.aggregate_row_count, 5);
    EXPECT_FALSE(s.session_drills);
    ASSERT_TRUE(s.session_segments);
    EXPECT_EQ((*s.session_segments)[0].start, 0.0);
    const auto& sp = (*s.session_players)[0];
    EXPECT_EQ(sp.status, SessionPlayerStatus::absent);
    // The row says 14.6 and the fraction is dropped, not rounded, which would give 15. The
    // session's own expected_duration_minutes is stricter and rejects a fraction.
    EXPECT_EQ(sp.age_at_session, 14);
    EXPECT_EQ(sp.player->displayName(), QStringLiteral("Kai"));
    const auto& a = (*s.player_pod_assignments)[0];
    EXPECT_EQ(a.pod->batteryPercentage, 80);
    // Unlike the session's date, lastSynced is kept as text: 08:00Z turned into local time, with
    // milliseconds and no zone suffix.
    EXPECT_EQ(a.pod->lastSynced, QStringLiteral("2024-02-27T10:00:00.000"));
    EXPECT_EQ((*s.session_teams)[0].team->name, QStringLiteral("U16"));
    // The event in the row has no session_id key; it reads as an empty string and the row is still
    // accepted.
    EXPECT_EQ((*s.session_events)[0].session_id, QString());
}

// Nearly every column may be missing. Plain optional fields and lists then stay without a value,
// while pod_id and session_status receive defaults and the activity counts as training.
TEST(SessionModelTest, RowWithOnlyAnId) {
    const auto s = SessionModel::fromMap(fixture(R"({"id":"s"})"));
    EXPECT_EQ(s.pod_id, QString());
    EXPECT_EQ(s.session_status, QStringLiteral("planned"));
    EXPECT_FALSE(s.name);
    EXPECT_FALSE(s.date);
    EXPECT_FALSE(s.session_teams);
    EXPECT_FALSE(s.session_events);
    EXPECT_FALSE(s.aggregate_row_count);
    EXPECT_EQ(s.activityType(), SessionActivityType::training);
    EXPECT_FALSE(s.isMatch());
    // The "planned" default belongs to the type itself, whereas the empty pod_id is put there by
    // fromMap: a session built in code has no pod_id at all.
    EXPECT_EQ(SessionModel{}.session_status, QStringLiteral("planned"));
    EXPECT_FALSE(SessionModel{}.pod_id);
}

// The aggregate is read leniently: a part with an unexpected shape yields no value, and the
// session itself still loads.
TEST(SessionModelTest, AggregateRuleNeverFails) {
    struct Case {
        const char* aggregate;
        std::optional<double> load;
        std::optional<int64_t> count;
    };
    // A fractional count is cut, so 5.0 and 5.9 both give 5, but numbers in quotes are not
    // converted. A list in place of sum, a null aggregate, a list around the object and a bare
    // string all leave both values absent.
    const Case cases[] = {
        {R"({"aggregate":{"count":5.0,"sum":{"player_load":1.5}}})", 1.5, 5},
        {R"({"aggregate":{"count":5.9}})", std::nullopt, 5},
        {R"({"aggregate":{"count":"5","sum":{"player_load":"412"}}})", std::nullopt, std::nullopt},
        {R"({"aggregate":{"sum":[1]}})", std::nullopt, std::nullopt},
        {R"({"aggregate":null})", std::nullopt, std::nullopt},
        {R"([{"aggregate":{"count":5}}])", std::nullopt, std::nullopt},
        {R"("x")", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Json r = fixture(R"({"id":"s"})");
        r["session_data_aggregate"] = Json::parse(c.aggregate);
        const auto s = SessionModel::fromMap(r);
        EXPECT_EQ(s.aggregate_player_load, c.load) << c.aggregate;
        EXPECT_EQ(s.aggregate_row_count, c.count) << c.aggregate;
    }
}

// A strict column must stop the whole read, and the exception must name the column by its path
// from the session row, with list positions counted from 0.
TEST(SessionModelTest, MalformedRowsFailNamingTheField) {
    struct Case {
        const char* row;
        const char* field;
    };
    // The cases cover a fraction for an integer, unreadable dates, a number for a bool, an object
    // for a list, and missing required keys. The last two go through a nested object, so each
    // level has to add its own part to the path.
    const Case cases[] = {
        {R"({"expected_duration_minutes":90.5})", "expected_duration_minutes"},
        {R"({"date":"tomorrow"})", "date"},
        {R"({"ball_in_play":1})", "ball_in_play"},
        {R"({"session_teams":{}})", "session_teams"},
        {R"({"session_players":[{"invited_at":"soon"}]})", "session_players[0].invited_at"},
        {R"({"session_players":[{"age_at_session":"14"}]})", "session_players[0].age_at_session"},
        {R"({"session_drills":[{"session_id":"s","planned_duration_minutes":10,"order_index":0}]})",
         "session_drills[0].name"},
        {R"({"session_drills":[{"session_id":"s","name":"Warm-up","planned_duration_minutes":10}]})",
         "session_drills[0].order_index"},
        {R"({"session_events":[{"id":"e","event_type":"injury","event_time_seconds":1}]})",
         "session_events[0].created_at"},
        {R"({"player_pod_assignments":[{"pod":{"linked":"yes"}}]})", "player_pod_assignments[0].pod.linked"},
        {R"({"session_teams":[{"team":{"players":[{"id":1}]}}]})", "session_teams[0].team.players[0].id"},
    };
    for (const auto& c : cases) {
        // ADD_FAILURE is reached only when fromMap returns normally. Only RowFormatException is
        // caught, so an exception of another type leaves the loop and the remaining cases do not
        // run.
        try {
            SessionModel::fromMap(fixture(c.row));
            ADD_FAILURE() << "no failure for " << c.row;
        } catch (const RowFormatException& e) {
            EXPECT_EQ(e.field(), c.field) << c.row;
        }
    }
}

// Child rows fill gaps instead of failing: a missing id becomes an empty string, a missing status
// becomes confirmed, and a missing timestamp becomes the clock's time.
TEST(SessionModelTest, ChildRowDefaultsAndNow) {
    FixedClock clock(kNow);
    const auto p = SessionPlayerModel::fromMap(fixture(R"({"player_id":"p"})"), clock);
    EXPECT_EQ(p.id, QString());
    EXPECT_EQ(p.status, SessionPlayerStatus::confirmed);
    // The expected value is converted to local time as well, so the check holds in whatever zone
    // the test runs.
    EXPECT_EQ(p.invited_at, kNow.toLocal());
    // An unknown status falls back to confirmed without an error, while a known one is found in
    // any case, as "Injured" shows.
    EXPECT_EQ(SessionPlayerModel::fromMap(fixture(R"({"status":"benched"})"), clock).status, SessionPlayerStatus::confirmed);
    EXPECT_EQ(SessionPlayerModel::fromMap(fixture(R"({"status":"Injured"})"), clock).status, SessionPlayerStatus::injured);

    // Two reads of a row without "invited_at" at different moments differ.
    FixedClock later(kNow.add(Duration::fromSeconds(1)));
    // Equality includes invited_at, so rows that lack it compare equal only when they are read
    // with the same clock time.
    EXPECT_NE(SessionPlayerModel::fromMap(fixture(R"({"id":"x"})"), clock),
              SessionPlayerModel::fromMap(fixture(R"({"id":"x"})"), later));

    EXPECT_EQ(SessionTeamModel::fromMap(fixture(R"({})"), clock).added_at, kNow.toLocal());
    EXPECT_EQ(PlayerPodAssignmentModel::fromMap(fixture(R"({})"), clock).assigned_at, kNow.toLocal());
}

// The two levels write times differently: the session's own dates become milliseconds since the
// epoch, and its child rows write ISO text.
TEST(SessionModelTest, ToMapWritesMillisecondsAndChildIsoTimes) {
    test::ScopedTimeZone tz("EET-2");
    FixedClock clock(kNow);
    const auto s = SessionModel::fromMap(fixture(kListRow), clock);
    const Json m = s.toMap();
    // Pins the number of keys, so adding or dropping a written column must change this line too.
    // The aggregate values are read-only extras and are not among the keys.
    EXPECT_EQ(m.size(), 22u);
    // 2024-03-01T09:30:00Z is 1709285400 seconds after the epoch, times 1000. The start_time adds
    // its 250 milliseconds.
    EXPECT_EQ(m["date"], int64_t(1709285400000));
    EXPECT_EQ(m["start_time"], int64_t(1709285400250));
    EXPECT_FALSE(m.contains("aggregate_player_load"));
    // The row had null here, so reading and writing a session turns a null pod_id into an empty
    // string.
    EXPECT_EQ(m["pod_id"], "");
    // An absent list is still written, as a null under its key, whereas a drill leaves its unset
    // optional keys out.
    EXPECT_TRUE(m["session_drills"].is_null());
    EXPECT_EQ(m["session_players"][0]["status"], "absent");
    // The time was held as local time, two hours ahead, and must go back to UTC on writing, or the
    // text would say 12:00.
    EXPECT_EQ(m["session_players"][0]["invited_at"], "2024-02-28T10:00:00.000Z");
    EXPECT_EQ(m["session_teams"][0]["team"]["name"], "U16");
    EXPECT_EQ(m["session_events"][0]["event_type"], "injury");

    SessionModel before;
    // A time before the epoch is rounded down: -1500 microseconds are -1.5 milliseconds and give
    // -2, where plain integer division would give -1.
    before.date = DateTime::fromMicrosecondsSinceEpoch(-1500, true);
    EXPECT_EQ(before.toMap()["date"], -2);
}

// Writing a child row and reading it again must give an equal record. The same clock is passed to
// both reads, so a filled-in time could not cause a difference.
TEST(SessionModelTest, ChildRowsRoundTrip) {
    FixedClock clock(kNow);
    const auto s = SessionModel::fromMap(fixture(kListRow), clock);
    for (const auto& t : *s.session_teams) EXPECT_EQ(SessionTeamModel::fromMap(t.toMap(), clock), t);
    for (const auto& p : *s.session_players) EXPECT_EQ(SessionPlayerModel::fromMap(p.toMap(), clock), p);
    // Assignments are compared by three fields only, so this test promises nothing about their
    // nested pod and player.
    for (const auto& a : *s.player_pod_assignments) {
        const auto back = PlayerPodAssignmentModel::fromMap(a.toMap(), clock);
        EXPECT_EQ(back.assigned_at, a.assigned_at);
        EXPECT_EQ(back.notes, a.notes);
        EXPECT_EQ(back.player_id, a.player_id);
    }
}

// An empty list means that there are no teams, and an absent one that no teams were supplied;
// equality and hash must both keep them apart.
TEST(SessionModelTest, EqualityTreatsAbsentAndEmptyListsApart) {
    const auto empty = SessionModel::fromMap(fixture(R"({"id":"s","session_teams":[]})"));
    const auto absent = SessionModel::fromMap(fixture(R"({"id":"s","session_teams":null})"));
    ASSERT_TRUE(empty.session_teams);
    EXPECT_TRUE(empty.session_teams->empty());
    EXPECT_FALSE(absent.session_teams);
    EXPECT_NE(empty, absent);
    EXPECT_NE(empty.hashCode(), absent.hashCode());

    // The aggregate values take no part in equality or hash. Two equal sessions can therefore
    // carry different totals, and an equality check will not notice new ones.
    auto a = SessionModel::fromMap(fixture(R"({"id":"s","session_data_aggregate":{"aggregate":{"count":1}}})"));
    EXPECT_EQ(a, SessionModel::fromMap(fixture(R"({"id":"s"})")));
    EXPECT_EQ(a.hashCode(), SessionModel::fromMap(fixture(R"({"id":"s"})")).hashCode());
}

TEST(SessionModelTest, CopyWithReplacesOnlyItsFields) {
    FixedClock clock(kNow);
    const auto s = SessionModel::fromMap(fixture(kListRow), clock);
    // An empty optional in the patch means "keep the current value", so copyWith cannot clear a
    // field this way.
    EXPECT_EQ(s.copyWith({.name = std::nullopt}).name, s.name);
    // Designated initializers must follow the order in which the patch declares its members, which
    // is why activity stands before name.
    const auto t = s.copyWith({.activity = "training", .name = "Renamed", .start_time = kNow});
    EXPECT_EQ(t.name, QStringLiteral("Renamed"));
    EXPECT_EQ(t.activityType(), SessionActivityType::training);
    EXPECT_EQ(t.start_time, kNow);
    EXPECT_EQ(t.end_time, s.end_time);
    EXPECT_EQ(t.session_status, s.session_status);
    EXPECT_EQ(t.session_players, s.session_players);
    // Needs its own check, because comparing whole sessions would not reveal a lost aggregate.
    EXPECT_EQ(t.aggregate_row_count, s.aggregate_row_count);
}

// No text gives no type, but unknown text such as "scrimmage" gives training, so a new activity
// name is treated as training until it is added to the rule.
TEST(SessionModelTest, EnumerationRule) {
    EXPECT_FALSE(sessionActivityTypeFromString(std::nullopt));
    EXPECT_EQ(sessionActivityTypeFromString(QStringLiteral("match")), SessionActivityType::match);
    EXPECT_EQ(sessionActivityTypeFromString(QStringLiteral("scrimmage")), SessionActivityType::training);
    EXPECT_EQ(displayName(SessionActivityType::match), QStringLiteral("Match"));
    EXPECT_EQ(displayName(SessionActivityType::training), QStringLiteral("Training"));
}

TEST(SessionDrillModelTest, RequiredFieldsDefaultsAndWriter) {
    const auto d = SessionDrillModel::fromJson(
        fixture(R"({"session_id":"s","name":"Warm-up","planned_duration_minutes":10,"order_index":0})"));
    EXPECT_EQ(d.drillStatus, QStringLiteral("pending"));
    // Comparing text pins the key order as well as the values, and shows that the unset id and
    // timestamps are left out while the default status is written.
    EXPECT_EQ(jsonText(d.toJson()), QStringLiteral(R"({"session_id":"s","name":"Warm-up",)"
                                                   R"("planned_duration_minutes":10,"order_index":0,"drill_status":"pending"})"));
    const auto full = SessionDrillModel::fromJson(fixture(R"({"id":"d1","session_id":"s","name":"Rondo",
        "planned_duration_minutes":15,"order_index":2,"actual_duration_minutes":14,"drill_status":"done",
        "started_at":"2024-03-01T10:00:00Z","deleted_at":"2024-03-02T10:00:00"})"));
    const Json j = full.toJson();
    // A time read with Z is written with Z, and one read without a zone is written without it, so
    // neither shifts on a round trip.
    EXPECT_EQ(j["started_at"], "2024-03-01T10:00:00.000Z");
    EXPECT_EQ(j["deleted_at"], "2024-03-02T10:00:00.000");
    EXPECT_FALSE(j.contains("completed_at"));
    // Compares the JSON and not the drills, since drill equality would pass on a matching id
    // alone.
    EXPECT_EQ(SessionDrillModel::fromJson(j).toJson(), j);
    EXPECT_THROW(SessionDrillModel::fromJson(fixture(R"({"session_id":"s","name":"x","planned_duration_minutes":1.5,"order_index":0})")),
                 RowFormatException);

    // Drills compare by id only.
    auto other = full;
    other.name = QStringLiteral("Changed");
    EXPECT_EQ(full, other);
    EXPECT_NE(full, d);
}

// A required key must be there, but its value may be null. Null reads as an empty string, 0 or
// "pending", while leaving name or order_index out altogether is an error.
TEST(SessionDrillModelTest, AStoredNullInARequiredColumnReadsAsItsDefault) {
    const auto d = SessionDrillModel::fromJson(
        fixture(R"({"session_id":null,"name":null,"planned_duration_minutes":null,"order_index":null,"drill_status":null})"));
    EXPECT_EQ(d.sessionId, QString());
    EXPECT_EQ(d.name, QString());
    EXPECT_EQ(d.plannedDurationMinutes, 0);
    EXPECT_EQ(d.orderIndex, 0);
    EXPECT_EQ(d.drillStatus, QStringLiteral("pending"));
    const auto p = SessionMatchPeriodModel::fromJson(
        fixture(R"({"session_id":"s","period_name":null,"period_number":null,"planned_duration_minutes":null})"));
    EXPECT_EQ(p.periodName, QString());
    EXPECT_EQ(p.periodNumber, 0);
    EXPECT_EQ(p.plannedDurationMinutes, 0);
    // A value of the wrong kind is still a format error, of the drill and of its session.
    const char* wrong[] = {R"({"session_id":"s","name":"x","planned_duration_minutes":"ten","order_index":0})",
                           R"({"session_id":"s","name":7,"planned_duration_minutes":1,"order_index":0})"};
    for (const char* row : wrong) EXPECT_THROW(SessionDrillModel::fromJson(fixture(row)), RowFormatException) << row;
    EXPECT_THROW(SessionModel::fromMap(Json{{"session_drills", Json::array({fixture(wrong[0])})}}), RowFormatException);
    // The same leniency must hold when the drill is read as part of a session.
    const SessionModel s = SessionModel::fromMap(Json{
        {"session_drills", Json::array({fixture(R"({"session_id":"s","name":"Rondo","planned_duration_minutes":null,"order_index":null})")})}});
    EXPECT_EQ(s.session_drills->front().name, QStringLiteral("Rondo"));
}

TEST(SessionDrillModelTest, MatchPeriods) {
    const auto p = SessionMatchPeriodModel::fromJson(
        fixture(R"({"session_id":"s","period_name":"First half","period_number":1,"planned_duration_minutes":40})"));
    EXPECT_FALSE(p.isBreak);
    EXPECT_EQ(p.periodStatus, QStringLiteral("pending"));
    // The row has neither is_break nor period_status, yet both are written with their defaults.
    EXPECT_EQ(jsonText(p.toJson()),
              QStringLiteral(R"({"session_id":"s","period_name":"First half","period_number":1,)"
                             R"("planned_duration_minutes":40,"is_break":false,"period_status":"pending"})"));
    EXPECT_THROW(SessionMatchPeriodModel::fromJson(fixture(R"({"session_id":"s","period_name":"x","planned_duration_minutes":1})")),
                 RowFormatException);
    // Neither period has an id, so they are equal in spite of their different names. Unsaved
    // periods cannot be told apart with ==.
    auto q = p;
    q.periodName = QStringLiteral("Second half");
    EXPECT_EQ(p, q);
}
