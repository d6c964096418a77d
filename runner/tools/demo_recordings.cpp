/*
 * Fills completed sessions with made-up but repeatable GPS recordings and the metric rows computed
 * from them. syncDemoRecordings() queries the sessions, resolves each one's speed thresholds,
 * describes each player in a DemoMover and passes it to demoRecording(). That function first plans
 * when sprints, runs and bursts start, then moves a simulated player step by step through them.
 * The points go through the session pipeline for a full row and are cut by time for the drill
 * rows; rows the query already lists are not made again.
 */
#include "runner/tools/demo_recordings.h"
#include "platform/base/log_categories.h"

#include "app/graphql/client.h"
#include "app/services/gps_data_processing/metrics_calculator.h"
#include "app/services/metric_threshold_service.h"
#include "app/services/raw_object_store.h"
#include "app/services/segment_processing_service.h"
#include "app/services/session_data_service.h"
#include "platform/base/date_time.h"
#include "platform/base/json.h"
#include "platform/storage/preferences_store.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

namespace kv {

namespace {

// The movement loop writes this step as 0.1 seconds in its formulas, so the two must change
// together.
constexpr int64_t kSampleUs = 100000; // 10 Hz

// splitmix64: the same recording for the same seed.
class DemoRandom {
public:
    explicit DemoRandom(uint64_t seed) : state_(seed) {}
    // Keeps the top 53 bits, as many as a double holds exactly, so the result is at least 0 and
    // stays below 1. The shuffle in demoRecording() needs that upper limit to stay inside its
    // array.
    double unit() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        return double(z >> 11) / double(1ULL << 53);
    }
    // Takes one number from the sequence per call, so adding, dropping or reordering a draw
    // changes whatever is generated after it.
    double between(double lo, double hi) { return lo + (hi - lo) * unit(); }

private:
    uint64_t state_;
};


// Microseconds since the epoch; a value that is no string or does not parse gives nullopt, and a
// session or drill lacking a time is then passed over.
std::optional<int64_t> demoTime(const Json& v) {
    if (!v.is_string()) return std::nullopt;
    const auto t = DateTime::tryParse(v.get<std::string>());
    return t ? std::optional<int64_t>(t->microsecondsSinceEpoch()) : std::nullopt;
}

std::optional<double> demoNumber(const Json& v) { return v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt; }

QString demoText(const Json& v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString(); }

// Newest first matters: syncDemoRecordings() takes the first session's start as the newest and
// counts the recorded sessions from the top.
const char* const kDemoSessionsQuery = R"G(query DemoRecordingSessions {
  sessions(where: {deleted_at: {_is_null: true}, session_status: {_eq: "completed"}}, order_by: {start_time: desc}) {
    id activity start_time end_time
    session_teams { team_id }
    session_players(where: {status: {_eq: "attended"}}) { player_id player { weight_kg personal_max_speed_ms position } }
    player_pod_assignments { player_id pod_id }
    session_data { player_id drill_id }
    session_drills(where: {deleted_at: {_is_null: true}}, order_by: {order_index: asc}) { id name started_at completed_at intensity_level }
    session_events(where: {event_type: {_eq: "substitution"}}) { player_id event_time_seconds }
  }
})G";

// The load of a player's last week compared with the weeks before: a player who missed the
// earlier weeks and played the last one in full runs harder in it.
double demoEffort(const Json& session, int64_t newestStart) {
    const auto start = demoTime(session["start_time"]);
    // The window is seven days back from the newest session: one six days older gets 1.08, one
    // exactly seven days older gets 1.0.
    return start && newestStart - *start < 7LL * 86400 * 1000000 ? 1.08 : 1.0;
}


constexpr int kDemoSprint = 0, kDemoRun = 1, kDemoBurst = 2;
using DemoStretches = std::vector<std::pair<int64_t, int64_t>>;

