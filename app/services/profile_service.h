#pragma once

#include "app/graphql/operation_exception.h"
#include "app/models/sport_option_model.h"

#include <QCoroTask>
#include <vector>

namespace kv {

// The sports and playing positions the profile and player forms offer.
class ProfileService {
public:
    QCoro::Task<std::vector<SportOptionModel>> getSportOptions();
    QCoro::Task<std::vector<SportPositionModel>> getSportPositions(FetchPolicy policy = FetchPolicy::networkOnly);
};

} // namespace kv
