/*
 * Checks how timed drills and match periods become percent windows of a recording, and when a
 * session has enough start times to try. The helpers build recordings and times from the same
 * instant, 10:00:00, so the expected percentages follow from simple arithmetic. Drills go straight
 * into mapDrillsToSegments, while the match goes through mapSessionSegments, which picks the path
 * by activity.
 */
#include "app/models/drill_segment_mapper.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// A recording from 10:00:00 lasting `seconds`.
std::vector<GPSDataPoint> mapperRecording(double seconds) {
    const DateTime start = DateTime::utc(2026, 5, 1, 10, 0, 0);
    std::vector<GPSDataPoint> points(2);
    points[0] = GPSDataPoint::fromMap(Json{{"timestamp", start.toIso8601String().toStdString()}});
    // Going through microseconds keeps fractions of a second: 0.9 becomes 900000, where whole
    // seconds would give 0 and an empty span.
    points[1] = GPSDataPoint::fromMap(Json{
        {"timestamp", start.add(Duration::fromMicroseconds(int64_t(seconds * 1e6))).toIso8601String().toStdString()}});
    return points;
}

// The base must stay equal to the start in mapperRecording, or the expected percentages shift.
// Negative minutes fall before the recording: -5 gives 09:55:00.
DateTime mapperAt(int minute, int second = 0) { return DateTime::utc(2026, 5, 1, 10, 0, 0).add(Duration::fromSeconds(minute * 60 + second)); }

SessionDrillModel mapperDrill(const char* name, std::optional<DateTime> start, std::optional<DateTime> end, int planned = 0) {
    SessionDrillModel d;
    d.id = QString::fromLatin1(name).toLower();
    d.sessionId = QStringLiteral("s1");
    d.name = QString::fromLatin1(name);
    d.startedAt = start;
    d.completedAt = end;
    d.plannedDurationMinutes = planned;
    return d;
}

// The session id "s1" differs from the "m1" of the match below, which shows whose id a segment
// takes.
SessionMatchPeriodModel mapperPeriod(const char* name, std::optional<DateTime> start, std::optional<DateTime> end,
                                     bool isBreak = false, int planned = 0) {
    SessionMatchPeriodModel p;
    p.id = QString::fromLatin1(name).toLower();
    p.sessionId = QStringLiteral("s1");
    p.periodName = QString::fromLatin1(name);
    p.startedAt = start;
    p.completedAt = end;
    p.isBreak = isBreak;
    p.plannedDurationMinutes = planned;
    return p;
}

struct MapperExpected {
    const char* title;
    double start;
    double end;
};

// In the 100-minute rows a minute is one percent, so minute 90 plus 15 planned minutes reaches 105
// and is cut to 100. In the 1000-second row, seconds 60 to 62 span 6 to 6.2 percent, and the end
// moves out to 6.5 to reach the minimum width.
TEST(DrillSegmentMapperTest, DrillLayouts) {
    struct Case {
        const char* what;
        double recordingSeconds;
        std::vector<SessionDrillModel> drills;
        std::vector<MapperExpected> segments;
    } cases[] = {
        {"a drill inside the recording", 100 * 60, {mapperDrill("A", mapperAt(10), mapperAt(30))}, {{"A", 10, 30}}},
        {"started before, ended after: clamped", 100 * 60, {mapperDrill("A", mapperAt(-5), mapperAt(120))}, {{"A", 0, 100}}},
        {"planned minutes stand in for the end", 100 * 60, {mapperDrill("A", mapperAt(90), std::nullopt, 15)}, {{"A", 90, 100}}},
        {"planned duration below a minute: skipped", 100 * 60, {mapperDrill("A", mapperAt(10), std::nullopt, 0)}, {}},
        {"no start: skipped", 100 * 60, {mapperDrill("A", std::nullopt, mapperAt(30))}, {}},
        {"end before start: skipped", 100 * 60, {mapperDrill("A", mapperAt(30), mapperAt(20))}, {}},
        {"0.2 % widened to 0.5 %", 1000, {mapperDrill("A", mapperAt(1), mapperAt(1, 2))}, {{"A", 6, 6.5}}},
        {"the same times twice: both kept", 100 * 60,
         {mapperDrill("A", mapperAt(10), mapperAt(20)), mapperDrill("B", mapperAt(10), mapperAt(20))},
         {{"A", 10, 20}, {"B", 10, 20}}},
        {"under a second of recording: nothing", 0.9, {mapperDrill("A", mapperAt(0), mapperAt(0, 1))}, {}},
    };
    DrillSegmentMapper mapper;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto out = mapper.mapDrillsToSegments(c.drills, mapperRecording(c.recordingSeconds));
        // This has to be ASSERT: the loop uses one index for both lists, so a length mismatch must
        // end the test before it reads past the expected rows.
        ASSERT_EQ(out.size(), c.segments.size());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].title, QString::fromLatin1(c.segments[i].title));
            EXPECT_NEAR(*out[i].start, c.segments[i].start, 1e-9);
            EXPECT_NEAR(*out[i].end, c.segments[i].end, 1e-9);
            EXPECT_EQ(out[i].id, QString::fromLatin1(c.segments[i].title).toLower());
            EXPECT_EQ(out[i].session_id, QStringLiteral("s1"));
            EXPECT_FALSE(out[i].player_id.has_value());
        }
    }
}