// Where efforts may start: the recording less its first and last half minute and half a minute
// around each drill edge, and for the fast efforts less the light drills.
DemoStretches demoStretches(int64_t startUs, int64_t endUs, const DemoMover& mover, bool fastEfforts) {
    constexpr int64_t kEdgeUs = 30LL * 1000000;
    DemoStretches out;
    // A recording of a minute or less has no room between its edges and yields no stretches, hence
    // no efforts.
    if (endUs - startUs > 2 * kEdgeUs) out.emplace_back(startUs + kEdgeUs, endUs - kEdgeUs);
    for (const DemoMover::Window& w : mover.drills) {
        DemoStretches cuts = {{w.fromUs - kEdgeUs, w.fromUs + kEdgeUs}, {w.toUs - kEdgeUs, w.toUs + kEdgeUs}};
        if (fastEfforts && w.light) cuts.emplace_back(w.fromUs, w.toUs);
        // Takes each cut out of what the earlier ones left. In a ten-minute recording the stretch
        // runs from 30 to 570 s; a drill edge at 300 s cuts 270 to 330 and leaves 30 to 270 and
        // 330 to 570. A cut that covers a stretch removes it. The order in time is kept.
        for (const auto& [from, to] : cuts) {
            DemoStretches kept;
            for (const auto& [a, b] : out) {
                if (to <= a || from >= b) {
                    kept.emplace_back(a, b);
                    continue;
                }
                if (from > a) kept.emplace_back(a, from);
                if (to < b) kept.emplace_back(to, b);
            }
            out = std::move(kept);
        }
    }
    return out;
}

int64_t demoLength(const DemoStretches& stretches) {
    int64_t total = 0;
    for (const auto& [a, b] : stretches) total += b - a;
    return total;
}

// `n` times over the stretches, one in each of n equal shares of their length.
std::vector<int64_t> demoSpread(DemoRandom& rnd, const DemoStretches& stretches, int n) {
    std::vector<int64_t> out;
    const int64_t total = demoLength(stretches);
    if (n <= 0 || total <= 0) return out;
    for (int k = 0; k < n; ++k) {
        // Measures along the stretches as if they were joined. With n = 3 and 300 s in total the
        // times fall in 20 to 80, 120 to 180 and 220 to 280 s, so neighbours stay at least 40 s
        // apart. The loop below maps back: 250 s over stretches 30 to 270 and 330 to 570 uses up
        // the first 240 and lands at 340.
        int64_t x = int64_t((k + rnd.between(0.2, 0.8)) * double(total) / n);
        for (const auto& [a, b] : stretches) {
            if (x < b - a) {
                out.push_back(a + x);
                break;
            }
            x -= b - a;
        }
    }
    return out;
}

// A position's share of a midfielder's sprints and bursts, and the metres a minute it covers
// in a match.
struct DemoPositionWork {
    const char* position;
    double workRate, matchPace;
};
DemoPositionWork demoPositionWork(const QString& position) {
    static constexpr DemoPositionWork kWork[] = {
        {"Goalkeeper", 0.75, 58}, {"Centre Back", 0.85, 100}, {"Full Back", 1.1, 110}, {"Central Midfielder", 1.0, 118},
        {"Winger", 1.2, 112},     {"Striker", 1.1, 106},      {"Prop", 0.75, 62},      {"Hooker", 0.8, 66},
        {"Lock", 0.8, 64},        {"Flanker", 0.95, 70},      {"Number 8", 0.95, 70},  {"Scrum-half", 1.05, 80},
        {"Fly-half", 1.0, 76},    {"Wing", 1.2, 74}};
    // Compares whole names without regard to case, so Wing and Winger stay apart. An unknown or
    // empty position gets the neutral values after the loop.
    for (const DemoPositionWork& w : kWork)
        if (position.compare(QLatin1String(w.position), Qt::CaseInsensitive) == 0) return w;
    return {"", 1.0, 100};
}

} // namespace

// Mixes the joined ids one UTF-16 unit at a time; the product wraps, which unsigned arithmetic
// allows. The result depends only on the text, so a later run gets the same seed.
uint64_t demoSeed(const QString& sessionId, const QString& playerId) {
    uint64_t h = 1469598103934665603ULL;
    for (const QChar c : sessionId + playerId) h = (h ^ c.unicode()) * 1099511628211ULL;
    return h;
}

