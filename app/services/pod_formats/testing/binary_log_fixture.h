#pragma once

#include "platform/base/date_time.h"

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace kv::test {

// One record as the pod writes it. Time fields are written as given, out-of-range values included.
struct BinaryLogSample {
    uint32_t packetId = 0;
    int year = 2024, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
    float latitude = 0, longitude = 0, speed = 0; // speed in km/h (tenths on 47-byte records)
    float accelX = 0, accelY = 0, accelZ = 0;
    float gyroX = 0, gyroY = 0, gyroZ = 0;
    float filteredAccelX = 0, filteredAccelY = 0, filteredAccelZ = 0;
};

struct BinaryLogDamage {
    double corruptFraction = 0.0; // share of bytes overwritten with random values
    uint32_t seed = 1;
    int truncateLastRecord = 0;   // bytes cut from the end of the file
};

// A plausible track at the given logging period: moving, with sensor noise, packet ids counting
// milliseconds.
std::vector<BinaryLogSample> makeTrack(size_t count, DateTime startWallClock = DateTime::utc(2024, 5, 18, 14, 0, 0),
                                       uint32_t intervalMs = 100, uint32_t seed = 7);

// Records of 47, 61 or 64 bytes, back to back, then the damage.
QByteArray writeBinaryLog(const std::vector<BinaryLogSample>& samples, int recordSize,
                          const BinaryLogDamage& damage = {});
// The bytes of one record.
QByteArray encodeRecord(const BinaryLogSample& sample, int recordSize);
// Random bytes in which no offset passes the record head test.
QByteArray noValidHeadData(size_t size, uint32_t seed = 3);
// The head test of the log format (year 2022…2030, month 1…12, day 1…31).
bool passesHeadTest(const QByteArray& data, qsizetype offset);

} // namespace kv::test
