#pragma once

// Internal to the raw object reader: the fast reader's entry for text that arrives a window at a
// time, shared by the scanner and the inflating reader; no other code includes it.

#include "app/services/raw_object_reader.h"

#include <cmath>
#include <cstdint>
#include <functional>

namespace kv {

// The writer stores a sample without accelerometer values as 0 on each axis; a sample whose three
// axes are all +0 (no sensor reads that: at rest it reads 1 g) is taken as having none, so the
// figures of a recording without them (impacts from decelerations, the load from acceleration)
// come out as they did before it was stored.
inline void rawReaderDropStoredZeroAccel(GPSDataPoint::Fields& f) {
    const auto storedZero = [](const std::optional<double>& v) { return v && *v == 0.0 && !std::signbit(*v); };
    if (storedZero(f.accelX) && storedZero(f.accelY) && storedZero(f.accelZ)) f.accelX = f.accelY = f.accelZ = std::nullopt;
}

// The text is not what the fast reader takes (malformed, or another shape at the top): the
// tree reads it. Not a std::exception, so the samples' own checks never catch it.
struct RawReaderMiss {};

// `refill(keepFrom, p, end)` keeps the text from `keepFrom` on, adds more, sets the window
// [p, end) and tells whether the text's end is in it.
using RawReaderRefill = std::function<bool(const char* keepFrom, const char*& p, const char*& end)>;

// The fast reading of a text an inflating source hands over a window at a time (about
// `sizeHint` bytes in all). Throws RawReaderMiss when the fast reader does not take the text,
// and passes on what `refill` throws.
RawGpsObject rawReaderScanStream(uint64_t sizeHint, const RawReaderRefill& refill);

} // namespace kv
