/*
 * Turns JSON rows into GPSDataPoint values and back, and gives those values equality, a hash and a
 * text form. Reading goes from fromJson through fromMap, which finds one entry per slot, checks
 * its kind, fills a Fields and hands it to the constructor; the constructor packs that into plain
 * members plus a presence mask. Writing, comparing and hashing rest on that mask, because an
 * absent number and a real 0 hold the same value.
 */
#include "app/models/gps_data_point.h"

#include "platform/base/json.h"
#include "platform/base/number_format.h"

#include <cstring>
#include <string_view>

namespace kv {

namespace {

// Indexes both kKeys and the found array in fromMap, so the order here must match the order of the
// strings in kKeys.
enum Slot : int {
    sTimestamp,
    sLatitude,
    sLongitude,
    sVelocity,
    sAcceleration,
    sDeceleration,
    sDistance,
    sHeartRate,
    sMetabolicPower,
    sGpsQuality,
    sAccelX,
    sAccelY,
    sAccelZ,
    sGyroX,
    sGyroY,
    sGyroZ,
    kSlots,
    sNone = -1,
};

// The array size only stops extra strings: a slot added without its key would leave a null pointer
// at the end, which slotOf would then compare with.
constexpr const char* kKeys[kSlots] = {"timestamp", "latitude", "longitude", "velocity",
                                       "acceleration", "deceleration", "distance", "heartRate",
                                       "metabolicPower", "gpsQuality", "accelX", "accelY",
                                       "accelZ", "gyroX", "gyroY", "gyroZ"};

// The key's slot; `alias` is set for the snake_case spellings of stored rows.
Slot slotOf(std::string_view k, bool& alias) {
    alias = false;
    for (int i = 0; i < kSlots; ++i)
        if (k == kKeys[i]) return Slot(i);
    alias = true;
    if (k == "heart_rate") return sHeartRate;
    if (k == "metabolic_power") return sMetabolicPower;
    if (k == "gps_quality") return sGpsQuality;
    // Not a plain respelling: distance_delta fills the distance slot, while a key such as
    // distance_cumulative falls through to sNone and is ignored.
    if (k == "distance_delta") return sDistance;
    if (k == "accel_x") return sAccelX;
    if (k == "accel_y") return sAccelY;
    if (k == "accel_z") return sAccelZ;
    if (k == "gyro_x") return sGyroX;
    if (k == "gyro_y") return sGyroY;
    if (k == "gyro_z") return sGyroZ;
    return sNone;
}

// Reports the camelCase key whichever spelling the row used, so a bad heart_rate is reported as
// heartRate.
[[noreturn]] void wrongKind(Slot s, const char* expected, const Json& v) {
    throw RowFormatException(kKeys[s], std::string("expected ") + expected + ", got " + row::kindName(v));
}

// A missing key and an explicit null both give an empty result; integers count as numbers, so 3
// reads as 3.0.
std::optional<double> readReal(Slot s, const Json* v) {
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_number()) wrongKind(s, "num", *v);
    return v->get<double>();
}

uint64_t bitsOf(double d) {
    if (d == 0) d = 0; // -0.0 equals 0.0
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// The old hash feeds the new one, so order counts: swapping the values of two fields normally
// changes the result. The added constant keeps a zero input from leaving a zero hash at zero.
void mix(std::size_t& h, uint64_t v) { h ^= std::size_t(v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)); }

QString fixed2(double v) { return toStringAsFixed(v, 2); }

} // namespace

GPSDataPoint::GPSDataPoint(const Fields& f)
    : timestampUs_(f.timestamp.microsecondsSinceEpoch()),
      velocity_(f.velocity),
      acceleration_(f.acceleration),
      deceleration_(f.deceleration),
      distance_(f.distance) {
    // Must come before the set calls, which only add bits. It also replaces the member's default
    // of kUtc, so a local time ends up without that bit.
    mask_ = f.timestamp.isUtc() ? kUtc : 0;
    set(kLatitude, latitude_, f.latitude);
    set(kLongitude, longitude_, f.longitude);
    // set takes a double slot, so the integer heart rate stores its value and raises its bit by
    // hand.
    if (f.heartRate) {
        heartRate_ = *f.heartRate;
        mask_ |= kHeartRate;
    }
    set(kMetabolicPower, metabolicPower_, f.metabolicPower);
    set(kGpsQuality, gpsQuality_, f.gpsQuality);
    set(kAccelX, accelX_, f.accelX);
    set(kAccelY, accelY_, f.accelY);
    set(kAccelZ, accelZ_, f.accelZ);
    set(kGyroX, gyroX_, f.gyroX);
    set(kGyroY, gyroY_, f.gyroY);
    set(kGyroZ, gyroZ_, f.gyroZ);
}

