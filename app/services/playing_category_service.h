#pragma once

#include "app/models/sport_option_model.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <vector>

namespace kv {

// The backend's active playing categories (the age groups of teams and players), in its order.
class PlayingCategoryService {
public:
    explicit PlayingCategoryService(ClientSource client) : client_(std::move(client)) {}
    // Through the client's default fetch policy; an error is logged and thrown.
    QCoro::Task<std::vector<PlayingCategoryModel>> getPlayingCategories();

private:
    ClientSource client_;
};

} // namespace kv
