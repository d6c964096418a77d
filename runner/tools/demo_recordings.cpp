#include "runner/tools/demo_recordings.h"
#include "platform/base/log_categories.h"

#include "app/graphql/client.h"
#include "app/services/gps_data_processing/metrics_calculator.h"
#include "app/services/raw_object_store.h"
#include "app/services/segment_processing_service.h"
#include "app/services/session_data_service.h"
#include "platform/base/date_time.h"
#include "platform/base/json.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

namespace kv {

namespace {

constexpr int64_t kSampleUs = 100000; // 10 Hz

// splitmix64: the same recording for the same seed.
class DemoRandom {
public:
    explicit DemoRandom(uint64_t seed) : state_(seed) {}
    double unit() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        return double(z >> 11) / double(1ULL << 53);
    }
    double between(double lo, double hi) { return lo + (hi - lo) * unit(); }

private:
    uint64_t state_;
};

uint64_t demoSeed(const QString& a, const QString& b) {
    uint64_t h = 1469598103934665603ULL;
    for (const QChar c : a + b) h = (h ^ c.unicode()) * 1099511628211ULL;
    return h;
}

std::optional<int64_t> demoTime(const Json& v) {
    if (!v.is_string()) return std::nullopt;
    const auto t = DateTime::tryParse(v.get<std::string>());
    return t ? std::optional<int64_t>(t->microsecondsSinceEpoch()) : std::nullopt;
}

std::optional<double> demoNumber(const Json& v) { return v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt; }

QString demoText(const Json& v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString(); }

const char* const kDemoSessionsQuery = R"G(query DemoRecordingSessions {
  sessions(where: {deleted_at: {_is_null: true}, session_status: {_eq: "completed"}}, order_by: {start_time: desc}) {
    id activity start_time end_time
    session_players(where: {status: {_eq: "attended"}}) { player_id player { weight_kg personal_max_speed_ms } }
    player_pod_assignments { player_id pod_id }
    session_data { player_id drill_id }
    session_drills(where: {deleted_at: {_is_null: true}}, order_by: {order_index: asc}) { id name started_at completed_at }
    session_events(where: {event_type: {_eq: "substitution"}}) { player_id event_time_seconds }
  }
})G";

// The load of a player's last week compared with the weeks before: a player who missed the
// earlier weeks and played the last one in full runs harder in it.
double demoEffort(const Json& session, int64_t newestStart) {
    const auto start = demoTime(session["start_time"]);
    return start && newestStart - *start < 7LL * 86400 * 1000000 ? 1.08 : 1.0;
}

} // namespace

std::vector<GPSDataPoint> demoRecording(uint64_t seed, int64_t startUs, int64_t endUs, bool match, double effort) {
    DemoRandom rnd(seed);
    std::vector<GPSDataPoint> points;
    if (endUs <= startUs) return points;
    points.reserve(size_t((endUs - startUs) / kSampleUs) + 1);
    // A pitch of 100 x 64 m around the ground's centre spot.
    constexpr double kLat0 = 51.4613, kLon0 = -0.3037, kHalfX = 50, kHalfY = 32;
    const double mPerLat = 111320.0, mPerLon = 111320.0 * std::cos(kLat0 * std::numbers::pi / 180.0);
    double x = rnd.between(-20, 20), y = rnd.between(-15, 15), heading = rnd.between(0, 2 * std::numbers::pi);
    double speed = 0, target = 1.2;
    int64_t holdUntil = startUs;
    int heart = 95;
    for (int64_t t = startUs; t <= endUs; t += kSampleUs) {
        if (t >= holdUntil) {
            // The next effort: mostly walking and jogging, now and then a run or a sprint.
            const double pick = rnd.unit();
            const double sprintShare = (match ? 0.07 : 0.05) * effort;
            if (pick < sprintShare) target = rnd.between(7.0, 8.6);
            else if (pick < sprintShare + 0.12 * effort) target = rnd.between(5.0, 6.9);
            else if (pick < 0.55) target = rnd.between(2.2, 4.2);
            else if (pick < 0.9) target = rnd.between(0.9, 2.0);
            else target = rnd.between(0.0, 0.6);
            holdUntil = t + int64_t(rnd.between(target > 5 ? 2 : 4, target > 5 ? 6 : 20) * 1e6);
            heading += rnd.between(-1.2, 1.2);
        }
        const double accel = std::clamp((target - speed) / 0.6, -4.5, 3.6);
        const double previous = speed;
        speed = std::max(0.0, speed + accel * 0.1);
        heading += rnd.between(-0.05, 0.05);
        x += std::cos(heading) * speed * 0.1;
        y += std::sin(heading) * speed * 0.1;
        if (std::abs(x) > kHalfX) {
            heading = std::numbers::pi - heading;
            x = std::clamp(x, -kHalfX, kHalfX);
        }
        if (std::abs(y) > kHalfY) {
            heading = -heading;
            y = std::clamp(y, -kHalfY, kHalfY);
        }
        const double signedAccel = (speed - previous) / 0.1;
        heart = std::clamp(int(std::lround(heart + (95 + speed * 13 - heart) * 0.02)), 70, 200);
        GPSDataPoint::Fields f;
        f.timestamp = DateTime::fromMicrosecondsSinceEpoch(t, true);
        f.latitude = kLat0 + y / mPerLat;
        f.longitude = kLon0 + x / mPerLon;
        f.velocity = speed;
        f.acceleration = signedAccel >= 0 ? signedAccel : 0.0;
        f.deceleration = signedAccel < 0 ? -signedAccel : 0.0;
        f.distance = speed * 0.1;
        f.heartRate = heart;
        f.metabolicPower = MetricsCalculator::calculateMetabolicPower(speed, signedAccel);
        f.gpsQuality = 96.0 + rnd.between(0, 3.5);
        points.emplace_back(f);
    }
    return points;
}

