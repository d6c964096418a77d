/*
 * Converts a pod sample to and from a JSON map, makes changed copies of it and prints it. fromMap
 * and toMap use the same fourteen keys, so a field added to one has to be added to the other, and
 * also to copyWith and toString.
 */
#include "app/models/sensor_log_model.h"

#include "platform/base/json.h"
#include "platform/base/number_format.h"

namespace kv {

SensorLog SensorLog::fromMap(const Json& map) {
    SensorLog s;
    s.packetId = row::reqInt(map, "packetId");
    s.timestamp = row::reqDateTime(map, "timestamp");
    s.latitude = row::reqDouble(map, "latitude");
    s.longitude = row::reqDouble(map, "longitude");
    s.speed = row::reqDouble(map, "speed");
    s.accelX = row::reqDouble(map, "accelX");
    s.accelY = row::reqDouble(map, "accelY");
    s.accelZ = row::reqDouble(map, "accelZ");
    s.gyroX = row::reqDouble(map, "gyroX");
    s.gyroY = row::reqDouble(map, "gyroY");
    s.gyroZ = row::reqDouble(map, "gyroZ");
    // The raw axes must be read before this point, because a missing filtered value takes the raw
    // one: accelX 0.4 without filteredAccelX gives 0.4 for both.
    s.filteredAccelX = row::optDouble(map, "filteredAccelX").value_or(s.accelX);
    s.filteredAccelY = row::optDouble(map, "filteredAccelY").value_or(s.accelY);
    s.filteredAccelZ = row::optDouble(map, "filteredAccelZ").value_or(s.accelZ);
    return s;
}

Json SensorLog::toMap() const {
    Json m = Json::object();
    m["packetId"] = packetId;
    m["timestamp"] = timestamp.toIso8601String();
    m["latitude"] = latitude;
    m["longitude"] = longitude;
    m["speed"] = speed;
    m["accelX"] = accelX;
    m["accelY"] = accelY;
    m["accelZ"] = accelZ;
    m["gyroX"] = gyroX;
    m["gyroY"] = gyroY;
    m["gyroZ"] = gyroZ;
    m["filteredAccelX"] = filteredAccelX;
    m["filteredAccelY"] = filteredAccelY;
    m["filteredAccelZ"] = filteredAccelZ;
    return m;
}

// Presence decides, not value, so a patch can set a field to 0. The filtered axes are not derived
// again: patching accelX alone leaves filteredAccelX as it was.
SensorLog SensorLog::copyWith(const SensorLogPatch& p) const {
    SensorLog s = *this;
    if (p.packetId) s.packetId = *p.packetId;
    if (p.timestamp) s.timestamp = *p.timestamp;
    if (p.latitude) s.latitude = *p.latitude;
    if (p.longitude) s.longitude = *p.longitude;
    if (p.speed) s.speed = *p.speed;
    if (p.accelX) s.accelX = *p.accelX;
    if (p.accelY) s.accelY = *p.accelY;
    if (p.accelZ) s.accelZ = *p.accelZ;
    if (p.gyroX) s.gyroX = *p.gyroX;
    if (p.gyroY) s.gyroY = *p.gyroY;
    if (p.gyroZ) s.gyroZ = *p.gyroZ;
    if (p.filteredAccelX) s.filteredAccelX = *p.filteredAccelX;
    if (p.filteredAccelY) s.filteredAccelY = *p.filteredAccelY;
    if (p.filteredAccelZ) s.filteredAccelZ = *p.filteredAccelZ;
    return s;
}

QString SensorLog::toString() const {
    // The first arg call fills %1 to %9 and the second takes the lowest markers left, %10 to %14,
    // so the argument order must follow the marker numbers.
    return QStringLiteral("SensorLog(packetId: %1, timestamp: %2, latitude: %3, longitude: %4, speed: %5, "
                          "accel: [%6, %7, %8], gyro: [%9, %10, %11], filteredAccel: [%12, %13, %14])")
        .arg(QString::number(packetId), timestamp.toIso8601String(), numToString(latitude), numToString(longitude),
             numToString(speed), numToString(accelX), numToString(accelY), numToString(accelZ), numToString(gyroX))
        .arg(numToString(gyroY), numToString(gyroZ), numToString(filteredAccelX), numToString(filteredAccelY),
             numToString(filteredAccelZ));
}

} // namespace kv
