/*
 * Lists, registers, updates and links GPS pods over GraphQL, and reads the recordings made with
 * them. A request follows one path: build the variables, await svc::query or svc::mutate on what
 * client_() returns, throw if the result carries an error, check that the expected field is
 * present, then convert it. Two user columns drive the behaviour: coach_user_id decides whose list
 * a pod is in, while user_id and linked describe the current link. The service keeps no pods
 * between calls, so a caller sees a change only in the returned model or by asking again.
 */
#include "app/services/pod_service.h"

#include "app/services/service_support.h"
#include "platform/base/clock.h"

namespace kv {

namespace {

// Filters on coach_user_id alone, so a pod whose user_id was cleared by unlinkPod still matches.
const char* const kPodList =
    "query GetUserPods($id: uuid!) { pod(where: {coach_user_id: {_eq: $id}}, order_by: {name: asc}) { id name"
    " device_serial firmware_version battery_percentage last_battery_update gps_module_type status location last_synced"
    " linked user_id coach_user_id created_at updated_at } }";
// The session condition drops recordings whose session is marked deleted; such rows still exist,
// so without it they would come back. Sorting newest first decides what the limit cuts: of 130
// matches with a limit of 100, the 30 oldest are left out.
const char* const kPodRecordings =
    "query GetPodRecordings($podId: uuid!, $limit: Int!) { session_data(where: {pod_id: {_eq: $podId}, session:"
    " {deleted_at: {_is_null: true}}}, order_by: {created_at: desc}, limit: $limit) { id session_id created_at"
    " total_distance_m duration_seconds player { first_name last_name } session { name start_time end_time } drill {"
    " name started_at completed_at } } }";
const char* const kPodMarkSynced =
    "mutation MarkPodSynced($id: uuid!, $last_synced: timestamptz!) { update_pod_by_pk(pk_columns: {id: $id}, _set:"
    " {last_synced: $last_synced}) { id } }";
const char* const kPodCreate =
    "mutation CreatePod($name: String!, $device_serial: String, $firmware_version: String, $gps_module_type: String,"
    " $status: String, $linked: Boolean!) { insert_pod_one(object: {name: $name, device_serial: $device_serial,"
    " firmware_version: $firmware_version, gps_module_type: $gps_module_type, linked: $linked, status: $status}) {"
    " id name device_serial firmware_version gps_module_type status linked user_id created_at } }";
// The field variables are nullable and have no default on purpose: an omitted one leaves its
// column untouched, an explicit null writes null. A default value here would make each update
// write that column.
const char* const kPodUpdate =
    "mutation UpdatePod($id: uuid!, $name: String, $device_serial: String, $firmware_version: String,"
    " $gps_module_type: String, $status: String, $location: String) { update_pod_by_pk(pk_columns: {id: $id}, _set:"
    " {name: $name, device_serial: $device_serial, firmware_version: $firmware_version, gps_module_type:"
    " $gps_module_type, status: $status, location: $location}) { id name device_serial firmware_version"
    " gps_module_type status location linked user_id updated_at } }";
const char* const kPodCheckSerial =
    "query CheckDeviceSerial($device_serial: String!) { check_device_serial(args: {p_device_serial: $device_serial}) {"
    " registered own linked pod_id } }";
// Both link columns change in one statement, so no reader finds a pod that is linked to nobody.
// coach_user_id must stay out of the set, or the pod would leave its coach's list.
const char* const kPodUnlink =
    "mutation UnlinkPod($id: uuid!) { update_pod_by_pk(pk_columns: {id: $id}, _set: {user_id: null, linked: false}) {"
    " id } }";
const char* const kPodRelink =
    "mutation RelinkPod($id: uuid!, $user_id: uuid!) { update_pod_by_pk(pk_columns: {id: $id}, _set: {user_id:"
    " $user_id, linked: true}) { id name device_serial firmware_version gps_module_type status location linked"
    " user_id updated_at } }";

QString podText(const char* s) { return QString::fromUtf8(s); }

// Tells a missing list from an empty one: an empty array passes and gives the caller an empty
// vector, while an absent field or another kind of value throws.
void podRequireList(const Json& data, const char* name) {
    const Json* v = svc::field(data, name);
    if (!v || !v->is_array()) throw ServiceException(podText("Missing ") + QString::fromUtf8(name) + podText(" in the answer"));
}

// An update by primary key that matches no row answers null without an error, so the row has to be
// checked before it is converted. Call it after svc::throwOnError, or a failed request would be
// reported as a pod that was not found.
PodModel podRow(const Json& data, const char* name) {
    if (!svc::hasRow(data, name)) throw NotFoundException(podText("Pod"));
    return PodModel::fromMap(data[name]);
}

} // namespace

QCoro::Task<std::vector<PodModel>> PodService::getPods(QString userId) {
    Json vars = {{"id", userId.toStdString()}};
    QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kPodList), std::move(vars));
    svc::throwOnError(r);
    podRequireList(r.data, "pod");
    co_return svc::convertRows<PodModel>(r.data, "pod", "[PodService]", &PodModel::fromMap);
}

