#pragma once

#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace kv {

// The player record's follow-ups: what a write from the record left stale is read again. The
// record's team is the team the record was opened from, when it was.

// After the player's profile was edited: the record's team and, for a stored player, the player's
// sports and the coach's roster (which gives the record afresh).
void playerRecordEdited(ProviderContainer& container, const std::optional<QString>& playerId,
                        const std::optional<QString>& teamId);

// After the player's teams were managed: the player's memberships, the record's team and the
// coach's roster.
void playerRecordTeamsChanged(ProviderContainer& container, const QString& playerId, const std::optional<QString>& teamId);

// The coach's roster read again (the record follows it).
void reloadPlayerRoster(ProviderContainer& container);

// The record read again after it failed.
void reloadPlayerRecord(ProviderContainer& container, const QString& playerId);

// The record's team refreshed in place (pull to refresh).
QCoro::Task<void> refreshPlayerRecordTeam(ProviderContainer* container, QString teamId);

} // namespace kv
