/*
 * Loads the pod fleet for administrators, searches it, groups it by account and moves pods between
 * accounts and stock. Searches and distribution changes both end in load(), which reads the query
 * from the state and publishes the reply. Two counters keep late work out: the search ticket drops
 * superseded keystrokes, and the generation drops superseded replies. Liveness guards cover a
 * notifier that goes away during a wait.
 */
#include "app/providers/admin/pod_fleet_provider.h"
#include "app/services/account_oversight_service.h"
#include "app/services/pod_oversight_service.h"
#include "app/providers/graphql_client_provider.h"

#include "app/providers/admin/account_oversight_provider.h"
#include "app/providers/admin/audit_recorder.h"
#include "app/providers/sign_out.h"
#include "app/services/service_support.h"
#include "app/utils/error_texts.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"
#include "platform/base/timer_source.h"

#include <algorithm>

namespace kv {

namespace {

constexpr int64_t kFleetSearchDebounceMs = 300;

// A missing id becomes an explicit JSON null, so the audit metadata keeps the same keys in every
// case.
Json fleetIdOrNull(const std::optional<QString>& id) { return id ? Json(id->toStdString()) : Json(nullptr); }

} // namespace

QString podGroupLabel(const FleetPod& pod) {
    if (!pod.accountId) return kUndistributedLabel;
    if (pod.accountName) return *pod.accountName;
    return QStringLiteral("Account ") + *pod.accountId;
}

// Fields missing from the patch keep their value, except the error: it is assigned
// unconditionally, so a patch without one clears it.
PodFleetState PodFleetState::copyWith(Patch p) const {
    PodFleetState s = *this;
    if (p.pods) s.pods = std::move(*p.pods);
    if (p.totalCount) s.totalCount = *p.totalCount;
    if (p.searchQuery) s.searchQuery = *p.searchQuery;
    if (p.isLoading) s.isLoading = *p.isLoading;
    s.error = p.error;
    return s;
}

// Counts the pods held in this state, not totalCount.
int64_t PodFleetState::undistributed() const {
    return std::count_if(pods.begin(), pods.end(), [](const FleetPod& p) { return !p.accountId; });
}

int64_t PodFleetState::stale(const Clock& clock) const {
    return std::count_if(pods.begin(), pods.end(), [&clock](const FleetPod& p) {
        // A pod that never synced has not gone silent: it has yet to be used.
        return p.accountId && p.lastSynced && p.isStale(clock);
    });
}

// Exactly 20 percent counts as low; a pod with no battery reading does not count.
int64_t PodFleetState::lowBattery() const {
    return std::count_if(pods.begin(), pods.end(), [](const FleetPod& p) { return p.batteryPercentage && *p.batteryPercentage <= 20; });
}

// Groups hold indexes into pods, so they are valid only for this state's list. Accounts are sorted
// without regard to case and the stock comes last: labels "beta" and "Alpha" give the keys "beta"
// and "alpha", the order 1, 0, and so Alpha, beta, stock.
std::vector<PodGroup> PodFleetState::byAccount() const {
    std::vector<PodGroup> groups;
    std::vector<QString> keys; // the labels in lower case, beside groups
    std::optional<PodGroup> stock;
    for (size_t i = 0; i < pods.size(); ++i) {
        const FleetPod& pod = pods[i];
        if (!pod.accountId) {
            if (!stock) stock = PodGroup{kUndistributedLabel, {}};
            stock->pods.push_back(i);
            continue;
        }
        QString label = podGroupLabel(pod);
        auto it = std::find_if(groups.begin(), groups.end(), [&label](const PodGroup& g) { return g.label == label; });
        if (it == groups.end()) {
            // The key must be taken before the label is moved into the group on the next line.
            keys.push_back(label.toLower());
            groups.push_back(PodGroup{std::move(label), {}});
            // push_back may reallocate and invalidate the iterator, so it is taken anew.
            it = groups.end() - 1;
        }
        it->pods.push_back(i);
    }
    // Sorting indexes leaves keys and groups lined up while the comparison runs.
    std::vector<size_t> order(groups.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<PodGroup> sorted;
    sorted.reserve(groups.size() + 1);
    for (size_t i : order) sorted.push_back(std::move(groups[i]));
    if (stock) sorted.push_back(std::move(*stock));
    return sorted;
}

PodFleetState PodFleetNotifier::build() {
    const Ref r = ref();
    // Raising the ticket makes a search that is still sleeping give up when it wakes.
    r.onDispose([this] { ++searchTicket_; });
    PodFleetNotifier* self = this;
    // load() reads and sets the state at once, so it is posted to run after the initial state has
    // been returned. The holder may be gone by then, hence the check.
    r.container().post([r, self] {
        if (r.mounted()) spawn(self->load(), "PodFleetNotifier.load");
    });
    return PodFleetState{};
}

QCoro::Task<void> PodFleetNotifier::load() {
    const LivenessGuard alive = guard();
    // The newest call owns the state; an older one finds a different generation after its wait and
    // leaves.
    const uint64_t mine = ++generation_;
    // Also clears the previous error, while the pods stay visible.
    setState(state().copyWith({.isLoading = true}));
    std::optional<QString> search;
    if (!state().searchQuery.isEmpty()) search = state().searchQuery;
    std::shared_ptr<PodOversightService> service = ref().read(podOversightServiceProvider);
    std::optional<FleetPage> reply;
    std::exception_ptr failure;
    try {
        reply = co_await service->getFleet(std::move(search));
    } catch (...) {
        // The exception is kept so that logging and the checks below run outside the handler. It
        // goes no further: callers see a failed load only in the state.
        failure = std::current_exception();
    }
    if (failure) svc::log(QStringLiteral("[PodFleetNotifier] Error loading the fleet: ") + exceptionText(failure));
    // Liveness comes first, because generation_ must not be read from a destroyed notifier. An
    // overtaken load leaves isLoading to the newer one.
    if (!alive.alive() || mine != generation_) co_return;
    if (failure) {
        setState(state().copyWith({.isLoading = false, .error = friendlyGraphQLError(failure)}));
        co_return;
    }
    setState(state().copyWith({.pods = std::move(reply->pods), .totalCount = reply->totalCount, .isLoading = false}));
}

void PodFleetNotifier::search(QString text) {
    const uint64_t ticket = ++searchTicket_;
    const LivenessGuard alive = guard();
    // The lambda captures nothing and takes parameters instead: they are copied into the coroutine
    // frame, while captures would vanish with the lambda when search() returns.
    auto wait = [](PodFleetNotifier* self, LivenessGuard alive, uint64_t ticket, QString text) -> QCoro::Task<void> {
        co_await TimerSource::instance().sleep(Duration::fromMilliseconds(kFleetSearchDebounceMs));
        // Typing "a" and then "ab" within 300 ms raises the ticket twice, so only "ab" is sent.
        if (!alive.alive() || ticket != self->searchTicket_) co_return;
        co_await self->applySearch(std::move(text));
    };
    spawn(wait(this, alive, ticket, std::move(text)), "PodFleetNotifier.search");
}

QCoro::Task<void> PodFleetNotifier::applySearch(QString text) {
    // The query stays in the state, so a reload after a distribution change keeps the same search.
    setState(state().copyWith({.searchQuery = text}));
    co_await load();
}

QCoro::Task<void> PodFleetNotifier::setDistribution(std::optional<QString> accountId, std::optional<QString> coachUserId, FleetPod pod) {
    const LivenessGuard alive = guard();
    std::shared_ptr<PodOversightService> service = ref().read(podOversightServiceProvider);
    std::shared_ptr<AuditRecorder> recorder = ref().read(auditRecorderProvider);
    // If this throws, the exception goes to the caller, and nothing is recorded or reloaded.
    co_await service->setDistribution(accountId, coachUserId, pod.id);
    const QString description = accountId ? QStringLiteral("Distributed ") + pod.name + QStringLiteral(" to an account")
                                          : QStringLiteral("Returned ") + pod.name + QStringLiteral(" to undistributed stock");
    // The pod was passed by value before the change, so it still supplies the previous account and
    // coach.
    Json metadata = {{"from_account_id", fleetIdOrNull(pod.accountId)},
                     {"to_account_id", fleetIdOrNull(accountId)},
                     {"from_coach_user_id", fleetIdOrNull(pod.coachUserId)},
                     {"to_coach_user_id", fleetIdOrNull(coachUserId)}};
    recorder->record(AuditAction::update, description, AuditEntityType::pod,
                     {.entityId = pod.id, .entityName = pod.name, .metadata = std::move(metadata), .severity = AuditSeverity::high});
    // The change is recorded even if the notifier has gone meanwhile; only the reload needs it
    // alive.
    if (alive.alive()) co_await load();
}

// Leaves the fleet state untouched; a failure goes straight to the caller.
QCoro::Task<std::vector<AdminAccount>> PodFleetNotifier::loadDistributionTargets() {
    std::shared_ptr<AccountOversightService> service = ref().read(accountOversightServiceProvider);
    co_return co_await service->getAccountChoices();
}

const Provider<std::shared_ptr<PodOversightService>> podOversightServiceProvider(
    [](Ref& ref) { return std::make_shared<PodOversightService>(ref.read(graphQLClientProvider)); }, Lifetime::keepAlive);

// The static initialiser runs once per process, so building the notifier again does not register a
// second reset.
const NotifierProvider<PodFleetNotifier> podFleetProvider(Lifetime::keepAlive, [] {
    // The next administrator starts with a fleet of their own.
    static const bool registered = (addSignOutReset([](ProviderContainer& c) { c.invalidate(podFleetProvider); }), true);
    (void)registered;
    return std::make_unique<PodFleetNotifier>();
});

} // namespace kv
