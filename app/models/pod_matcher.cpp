/*
 * Finds the pods whose name or serial ends in the same number as a given text. Exact text then
 * settles a tie between several hits; if it cannot, all of them are returned as candidates.
 */
#include "app/models/pod_matcher.h"

#include <set>

namespace kv {

const PodMatchResult& PodMatchResult::empty() {
    static const PodMatchResult none;
    return none;
}

// Walks back over blanks, then over ASCII digits: "POD 012 " gives 12, "Pod 7b" gives none.
// Leading zeros do not matter, as numbers are compared and not texts.
std::optional<int64_t> PodMatcher::extractTrailingNumber(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    qsizetype end = text->size();
    while (end > 0 && text->at(end - 1).isSpace()) --end;
    qsizetype begin = end;
    while (begin > 0 && text->at(begin - 1) >= QLatin1Char('0') && text->at(begin - 1) <= QLatin1Char('9')) --begin;
    if (begin == end) return std::nullopt;
    bool ok = false;
    const qlonglong v = text->mid(begin, end - begin).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return int64_t(v);
}

PodMatchResult PodMatcher::match(const std::optional<QString>& name, const std::vector<PodModel>& pods) {
    const auto wanted = extractTrailingNumber(name);
    if (!wanted || pods.empty()) return PodMatchResult::empty();
    std::set<QString> seen;
    std::vector<PodModel> matched;
    for (const PodModel& pod : pods) {
        // wanted holds a number here, so a pod without a trailing number cannot compare equal to
        // it.
        const bool byName = pod.name && !pod.name->isEmpty() && extractTrailingNumber(pod.name) == wanted;
        const bool bySerial =
            pod.deviceSerial && !pod.deviceSerial->isEmpty() && extractTrailingNumber(pod.deviceSerial) == wanted;
        if (!byName && !bySerial) continue;
        // A pod without an id is told apart by the object itself.
        const QString key = pod.id ? *pod.id : QStringLiteral("pod_%1").arg(quintptr(&pod));
        // A pod listed twice under one id counts once; otherwise it would look like two
        // candidates.
        if (!seen.insert(key).second) continue;
        matched.push_back(pod);
    }
    if (matched.empty()) return PodMatchResult::empty();
    // Of several pods with the number, the one named or numbered exactly as the text is meant.
    if (matched.size() > 1) {
        const QString exact = name->trimmed();
        std::vector<PodModel> same;
        for (const PodModel& pod : matched)
            if ((pod.name && pod.name->trimmed() == exact) || (pod.deviceSerial && pod.deviceSerial->trimmed() == exact)) same.push_back(pod);
        // No exact hit, or several, settles nothing, so the full list of candidates stays.
        if (same.size() == 1) matched = std::move(same);
    }
    PodMatchResult out;
    if (matched.size() == 1) out.pod = std::make_shared<const PodModel>(std::move(matched.front()));
    else out.candidates = std::move(matched);
    return out;
}

} // namespace kv
