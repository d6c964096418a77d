#pragma once

#include "app/models/pod_model.h"
#include "platform/state/provider.h"

#include <QString>
#include <vector>

namespace kv {

// The latest recordings made with one pod (by pod id), newest first; loaded when first watched
// and dropped when nothing watches it.
extern const FutureProviderFamily<std::vector<PodRecording>, QString> podRecordingsProvider;
// The pod's recordings read again (after a failed load).
void reloadPodRecordings(ProviderContainer& container, const QString& podId);

} // namespace kv
