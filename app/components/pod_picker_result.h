#pragma once

#include "app/models/pod_model.h"

#include <QString>
#include <optional>

namespace kv {

// What the pod picker closes with; exactly one field is set.
struct PodPickerResult {
    std::optional<PodModel> pod;       // the one pod the typed number matched
    std::optional<QString> typedLabel; // the trimmed text, when it matched no pod
};

} // namespace kv
