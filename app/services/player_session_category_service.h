#pragma once

#include "platform/base/json_fwd.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <vector>

namespace kv {

// The playing category a player had in each of the sessions the player took part in.
class PlayerSessionCategoryService {
public:
    explicit PlayerSessionCategoryService(ClientSource client) : client_(std::move(client)) {}
    // The player's session_players rows (session_id, category_at_session, age_at_session) in the
    // backend's order, network only; a GraphQL error is thrown.
    QCoro::Task<std::vector<Json>> getPlayerSessionCategories(QString playerId);

private:
    ClientSource client_;
};

} // namespace kv
