/*
 * Converts recording segments between JSON rows and SegmentModel, and picks the segments that
 * apply to one player, where a segment without player_id belongs to the whole session.
 */
#include "app/models/session_segment_model.h"

#include "app/models/record_support.h"

namespace kv {

using namespace rec;
using row::opt;
using row::optString;

SegmentModel SegmentModel::fromMap(const Json& r) {
    SegmentModel s;
    s.id = optString(r, "id");
    s.session_id = optString(r, "session_id");
    s.player_id = optString(r, "player_id");
    s.title = optString(r, "title");
    s.start = row::optDouble(r, "start");
    s.end = row::optDouble(r, "end");
    return s;
}

Json SegmentModel::toMap() const {
    Json j = Json::object();
    j["id"] = opt(id);
    j["session_id"] = opt(session_id);
    j["player_id"] = opt(player_id);
    j["title"] = opt(title);
    j["start"] = opt(start);
    j["end"] = opt(end);
    return j;
}

QString SegmentModel::toJson() const { return jsonText(toMap()); }

// Tests whether a value is present, not whether it is nonzero, so a start of 0 is applied. The
// order of start and end is not checked.
SegmentModel SegmentModel::copyWith(const SegmentModelPatch& p) const {
    SegmentModel s = *this;
    if (p.start) s.start = p.start;
    if (p.end) s.end = p.end;
    if (p.player_id) s.player_id = p.player_id;
    return s;
}

// Must cover only fields that the defaulted == compares.
size_t SegmentModel::hashCode() const { return hashAll(id, session_id, player_id, title, start, end); }

QString SegmentModel::toString() const {
    return FieldText("SegmentModel")
        .add("id", id)
        .add("session_id", session_id)
        .add("player_id", player_id)
        .add("title", title)
        .add("start", start)
        .add("end", end)
        .str();
}

std::vector<SegmentModel> segmentsOfPlayer(const std::vector<SegmentModel>& segments, const QString& playerId) {
    std::vector<SegmentModel> own, sessionWide;
    for (const SegmentModel& s : segments) {
        // With A for nobody, B for p1 and C for p2, p1 gets B and p3 gets A. An empty player_id
        // still counts as a player.
        if (!s.player_id) sessionWide.push_back(s);
        else if (*s.player_id == playerId) own.push_back(s);
    }
    return own.empty() ? sessionWide : own;
}

} // namespace kv
