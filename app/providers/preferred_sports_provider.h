#pragma once

#include "app/models/sport_option_model.h"
#include "platform/state/provider.h"

#include <vector>

namespace kv {

// The signed-in user's preferred sports, oldest first; an empty list without a signed-in user.
// A failed load is published as the error (and logged), never thrown at the reader.
class PreferredSports : public AsyncNotifier<std::vector<UserPreferredSportModel>> {
public:
    QCoro::Task<std::vector<UserPreferredSportModel>> build() override;
};
extern const AsyncNotifierProvider<PreferredSports> preferredSportsProvider;

// The sport options to offer: the loaded options (none while loading or after a failure), only
// the user's preferred ones when any are set. Watching it starts both loads.
extern const Provider<std::vector<SportOptionModel>> filteredSportOptionsProvider;
// The options whose value is among the preferred sports (all options when none are preferred).
std::vector<SportOptionModel> filterSportOptions(const std::vector<SportOptionModel>& options,
                                                 const std::vector<UserPreferredSportModel>& preferred);

} // namespace kv
