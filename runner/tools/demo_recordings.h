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

// The made-up recording of one player in one session: from `startUs` to `endUs` (UTC), the
// same points for the same seed; `effort` scales the running (1 is a normal session).
std::vector<GPSDataPoint> demoRecording(uint64_t seed, int64_t startUs, int64_t endUs, bool match, double effort);

// Runs as the signed-in coach (Graph's client) with `store` for the raw objects; the newest
// `recordedSessions` sessions get raw recordings. Throws when the sessions cannot be read.
QCoro::Task<DemoRecordingsResult> syncDemoRecordings(std::shared_ptr<RawObjectStore> store, int recordedSessions = 2);

} // namespace kv
