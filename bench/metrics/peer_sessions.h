#pragma once

#include "app/models/gps_data_point.h"

#include <string>
#include <vector>

namespace kv::bench {

// The sessions the numpy peer (bench/peer/nine_figures.py) and the calculator are timed on:
// 30 football traces of 2 h at 10 Hz, each with its own seed.
constexpr int kPeerSessionCount = 30;
constexpr size_t kPeerSessionPoints = 72000;
const std::vector<std::vector<GPSDataPoint>>& peerSessions();

// Writes every session as <dir>/session_NN.i8 (timestamps, µs, int64) and session_NN.f8
// (speed, acceleration, deceleration, distance, metabolic power, accel x, y, z as float64
// columns, NaN when absent), and <dir>/figures.json with the calculator's nine figures of
// each session. False with a message on stderr when a file cannot be written.
bool writePeerSessions(const std::string& dir);
// The same for other sessions (e.g. the raw CSV reader's output of pod files).
bool writePeerSessions(const std::string& dir, const std::vector<std::vector<GPSDataPoint>>& sessions);

} // namespace kv::bench
