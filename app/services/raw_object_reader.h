#pragma once
// The raw GPS object (gzip JSON: {"version", "session_id", "player_id", "point_count",
// "created_at", "points": [{"timestamp", "latitude", …}, …]}) read straight into points,
// without a JSON tree.

#include "app/models/gps_data_point.h"
#include "platform/base/json_fwd.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kv {

// What a raw object gives: the same whichever way it was read.
struct RawGpsObject {
    // The object has no members at all.
    bool empty = true;
    // The JSON text of "point_count", or "null" when there is none.
    QString pointCount = QStringLiteral("null");
    // Why the points could not be read ("points is not a list"); empty when they could.
    QString listError;
    // The valid samples in order, and why each invalid one was left out, in order.
    std::vector<GPSDataPoint> points;
    std::vector<QString> skipped;
};

// The fast reading alone: none when the text is not a well-formed JSON object (or has a number
// past the reals' range), which readRawGpsObject then reads as a tree.
std::optional<RawGpsObject> scanRawGpsObject(std::string_view text);
// Reads the JSON text of a raw object. Throws std::runtime_error when the text is not JSON
// (the JSON parser's own message) or not an object.
RawGpsObject readRawGpsObject(std::string_view text);
// The same reading from a JSON tree; `object` is a JSON object.
RawGpsObject rawGpsObjectFromTree(const Json& object);
// Inflates a gzip stream into `out` (resized to the text); throws as GpsCacheService::gunzip
// does, with the same messages, on a damaged stream or past maxBytes.
void inflateRawGpsObject(const QByteArray& gzip, int64_t maxBytes, QByteArray& out);
// The gzip bytes of a raw object inflated (at most maxBytes) and read as they inflate, through a
// small window; anything out of the ordinary (a damaged stream, past the cap, text the fast
// reader does not take) is inflated whole and read again, so the verdict and the messages are
// those of zlib and the JSON tree.
RawGpsObject decodeRawGpsObject(const QByteArray& gzip, int64_t maxBytes);

} // namespace kv
