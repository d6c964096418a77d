/*
 * Reads and writes the rules that cap generic players, and looks up the cap for a given sport and
 * session type. The lookup works on a list the caller has already loaded.
 */
#include "app/models/generic_roster_config_model.h"

#include "app/models/record_support.h"

namespace kv {

using namespace rec;
using row::opt;

GenericRosterConfigModel GenericRosterConfigModel::fromMap(const Json& r) {
    GenericRosterConfigModel c;
    c.sport = row::optString(r, "sport");
    c.session_type = row::optString(r, "session_type");
    c.max_players = optWhole(r, "max_players");
    return c;
}

Json GenericRosterConfigModel::toMap() const {
    Json j = Json::object();
    j["sport"] = opt(sport);
    j["session_type"] = opt(session_type);
    j["max_players"] = opt(max_players);
    return j;
}

QString GenericRosterConfigModel::toJson() const { return jsonText(toMap()); }

size_t GenericRosterConfigModel::hashCode() const { return hashAll(sport, session_type, max_players); }

QString GenericRosterConfigModel::toString() const {
    return FieldText("GenericRosterConfigModel")
        .add("sport", sport)
        .add("session_type", session_type)
        .add("max_players", max_players)
        .str();
}

// The first match ends the search even if it has no cap, so an empty result means a missing
// argument, no matching rule or a rule without a number. A rule lacking its sport or session type
// is passed over; it does not act as a wildcard. The order of the rules therefore matters.
std::optional<int64_t> GenericRosterConfigModel::resolveMaxPlayers(const std::vector<GenericRosterConfigModel>& rules,
                                                                   const std::optional<QString>& sport,
                                                                   const std::optional<QString>& sessionType) {
    if (!sport || !sessionType) return std::nullopt;
    const QString s = sport->toLower();
    const QString t = sessionType->toLower();
    for (const auto& rule : rules) {
        if (rule.sport && rule.session_type && rule.sport->toLower() == s && rule.session_type->toLower() == t) {
            return rule.max_players;
        }
    }
    return std::nullopt;
}

} // namespace kv
