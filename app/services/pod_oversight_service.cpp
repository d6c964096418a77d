/*
 * Lists the pod fleet and changes who holds a pod, through GraphQL calls made as admin. Both
 * methods build the variables, await the call, raise any error in the result and only then read
 * the data. Whatever they throw is logged with the method's name and passed on to the caller.
 */
#include "app/services/pod_oversight_service.h"

#include "app/services/admin_service.h"
#include "app/services/service_support.h"

namespace kv {

namespace {

// "coach" is the user of coach_user_id: the holder a distribution keeps or clears.
const char* const kFleetPodSelection = R"(id name device_serial linked status battery_percentage firmware_version last_synced account_id
    user_id coach_user_id created_at account { id name } coach: coach_user { id name surname email })";

// $search is declared only when the filter uses it, because GraphQL rejects a declared variable
// that is never used. The same filter goes into pod_aggregate, so that the count covers all
// matching pods and not the whole table.
QString fleetDocument(bool withSearch) {
    const QString filter = QStringLiteral("where: {_or: [{name: {_ilike: $search}}, {device_serial: {_ilike: $search}}]}");
    const QString params = withSearch ? QStringLiteral("$limit: Int, $offset: Int, $search: String") : QStringLiteral("$limit: Int, $offset: Int");
    return QStringLiteral("query GetAllPods(") + params + QStringLiteral(") {\n  pod(") + (withSearch ? filter + QStringLiteral(", ") : QString()) +
           QStringLiteral("order_by: {created_at: desc}, limit: $limit, offset: $offset) {\n    ") + QString::fromUtf8(kFleetPodSelection) +
           QStringLiteral("\n  }\n  pod_aggregate") + (withSearch ? QStringLiteral("(") + filter + QStringLiteral(")") : QString()) +
           QStringLiteral(" { aggregate { count } }\n}");
}

const char* const kFleetSetPodDistribution =
    "mutation SetPodDistribution($id: uuid!, $accountId: uuid, $coachUserId: uuid) { update_pod_by_pk(pk_columns: {id: $id}, "
    "_set: {account_id: $accountId, coach_user_id: $coachUserId}) { id account_id coach_user_id } }";

// Must be called from inside a catch block: a bare throw with no exception in flight ends the
// program. Exceptions not derived from std::exception pass through without a log line.
[[noreturn]] void fleetLogAndRethrow(const char* method) {
    try {
        throw;
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("[PodOversightService] Error in ") + QString::fromLatin1(method) + QStringLiteral(": ") + svc::errorText(e));
        throw;
    }
}

} // namespace

QCoro::Task<FleetPage> PodOversightService::getFleet(std::optional<QString> search) {
    try {
        const std::optional<std::string> pattern = consoleSearchPattern(search);
        // The offset is fixed at 0, so at most kFleetLimit pods come back, while totalCount can be
        // larger.
        Json variables = {{"limit", kFleetLimit}, {"offset", 0}};
        if (pattern) variables["search"] = *pattern;
        QueryResult result = co_await svc::adminQuery(client_(), fleetDocument(pattern.has_value()), std::move(variables));
        svc::throwOnError(result);
        FleetPage page;
        page.pods = svc::convertRows<FleetPod>(result.data, "pod", "[PodOversightService]", &FleetPod::fromMap);
        if (const Json* agg = svc::field(result.data, "pod_aggregate"); agg && agg->is_object())
            if (const Json* inner = row::optObject(*agg, "aggregate")) page.totalCount = row::optInt(*inner, "count").value_or(0);
        co_return page;
    } catch (...) {
        fleetLogAndRethrow("getFleet");
    }
}

QCoro::Task<void> PodOversightService::setDistribution(std::optional<QString> accountId, std::optional<QString> coachUserId, QString id) {
    try {
        // The mutation writes both columns each time, so a caller changing one holder must also
        // pass the current value of the other.
        Json variables = {{"id", id.toStdString()}, {"accountId", svc::orNull(accountId)}, {"coachUserId", svc::orNull(coachUserId)}};
        QueryResult result = co_await svc::adminMutate(client_(), QString::fromUtf8(kFleetSetPodDistribution), std::move(variables));
        svc::throwOnError(result);
        // An update by primary key returns null, not an error, when no row has that id, so
        // throwOnError alone would not notice it.
        svc::requireRow(result.data, "update_pod_by_pk", QStringLiteral("Pod"));
    } catch (...) {
        fleetLogAndRethrow("setDistribution");
    }
}

} // namespace kv