// Two of the four periods survive: the break is left out, and "Planned" has neither an end nor
// planned minutes. "Tiny" lasts 12 of 6000 seconds and stays at 0.2 percent, where a drill would
// be widened to 0.5. The mixed-case activity must still count as a match.
TEST(DrillSegmentMapperTest, MatchesMapPlayingPeriodsWithoutMinimumWidth) {
    SessionModel match;
    match.id = QStringLiteral("m1");
    match.activity = QStringLiteral("MaTcH");
    match.session_match_periods = std::vector<SessionMatchPeriodModel>{
        mapperPeriod("First", mapperAt(0), mapperAt(40)), mapperPeriod("Break", mapperAt(40), mapperAt(50), true),
        mapperPeriod("Tiny", mapperAt(50), mapperAt(50, 12)), mapperPeriod("Planned", mapperAt(60), std::nullopt, false, 0)};
    DrillSegmentMapper mapper;
    auto out = mapper.mapSessionSegments(mapperRecording(100 * 60), match);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].title, "First");
    EXPECT_EQ(out[0].session_id, "m1");
    EXPECT_NEAR(*out[1].end - *out[1].start, 0.2, 1e-9);

    SessionModel breaksOnly = match;
    // The only period has a start, but a break is not playing time, so there is nothing to map.
    breaksOnly.session_match_periods = std::vector<SessionMatchPeriodModel>{mapperPeriod("Break", mapperAt(0), mapperAt(5), true)};
    EXPECT_FALSE(mapper.canAutoMapSession(breaksOnly));
    EXPECT_TRUE(mapper.mapSessionSegments(mapperRecording(600), breaksOnly).empty());
    EXPECT_TRUE(mapper.mapSessionSegments({}, match).empty());
}

// At least half the drills need a start: 2 of 4 passes, 1 of 3 does not, and an empty list fails
// too. These drills have no end and no planned minutes, so starts alone decide.
TEST(DrillSegmentMapperTest, AutoMappingNeedsHalfTheStructureTimed) {
    auto drills = [](int timed, int total) {
        std::vector<SessionDrillModel> d;
        for (int i = 0; i < total; ++i) d.push_back(mapperDrill("D", i < timed ? std::optional(mapperAt(i)) : std::nullopt, std::nullopt));
        return d;
    };
    struct Case {
        int timed, total;
        bool can;
    } cases[] = {{2, 4, true}, {1, 4, false}, {1, 2, true}, {1, 3, false}, {0, 0, false}};
    DrillSegmentMapper mapper;
    for (const auto& c : cases) {
        SessionModel training;
        training.activity = QStringLiteral("Training");
        training.session_drills = drills(c.timed, c.total);
        EXPECT_EQ(mapper.canAutoMapSession(training), c.can) << c.timed << "/" << c.total;
    }
    SessionModel none; // no activity: training, no drills
    EXPECT_FALSE(mapper.canAutoMapSession(none));
    EXPECT_TRUE(mapper.mapSessionSegments(mapperRecording(600), none).empty());
}

} // namespace
} // namespace kv
