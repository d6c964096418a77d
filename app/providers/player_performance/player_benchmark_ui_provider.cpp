/*
 * Changes a player's benchmark view state by copy: each setter copies the state, edits it and
 * passes it to setState, so a new category and the cleared position filter arrive as one change.
 */
#include "app/providers/player_performance/player_benchmark_ui_provider.h"

#include "platform/base/clock.h"

namespace kv {

PlayerBenchmarkUi PlayerBenchmarkUiNotifier::build() { return {std::nullopt, Clock::instance().now().toLocal().year(), std::nullopt}; }

void PlayerBenchmarkUiNotifier::setCategory(std::optional<QString> category) {
    PlayerBenchmarkUi next = state();
    next.category = std::move(category);
    next.positionFilter.reset();
    setState(std::move(next));
}

void PlayerBenchmarkUiNotifier::setPositionFilter(std::optional<QString> position) {
    PlayerBenchmarkUi next = state();
    next.positionFilter = std::move(position);
    setState(std::move(next));
}

void PlayerBenchmarkUiNotifier::hydrateCategory(const QString& code) {
    // A code that arrives late must not replace a category already chosen.
    if (state().category || code.isEmpty()) return;
    PlayerBenchmarkUi next = state();
    next.category = code;
    setState(std::move(next));
}

const NotifierProviderFamily<PlayerBenchmarkUiNotifier, QString> playerBenchmarkUiProvider;

} // namespace kv
