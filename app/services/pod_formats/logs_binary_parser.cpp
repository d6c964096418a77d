#include "app/services/pod_formats/logs_binary_parser.h"

#include "app/services/pod_formats/pod_logger.h"

#include <bit>
#include <cstring>
#include <limits>

namespace kv {

namespace {

constexpr int64_t kUsPerMinute = 60LL * 1000000;

inline uint32_t readU16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline double readF32(const uint8_t* p) {
    const uint32_t bits = readU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return double(f);
}

// Every valid head has 0x07 as the high byte of its year (2022…2030 = 0x07E6…0x07EE).
constexpr uint8_t kYearHighByte = 0x07;

// The first offset in [from, last] that can hold a head, or last + 1 when there is none.
inline qsizetype nextCandidate(const uint8_t* d, qsizetype from, qsizetype last) {
    if (from > last) return last + 1;
    const void* hit = std::memchr(d + from + 5, kYearHighByte, size_t(last - from + 1));
    return hit ? static_cast<const uint8_t*>(hit) - d - 5 : last + 1;
}

inline bool headAt(const uint8_t* d, qsizetype n, qsizetype offset) {
    if (offset + 8 > n) return false;
    const uint8_t* p = d + offset;
    const uint32_t year = readU16(p + 4);
    return year >= 2022 && year <= 2030 && p[6] >= 1 && p[6] <= 12 && p[7] >= 1 && p[7] <= 31;
}

// Local wall-clock times of records. Fields out of range carry over by arithmetic; the zone is
// resolved once per wall-clock minute, as records arrive in time order.
class LocalTimes {
public:
    DateTime at(const uint8_t* head) {
        const int64_t days = daysFromCivil(readU16(head + 4), head[6], head[7]);
        const int64_t naiveUs =
            days * 86400LL * 1000000 +
            ((int64_t(head[8]) * 60 + head[9]) * 60 + head[10]) * 1000000LL + int64_t(readU16(head + 11)) * 1000;
        const int64_t minute = naiveUs / kUsPerMinute; // years 2022…2030: positive
        if (minute != minute_) {
            minute_ = minute;
            baseUs_ = DateTime::local(1970, 1, 1, 0, int(minute)).microsecondsSinceEpoch();
        }
        return DateTime::fromMicrosecondsSinceEpoch(baseUs_ + (naiveUs - minute * kUsPerMinute), false);
    }

private:
    int64_t minute_ = std::numeric_limits<int64_t>::min();
    int64_t baseUs_ = 0;
};

struct Layout {
    int speedAt;       // float, or u16 tenths for v01
    bool speedTenths;
    int accelAt;       // six floats: accel x, y, z, gyro x, y, z
    int filteredAt;    // three floats, or -1: copies of the accelerometer
};

constexpr Layout kLayout6x{21, false, 25, 49};
constexpr Layout kLayoutV01{21, true, 23, -1};

inline SensorLog readRecord(const uint8_t* p, const Layout& l, LocalTimes& times) {
    SensorLog s;
    s.packetId = readU32(p);
    s.timestamp = times.at(p);
    s.latitude = readF32(p + 13);
    s.longitude = readF32(p + 17);
    s.speed = l.speedTenths ? double(readU16(p + l.speedAt)) / 10.0 : readF32(p + l.speedAt);
    s.accelX = readF32(p + l.accelAt);
    s.accelY = readF32(p + l.accelAt + 4);
    s.accelZ = readF32(p + l.accelAt + 8);
    s.gyroX = readF32(p + l.accelAt + 12);
    s.gyroY = readF32(p + l.accelAt + 16);
    s.gyroZ = readF32(p + l.accelAt + 20);
    if (l.filteredAt >= 0) {
        s.filteredAccelX = readF32(p + l.filteredAt);
        s.filteredAccelY = readF32(p + l.filteredAt + 4);
        s.filteredAccelZ = readF32(p + l.filteredAt + 8);
    } else {
        s.filteredAccelX = s.accelX;
        s.filteredAccelY = s.accelY;
        s.filteredAccelZ = s.accelZ;
    }
    return s;
}

// The walk: `need` bytes must remain for a record, `stride` is the step after one.
std::vector<SensorLog> walk(QByteArrayView bytes, int need, int stride, const Layout& layout,
                            const QString& anomalyMessage) {
    const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
    const qsizetype n = bytes.size();
    std::vector<SensorLog> out;
    out.reserve(size_t(n / stride));
    LocalTimes times;
    int64_t syncSkips = 0;
    const qsizetype last = n - need; // the last position a record can start at
    qsizetype pos = 0;
    while (pos <= last) {
        if (!headAt(d, n, pos)) {
            // Skip byte by byte to the next head; positions without the year byte fail outright.
            const qsizetype next = nextCandidate(d, pos + 1, last);
            syncSkips += next - pos;
            pos = next;
            continue;
        }
        out.push_back(readRecord(d + pos, layout, times));
        pos += stride;
    }
    // A record with a valid head and enough bytes is always readable: no parse errors here.
    if (syncSkips > 0) {
        PodLogger::warn(QStringLiteral("parser"), anomalyMessage,
                        QStringLiteral("syncSkips=%1, parseErrors=0, goodRecords=%2")
                            .arg(syncSkips)
                            .arg(qsizetype(out.size())));
    }
    return out;
}

} // namespace

bool BinaryParser::_isValidHeader(QByteArrayView view, qsizetype offset) {
    if (offset < 0) return false;
    return headAt(reinterpret_cast<const uint8_t*>(view.data()), view.size(), offset);
}

int BinaryParser::_detectPacketSize(QByteArrayView bytes) {
    const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype p = -1;
    const qsizetype last = n - kV01RecordSize;
    for (qsizetype i = nextCandidate(d, 0, last); i <= last; i = nextCandidate(d, i + 1, last)) {
        if (!headAt(d, n, i)) continue;
        if (p >= 0) {
            const qsizetype gap = i - p;
            if (gap == 47) return 47;
            if (gap == 61) return 61;
            if (gap == 64) return 64;
            if (gap % 47 == 0) return 47;
            if (gap % 61 == 0) return 61;
            if (gap % 64 == 0) return 64;
        }
        p = i;
    }
    if (n % 47 == 0 && n % 61 != 0 && n % 64 != 0) return 47;
    if (n % 61 == 0 && n % 64 != 0) return 61;
    return 64;
}

std::vector<SensorLog> BinaryParser::_parse(QByteArrayView bytes, int size) {
    return walk(bytes, kRecordSize61, size, kLayout6x, QStringLiteral("Parse anomalies"));
}

std::vector<SensorLog> BinaryParser::_parseV01(QByteArrayView bytes) {
    return walk(bytes, kV01RecordSize, kV01RecordSize, kLayoutV01, QStringLiteral("Parse anomalies (v01)"));
}

std::vector<SensorLog> BinaryParser::parseBytes(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    const int size = _detectPacketSize(bytes);
    PodLogger::info(QStringLiteral("parser"), QStringLiteral("Detected packet size"),
                    QStringLiteral("%1B, totalPayload=%2B, estRecords=%3").arg(size).arg(n).arg(n / size));
    std::vector<SensorLog> logs = size == kV01RecordSize ? _parseV01(bytes) : _parse(bytes, size);
    if (!logs.empty()) {
        PodLogger::info(QStringLiteral("parser"), QStringLiteral("Parse result"),
                        QStringLiteral("%1 records, first=%2, last=%3")
                            .arg(qsizetype(logs.size()))
                            .arg(logs.front().timestamp.toIso8601String(), logs.back().timestamp.toIso8601String()));
    }
    return logs;
}

} // namespace kv