// Plans all efforts first and then simulates, so the number of draws spent on planning also shapes
// the movement. An end at or before the start, as with a substitution at second 0, gives no
// points.
std::vector<GPSDataPoint> demoRecording(uint64_t seed, int64_t startUs, int64_t endUs, bool match, double effort,
                                        const DemoMover& mover) {
    DemoRandom rnd(seed);
    std::vector<GPSDataPoint> points;
    if (endUs <= startUs) return points;
    // Both ends are sampled, hence the extra one: a single second makes 11 points.
    points.reserve(size_t((endUs - startUs) / kSampleUs) + 1);
    // The session's best: a little under the player's.
    const double top = mover.topSpeedMs > 0 ? mover.topSpeedMs * rnd.between(0.95, 0.985) : rnd.between(7.6, 9.0);
    // The effort multiplies after the clamp and can exceed its limit: 1.5 at 1.08 gives 1.62.
    const double work = std::clamp(mover.workRate, 0.5, 1.5) * effort;

    // The efforts: sprints and faster runs where they may start, bursts anywhere but at drill edges.
    const auto fast = demoStretches(startUs, endUs, mover, true), any = demoStretches(startUs, endUs, mover, false);
    const double minutes = double(endUs - startUs) / 6e7;
    // A session's own share of sprinting: no two sessions of the same length alike (drawn apart
    // from the movement, which keeps its own sequence).
    DemoRandom day(seed ^ 0xA5A5F00DC0FFEE11ULL);
    const double form = day.between(0.8, 1.2);
    // For a match with work and form at 1.0 and 90 minutes of usable stretches, 0.26 * 90 = 23.4
    // gives 23 sprints, and the runs below come to 30. From 40 minutes on, the count is held to 16
    // to 33 in a match and 6 to 14 otherwise.
    int sprints = int(std::lround((match ? 0.26 : 0.135) * work * form * double(demoLength(fast)) / 6e7));
    if (minutes >= 40) sprints = std::clamp(sprints, match ? 16 : 6, match ? 33 : 14);
    const int runs = int(std::lround(sprints * 1.3));
    std::vector<int> kinds(size_t(sprints), kDemoSprint);
    kinds.insert(kinds.end(), size_t(runs), kDemoRun);
    // A Fisher-Yates shuffle mixes sprints and runs over the session; without it all sprints would
    // come first, because the times are ascending.
    for (size_t i = kinds.size(); i > 1; --i) std::swap(kinds[i - 1], kinds[size_t(rnd.unit() * double(i))]);
    std::vector<std::pair<int64_t, int>> efforts;
    const std::vector<int64_t> fastAt = demoSpread(rnd, fast, int(kinds.size()));
    // Goes by the times, not the kinds: without any usable stretch there are no times, though the
    // clamp may still have asked for sprints.
    for (size_t i = 0; i < fastAt.size(); ++i) efforts.emplace_back(fastAt[i], kinds[i]);
    for (const int64_t at : demoSpread(rnd, any, int(std::lround((match ? 1.2 : 1.0) * work * minutes))))
        efforts.emplace_back(at, kDemoBurst);
    // The loop walks the efforts with one index and needs them in time order. At equal times the
    // lower kind goes first, a sprint before a burst.
    std::sort(efforts.begin(), efforts.end());

    // A pitch of 100 x 64 m around the ground's centre spot.
    constexpr double kLat0 = 51.4613, kLon0 = -0.3037, kHalfX = 50, kHalfY = 32;
    // A degree of longitude shrinks with the cosine of the latitude, here to about 69,400 m. One
    // fixed scale is enough over a pitch of this size.
    const double mPerLat = 111320.0, mPerLon = 111320.0 * std::cos(kLat0 * std::numbers::pi / 180.0);
    double x = rnd.between(-20, 20), y = rnd.between(-15, 15), heading = rnd.between(0, 2 * std::numbers::pi);
    // The turn still to make (radians) and its rate (rad/s), which the gyro reads: an effort starts
    // with a cut, between efforts and at the touchlines the player curves round.
    constexpr double kCutRate = 4.0, kCurveRate = 1.4;
    double turnLeft = 0, turnRate = kCurveRate;
    double speed = 0, target = 1.2;
    // In the free phase this is the time of the next change of pace, so the very first step picks
    // one.
    int64_t holdUntil = startUs;
    int heart = 95;
    enum class Phase { free, rise, hold, fall } phase = Phase::free;
    // The effort under way; holdUntil holds the length of its top until the top is reached.
    double peak = 0, maxAccel = 0, tau = 1, brake = 3, fallTo = 2;
    size_t next = 0;
    // Between efforts: standing, walking and jogging in the shares that give the position's pace
    // (the efforts add about a tenth).
    const double easyPace = std::clamp(mover.matchPace, 40.0, 140.0) / 60 * (match ? 0.9 : 0.77);
    // Solves for the jogging share from the mean speeds of the three paces: 0.2 standing, 1.3
    // walking and 2.8 m/s jogging. A match pace of 118 gives 1.77 m/s, so 12% standing, about 40%
    // jogging and the rest walking.
    double standShare = 0.12, jogShare = (easyPace - 0.12 * 0.2 - 0.88 * 1.3) / 1.5;
    // Too slow a pace for 12% standing: jogging stays at 5% and standing grows instead. A match
    // pace of 58 gives 0.87 m/s and about 46% standing.
    if (jogShare < 0.05) {
        jogShare = 0.05;
        standShare = std::clamp((1.375 - easyPace) / 1.1, 0.12, 0.6);
    }
    for (int64_t t = startUs; t <= endUs; t += kSampleUs) {
        // An effort begins only from the free phase. One that falls due during another waits its
        // turn; sprints and runs start however late they are.
        if (phase == Phase::free && next < efforts.size() && efforts[next].first <= t) {
            const auto [at, kind] = efforts[next++];
            // A burst late by more than two seconds, or just before a faster effort, is left out.
            bool skip = kind == kDemoBurst && t - at > 2000000;
            // Looks at the efforts due within the next six seconds. Only a burst can be skipped,
            // and only if a sprint or run is among them.
            for (size_t k = next; k < efforts.size() && efforts[k].first < t + 6000000 && !skip; ++k)
                skip = kind == kDemoBurst && efforts[k].second != kDemoBurst;
            if (!skip) {
                phase = Phase::rise;
                turnLeft += rnd.between(-1.5, 1.5);
                turnRate = kCutRate;
                if (kind == kDemoSprint) {
                    const double low = std::max(0.9 * top, mover.sprintThresholdMs + 0.12);
                    // With a top of 8.5 and a sprint threshold of 7.0 m/s the peak falls between
                    // 7.65 and 8.5, clear of the threshold. When the top does not exceed the lower
                    // limit, the peak is the top itself.
                    peak = low < top ? rnd.between(low, top) : top;
                    maxAccel = rnd.between(3.6, 5.0), tau = 0.8, brake = rnd.between(3.5, 5.0), fallTo = rnd.between(1.5, 3.0);
                    holdUntil = int64_t(rnd.between(0.6, 1.6) * 1e6);
                } else if (kind == kDemoRun) {
                    const double high = std::min(mover.sprintThresholdMs - 0.25, mover.hsrThresholdMs + 1.3);
                    // Aims above hsrThresholdMs but below the sprint threshold: 5.5 and 7.0 m/s
                    // give 5.65 to 6.75. If the two lie close together, the inner maximum keeps
                    // the range from turning round.
                    peak = rnd.between(mover.hsrThresholdMs + 0.15, std::max(high, mover.hsrThresholdMs + 0.2));
                    maxAccel = rnd.between(3.2, 4.4), tau = 0.8, brake = rnd.between(3.2, 4.5), fallTo = rnd.between(1.5, 3.0);
                    holdUntil = int64_t(rnd.between(0.2, 0.6) * 1e6);
                } else {
                    // Stays below hsrThresholdMs by 0.4 where that allows, so a burst adds
                    // acceleration rather than fast running. The 3.2 keeps the upper limit above
                    // the lower one for low thresholds.
                    peak = rnd.between(3.0, std::max(3.2, std::min(4.6, mover.hsrThresholdMs - 0.4)));
                    maxAccel = rnd.between(3.4, 4.6), tau = 0.2, brake = rnd.between(2.2, 3.5), fallTo = rnd.between(0.8, 2.0);
                    holdUntil = int64_t(rnd.between(0.2, 0.5) * 1e6);
                }
            }
        }
        const double previous = speed;
        switch (phase) {
        case Phase::free:
            if (t >= holdUntil) {
                // Standing, walking or jogging until the next effort.
                const double pick = rnd.unit();
                // One draw splits three ways: with shares of 0.12 and 0.40, below 0.12 is
                // standing, up to 0.60 walking and above that jogging.
                if (pick < standShare) target = rnd.between(0.0, 0.4);
                else if (pick < 1 - jogShare) target = rnd.between(0.8, 1.8);
                else target = rnd.between(2.0, 3.6);
                holdUntil = t + int64_t(rnd.between(4, 20) * 1e6);
                turnLeft += rnd.between(-1.2, 1.2);
                turnRate = kCurveRate;
            }
            // Gains at most 1.0 and loses at most 1.5 m/s², well under the limits drawn for
            // efforts, so hard accelerations come from the planned efforts.
            speed = std::max(0.0, speed + std::clamp((target - speed) / 1.2, -1.5, 1.0) * 0.1);
            break;
        // Aims 5% beyond the peak, because an approach to the peak itself would only creep closer
        // and the phase might not end. Near a peak of 8 with tau 0.8, a speed of 7 still gains
        // 1.75 m/s².
        case Phase::rise:
            // Hard at first, easing off near the peak.
            speed = std::min(peak, speed + std::min(maxAccel, (peak * 1.05 - speed) / tau) * 0.1);
            if (speed >= peak) {
                phase = Phase::hold;
                holdUntil += t;
            }
            break;
        case Phase::hold:
            speed -= 0.01;
            if (t >= holdUntil) phase = Phase::fall;
            break;
        case Phase::fall:
            speed = std::max(fallTo, speed - brake * 0.1);
            if (speed <= fallTo) {
                // Keeps moving at the end speed for 3 to 10 seconds before a new pace is drawn,
                // unless the next effort is due sooner.
                phase = Phase::free;
                target = fallTo;
                holdUntil = t + int64_t(rnd.between(3, 10) * 1e6);
            }
            break;
        }
        // Turning, a cut a little slower at speed; a little sway throughout.
        const double most = (speed > 5.0 ? std::min(turnRate, 3.0) : turnRate) * 0.1;
        // The last part of a turn is taken whole, which leaves turnLeft at exactly 0; the
        // touchline tests below compare with that. A cut of 1.5 rad at 0.4 per step takes four
        // steps.
        const double turn = std::clamp(turnLeft, -most, most);
        turnLeft -= turn;
        const double sway = rnd.between(-0.05, 0.05);
        heading += turn + sway;
        x += std::cos(heading) * speed * 0.1;
        y += std::sin(heading) * speed * 0.1;
        // At a touchline the player turns back in (running along it meanwhile).
        const double twoPi = 2 * std::numbers::pi;
        if (std::abs(x) > kHalfX) {
            x = std::clamp(x, -kHalfX, kHalfX);
            // Starts a turn only while the player still heads outwards and no other turn is under
            // way, otherwise each step at the line would begin a new one. The turn mirrors the
            // heading: 30° at the right-hand line needs 120° and ends at 150°. The remainder picks
            // the shorter way round.
            if (x * std::cos(heading) > 0 && turnLeft == 0) {
                turnLeft = std::remainder(std::numbers::pi - 2 * heading, twoPi);
                turnRate = kCurveRate;
            }
        }
        if (std::abs(y) > kHalfY) {
            y = std::clamp(y, -kHalfY, kHalfY);
            if (y * std::sin(heading) > 0 && turnLeft == 0) {
                turnLeft = std::remainder(-2 * heading, twoPi);
                turnRate = kCurveRate;
            }
        }
        const double signedAccel = (speed - previous) / 0.1;
        // Moves 2% of the way per step towards a rate set by the speed: from 95 at 8 m/s the goal
        // is 199, so this step adds 2. Rounding to whole beats means a gap under 25 changes
        // nothing.
        heart = std::clamp(int(std::lround(heart + (95 + speed * 13 - heart) * 0.02)), 70, 200);
        GPSDataPoint::Fields f;
        f.timestamp = DateTime::fromMicrosecondsSinceEpoch(t, true);
        f.latitude = kLat0 + y / mPerLat;
        f.longitude = kLon0 + x / mPerLon;
        f.velocity = speed;
        // The signed value is split in two, each zero or more; the metabolic power below takes it
        // with its sign.
        f.acceleration = signedAccel >= 0 ? signedAccel : 0.0;
        f.deceleration = signedAccel < 0 ? -signedAccel : 0.0;
        f.distance = speed * 0.1;
        f.heartRate = heart;
        f.gyroZ = (turn + sway) / 0.1; // rad/s about the vertical
        f.metabolicPower = MetricsCalculator::calculateMetabolicPower(speed, signedAccel);
        f.gpsQuality = 96.0 + rnd.between(0, 3.5);
        points.emplace_back(f);
    }
    return points;
}

