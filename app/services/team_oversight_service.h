#pragma once

#include "app/models/team_model.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

// One page of the teams of every account, with the count of every match.
struct TeamOversightPage {
    std::vector<TeamModel> teams;
    int64_t totalCount = 0;
};

// Every team of the platform, in the platform-administrator role. Holds only its client source.
class TeamOversightService {
public:
    static constexpr int kPageSize = 20;
    explicit TeamOversightService(ClientSource client) : client_(std::move(client)) {}
    virtual ~TeamOversightService() = default;

    // 20 teams from `offset`, newest first. A search text matches name or sport (_ilike
    // "%text%", as typed); without one no text condition is sent, so every team is listed.
    // Throws on failure.
    virtual QCoro::Task<TeamOversightPage> getAllTeams(int offset, std::optional<QString> search);

private:
    ClientSource client_;
};

} // namespace kv
