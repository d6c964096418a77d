/*
 * Reads mail delivery figures from the backend with three fixed GraphQL queries. Each method sends
 * its query through svc::adminQuery, lets svc::throwOnError turn an error reply into an exception
 * under the method's own log prefix, and only then converts the data into model types. The two
 * windowed queries share the lower bound that emailSince builds, while the newest-mail query is
 * bounded by a row limit alone.
 */
#include "app/services/email_stats_service.h"

#include "app/services/service_support.h"

namespace kv {

namespace {

// Messages are windowed by created_at but events by occurred_at, so a click inside the window
// counts even when its message was created before it. Counting distinct ses_message_id makes three
// opens of one mail count once.
const char* const kGetEmailStats = R"(query GetEmailStats($since: timestamptz!) {
  sent: email_message_aggregate(where: {created_at: {_gte: $since}}) { aggregate { count } }
  delivered: email_message_aggregate(where: {created_at: {_gte: $since}, status: {_eq: "delivered"}}) { aggregate { count } }
  bounced: email_message_aggregate(where: {created_at: {_gte: $since}, status: {_eq: "bounced"}}) { aggregate { count } }
  complained: email_message_aggregate(where: {created_at: {_gte: $since}, status: {_eq: "complained"}}) { aggregate { count } }
  opened: email_event_aggregate(where: {event_type: {_eq: "open"}, occurred_at: {_gte: $since}}) { aggregate { count(columns: ses_message_id, distinct: true) } }
  clicked: email_event_aggregate(where: {event_type: {_eq: "click"}, occurred_at: {_gte: $since}}) { aggregate { count(columns: ses_message_id, distinct: true) } }
})";

// Fetches rows instead of aggregates, so the reply grows with the number of messages in the
// window.
const char* const kGetEmailStatsByTemplate = R"(query GetEmailStatsByTemplate($since: timestamptz!) {
  email_message(where: {created_at: {_gte: $since}}) { template status }
})";

const char* const kGetRecentEmails = R"(query GetRecentEmails($limit: Int!) {
  email_message(order_by: {created_at: desc}, limit: $limit) {
    id template recipient status created_at
    events(order_by: {occurred_at: asc}) { event_type occurred_at }
  }
})";

// The key has to match the $since variable that both windowed queries declare.
Json emailSince(int days) { return Json{{"since", svc::consoleWindowStart(Duration::fromDays(days)).toStdString()}}; }

} // namespace

QCoro::Task<EmailStats> EmailStatsService::getStats(int days) {
    QueryResult result = co_await svc::adminQuery(client_(), QString::fromUtf8(kGetEmailStats), emailSince(days));
    svc::throwOnError(result, QStringLiteral("[EmailStatsService] getStats: "));
    co_return EmailStats::fromMap(result.data);
}

QCoro::Task<std::vector<TemplateBreakdown>> EmailStatsService::getByTemplate(int days) {
    QueryResult result = co_await svc::adminQuery(client_(), QString::fromUtf8(kGetEmailStatsByTemplate), emailSince(days));
    svc::throwOnError(result, QStringLiteral("[EmailStatsService] getByTemplate: "));
    co_return templateBreakdownFrom(result.data);
}

QCoro::Task<std::vector<EmailMessageSummary>> EmailStatsService::getRecent() {
    // The limit bounds the messages only; the events nested in each one are not limited.
    Json variables = {{"limit", kRecentLimit}};
    QueryResult result = co_await svc::adminQuery(client_(), QString::fromUtf8(kGetRecentEmails), std::move(variables));
    svc::throwOnError(result, QStringLiteral("[EmailStatsService] getRecent: "));
    co_return svc::convertRows<EmailMessageSummary>(result.data, "email_message", "[EmailStatsService]", &EmailMessageSummary::fromMap);
}

} // namespace kv
