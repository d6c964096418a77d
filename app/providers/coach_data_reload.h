#pragma once

namespace kv {

class ProviderContainer;

// The coach's data read again after the connection came back: sessions, teams, players,
// notifications and the metric choices.
void reloadCoachData(ProviderContainer& container);

// What the coach reaches read again after the account access changed (an account joined):
// teams, sessions and players.
void reloadCoachReach(ProviderContainer& container);

} // namespace kv