QCoro::Task<std::vector<PodRecording>> PodService::getPodRecordings(QString podId) {
    // At most the 100 newest recordings; older ones are not signalled to the caller.
    Json vars = {{"podId", podId.toStdString()}, {"limit", 100}};
    QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kPodRecordings), std::move(vars), FetchPolicy::noCache);
    svc::throwOnError(r);
    podRequireList(r.data, "session_data");
    co_return svc::convertRows<PodRecording>(r.data, "session_data", "[PodService]", &PodRecording::fromMap);
}

QCoro::Task<void> PodService::markPodSynced(QString podId) {
    // last_synced is a timestamptz, so the time is converted to UTC before it is written as text.
    // It comes from Clock, which keeps it consistent with the rest of the program's notion of now.
    const QString now = Clock::instance().now().toUtc().toIso8601String();
    Json vars = {{"id", podId.toStdString()}, {"last_synced", now.toStdString()}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kPodMarkSynced), std::move(vars), std::nullopt);
    svc::throwOnError(r, podText("markPodSynced error: "));
    // Without this check, marking an unknown pod would look like a success, because the mutation
    // then reports no error.
    svc::requireRow(r.data, "update_pod_by_pk", podText("Pod"));
}

// userId appears only in the log line and is not sent, so passing another user's id does not
// create the pod for that user.
QCoro::Task<PodModel> PodService::createPod(std::optional<QString> deviceSerial, QString name, QString status,
                                            QString userId, std::optional<QString> firmwareVersion,
                                            std::optional<QString> gpsModuleType, bool linked) {
    // The owner is the signed-in user, from the token.
    svc::log(podText("CREATE POD: ") + name + podText(" for user ") + userId);
    Json vars = {{"name", name.toStdString()},
                 {"device_serial", svc::orNull(deviceSerial)},
                 {"firmware_version", svc::orNull(firmwareVersion)},
                 {"gps_module_type", svc::orNull(gpsModuleType)},
                 {"status", status.toStdString()},
                 {"linked", linked}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kPodCreate), std::move(vars), std::nullopt);
    svc::throwOnError(r, podText("createPod error: "));
    // An answer can be free of errors and still hold no inserted row; the model must not be built
    // from that.
    if (!svc::hasRow(r.data, "insert_pod_one")) throw ServiceException(podText("Failed to create pod"));
    co_return PodModel::fromMap(r.data["insert_pod_one"]);
}

// Replaces all six fields at once. Each argument becomes a set field even when it is nullopt, so
// updatePod(id, "Pod 7", nullopt, ...) also sends null for the serial and the others. To change a
// single column, use the PodFieldsUpdate overload.
QCoro::Task<PodModel> PodService::updatePod(QString id, std::optional<QString> name, std::optional<QString> deviceSerial,
                                            std::optional<QString> firmwareVersion, std::optional<QString> gpsModuleType,
                                            std::optional<QString> status, std::optional<QString> location) {
    PodFieldsUpdate fields{.name = std::move(name),
                           .deviceSerial = std::move(deviceSerial),
                           .firmwareVersion = std::move(firmwareVersion),
                           .gpsModuleType = std::move(gpsModuleType),
                           .status = std::move(status),
                           .location = std::move(location)};
    // The second argument selects the overload below, so this is a hand-over and not a recursion.
    co_return co_await updatePod(std::move(id), std::move(fields));
}

