#pragma once

#include "app/models/pod_gps_data_model.h"
#include "app/models/session_data_model.h"
#include "platform/base/date_time.h"
#include "platform/state/provider.h"

#include <QString>
#include <vector>

namespace kv {

// Every pod currently assigned in a session: its wearer, its rows merged into one, a sync
// status and its battery, in the order of the assignments.
extern const FutureProviderFamily<std::vector<PodGPSDataModel>, QString> sessionPodDataProvider;

// One row from a pod's rows: the empty row for none, the row itself for one, sums, maxima and
// means for several.
SessionDataModel mergePodRows(const std::vector<SessionDataModel>& rows);
// The status of a pod from its rows as of `now`.
PodSyncStatus podSyncStatusFromData(const std::vector<SessionDataModel>& rows, const DateTime& now);

} // namespace kv