QCoro::Task<DemoRecordingsResult> syncDemoRecordings(std::shared_ptr<RawObjectStore> store, int recordedSessions) {
    QueryOptions q;
    q.document = QString::fromLatin1(kDemoSessionsQuery);
    q.fetchPolicy = FetchPolicy::networkOnly;
    auto sent = Graph::api().client()->query(std::move(q));
    const QueryResult r = co_await std::move(sent);
    if (r.hasException()) throw *r.exception;
    const Json sessions = r.data.is_object() ? r.data.value("sessions", Json::array()) : Json::array();

    auto data = std::make_shared<SessionDataService>(ClientSource(&svc::signedInClient));
    SegmentProcessingService pipeline(store, data);
    DemoRecordingsResult out;
    const int64_t newestStart = sessions.empty() ? 0 : demoTime(sessions[0]["start_time"]).value_or(0);
    int index = -1;
    for (const Json& s : sessions) {
        ++index;
        const QString sessionId = demoText(s["id"]);
        const auto start = demoTime(s["start_time"]), end = demoTime(s["end_time"]);
        if (!start || !end) continue;
        const bool match = demoText(s["activity"]).toLower() == QLatin1String("match");
        const bool recorded = index < recordedSessions;
        std::set<QString> haveFull, haveDrill;
        for (const Json& d : s["session_data"])
            (d["drill_id"].is_null() ? haveFull : haveDrill).insert(demoText(d["player_id"]) + demoText(d["drill_id"]));
        for (const Json& sp : s["session_players"]) {
            const QString playerId = demoText(sp["player_id"]);
            std::optional<QString> podId;
            for (const Json& a : s["player_pod_assignments"])
                if (demoText(a["player_id"]) == playerId) podId = demoText(a["pod_id"]);
            int64_t until = *end;
            for (const Json& e : s["session_events"])
                if (demoText(e["player_id"]) == playerId && e["event_time_seconds"].is_number())
                    until = std::min(until, *start + e["event_time_seconds"].get<int64_t>() * 1000000);
            const double effort = demoEffort(s, newestStart);
            auto points = demoRecording(demoSeed(sessionId, playerId), *start, until, match, effort);
            const std::optional<double> weight = demoNumber(sp["player"]["weight_kg"]);
            const std::optional<double> topSpeed = demoNumber(sp["player"]["personal_max_speed_ms"]);

            if (!haveFull.count(playerId)) {
                std::optional<QString> id;
                if (recorded) {
                    auto run = pipeline.processFullSessionWithProgress(
                        points, [](const SyncProgress&) {}, playerId, weight, podId, std::nullopt, sessionId,
                        demoText(s["activity"]), QStringLiteral("demo_%1.bin").arg(playerId.left(8)), std::nullopt);
                    id = co_await std::move(run);
                    if (id) ++out.recordings;
                } else {
                    auto run = pipeline.processFullSession(points, playerId, topSpeed, sessionId, std::nullopt, std::nullopt,
                                                           weight);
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
                for (const GPSDataPoint& p : points)
                    if (p.timestampUs() >= *from && p.timestampUs() < *to) inside.push_back(p);
                if (inside.size() < SegmentProcessingService::kMinPointsForRow) continue;
                SegmentMetricsOptions options;
                options.fullOrDrill = QStringLiteral("DRILL");
                options.podId = podId;
                options.sessionType = demoText(s["activity"]);
                SessionDataModel row = SegmentProcessingService::calculateSegmentMetrics(
                    inside, playerId, topSpeed, weight, demoText(drill["name"]), sessionId, std::nullopt, options);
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
