/*
 * Builds binary pod logs for tests: makeTrack invents a moving track, encodeRecord lays one sample
 * out as bytes, and writeBinaryLog joins the records and then applies the requested damage. Random
 * values come from generators seeded by the caller, so the same arguments repeat the same data
 * within one build. For the opposite case, noValidHeadData makes bytes in which passesHeadTest
 * fails at each offset.
 */
#include "app/services/pod_formats/testing/binary_log_fixture.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

namespace kv::test {

namespace {
// Low byte first, whatever the byte order of the host: 2024 (0x07E8) is written as E8 07.
void putU16(char* p, uint32_t v) {
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}
void putU32(char* p, uint32_t v) {
    putU16(p, v & 0xFFFF);
    putU16(p + 2, v >> 16);
}
void putF32(char* p, float f) {
    uint32_t bits;
    // Copies the bit pattern; a cast to uint32_t would convert the value instead.
    std::memcpy(&bits, &f, sizeof bits);
    putU32(p, bits);
}
} // namespace

std::vector<BinaryLogSample> makeTrack(size_t count, DateTime start, uint32_t intervalMs, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::vector<BinaryLogSample> out;
    out.reserve(count);
    // A local start keeps its wall-clock fields but is relabelled as UTC, so adding milliseconds
    // cannot cross a daylight-saving change.
    const DateTime wall = start.isUtc() ? start : DateTime::utc(start.year(), start.month(), start.day(), start.hour(),
                                                                 start.minute(), start.second(), start.millisecond());
    // The position accumulates in double: near 51 degrees a float moves in steps of about 0.4 m,
    // more than the 0.33 m covered in 100 ms at 12 km/h.
    double lat = 51.5560, lon = -0.2795;
    for (size_t i = 0; i < count; ++i) {
        const DateTime t = wall.add(Duration::fromMilliseconds(int64_t(i) * intervalMs));
        const DateTime::Fields f = t.fields();
        BinaryLogSample s;
        s.packetId = uint32_t(i * intervalMs);
        s.year = f.year;
        s.month = f.month;
        s.day = f.day;
        s.hour = f.hour;
        s.minute = f.minute;
        s.second = f.second;
        s.millisecond = f.millisecond;
        const double phase = double(i) / 600.0;
        // Noise may push the sum below zero, hence the floor at 0.
        const float speed = float(std::max(0.0, 12.0 + 10.0 * std::sin(phase) + noise(rng)));
        const double metres = speed / 3.6 * intervalMs / 1000.0;
        lat += metres * std::cos(phase) / 111320.0;
        // A degree of longitude shrinks with the cosine of the latitude, so the same metres need
        // more degrees.
        lon += metres * std::sin(phase) / (111320.0 * std::cos(lat * std::numbers::pi / 180.0));
        s.latitude = float(lat);
        s.longitude = float(lon);
        s.speed = speed;
        // Running shakes the unit in proportion to its speed.
        const float shake = 0.25f * speed;
        // The order of the noise calls is part of the data: an added or moved draw changes the
        // values that follow for the same seed.
        s.accelX = 0.3f * noise(rng);
        s.accelY = 0.3f * noise(rng);
        s.accelZ = 1.0f + shake * noise(rng);
        s.gyroX = 0.5f * noise(rng);
        s.gyroY = 0.5f * noise(rng);
        s.gyroZ = 0.5f * noise(rng);
        s.filteredAccelX = 0.8f * s.accelX;
        s.filteredAccelY = 0.8f * s.accelY;
        s.filteredAccelZ = 0.8f * s.accelZ;
        out.push_back(s);
    }
    return out;
}

// The first 21 bytes are laid out alike for the three sizes. After them a 47-byte record holds the
// speed as 16 bits and six floats (23 + 24 = 47), the others ten floats (21 + 40 = 61). Any size
// other than 47 must therefore be at least 61, or the writes run past the buffer.
QByteArray encodeRecord(const BinaryLogSample& s, int recordSize) {
    QByteArray r(recordSize, '\0');
    char* p = r.data();
    putU32(p, s.packetId);
    putU16(p + 4, uint32_t(s.year));
    p[6] = char(s.month);
    p[7] = char(s.day);
    p[8] = char(s.hour);
    p[9] = char(s.minute);
    p[10] = char(s.second);
    putU16(p + 11, uint32_t(s.millisecond));
    putF32(p + 13, s.latitude);
    putF32(p + 17, s.longitude);
    if (recordSize == 47) {
        // Speed in tenths: 14.5 km/h is stored as 145.
        putU16(p + 21, uint32_t(std::lround(double(s.speed) * 10.0)));
        const float axes[] = {s.accelX, s.accelY, s.accelZ, s.gyroX, s.gyroY, s.gyroZ};
        for (int k = 0; k < 6; ++k) putF32(p + 23 + 4 * k, axes[k]);
    } else {
        const float fields[] = {s.speed, s.accelX, s.accelY, s.accelZ, s.gyroX, s.gyroY, s.gyroZ,
                                s.filteredAccelX, s.filteredAccelY, s.filteredAccelZ};
        for (int k = 0; k < 10; ++k) putF32(p + 21 + 4 * k, fields[k]);
        // The three extra bytes of a 64-byte record get a non-zero filler.
        for (int k = 61; k < recordSize; ++k) p[k] = char(0xA5);
    }
    return r;
}

QByteArray writeBinaryLog(const std::vector<BinaryLogSample>& samples, int recordSize, const BinaryLogDamage& damage) {
    QByteArray data;
    data.reserve(qsizetype(samples.size()) * recordSize);
    for (const auto& s : samples) data.append(encodeRecord(s, recordSize));
    // The distribution needs an upper bound of at least 0, so empty data is skipped.
    if (damage.corruptFraction > 0 && !data.isEmpty()) {
        std::mt19937 rng(damage.seed);
        std::uniform_int_distribution<qsizetype> at(0, data.size() - 1);
        std::uniform_int_distribution<int> byte(0, 255);
        // Rounded down: 640 bytes at 0.01 give 6 hits. Offsets may repeat, so fewer bytes may
        // change.
        const auto hits = qsizetype(double(data.size()) * damage.corruptFraction);
        for (qsizetype k = 0; k < hits; ++k) data[at(rng)] = char(byte(rng));
    }
    // Cut after the corruption, so the hits are spread over the full length; the cut is limited to
    // the data's size.
    if (damage.truncateLastRecord > 0) data.chop(std::min<qsizetype>(damage.truncateLastRecord, data.size()));
    return data;
}

bool passesHeadTest(const QByteArray& d, qsizetype i) {
    if (i < 0 || i + 8 > d.size()) return false;
    // The casts matter where char is signed: 0xE8 would otherwise become negative and spoil the
    // year.
    const int year = uint8_t(d[i + 4]) | uint8_t(d[i + 5]) << 8;
    const int month = uint8_t(d[i + 6]);
    const int day = uint8_t(d[i + 7]);
    return year >= 2022 && year <= 2030 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

QByteArray noValidHeadData(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray d(qsizetype(size), '\0');
    for (auto& c : d) c = char(byte(rng));
    // Seed a few near-misses (valid year, bad month) so the head test does more than one compare.
    for (qsizetype i = 0; i + 8 <= d.size(); i += 97) {
        d[i + 4] = char(0xE8);
        d[i + 5] = char(0x07);
        d[i + 6] = 0;
    }
    // Heads are rare in random bytes; a zero day byte removes one without creating another.
    for (qsizetype i = 0; i + 8 <= d.size(); ++i) {
        // Valid years are 0x07E6 to 0x07EE, and month and day start at 1, so a zero in any of
        // these four bytes fails the test. That is why this write cannot turn a neighbouring
        // offset into a head.
        if (passesHeadTest(d, i)) d[i + 7] = 0;
    }
    return d;
}

} // namespace kv::test
