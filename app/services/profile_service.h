#pragma once

#include "app/graphql/operation_exception.h"
#include "app/models/sport_option_model.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <vector>

namespace kv {

// The sports and playing positions the profile and player forms offer.
class ProfileService {
public:
    explicit ProfileService(ClientSource client) : client_(std::move(client)) {}
    QCoro::Task<std::vector<SportOptionModel>> getSportOptions();
    QCoro::Task<std::vector<SportPositionModel>> getSportPositions(FetchPolicy policy = FetchPolicy::networkOnly);

private:
    ClientSource client_;
};

} // namespace kv
