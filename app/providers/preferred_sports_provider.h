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

// The backend's sport options (empty while loading or after a failure), limited to the user's
// preferred sports when any are set.
extern const Provider<std::vector<SportOptionModel>> filteredSportOptionsProvider;

} // namespace kv