QCoro::Task<PodModel> PodService::updatePod(QString id, PodFieldsUpdate fields) {
    svc::log(podText("UPDATE POD: ") + id);
    Json vars = {{"id", id.toStdString()}};
    // A variable left out leaves its column out of the update.
    const auto put = [&vars](const char* key, const std::optional<std::optional<QString>>& value) {
        // The outer optional says whether to send the column, the inner one what to write. Outer
        // empty: the key stays out of vars. Outer set, inner empty: the key is sent as null. Both
        // set: the text is sent.
        if (value) vars[key] = svc::orNull(*value);
    };
    put("name", fields.name);
    put("device_serial", fields.deviceSerial);
    put("firmware_version", fields.firmwareVersion);
    put("gps_module_type", fields.gpsModuleType);
    put("status", fields.status);
    put("location", fields.location);
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kPodUpdate), std::move(vars), std::nullopt);
    svc::throwOnError(r, podText("updatePod error: "));
    co_return podRow(r.data, "update_pod_by_pk");
}

// Asks a backend function instead of searching the pod table, and goes to the network because an
// older answer could miss a pod registered since.
QCoro::Task<DeviceSerialStatus> PodService::checkDeviceSerial(QString deviceSerial) {
    Json vars = {{"device_serial", deviceSerial.toStdString()}};
    QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kPodCheckSerial), std::move(vars), FetchPolicy::networkOnly);
    svc::throwOnError(r, podText("checkDeviceSerialExists error: "));
    // Points into r.data, so r has to outlive each use of status below.
    const Json* status = svc::field(r.data, "check_device_serial");
    if (!status || !status->is_object()) throw ServiceException(podText("CheckDeviceSerial returned no data"));
    // A flag that is absent, null or not a boolean counts as false. The contains test must come
    // first, since reading a missing key of a const Json is not allowed.
    const auto flag = [status](const char* key) { return status->contains(key) && (*status)[key].is_boolean() && (*status)[key].get<bool>(); };
    DeviceSerialStatus out{.registered = flag("registered"), .own = flag("own"), .linked = flag("linked")};
    // podId stays unset unless the answer holds a text, so callers have to test it even when
    // registered is true.
    if (status->contains("pod_id") && (*status)["pod_id"].is_string())
        out.podId = QString::fromStdString((*status)["pod_id"].get<std::string>());
    co_return out;
}

// Drops own and linked: a serial on the caller's own unlinked pod also gives true. Use
// checkDeviceSerial where that difference matters.
QCoro::Task<bool> PodService::checkDeviceSerialExists(QString deviceSerial) {
    const DeviceSerialStatus status = co_await checkDeviceSerial(std::move(deviceSerial));
    co_return status.registered;
}

// Sets user_id and linked together, the reverse of unlinkPod, and throws NotFoundException if the
// update returns no pod.
QCoro::Task<PodModel> PodService::relinkPod(QString podId, QString userId) {
    svc::log(podText("RELINK POD: ") + podId);
    Json vars = {{"id", podId.toStdString()}, {"user_id", userId.toStdString()}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kPodRelink), std::move(vars), std::nullopt);
    svc::throwOnError(r, podText("relinkPod error: "));
    co_return podRow(r.data, "update_pod_by_pk");
}

QCoro::Task<void> PodService::unlinkPod(QString podId) {
    svc::log(podText("UNLINK POD: ") + podId);
    Json vars = {{"id", podId.toStdString()}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kPodUnlink), std::move(vars), std::nullopt);
    // Handles the error itself where the other mutations use svc::throwOnError: it is logged first
    // and then thrown as an OperationException that carries the original. The row check comes
    // after it, so a failed request is not taken for a missing pod.
    if (r.exception) {
        svc::log(r.exception->toString());
        throw OperationException(*r.exception);
    }
    svc::requireRow(r.data, "update_pod_by_pk", podText("Pod"));
}

} // namespace kv
