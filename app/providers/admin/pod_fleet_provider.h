#pragma once

#include "app/models/account_access.h"
#include "app/models/fleet_pod.h"
#include "platform/base/clock.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

class PodOversightService;

// The pods of one account (or of the stock) as the fleet page groups them.
struct PodGroup {
    QString label;
    std::vector<size_t> pods; // indices into the state's list, in its order
};

// The newest 200 pods of the fleet with the search in force.
struct PodFleetState {
    std::vector<FleetPod> pods; // newest first
    int64_t totalCount = 0;     // every match on the backend, not limited to 200
    QString searchQuery;        // as typed
    bool isLoading = false;
    std::optional<QString> error;

    struct Patch {
        std::optional<std::vector<FleetPod>> pods = std::nullopt;
        std::optional<int64_t> totalCount = std::nullopt;
        std::optional<QString> searchQuery = std::nullopt;
        std::optional<bool> isLoading = std::nullopt;
        std::optional<QString> error = std::nullopt; // cleared unless given
    };
    PodFleetState copyWith(Patch p) const;

    // Over the loaded pods.
    int64_t undistributed() const;                                // without an account
    int64_t stale(const Clock& clock = Clock::instance()) const; // with an account, synced once and silent since
    int64_t lowBattery() const;                                   // known and at most 20
    // "Undistributed", else the account name, else "Account <id>"; groups by label in lower case,
    // "Undistributed" last; pods keep their order inside a group.
    std::vector<PodGroup> byAccount() const;
};

inline const QString kUndistributedLabel = QStringLiteral("Undistributed");
// The group label of one pod.
QString podGroupLabel(const FleetPod& pod);

// The pod fleet page's state: lives for the run (until sign-out resets it). Only the newest
// load's reply or failure is applied; a search waits 300 ms after the last call.
class PodFleetNotifier : public Notifier<PodFleetState> {
public:
    PodFleetState build() override;

    // Never throws.
    QCoro::Task<void> load();
    QCoro::Task<void> refresh() { return load(); }
    void search(QString text);
    QCoro::Task<void> applySearch(QString text);
    // Puts the pod in the account (none: stock) with that holder, records it in the trail and
    // reloads. A refused change throws; nothing is then recorded or reloaded.
    QCoro::Task<void> setDistribution(std::optional<QString> accountId, std::optional<QString> coachUserId, FleetPod pod);
    // Every account a pod can go to, newest first (not only the accounts page's page). Throws.
    QCoro::Task<std::vector<AdminAccount>> loadDistributionTargets();

private:
    uint64_t generation_ = 0;
    uint64_t searchTicket_ = 0;
};

extern const Provider<std::shared_ptr<PodOversightService>> podOversightServiceProvider;
extern const NotifierProvider<PodFleetNotifier> podFleetProvider;

} // namespace kv
