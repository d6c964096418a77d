// The notification, profile and FAQ services.
#include "app/services/faq_service.h"
#include "app/services/notification_service.h"
#include "app/services/profile_service.h"
#include "app/services/service_support.h"

namespace kv {

namespace {

// Newest first. The aliases rename created_at to date and user_id to userId in the answer, so
// NotificationModel::fromMap receives those keys and not the column names.
const char* const kRefNotifications =
    "query GET_NOTIFICATION($userId: uuid!) { notification(where: {user_id: {_eq: $userId}}, order_by: {created_at:"
    " desc}) { id title message read data date: created_at topic userId: user_id notification_type { value title } } }";
const char* const kRefReadNotification =
    "mutation ReadNotification($id: uuid!) { update_notification_by_pk(pk_columns: {id: $id}, _set: {read: true}) { id } }";
// The filter on unread rows makes affected_rows count only what this call changed: with five
// notifications of which two are unread it gives 2, and an immediate repeat gives 0.
const char* const kRefMarkAllRead =
    "mutation MarkAllNotificationsRead($userId: uuid!) { update_notification(where: {user_id: {_eq: $userId}, read:"
    " {_eq: false}}, _set: {read: true}) { affected_rows } }";
const char* const kRefSportOptions = "query GetSportOptions { sports_enum { title value } }";
const char* const kRefSportPositions =
    "query GetSportPositions { sport_positions { id position sport position_group sport_enum { title value } } }";
const char* const kRefFaq =
    "query GetFaq { faq(where: {deleted_at: {_is_null: true}}) { id name question answers { id name answer question_id } } }";

// Logs the error's text on its own line and throws it.
void refThrowOnError(const QueryResult& r) {
    // Callers run this before they read r.data, so a failed operation surfaces as its own error
    // and not as a missing list.
    if (!r.exception) return;
    svc::log(r.exception->toString());
    throw OperationException(*r.exception);
}

// Tells an absent list from an empty one: a missing or non-array field throws, while an empty
// array goes on to convertRows. The owner tag is handed to convertRows along with the rows.
template <typename T, typename F>
std::vector<T> refRows(const QueryResult& r, const char* name, const char* owner, F fromMap) {
    const Json* list = svc::field(r.data, name);
    if (!list || !list->is_array())
        throw ServiceException(QString::fromUtf8("Missing ") + QString::fromUtf8(name) + QString::fromUtf8(" in the answer"));
    return svc::convertRows<T>(r.data, name, owner, fromMap);
}

} // namespace

// Takes the bare array, so rows can be turned into models without a client or a query.
std::vector<NotificationModel> notificationsFromRows(const Json& rows) {
    return svc::parseRows<NotificationModel>(rows, "[NotificationService]", &NotificationModel::fromMap);
}

QCoro::Task<std::vector<NotificationModel>> NotificationService::getNotifications(QString userId) {
    Json vars = {{"userId", userId.toStdString()}};
    QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kRefNotifications), std::move(vars));
    refThrowOnError(r);
    const Json* rows = svc::field(r.data, "notification");
    // Checked here and not through refRows because notificationsFromRows wants the array itself.
    if (!rows || !rows->is_array()) throw ServiceException(QStringLiteral("Missing notification in the answer"));
    co_return notificationsFromRows(*rows);
}

QCoro::Task<void> NotificationService::updateNotifications(QString id) {
    Json vars = {{"id", id.toStdString()}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kRefReadNotification), std::move(vars));
    refThrowOnError(r);
    // An update by primary key that matches no row answers null without an error, so the error
    // check above does not cover an unknown id.
    svc::requireRow(r.data, "update_notification_by_pk", QString::fromUtf8("Notification"));
}

QCoro::Task<int64_t> NotificationService::markAllNotificationsAsRead(QString userId) {
    Json vars = {{"userId", userId.toStdString()}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kRefMarkAllRead), std::move(vars));
    refThrowOnError(r);
    const Json* result = svc::field(r.data, "update_notification");
    // Backend errors have already thrown; an answer without an integer affected_rows counts as 0
    // changed and does not throw.
    if (result && result->is_object() && result->value("affected_rows", Json()).is_number_integer())
        co_return (*result)["affected_rows"].get<int64_t>();
    co_return 0;
}

QCoro::Task<std::vector<SportOptionModel>> ProfileService::getSportOptions() {
    QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kRefSportOptions), Json::object());
    refThrowOnError(r);
    co_return refRows<SportOptionModel>(r, "sports_enum", "[ProfileService]", &SportOptionModel::fromMap);
}

// The caller picks the fetch policy here, whereas getSportOptions leaves it to the default of
// svc::query.
QCoro::Task<std::vector<SportPositionModel>> ProfileService::getSportPositions(FetchPolicy policy) {
    QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kRefSportPositions), Json::object(), policy);
    refThrowOnError(r);
    co_return refRows<SportPositionModel>(r, "sport_positions", "[ProfileService]", &SportPositionModel::fromMap);
}

QCoro::Task<std::vector<FaqModel>> FaqService::getFaq() {
    QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kRefFaq), Json::object());
    // Errors go through the shared svc helper and not refThrowOnError; a missing faq list still
    // throws in refRows.
    svc::throwOnError(r);
    co_return refRows<FaqModel>(r, "faq", "[FaqService]", &FaqModel::fromMap);
}

} // namespace kv
