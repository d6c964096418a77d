#pragma once
// The demo coach's match "U16 vs Eastgate Athletic" as tests read it back from the backend, and
// its players' made-up recordings through the application's processing.

#include "platform/base/json.h"
#include "app/services/segment_processing_service.h"
#include "app/services/service_support.h"
#include "app/services/service_test_support.h"
#include "app/services/session_data_service.h"
#include "platform/base/date_time.h"
#include "platform/testing/run_task.h"
#include "runner/tools/demo_recordings.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kv::test {

inline constexpr const char* kDemoMatchName = "U16 vs Eastgate Athletic";
// The admin query's filter and selection of the match's attended players with `playerFields`
// beside their names.
inline Json demoMatchFilter() { return Json{{"name", {{"_eq", kDemoMatchName}}}}; }
inline std::string demoMatchSelection(const std::string& playerFields = {}) {
    return "id start_time end_time session_players(where: {status: {_eq: \"attended\"}}) { player_id player { first_name last_name " +
           playerFields + " } }";
}

struct DemoMatchPlayer {
    QString id, firstName, lastName;
    std::optional<double> weightKg, personalMaxSpeedMs;
    bool isMason() const { return firstName == QLatin1String("Mason") && lastName == QLatin1String("Clarke"); }
};

// A sessions row read with demoMatchSelection.
struct DemoMatch {
    explicit DemoMatch(const Json& row) {
        const auto text = [](const Json& v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString(); };
        const auto number = [](const Json& v) { return v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt; };
        const auto micros = [&](const Json& v) { return DateTime::parse(text(v)).microsecondsSinceEpoch(); };
        sessionId = text(row["id"]);
        startUs = micros(row["start_time"]);
        endUs = micros(row["end_time"]);
        for (const Json& sp : row["session_players"]) {
            const Json& p = sp["player"];
            players.push_back({text(sp["player_id"]), text(p["first_name"]), text(p["last_name"]), number(p.value("weight_kg", Json())),
                               number(p.value("personal_max_speed_ms", Json()))});
        }
    }
    // The one match among `rows` (none when there is not exactly one).
    static std::optional<DemoMatch> only(const Json& rows) {
        if (!rows.is_array() || rows.size() != 1) return std::nullopt;
        return DemoMatch(rows[0]);
    }
    QString masonId() const {
        for (const DemoMatchPlayer& p : players)
            if (p.isMason()) return p.id;
        return {};
    }
    // The player's recording, the one the demo data gives him, with `effort` scaling his running.
    std::vector<GPSDataPoint> recording(const QString& playerId, double effort = 1.0) const {
        return demoRecording(demoSeed(sessionId, playerId), startUs, endUs, true, effort);
    }
    // The recording through the full-session processing with the player's weight and best (the row
    // only): the row's id.
    std::optional<QString> process(SegmentProcessingService& pipeline, const DemoMatchPlayer& p, double effort) const {
        return runTask(pipeline.processFullSession(recording(p.id, effort), p.id, p.personalMaxSpeedMs, sessionId, std::nullopt,
                                                   std::nullopt, p.weightKg),
                       120000);
    }
    // The recording through the pod-sync pipeline (row, raw object, chart cache): the row's id.
    std::optional<QString> sync(SegmentProcessingService& pipeline, const QString& playerId) const {
        return runTask(pipeline.processFullSessionWithProgress(recording(playerId), [](const SyncProgress&) {}, playerId, std::nullopt,
                                                               std::nullopt, std::nullopt, sessionId, QStringLiteral("match"),
                                                               QStringLiteral("demo.bin"), std::nullopt),
                       120000);
    }

    QString sessionId;
    int64_t startUs = 0, endUs = 0;
    std::vector<DemoMatchPlayer> players;
};

// The service fixture over the demo data, its coach signed in.
class DemoMatchTest : public ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(seedDemoAsCoach());
    }
    // The match with `playerFields` read for each attended player (none when it is not there).
    std::optional<DemoMatch> demoMatch(const std::string& playerFields = {}) {
        return DemoMatch::only(adminRows("sessions", demoMatchSelection(playerFields), demoMatchFilter()));
    }
    // Reads the match with each player's weight and best speed into sessionId, and processes the
    // recordings of the players take accepts (asked in order) at effort 1.08.
    void processDemoPlayers(QString& sessionId, const std::function<bool(const DemoMatchPlayer&)>& take) {
        const std::optional<DemoMatch> match = demoMatch("weight_kg personal_max_speed_ms");
        ASSERT_TRUE(match);
        sessionId = match->sessionId;
        const auto pipeline = demoPipeline();
        for (const DemoMatchPlayer& p : match->players) {
            if (!take(p)) continue;
            ASSERT_TRUE(match->process(*pipeline, p, 1.08));
        }
    }
    // The processing as the signed-in coach; with a store, raw objects go there.
    static std::unique_ptr<SegmentProcessingService> demoPipeline(std::shared_ptr<RawObjectStore> store = nullptr) {
        return std::make_unique<SegmentProcessingService>(std::move(store), std::make_shared<SessionDataService>(ClientSource(&svc::signedInClient)));
    }
};

} // namespace kv::test