// A failed query throws to the awaiting caller. A row that yields no id or is not saved is merely
// left out of the counts, and the work goes on.
QCoro::Task<DemoRecordingsResult> syncDemoRecordings(std::shared_ptr<RawObjectStore> store, int recordedSessions) {
    QueryOptions q;
    q.document = QString::fromLatin1(kDemoSessionsQuery);
    // Asks the server each time, since a cached answer could lack rows saved by an earlier run and
    // they would be made again.
    q.fetchPolicy = FetchPolicy::networkOnly;
    auto sent = Graph::api().client()->query(std::move(q));
    const QueryResult r = co_await std::move(sent);
    if (r.hasException()) throw *r.exception;
    const Json sessions = r.data.is_object() ? r.data.value("sessions", Json::array()) : Json::array();

    auto data = std::make_shared<SessionDataService>(ClientSource(&svc::signedInClient));
    SegmentProcessingService pipeline(store, data);
    // The thresholds a pod sync of the session uses: the session's, else its team's, else its profile's.
    MetricThresholdService thresholdService(ClientSource(&svc::signedInClient), std::make_shared<InMemoryPreferencesStore>());
    DemoRecordingsResult out;
    const int64_t newestStart = sessions.empty() ? 0 : demoTime(sessions[0]["start_time"]).value_or(0);
    int index = -1;
    for (const Json& s : sessions) {
        // Counts before any session is skipped, so one without times still uses up a place among
        // the recorded sessions.
        ++index;
        const QString sessionId = demoText(s["id"]);
        const auto start = demoTime(s["start_time"]), end = demoTime(s["end_time"]);
        if (!start || !end) continue;
        const bool match = demoText(s["activity"]).toLower() == QLatin1String("match");
        const bool recorded = index < recordedSessions;
        std::optional<QString> teamId;
        if (!s["session_teams"].empty()) teamId = demoText(s["session_teams"][0]["team_id"]);
        auto resolve = thresholdService.resolveThresholds(sessionId, teamId);
        const MetricThresholds thresholds = co_await std::move(resolve);
        // The drills are filled once and shared by the session's players; the remaining fields are
        // set anew for each player below.
        DemoMover mover;
        for (const Json& drill : s["session_drills"])
            if (const auto from = demoTime(drill["started_at"]), to = demoTime(drill["completed_at"]); from && to)
                mover.drills.push_back({*from, *to, demoText(drill["intensity_level"]) == QLatin1String("low")});
        // Keys are the player id followed by the drill id. A full row has no drill, so its key is
        // the player id alone.
        std::set<QString> haveFull, haveDrill;
        for (const Json& d : s["session_data"])
            (d["drill_id"].is_null() ? haveFull : haveDrill).insert(demoText(d["player_id"]) + demoText(d["drill_id"]));
        for (const Json& sp : s["session_players"]) {
            const QString playerId = demoText(sp["player_id"]);
            // With several pods assigned to the player, the last one listed is used.
            std::optional<QString> podId;
            for (const Json& a : s["player_pod_assignments"])
                if (demoText(a["player_id"]) == playerId) podId = demoText(a["pod_id"]);
            // The player's earliest substitution ends the recording: an event at 3600 s in a
            // 90-minute session leaves the first hour.
            int64_t until = *end;
            for (const Json& e : s["session_events"])
                if (demoText(e["player_id"]) == playerId && e["event_time_seconds"].is_number())
                    until = std::min(until, *start + e["event_time_seconds"].get<int64_t>() * 1000000);
            const double effort = demoEffort(s, newestStart);
            const std::optional<double> weight = demoNumber(sp["player"]["weight_kg"]);
            const std::optional<double> topSpeed = demoNumber(sp["player"]["personal_max_speed_ms"]);
            const MetricThresholds speeds = thresholds.resolvedForPlayer(topSpeed);
            mover.topSpeedMs = topSpeed.value_or(0);
            mover.sprintThresholdMs = speeds.sprintThresholdMs;
            mover.hsrThresholdMs = speeds.hsrThresholdMs;
            const DemoPositionWork work = demoPositionWork(demoText(sp["player"]["position"]));
            mover.workRate = work.workRate;
            mover.matchPace = work.matchPace;
            // Made even when the full row exists, because missing drill rows are cut from the same
            // points.
            auto points = demoRecording(demoSeed(sessionId, playerId), *start, until, match, effort, mover);

            if (!haveFull.count(playerId)) {
                std::optional<QString> id;
                // Both branches yield a full row's id; only this one is also counted as a
                // recording.
                if (recorded) {
                    auto run = pipeline.processFullSessionWithProgress(
                        points, [](const SyncProgress&) {}, playerId, weight, podId, std::nullopt, sessionId,
                        demoText(s["activity"]), QStringLiteral("demo_%1.bin").arg(playerId.left(8)), thresholds);
                    id = co_await std::move(run);
                    if (id) ++out.recordings;
                } else {
                    auto run = pipeline.processFullSession(points, playerId, topSpeed, sessionId, thresholds, std::nullopt, weight);
                    id = co_await std::move(run);
                }
                if (id) ++out.rows;
            }
            for (const Json& drill : s["session_drills"]) {
                const QString drillId = demoText(drill["id"]);
                if (haveDrill.count(playerId + drillId)) continue;
                const auto from = demoTime(drill["started_at"]), to = demoTime(drill["completed_at"]);
                if (!from || !to) continue;
                std::vector<GPSDataPoint> inside;
                // The end is exclusive, so a sample on the edge between two adjoining drills
                // counts for the second only.
                for (const GPSDataPoint& p : points)
                    if (p.timestampUs() >= *from && p.timestampUs() < *to) inside.push_back(p);
                // Drops drills the player hardly took part in, such as those after a substitution.
                if (inside.size() < SegmentProcessingService::kMinPointsForRow) continue;
                SegmentMetricsOptions options;
                options.fullOrDrill = QStringLiteral("DRILL");
                options.podId = podId;
                options.sessionType = demoText(s["activity"]);
                SessionDataModel row = SegmentProcessingService::calculateSegmentMetrics(
                    inside, playerId, topSpeed, weight, demoText(drill["name"]), sessionId, thresholds, options);
                // Later runs recognise the row by this id and skip the drill.
                row.drill_id = drillId;
                auto save = data->upsertSessionData(SegmentProcessingService::rowMapOf(row));
                if (co_await std::move(save)) ++out.drillRows;
            }
        }
    }
    qCInfo(kvApp).noquote() << QStringLiteral("[DemoRecordings] %1 rows (%2 with recordings), %3 drill rows")
                             .arg(out.rows)
                             .arg(out.recordings)
                             .arg(out.drillRows);
    co_return out;
}

} // namespace kv
