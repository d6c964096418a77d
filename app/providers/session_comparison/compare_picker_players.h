#pragma once

#include "app/utils/session_comparison_helpers.h"
#include "platform/state/provider.h"

#include <QString>
#include <vector>

namespace kv {

// How the comparison's session selector opens: sessions then players, sessions only, players only.
enum class ComparePickerMode { wizard, sessions, players };

// The players the selector offers for the sessions: every player of them whose name resolves,
// once, by name; empty while the sessions load or when they failed. One session is read on its
// own, two or more through the comparison summary.
std::vector<ComparePickerPlayer> eligibleComparePlayers(Ref& ref, const std::vector<QString>& sessionIds);
// Whether the sessions' records or the source of eligibleComparePlayers are still loading; false
// for no sessions.
bool comparePlayersLoading(Ref& ref, const std::vector<QString>& sessionIds);

// The two above as holders a screen can watch.
extern const ProviderFamily<std::vector<ComparePickerPlayer>, std::vector<QString>> eligibleComparePlayersProvider;
extern const ProviderFamily<bool, std::vector<QString>> comparePlayersLoadingProvider;

} // namespace kv
