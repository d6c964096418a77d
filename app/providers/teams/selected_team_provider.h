#pragma once

#include "platform/state/provider.h"

#include <QString>
#include <optional>

namespace kv {

// The team the compact team list has chosen. Starts as none; a moment after it is created it
// takes the coach's saved default team, when there is one and the holder is still there.
class SelectedTeamNotifier : public Notifier<std::optional<QString>> {
public:
    std::optional<QString> build() override;
    void set(std::optional<QString> teamId) { setState(std::move(teamId)); }

private:
    QCoro::Task<void> loadDefaultTeam(Ref owner);
};

extern const NotifierProvider<SelectedTeamNotifier> selectedTeamProvider;

} // namespace kv