GPSDataPoint GPSDataPoint::fromMap(const Json& map) {
    if (!map.is_object()) throw RowFormatException("timestamp", std::string("expected Map, got ") + row::kindName(map));
    // One pass over the entries; a camelCase key wins over its snake_case spelling.
    const Json* found[kSlots] = {};
    bool fromAlias[kSlots] = {};
    for (auto it = map.begin(); it != map.end(); ++it) {
        bool alias = false;
        const Slot s = slotOf(it.key(), alias);
        if (s == sNone) continue;
        // With distance_delta 1 followed by distance 2, the second entry passes both tests and 2
        // replaces 1; in the other order the alias is skipped here. A camelCase null also holds
        // its slot, so distance then reads as 0 whatever the alias says.
        if (found[s] && !fromAlias[s]) continue;
        if (alias && found[s]) continue;
        found[s] = &it.value();
        fromAlias[s] = alias;
    }

    const Json* ts = found[sTimestamp];
    if (!ts || ts->is_null()) throw RowFormatException("timestamp", "missing");
    if (!ts->is_string()) wrongKind(sTimestamp, "String", *ts);
    const auto time = DateTime::tryParse(std::string_view(ts->get_ref<const std::string&>()));
    if (!time) throw RowFormatException("timestamp", "not a date-time: " + ts->get<std::string>());

    Fields f;
    f.timestamp = *time;
    f.latitude = readReal(sLatitude, found[sLatitude]);
    f.longitude = readReal(sLongitude, found[sLongitude]);
    f.velocity = readReal(sVelocity, found[sVelocity]).value_or(0);
    f.acceleration = readReal(sAcceleration, found[sAcceleration]).value_or(0);
    f.deceleration = readReal(sDeceleration, found[sDeceleration]).value_or(0);
    f.distance = readReal(sDistance, found[sDistance]).value_or(0);
    // Unlike the other numbers this one must be an integer: 72.5 throws rather than being cut to
    // 72.
    if (const Json* hr = found[sHeartRate]; hr && !hr->is_null()) {
        if (!hr->is_number_integer()) wrongKind(sHeartRate, "int", *hr);
        f.heartRate = int(hr->get<int64_t>());
    }
    f.metabolicPower = readReal(sMetabolicPower, found[sMetabolicPower]);
    f.gpsQuality = readReal(sGpsQuality, found[sGpsQuality]);
    f.accelX = readReal(sAccelX, found[sAccelX]);
    f.accelY = readReal(sAccelY, found[sAccelY]);
    f.accelZ = readReal(sAccelZ, found[sAccelZ]);
    f.gyroX = readReal(sGyroX, found[sGyroX]);
    f.gyroY = readReal(sGyroY, found[sGyroY]);
    f.gyroZ = readReal(sGyroZ, found[sGyroZ]);
    return GPSDataPoint(f);
}

GPSDataPoint GPSDataPoint::fromJson(const QString& text) { return fromMap(parseJson(text)); }

Json GPSDataPoint::toMap() const {
    Json m = Json::object();
    // The order of these assignments is the order of the keys in the output, which a test checks;
    // fromMap accepts any order.
    m["timestamp"] = timestamp().toIso8601String().toStdString();
    m["latitude"] = row::opt(latitude());
    m["longitude"] = row::opt(longitude());
    m["velocity"] = velocity_;
    m["acceleration"] = acceleration_;
    m["deceleration"] = deceleration_;
    m["distance"] = distance_;
    m["heartRate"] = row::opt(heartRate());
    m["metabolicPower"] = row::opt(metabolicPower());
    m["gpsQuality"] = row::opt(gpsQuality());
    m["accelX"] = row::opt(accelX());
    m["accelY"] = row::opt(accelY());
    m["accelZ"] = row::opt(accelZ());
    m["gyroX"] = row::opt(gyroX());
    m["gyroY"] = row::opt(gyroY());
    m["gyroZ"] = row::opt(gyroZ());
    return m;
}

QString GPSDataPoint::toJson() const { return jsonText(toMap()); }

GPSDataPoint GPSDataPoint::copyWith(const GPSDataPointPatch& p) const {
    GPSDataPoint c = *this;
    if (p.velocity) c.velocity_ = *p.velocity;
    if (p.acceleration) c.acceleration_ = *p.acceleration;
    if (p.deceleration) c.deceleration_ = *p.deceleration;
    if (p.distance) c.distance_ = *p.distance;
    // Goes through set because power is optional: writing the value alone would leave a point that
    // had none still reporting it as absent. An empty patch field changes nothing, so a copy
    // cannot lose its power.
    c.set(kMetabolicPower, c.metabolicPower_, p.metabolicPower);
    return c;
}

bool GPSDataPoint::operator==(const GPSDataPoint& o) const {
    // Absent values are held as 0, so comparing the slots and the mask compares the options.
    return timestampUs_ == o.timestampUs_ && mask_ == o.mask_ && velocity_ == o.velocity_ &&
           acceleration_ == o.acceleration_ && deceleration_ == o.deceleration_ && distance_ == o.distance_ &&
           metabolicPower_ == o.metabolicPower_ && heartRate_ == o.heartRate_ && latitude_ == o.latitude_ &&
           longitude_ == o.longitude_ && gpsQuality_ == o.gpsQuality_ && accelX_ == o.accelX_ &&
           accelY_ == o.accelY_ && accelZ_ == o.accelZ_ && gyroX_ == o.gyroX_ && gyroY_ == o.gyroY_ &&
           gyroZ_ == o.gyroZ_;
}

// Takes in the same fields that operator== compares; hashing one that is not compared there would
// let equal points hash apart.
std::size_t GPSDataPoint::hash() const {
    std::size_t h = 0;
    mix(h, uint64_t(timestampUs_));
    mix(h, mask_);
    mix(h, uint64_t(uint32_t(heartRate_)));
    for (double d : {velocity_, acceleration_, deceleration_, distance_, metabolicPower_, latitude_, longitude_,
                     gpsQuality_, accelX_, accelY_, accelZ_, gyroX_, gyroY_, gyroZ_})
        mix(h, bitsOf(d));
    return h;
}

QString GPSDataPoint::toString() const {
    const auto mp = metabolicPower();
    return QStringLiteral("GPSDataPoint(time: ") + timestamp().toString() + QStringLiteral(", speed: ") +
           fixed2(velocity_) + QStringLiteral(" m/s, accel: ") + fixed2(acceleration_) +
           QStringLiteral(" m/s², distance: ") + fixed2(distance_) + QStringLiteral(" m, power: ") +
           (mp ? fixed2(*mp) + QStringLiteral(" W/kg") : QStringLiteral("null")) + QLatin1Char(')');
}

} // namespace kv
