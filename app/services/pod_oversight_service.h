#pragma once

#include "app/models/fleet_pod.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

// The newest pods of the fleet and the count of every match.
struct FleetPage {
    std::vector<FleetPod> pods;
    int64_t totalCount = 0;
};

// The whole pod fleet, in the platform-administrator role. Holds no state.
class PodOversightService {
public:
    explicit PodOversightService(ClientSource client) : client_(std::move(client)) {}
    static constexpr int kFleetLimit = 200;

    // The 200 newest pods whose name or serial contains the text (any case). Without a text no
    // condition is sent, so pods without name and serial are listed too. Throws on failure.
    QCoro::Task<FleetPage> getFleet(std::optional<QString> search);
    // Puts the pod in an account (none: back to stock) with that holder (none: nobody).
    QCoro::Task<void> setDistribution(std::optional<QString> accountId, std::optional<QString> coachUserId, QString id);

private:
    ClientSource client_;
};

} // namespace kv
