#pragma once
// The demo coach's recordings: for every player who attended a demo session and has no data
// there yet, a recording made up here (a player moving about a pitch at 10 Hz) goes through
// the application's own pipeline, as a coach's pod sync would: the newest sessions through the
// pod-sync pipeline (raw object in storage, row, chart cache), the older ones through the
// full-session processing (row only), and the drills of a session with drills into split rows.

#include "app/models/gps_data_point.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace kv {

class RawObjectStore;

struct DemoRecordingsResult {
    int rows = 0;       // full-session rows written
    int recordings = 0; // of them with a raw recording and chart cache
    int drillRows = 0;
    bool operator==(const DemoRecordingsResult&) const = default;
};

// How one player moves in a made-up recording.
struct DemoMover {
    double topSpeedMs = 0;           // the player's best (m/s); 0: one of 7.6 to 9 m/s from the seed
    double sprintThresholdMs = 7.0;  // every sprint peaks above it and no other run reaches it
    double hsrThresholdMs = 5.5;     // the other fast runs peak between the two thresholds
    double workRate = 1;             // the position's share of a midfielder's sprints, runs and bursts
    double matchPace = 110;          // metres a minute the position covers in a match (a training: 85% of it)
    // Drill windows (UTC microseconds, from < to): no run starts within half a minute of their
    // edges, so that each effort falls inside one drill; light ones have no fast running.
    struct Window {
        int64_t fromUs, toUs;
        bool light;
    };
    std::vector<Window> drills;
};

// The seed of a player's recording in a session.
uint64_t demoSeed(const QString& sessionId, const QString& playerId);

// The made-up recording of one player in one session: from `startUs` to `endUs` (UTC), the
// same points for the same seed; `effort` scales the running (1 is a normal session). Walking
// and jogging with sprints (accelerating to near top speed, then braking), faster runs below the
// sprint threshold and short bursts of acceleration between, turning at a body's rate (the gyro
// reads it); a match has about twice the sprints a training has, each session its own share.
std::vector<GPSDataPoint> demoRecording(uint64_t seed, int64_t startUs, int64_t endUs, bool match, double effort,
                                        const DemoMover& mover = {});

// Runs as the signed-in coach (Graph's client) with `store` for the raw objects; the newest
// `recordedSessions` sessions get raw recordings. Each player moves as their position and best
// speed have it, and the rows are computed with the thresholds a pod sync of the session uses
// (the session's, else its team's). Throws when the sessions cannot be read.
QCoro::Task<DemoRecordingsResult> syncDemoRecordings(std::shared_ptr<RawObjectStore> store, int recordedSessions = 2);

} // namespace kv
