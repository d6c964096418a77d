#pragma once
// The peer benchmark card's view state, per player.

#include "platform/state/provider.h"

#include <QString>
#include <optional>

namespace kv {

struct PlayerBenchmarkUi {
    std::optional<QString> category{}; // the chosen playing-category code
    int year = 0;                    // the competition year
    std::optional<QString> positionFilter{};
    bool operator==(const PlayerBenchmarkUi&) const = default;
};

class PlayerBenchmarkUiNotifier : public Notifier<PlayerBenchmarkUi>, public FamilyMember<QString> {
public:
    // No category, the current local calendar year, no position filter.
    PlayerBenchmarkUi build() override;
    // Another category clears the position filter.
    void setCategory(std::optional<QString> category);
    void setPositionFilter(std::optional<QString> position);
    // Sets the category only while none is chosen and the code is not empty.
    void hydrateCategory(const QString& code);
};

extern const NotifierProviderFamily<PlayerBenchmarkUiNotifier, QString> playerBenchmarkUiProvider;

} // namespace kv
