#pragma once

#include "app/services/desktop_sync_service.h"

namespace kv {

// The desktop sync's reader of the pod's binary logs: records parsed and sorted by time, then
// the trajectory filter (the raw records with finite speed and accelerations when it keeps
// none) and the conversion to GPS points.
PodLogDecoder podBinaryLogDecoder();

} // namespace kv
