#pragma once

// What the roster mutation holders share: the hold on the holder for one call, and the roster
// refresh that follows a change of a team's players.

#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

namespace kv {

// Keeps the holder alive until the call ends and says whether it is still the same holder (not
// invalidated, not dropped, its container still there).
class RosterMutationCall {
public:
    explicit RosterMutationCall(const Ref& ref) : ref_(ref), keep_(ref.keepAlive()), container_(&ref.container()) {}
    ~RosterMutationCall() { keep_.close(); }
    RosterMutationCall(const RosterMutationCall&) = delete;
    RosterMutationCall& operator=(const RosterMutationCall&) = delete;

    bool alive() const { return ref_.mounted(); }
    // Only while alive().
    ProviderContainer& container() const { return *container_; }

private:
    Ref ref_;
    KeepAliveLink keep_;
    ProviderContainer* container_;
};

// Invalidates the coach's roster and every session context, then reloads the team list and the
// team together and waits for both.
QCoro::Task<void> refreshRosterData(ProviderContainer& container, QString teamId);

} // namespace kv
