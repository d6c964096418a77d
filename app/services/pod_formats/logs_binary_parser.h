#pragma once

#include "app/models/sensor_log_model.h"

#include <QByteArrayView>
#include <vector>

namespace kv {

// Reads the pod's binary log: fixed-size records (47, 61 or 64 bytes) without header or trailer,
// resynchronising byte by byte on damaged stretches.
class BinaryParser {
public:
    static constexpr int kV01RecordSize = 47;
    static constexpr int kRecordSize61 = 61;
    static constexpr int kRecordSize64 = 64;

    // One record per readable record, in file order; never fails for bad data.
    static std::vector<SensorLog> parseBytes(QByteArrayView bytes);

    static int _detectPacketSize(QByteArrayView bytes);
    static bool _isValidHeader(QByteArrayView view, qsizetype offset);
    static std::vector<SensorLog> _parse(QByteArrayView bytes, int size); // 61 and 64 bytes
    static std::vector<SensorLog> _parseV01(QByteArrayView bytes);        // 47 bytes
};

} // namespace kv
