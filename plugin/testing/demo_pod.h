#pragma once

#include "platform/channels/pod_channels.h"
#include "plugin/testing/simulated_pod.h"

#include <memory>

namespace kv::pod {

// A simulated pod for trying the pod link without a radio: it advertises as "POD-DEMO" and holds
// three logged sessions of this morning (binary logs of 64-byte records at 10 Hz).
std::unique_ptr<SimulatedPod> makeDemoPod();

// Whether the development build offers the simulated pod instead of the radio.
using pod_channels::simulatedPodsRequested;

} // namespace kv::pod
