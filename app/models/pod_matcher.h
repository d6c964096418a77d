#pragma once

#include "app/models/pod_model.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

// The registered pod a folder or label names: one match, or the candidates when several match.
class PodMatchResult {
public:
    std::shared_ptr<const PodModel> pod;  // set only when exactly one pod matched
    std::vector<PodModel> candidates;     // two or more, in list order; else empty

    // The result without pod or candidates (one shared value).
    static const PodMatchResult& empty();
    bool isEmpty() const { return !pod && candidates.empty(); }
};

// Matches names to pods by the number they end in ("POD 12" and a pod "Pod 12").
class PodMatcher {
public:
    static PodMatchResult match(const std::optional<QString>& name, const std::vector<PodModel>& pods);
    // The run of digits the text ends in (blanks after it allowed), or none; too long gives none.
    static std::optional<int64_t> extractTrailingNumber(const std::optional<QString>& text);
};

} // namespace kv
