/*
 * Runs the administrator console's GraphQL documents against a dev server and checks who may run
 * them, what they change and what the server records on its own. A table of documents with ready
 * variables feeds the tests: two run it whole, others pick one document by name and send it as it
 * is or altered. The variables name rows by fixed ids that the fixture inserts before each test,
 * so ids, table and fixture have to change together. Requests go out under a chosen token and role
 * header, and the effects are then read back through the seeding helper, which is not held to the
 * caller's permissions. Tests about sign-in also go through the user pool and the outbox, where
 * mailed codes are picked up.
 */
#include "devserver/test_support.h"

namespace kv::devserver::test {
namespace {

// Demoted and disabled users are both inserted as administrators (role 4) and then lose their
// rights in different ways, one by a new role and one by the disabled flag, so each way is tested
// separately.
const std::string kDemoted = "0e000000-0000-4000-8000-00000000000e";
const std::string kDisabled = "0f000000-0000-4000-8000-00000000000f";
// The target of the disabling, re-roling and removing documents. None of the seeded rows refer to
// this user, so the team, session, pod and account of coachA are untouched by them.
const std::string kSpare = "0c000000-0000-4000-8000-00000000000c";
const std::string kAccount = "7a000000-0000-4000-8000-00000000000a";
// An invitation with an address but no user id. Where an audit entry must name this member, the
// invited address is therefore the expected name.
const std::string kMember = "7c000000-0000-4000-8000-00000000000c";
const std::string kOrg = "7d000000-0000-4000-8000-00000000000d";
const std::string kFlag = "7e000000-0000-4000-8000-00000000000e";
const std::string kEvent = "7f000000-0000-4000-8000-00000000000f";
// The two benchmark ids differ in their source: this one is an "admin" row, which the console may
// delete, and kObserved is an "observed" row, which it may not delete until an edit has turned it
// into an admin row.
const std::string kBench = "8a000000-0000-4000-8000-00000000000a";
const std::string kObserved = "8b000000-0000-4000-8000-00000000000b";

// One operation of the console as its service sends it; `open` when it runs without the
// administrator role too (the public reads).
struct ConsoleDoc {
    // The lookup key for tests that need a single document, and the label in failure messages. It
    // is a plain pointer, so lookups wrap it in std::string; comparing two const char* would
    // compare addresses instead of text.
    const char* name;
    std::string query;
    Json variables;
    // Open means open to a caller with no token at all. A caller who presents a refused token is
    // still refused here: the signed-out caller may run GetMaintenanceMode, the demoted
    // administrator may not.
    bool open = false;
};

// Selection sets kept apart from the documents and spliced in by concatenation. The raw string
// before the splice is wrapped in std::string because two character pointers cannot be added.
const char* kAuditColumns = "id timestamp user_id user_name action entity_type entity_id entity_name severity description metadata ip_address user_agent changes";
const char* kBenchColumns = "id sport competition_year category position_group position metric_key sample_size mean p50 p90 source computed_at";

// Order matters, since one test runs the whole list against one database. The deletions of kBench,
// kMember and kSpare stand last, so the documents before them still find those rows; add new
// documents that use these rows above them. The list is built anew and returned by value, so a
// test may change its copy without touching another's.
std::vector<ConsoleDoc> consoleDocs() {
    // Bounds wide enough to enclose whatever a test inserts now. The three windows of
    // GetPlatformStats all get this same start, so its day, week and month counts are not told
    // apart by age here.
    const std::string since = "2000-01-01T00:00:00";
    const std::string until = "2999-01-01T00:00:00";
    // Search variables are "%%", which in a LIKE pattern matches any text. Some optional variables
    // are sent as an explicit null (offset, resolved, userId, position), so the server has to
    // accept null there and not only a variable left out. CreateAuditLog and ResolveSecurityEvent
    // deliberately carry coachB as the acting user, although Ada sends them; two tests depend on
    // that mismatch. The benchmark insert holds its sample size and source as literals, and
    // another test finds them by their exact text.
    return {
        {"GetFeatureFlags", "query GetFeatureFlags { feature_flags(order_by: [{category: asc}, {name: asc}]) { id key name description enabled category created_at updated_at } }", Json::object()},
        {"GetSystemSettings", "query GetSystemSettings { system_settings(order_by: [{category: asc}, {name: asc}]) { id key name value type description category is_public created_at updated_at } }", Json::object()},
        {"GetMaintenanceMode", R"G(query GetMaintenanceMode { system_settings(where: {key: {_eq: "maintenance_mode"}}) { id value updated_at } })G", Json::object(), true},
        {"GetPublicFeatureFlags", "query GetPublicFeatureFlags { feature_flags { key enabled } }", Json::object(), true},
        {"HealthPing", "query HealthPing { __typename }", Json::object(), true},
        {"ToggleFeatureFlag", "mutation ToggleFeatureFlag($id: uuid!, $enabled: Boolean!) { update_feature_flags_by_pk(pk_columns: {id: $id}, _set: {enabled: $enabled, updated_at: \"now()\"}) { id enabled updated_at } }", {{"id", kFlag}, {"enabled", false}}},
        {"UpdateMaintenanceMode", R"G(mutation UpdateMaintenanceMode($enabled: String!) { update_system_settings(where: {key: {_eq: "maintenance_mode"}}, _set: {value: $enabled, updated_at: "now()"}) { affected_rows } })G", {{"enabled", "false"}}},
        {"AdminUsers", R"G(query AdminUsers($limit: Int!, $offset: Int!, $search: String!, $roleIds: [Int!]!, $disabled: Boolean!) {
            user(where: {role_id: {_in: $roleIds}, disabled: {_eq: $disabled}, deleted_at: {_is_null: true}, _or: [{name: {_ilike: $search}}, {surname: {_ilike: $search}}, {email: {_ilike: $search}}]}, order_by: {created_at: desc}, limit: $limit, offset: $offset) {
              id name surname email role_id disabled is_demo created_at last_sign_in_at role { id name tag }
              teams_aggregate(where: {deleted_at: {_is_null: true}}) { aggregate { count } }
              sessions_aggregate(where: {deleted_at: {_is_null: true}}) { aggregate { count } } }
            user_aggregate(where: {role_id: {_in: $roleIds}, disabled: {_eq: $disabled}, deleted_at: {_is_null: true}, _or: [{name: {_ilike: $search}}, {surname: {_ilike: $search}}, {email: {_ilike: $search}}]}) { aggregate { count } } })G",
         {{"limit", 20}, {"offset", 0}, {"search", "%%"}, {"roleIds", {1, 2, 3, 4}}, {"disabled", false}}},
        {"DisableUser", "mutation DisableUser($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {disabled: true}) { id } }", {{"id", kSpare}}},
        {"EnableUser", "mutation EnableUser($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {disabled: false}) { id disabled } }", {{"id", kSpare}}},
        {"BulkDisableUsers", "mutation BulkDisableUsers($ids: [uuid!]!) { update_user(where: {id: {_in: $ids}}, _set: {disabled: true}) { affected_rows } }", {{"ids", {kSpare}}}},
        {"BulkEnableUsers", "mutation BulkEnableUsers($ids: [uuid!]!) { update_user(where: {id: {_in: $ids}}, _set: {disabled: false}) { affected_rows } }", {{"ids", {kSpare}}}},
        {"BulkUpdateUserRoles", "mutation BulkUpdateUserRoles($ids: [uuid!]!, $role_id: Int!) { update_user(where: {id: {_in: $ids}}, _set: {role_id: $role_id}) { affected_rows } }", {{"ids", {kSpare}}, {"role_id", 3}}},
        {"AdminResetUserPassword", "mutation AdminResetUserPassword($userId: uuid!) { admin_reset_user_password(userId: $userId) { success email } }", {{"userId", coachB}}},
        {"ResendAccountInvitation", "mutation ResendAccountInvitation($memberId: uuid!) { send_account_invitation(memberId: $memberId) { success sent_to } }", {{"memberId", kMember}}},
        {"CreatePortalUser", "mutation CreatePortalUser($user: User!) { create_portal_user(user: $user) { body } }",
         {{"user", {{"name", "Pat"}, {"surname", "Lee"}, {"email", "pat@example.com"}, {"contact_number", "+447700900123"}, {"role_id", 2}}}}},
        {"GetAllPods", R"G(query GetAllPods($limit: Int, $offset: Int, $search: String) {
            pod(where: {_or: [{name: {_ilike: $search}}, {device_serial: {_ilike: $search}}]}, order_by: {created_at: desc}, limit: $limit, offset: $offset) {
              id name device_serial linked status battery_percentage firmware_version last_synced account_id user_id coach_user_id created_at
              account { id name } coach: user { id name surname email } }
            pod_aggregate(where: {_or: [{name: {_ilike: $search}}, {device_serial: {_ilike: $search}}]}) { aggregate { count } } })G",
         {{"limit", 200}, {"offset", 0}, {"search", "%%"}}},
        {"SetPodDistribution", "mutation SetPodDistribution($id: uuid!, $accountId: uuid, $coachUserId: uuid) { update_pod_by_pk(pk_columns: {id: $id}, _set: {account_id: $accountId, coach_user_id: $coachUserId}) { id account_id coach_user_id } }",
         {{"id", podA}, {"accountId", kAccount}, {"coachUserId", nullptr}}},
        {"GetPlatformStats", R"G(query GetPlatformStats($oneDayAgo: timestamptz, $sevenDaysAgo: timestamptz, $thirtyDaysAgo: timestamptz) {
            totalCoaches: user_aggregate(where: {role_id: {_eq: 2}, disabled: {_eq: false}}) { aggregate { count } }
            totalTeams: teams_aggregate(where: {deleted_at: {_is_null: true}}) { aggregate { count } }
            totalPlayers: players_aggregate(where: {team_id: {_is_null: false}}) { aggregate { count } }
            totalSessions: sessions_aggregate(where: {deleted_at: {_is_null: true}}) { aggregate { count } }
            totalPods: pod_aggregate { aggregate { count } }
            activeCoachesToday: user_aggregate(where: {role_id: {_eq: 2}, disabled: {_eq: false}, last_sign_in_at: {_gte: $oneDayAgo}}) { aggregate { count } }
            sessionsToday: sessions_aggregate(where: {deleted_at: {_is_null: true}, created_at: {_gte: $oneDayAgo}}) { aggregate { count } }
            sessionsThisWeek: sessions_aggregate(where: {deleted_at: {_is_null: true}, created_at: {_gte: $sevenDaysAgo}}) { aggregate { count } }
            sessionsThisMonth: sessions_aggregate(where: {deleted_at: {_is_null: true}, created_at: {_gte: $thirtyDaysAgo}}) { aggregate { count } }
            newCoachesThisWeek: user_aggregate(where: {role_id: {_eq: 2}, created_at: {_gte: $sevenDaysAgo}}) { aggregate { count } }
            newTeamsThisWeek: teams_aggregate(where: {deleted_at: {_is_null: true}, created_at: {_gte: $sevenDaysAgo}}) { aggregate { count } } })G",
         {{"oneDayAgo", since}, {"sevenDaysAgo", since}, {"thirtyDaysAgo", since}}},
        {"GetRecentActivity", R"G(query GetRecentActivity($limit: Int = 20) {
            sessions(where: {deleted_at: {_is_null: true}}, order_by: {created_at: desc}, limit: $limit) { id name created_at sport user_id coach: user { id name surname } }
            teams(where: {deleted_at: {_is_null: true}}, order_by: {created_at: desc}, limit: $limit) { id name created_at sport coach_user_id coach { id name surname } }
            users: user(where: {role_id: {_eq: 2}}, order_by: {created_at: desc}, limit: $limit) { id name surname email created_at } })G", Json::object()},
        {"GetUsageTrends", R"G(query GetUsageTrends($timeago: timestamptz) {
            sessions(where: {deleted_at: {_is_null: true}, created_at: {_gte: $timeago}}, order_by: {created_at: asc}) { created_at id }
            user(where: {role_id: {_eq: 2}, disabled: {_eq: false}, last_sign_in_at: {_gte: $timeago}}, order_by: {last_sign_in_at: asc}) { last_sign_in_at id } })G",
         {{"timeago", since}}},
        {"GetAllTeams", R"G(query GetAllTeams($limit: Int, $offset: Int, $search: String) {
            teams(where: {deleted_at: {_is_null: true}, _or: [{name: {_ilike: $search}}, {sport: {_ilike: $search}}]}, order_by: {created_at: desc}, limit: $limit, offset: $offset) {
              id name sport age_group level created_at coach_user_id coach { id name surname email }
              players_aggregate { aggregate { count } }
              session_teams_aggregate(where: {session: {deleted_at: {_is_null: true}}}) { aggregate { count } } }
            teams_aggregate(where: {deleted_at: {_is_null: true}, _or: [{name: {_ilike: $search}}, {sport: {_ilike: $search}}]}) { aggregate { count } } })G",
         {{"limit", 20}, {"offset", 0}, {"search", "%%"}}},
        {"GetAllSessions", R"G(query GetAllSessions($limit: Int, $offset: Int, $search: String, $startDate: timestamptz, $endDate: timestamptz) {
            sessions(where: {deleted_at: {_is_null: true}, created_at: {_gte: $startDate, _lte: $endDate}, _or: [{name: {_ilike: $search}}, {sport: {_ilike: $search}}, {activity: {_ilike: $search}}]}, order_by: {created_at: desc}, limit: $limit, offset: $offset) {
              id name created_at date activity sport session_intensity start_time end_time pod_id user_id coach: user { id name surname } session_teams { team { id name } } }
            sessions_aggregate(where: {deleted_at: {_is_null: true}, created_at: {_gte: $startDate, _lte: $endDate}, _or: [{name: {_ilike: $search}}, {sport: {_ilike: $search}}, {activity: {_ilike: $search}}]}) { aggregate { count } } })G",
         {{"limit", 20}, {"offset", 0}, {"search", "%%"}, {"startDate", since}, {"endDate", until}}},
        {"GetAllAccounts", R"G(query GetAllAccounts($limit: Int, $offset: Int, $search: String) {
            account(where: {_or: [{name: {_ilike: $search}}, {owner: {email: {_ilike: $search}}}, {organisation: {name: {_ilike: $search}}}]}, order_by: {created_at: desc}, limit: $limit, offset: $offset) {
              id name type created_at owner { id name surname email } organisation { id name }
              members { id user_id invited_email role invited_at accepted_at declined_at expires_at } }
            account_aggregate(where: {_or: [{name: {_ilike: $search}}, {owner: {email: {_ilike: $search}}}, {organisation: {name: {_ilike: $search}}}]}) { aggregate { count } } })G",
         {{"limit", 50}, {"offset", 0}, {"search", "%%"}}},
        {"GetAllOrganisations", "query GetAllOrganisations { organisation(order_by: {name: asc}) { id name } }", Json::object()},
        {"CreateOrganisation", "mutation CreateOrganisation($name: String!) { insert_organisation_one(object: {name: $name}) { id name } }", {{"name", "North Region"}}},
        {"SetAccountOrganisation", "mutation SetAccountOrganisation($accountId: uuid!, $organisationId: uuid) { update_account_by_pk(pk_columns: {id: $accountId}, _set: {organisation_id: $organisationId, updated_at: \"now()\"}) { id organisation_id updated_at } }",
         {{"accountId", kAccount}, {"organisationId", kOrg}}},
        {"UpdateAccountMemberRole", "mutation UpdateAccountMemberRole($memberId: uuid!, $role: String!) { update_account_member_by_pk(pk_columns: {id: $memberId}, _set: {role: $role}) { id role role_id } }",
         {{"memberId", kMember}, {"role", "admin"}}},
        {"GetEmailStats", R"G(query GetEmailStats($since: timestamptz!) {
            sent: email_message_aggregate(where: {created_at: {_gte: $since}}) { aggregate { count } }
            delivered: email_message_aggregate(where: {created_at: {_gte: $since}, status: {_eq: "delivered"}}) { aggregate { count } }
            bounced: email_message_aggregate(where: {created_at: {_gte: $since}, status: {_eq: "bounced"}}) { aggregate { count } }
            complained: email_message_aggregate(where: {created_at: {_gte: $since}, status: {_eq: "complained"}}) { aggregate { count } }
            opened: email_event_aggregate(where: {event_type: {_eq: "open"}, occurred_at: {_gte: $since}}) { aggregate { count(columns: ses_message_id, distinct: true) } }
            clicked: email_event_aggregate(where: {event_type: {_eq: "click"}, occurred_at: {_gte: $since}}) { aggregate { count(columns: ses_message_id, distinct: true) } } })G",
         {{"since", since}}},
        {"GetEmailStatsByTemplate", "query GetEmailStatsByTemplate($since: timestamptz!) { email_message(where: {created_at: {_gte: $since}}) { template status } }", {{"since", since}}},
        {"GetRecentEmails", "query GetRecentEmails($limit: Int!) { email_message(order_by: {created_at: desc}, limit: $limit) { id template recipient status created_at events(order_by: {occurred_at: asc}) { event_type occurred_at } } }", {{"limit", 25}}},
        {"CreateAuditLog", R"G(mutation CreateAuditLog($user_id: uuid!, $user_name: String, $action: String!, $entity_type: String!, $entity_id: String, $entity_name: String, $severity: String!, $description: String, $metadata: jsonb, $ip_address: String, $user_agent: String, $changes: jsonb) {
            insert_audit_logs_one(object: {user_id: $user_id, user_name: $user_name, action: $action, entity_type: $entity_type, entity_id: $entity_id, entity_name: $entity_name, severity: $severity, description: $description, metadata: $metadata, ip_address: $ip_address, user_agent: $user_agent, changes: $changes}) { id timestamp } })G",
         {{"user_id", coachB}, {"user_name", "Someone Else"}, {"action", "configChange"}, {"entity_type", "featureFlag"}, {"entity_id", kFlag},
          {"entity_name", "templates"}, {"severity", "medium"}, {"description", "Disabled flag templates"}, {"metadata", {{"enabled", false}}},
          {"ip_address", "203.0.113.9"}, {"user_agent", "forged"}, {"changes", nullptr}}},
        {"GetAuditLogs", std::string(R"G(query GetAuditLogs($limit: Int, $offset: Int, $startDate: timestamptz, $endDate: timestamptz, $action: String, $entityType: String, $userId: uuid) {
            audit_logs(where: {timestamp: {_gte: $startDate, _lte: $endDate}, action: {_ilike: $action}, entity_type: {_ilike: $entityType}, user_id: {_eq: $userId}}, order_by: {timestamp: desc}, limit: $limit, offset: $offset) { )G") + kAuditColumns + R"G( }
            audit_logs_aggregate(where: {timestamp: {_gte: $startDate, _lte: $endDate}, action: {_ilike: $action}, entity_type: {_ilike: $entityType}, user_id: {_eq: $userId}}) { aggregate { count } } })G",
         {{"limit", 20}, {"offset", 0}, {"startDate", since}, {"endDate", until}, {"action", "%%"}, {"entityType", "%%"}, {"userId", nullptr}}},
        {"GetSecurityEvents", R"G(query GetSecurityEvents($limit: Int, $offset: Int, $resolved: Boolean) {
            security_events(where: {resolved: {_eq: $resolved}}, order_by: {timestamp: desc}, limit: $limit, offset: $offset) { id timestamp event_type user_id ip_address severity description metadata resolved resolved_at resolved_by }
            security_events_aggregate(where: {resolved: {_eq: $resolved}}) { aggregate { count } } })G",
         {{"limit", 50}, {"offset", nullptr}, {"resolved", nullptr}}},
        {"GetAuditStatistics", R"G(query GetAuditStatistics($startDate: timestamptz, $endDate: timestamptz) {
            totalLogs: audit_logs_aggregate(where: {timestamp: {_gte: $startDate, _lte: $endDate}}) { aggregate { count } }
            criticalLogs: audit_logs_aggregate(where: {timestamp: {_gte: $startDate, _lte: $endDate}, severity: {_eq: "critical"}}) { aggregate { count } }
            highLogs: audit_logs_aggregate(where: {timestamp: {_gte: $startDate, _lte: $endDate}, severity: {_eq: "high"}}) { aggregate { count } }
            loginLogs: audit_logs_aggregate(where: {timestamp: {_gte: $startDate, _lte: $endDate}, action: {_eq: "login"}}) { aggregate { count } }
            deleteLogs: audit_logs_aggregate(where: {timestamp: {_gte: $startDate, _lte: $endDate}, action: {_eq: "delete"}}) { aggregate { count } }
            unresolvedSecurityEvents: security_events_aggregate(where: {resolved: {_eq: false}}) { aggregate { count } } })G",
         {{"startDate", since}, {"endDate", until}}},
        {"ResolveSecurityEvent", R"G(mutation ResolveSecurityEvent($id: uuid!, $resolved_by: uuid!) { update_security_events_by_pk(pk_columns: {id: $id}, _set: {resolved: true, resolved_at: "now()", resolved_by: $resolved_by}) { id resolved resolved_at } })G",
         {{"id", kEvent}, {"resolved_by", coachB}}},
        {"AdminPositionAgeBenchmarks", std::string(R"G(query AdminPositionAgeBenchmarks($sport: String!, $category: String!) {
            position_age_benchmarks(where: {sport: {_eq: $sport}, category: {_eq: $category}}, order_by: [{metric_key: asc}, {position_group: asc_nulls_first}, {position: asc_nulls_first}, {competition_year: desc_nulls_last}]) { )G") + kBenchColumns + " } }",
         {{"sport", "rugby"}, {"category", "U16"}}},
        {"AdminInsertPositionAgeBenchmark", std::string(R"G(mutation AdminInsertPositionAgeBenchmark($sport: String!, $category: String!, $positionGroup: String, $position: String, $metricKey: String!, $mean: float8, $p50: float8, $p90: float8) {
            insert_position_age_benchmarks_one(object: {sport: $sport, category: $category, position_group: $positionGroup, position: $position, metric_key: $metricKey, mean: $mean, p50: $p50, p90: $p90, competition_year: null, sample_size: 0, source: "admin"}) { )G") + kBenchColumns + " } }",
         {{"sport", "rugby"}, {"category", "U16"}, {"positionGroup", "Backs"}, {"position", nullptr}, {"metricKey", "top_speed"}, {"mean", 7.1}, {"p50", 7.0}, {"p90", 8.2}}},
        {"AdminUpdatePositionAgeBenchmark", std::string(R"G(mutation AdminUpdatePositionAgeBenchmark($id: uuid!, $mean: float8, $p50: float8, $p90: float8) {
            update_position_age_benchmarks_by_pk(pk_columns: {id: $id}, _set: {mean: $mean, p50: $p50, p90: $p90, source: "admin", computed_at: "now()"}) { )G") + kBenchColumns + " } }",
         {{"id", kObserved}, {"mean", 5.0}, {"p50", 5.0}, {"p90", 6.0}}},
        {"AdminDeletePositionAgeBenchmark", "mutation AdminDeletePositionAgeBenchmark($id: uuid!) { delete_position_age_benchmarks_by_pk(id: $id) { id } }", {{"id", kBench}}},
        {"RemoveAccountMember", "mutation RemoveAccountMember($memberId: uuid!) { delete_account_member_by_pk(id: $memberId) { id } }", {{"memberId", kMember}}},
        {"AdminRemoveUser", "mutation AdminRemoveUser($userId: String!) { remove_user_account(userId: $userId) { success } }", {{"userId", kSpare}}},
    };
}

// Gives each test the same small world: one enabled administrator, three ordinary users, a demoted
// and a disabled administrator, and one or two rows of each kind the console touches. Tests count
// these rows, so an extra seeded row can break an expectation far from here, such as the two
// benchmarks a coach must see.
class ConsoleTest : public DevServerTest {
protected:
    // Users go in before the rows that name them as owner or coach. A user inserted without a role
    // number gets role 2; the sign-out cases depend on this when they set role 2 and expect no
    // change.
    void SetUp() override {
        DevServerTest::SetUp();
        insertUser(adminAda, "Ada", 4);
        insertUser(coachA, "Alice");
        insertUser(coachB, "Bob");
        insertUser(kSpare, "Sam");
        insertUser(kDemoted, "Dan", 4);
        insertUser(kDisabled, "Dis", 4);
        // Only the flag changes and the role stays 4, so a refusal of this user comes from being
        // disabled. It also means that a second role 4 row exists while Ada still counts as the
        // last administrator.
        seed("mutation($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {disabled: true}) { id } }", {{"id", kDisabled}});
        // Bob is the only seeded user with a pool account and so the only one who can sign in with
        // a password without further set-up. The password reset document and the lock-out tests
        // use him. Alice has a user row alone, which the portal user test needs for its second
        // duplicate case.
        server->putConfirmedUser(coachB, "bob@example.com", "Bob-password-1");
        insertRow("teams", {{"id", teamA}, {"name", "Lions"}, {"coach_user_id", coachA}, {"sport", "rugby"}});
        insertRow("sessions", {{"id", sessionA}, {"name", "Morning"}, {"user_id", coachA}});
        insertRow("pod", {{"id", podA}, {"name", "Pod 1"}, {"device_serial", "KV-1"}, {"user_id", coachA}, {"coach_user_id", coachA}});
        // The account starts without an organisation. The one seeded below stays unlinked until a
        // test moves the account into it.
        insertRow("account", {{"id", kAccount}, {"name", "Lions RFC"}, {"owner_user_id", coachA}});
        // The role "coach" is one the administrator could not set through the console, which takes
        // owner, admin and member. Seeding is not bound by that rule.
        insertRow("account_member", {{"id", kMember}, {"account_id", kAccount}, {"invited_email", "newbie@example.com"}, {"role", "coach"}});
        insertRow("organisation", {{"id", kOrg}, {"name", "South Region"}});
        insertRow("feature_flags", {{"id", kFlag}, {"key", "templates"}, {"name", "Templates"}, {"enabled", true}});
        // One setting the console may change and one it may not. Maintenance starts as "false";
        // with "true", the writes of coaches would be refused.
        insertRow("system_settings", {{"key", "maintenance_mode"}, {"value", "false"}});
        insertRow("system_settings", {{"key", "support_email"}, {"value", "help@example.com"}});
        insertRow("security_events", {{"id", kEvent}, {"event_type", "token_reuse"}, {"severity", "high"}});
        // Both benchmarks leave the position empty, which is why their audit names read "all
        // positions". Their metric keys differ from each other and from the "top_speed" that the
        // insert document uses, so the first insert does not collide with a seeded row.
        insertRow("position_age_benchmarks", {{"id", kBench}, {"sport", "rugby"}, {"category", "U16"}, {"metric_key", "distance"}, {"source", "admin"}});
        insertRow("position_age_benchmarks", {{"id", kObserved}, {"sport", "rugby"}, {"category", "U16"}, {"metric_key", "hsr"}, {"source", "observed"}, {"sample_size", 40}});
        // Dan's token was issued while he was an administrator; then he was demoted.
        demotedToken = tokenFor(kDemoted, {"platform_admin", "user"});
        // The role changes after the token is made, so the token still claims platform_admin while
        // the user row says role 2. From here on Ada is the only enabled administrator, the
        // starting point of the last-administrator cases.
        seed("mutation($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {role_id: 2}) { id } }", {{"id", kDemoted}});
    }

    // The token lists both roles; which of them a request runs under is chosen by the role sent
    // beside it, as asAdmin does.
    std::string adminToken() { return tokenFor(adminAda, {"platform_admin", "user"}); }
    // Returns the whole reply, with "data" or "errors" at the top. That differs from rows and
    // seed, whose result is indexed by the root field directly.
    Json asAdmin(const std::string& query, const Json& variables = Json::object()) {
        return gql(query, variables, adminToken(), "platform_admin");
    }
    // The same as seed, under a name that tells the reader the query only looks at the result.
    Json rows(const std::string& query) { return seed(query); }
    // Counts event rows, not refusals. Repeated refusals of one client within a minute share a
    // row, so five of them give 1 here, and the number of refusals has to be read from the row's
    // metadata.
    int64_t securityEvents(const std::string& type) {
        return seed("query($t: String!) { security_events_aggregate(where: {event_type: {_eq: $t}}) { aggregate { count } } }",
                    {{"t", type}})["security_events_aggregate"]["aggregate"]["count"];
    }

    // Filled by SetUp, because the token has to be made before the demotion.
    std::string demotedToken;
};

// Every console operation is the administrator's: the header alone, an old token of a demoted
// administrator, a disabled administrator and a signed-out caller reach none of them.
TEST_F(ConsoleTest, OnlyAnEnabledAdministratorRunsTheConsoleOperations) {
    // An empty token stands for a signed-out caller and an empty role for a request without the
    // role header.
    struct Caller {
        const char* who;
        std::string token;
        std::string role;
    };
    // Each caller lacks something different. The coach's token has no administrator claim, so the
    // header asks for more than the token grants. The demoted and disabled users do have the
    // claim, so the server can refuse them only by looking at the user's present state. The fourth
    // caller shows that a disabled user is refused without the header as well.
    const std::vector<Caller> refused = {{"coach with the header", tokenFor(coachA), "platform_admin"},
                                         {"demoted administrator", demotedToken, "platform_admin"},
                                         {"disabled administrator", tokenFor(kDisabled, {"platform_admin", "user"}), "platform_admin"},
                                         {"disabled user without the header", tokenFor(kDisabled, {"platform_admin", "user"}), ""},
                                         {"signed out", "", ""}};
    // A snapshot of what the documents could have changed, taken before any of them is sent. Users
    // are sorted by id because the two snapshots are later compared as whole arrays, where a
    // different row order would count as a difference.
    const std::string before = rows("query { user(order_by: {id: asc}) { id role_id disabled } feature_flags { enabled } "
                                    "audit_logs { id } security_events { resolved } position_age_benchmarks { id } }").dump();
    for (const auto& doc : consoleDocs())
        for (const auto& c : refused) {
            // Each document is sent with its real variables, so it would take effect if a caller
            // got through, and the second snapshot would then differ in more than the security
            // events.
            Json r = gql(doc.query, doc.variables, c.token, c.role);
            // Both conditions are needed. An open document is accepted from the signed-out caller
            // alone; from the four callers with a token it must fail like the others.
            const bool open = doc.open && std::string(c.who) == "signed out";
            EXPECT_EQ(r.contains("errors"), !open) << doc.name << " as " << c.who << ": " << r.dump().substr(0, 300);
        }
    // Has to ask for the same fields in the same order as the first snapshot, or the comparisons
    // below would not compare like with like.
    const std::string after = rows("query { user(order_by: {id: asc}) { id role_id disabled } feature_flags { enabled } "
                                   "audit_logs { id } security_events { resolved } position_age_benchmarks { id } }").dump();
    EXPECT_NE(before, after); // the refusals themselves left security events
    // A lower bound is enough, since the refusals are gathered into shared rows and their number
    // depends on that grouping.
    EXPECT_GT(securityEvents("admin_role_denied"), 0);
    // The refusals changed nothing else.
    EXPECT_EQ(Json::parse(before)["user"], Json::parse(after)["user"]);
    // This list would show an insert or delete by AdminInsertPositionAgeBenchmark or
    // AdminDeletePositionAgeBenchmark that got through, as a row more or a row less.
    EXPECT_EQ(Json::parse(before)["position_age_benchmarks"], Json::parse(after)["position_age_benchmarks"]);
}

// The counterpart of the refusal test: it shows that those refusals come from the caller and not
// from a malformed document. The documents run in table order on one database, each seeing what
// the earlier ones left.
TEST_F(ConsoleTest, EveryConsoleDocumentIsAcceptedForTheAdministrator) {
    for (const auto& doc : consoleDocs()) {
        Json r = asAdmin(doc.query, doc.variables);
        // Acceptance means that the reply has no errors. The returned data is not looked at; the
        // tests further down check the effects of single documents.
        EXPECT_FALSE(r.contains("errors")) << doc.name << ": " << r.dump().substr(0, 400);
    }
}

// Without the header a coach's own rules apply: benchmarks and the flags' keys are readable,
// nothing of the console changes.
TEST_F(ConsoleTest, ACoachWithoutTheHeaderKeepsToTheirOwnRules) {
    // Both seeded rows, the admin one and the observed one, are visible to a coach.
    EXPECT_EQ(as(coachA, "query { position_age_benchmarks { id } }")["data"]["position_age_benchmarks"].size(), 2u);
    EXPECT_FALSE(as(coachA, "query { feature_flags { key enabled } }").contains("errors"));
    // The name column is not merely hidden: for a coach it does not exist in the type, so the
    // document fails validation. The two columns of the line above do exist for them.
    EXPECT_NE(firstError(as(coachA, "query { feature_flags { key name } }")).find("not found in type: 'feature_flags'"), std::string::npos);
    EXPECT_TRUE(as(coachA, "query { security_events { id } }").contains("errors"));
    Json toggle = as(coachA, "mutation($id: uuid!) { update_feature_flags_by_pk(pk_columns: {id: $id}, _set: {enabled: false}) { id } }", {{"id", kFlag}});
    // Two outcomes count as a refusal: an error, or a null result, which is what an update by
    // primary key gives when the caller's rules let it reach no row. Which one applies depends on
    // how the permission is set up, so the test accepts both and checks the stored row below.
    EXPECT_TRUE(toggle.contains("errors") || toggle["data"]["update_feature_flags_by_pk"].is_null()) << toggle.dump();
    // Aimed at another user, so a rule that lets coaches edit their own row cannot make it pass.
    Json disable = as(coachA, "mutation($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {disabled: true}) { id } }", {{"id", coachB}});
    EXPECT_TRUE(disable.contains("errors") || disable["data"]["update_user_by_pk"].is_null()) << disable.dump();
    // Reads the stored value outside the coach's permissions; it must still be the true that SetUp
    // wrote.
    EXPECT_EQ(rows("query { feature_flags { enabled } }")["feature_flags"][0]["enabled"], true);
    EXPECT_EQ(rows("query { user(where: {disabled: {_eq: true}}) { id } }")["user"].size(), 1u); // only Dis
}

// Sends the console's own CreateAuditLog document, whose variables claim another user, name,
// address and agent, and then looks at the row that was stored.
TEST_F(ConsoleTest, TheServerSaysWhoWroteAnAuditRowAndTheTrailIsAppendOnly) {
    Json doc;
    // Both assignments belong to the if, joined by the comma operator. The query text rides along
    // under an extra key in the variables, so that one Json carries both out of the loop.
    for (const auto& d : consoleDocs())
        if (std::string(d.name) == "CreateAuditLog") doc = d.variables, doc["query"] = d.query;
    const std::string query = doc["query"];
    // The extra key has to go before sending, since the document declares no $query variable. The
    // text was copied into its own string above, so erasing the key does not affect it.
    doc.erase("query");
    Json r = asAdmin(query, doc);
    ASSERT_FALSE(r.contains("errors")) << r.dump();
    // The filter on metadata picks the entry that was just sent, which carries {"enabled": false}.
    Json row = rows("query { audit_logs(where: {metadata: {_is_null: false}}) { user_id user_name ip_address user_agent metadata } }")["audit_logs"][0];
    EXPECT_EQ(row["user_id"], adminAda); // not the forged coachB
    // Ada's name, where the variables said "Someone Else".
    EXPECT_EQ(row["user_name"], "Ada Adason");
    // The address of the test's own local connection, where the variables said 203.0.113.9.
    EXPECT_EQ(row["ip_address"], "127.0.0.1");
    EXPECT_NE(row["user_agent"], "forged");
    const std::string id = r["data"]["insert_audit_logs_one"]["id"];
    // An entry can be changed by key, deleted by key or deleted by a filter; each route is tried,
    // as a rule on one of them would not cover the others.
    for (const std::string change :
         {"mutation($id: uuid!) { update_audit_logs_by_pk(pk_columns: {id: $id}, _set: {description: \"x\"}) { id } }",
          "mutation($id: uuid!) { delete_audit_logs_by_pk(id: $id) { id } }",
          "mutation { delete_audit_logs(where: {}) { affected_rows } }"}) {
        // The third document declares no $id, so it gets empty variables. Sending an undeclared
        // one could fail for that reason and hide the permission error being tested.
        Json refused = asAdmin(change, change.find("$id") != std::string::npos ? Json{{"id", id}} : Json::object());
        EXPECT_EQ(firstCode(refused), "permission-error") << change << refused.dump();
    }
    // Exactly one: the entry is still there, and the refused attempts added none of their own.
    EXPECT_EQ(rows("query { audit_logs_aggregate { aggregate { count } } }")["audit_logs_aggregate"]["aggregate"]["count"], 1);
}

// Checks both halves of the rule: who resolved an event, and when, are the server's to say, and
// nothing else about an event can be written from the console.
TEST_F(ConsoleTest, ResolvingASecurityEventTakesTheResolverFromTheToken) {
    // Differs from the console's document in one place: resolved_at is a fixed time in 2001
    // instead of "now()". With coachB as the resolver, both values sent are wrong and must not be
    // stored.
    Json r = asAdmin(R"G(mutation ResolveSecurityEvent($id: uuid!, $resolved_by: uuid!) { update_security_events_by_pk(pk_columns: {id: $id}, _set: {resolved: true, resolved_at: "2001-01-01T00:00:00Z", resolved_by: $resolved_by}) { id resolved resolved_at } })G",
                     {{"id", kEvent}, {"resolved_by", coachB}});
    ASSERT_FALSE(r.contains("errors")) << r.dump();
    Json row = rows("query { security_events { resolved resolved_by resolved_at } }")["security_events"][0];
    EXPECT_EQ(row["resolved_by"], adminAda);
    // Compared as text, which works because the timestamp starts with the year: the "2001-01-01"
    // that was sent sorts before "2020" and would fail, while the present time sorts after it.
    EXPECT_GT(row["resolved_at"].get<std::string>(), "2020");
    // The same mutation on the same row, but on a column outside the resolving ones.
    EXPECT_EQ(firstCode(asAdmin("mutation($id: uuid!) { update_security_events_by_pk(pk_columns: {id: $id}, _set: {severity: \"low\"}) { id } }", {{"id", kEvent}})),
              "permission-error");
    // Events can be neither made up nor erased by the administrator; only the server adds them.
    EXPECT_EQ(firstCode(asAdmin("mutation { insert_security_events_one(object: {event_type: \"fake\"}) { id } }")), "permission-error");
    EXPECT_EQ(firstCode(asAdmin("mutation { delete_security_events(where: {}) { affected_rows } }")), "permission-error");
}

// One list of single changes, each with the error code it must give. The codes tell the kinds of
// refusal apart: permission-error for a column, row or operation that is off limits,
// validation-failed for a value that is not allowed, constraint-violation for the rule that an
// administrator must remain.
TEST_F(ConsoleTest, SettingsFlagsAndUsersTakeOnlyTheirConsoleChanges) {
    struct Case {
        const char* what;
        std::string query;
        Json variables;
        std::string code; // empty: accepted
    };
    // The order carries meaning. While Ada is the only enabled administrator, she can be neither
    // disabled, demoted nor removed, whichever mutation is used; Dis has role 4 too but is
    // disabled and does not count. Appointing the spare user makes a second one, and only then
    // does Ada's demotion pass. That case has to stay last, because the requests are sent as Ada
    // and she is no longer an administrator afterwards.
    const std::vector<Case> cases = {
        {"flag renamed", "mutation($id: uuid!) { update_feature_flags_by_pk(pk_columns: {id: $id}, _set: {name: \"x\"}) { id } }", {{"id", kFlag}}, "permission-error"},
        {"flag added", "mutation { insert_feature_flags_one(object: {key: \"x\"}) { id } }", Json::object(), "permission-error"},
        {"other setting", R"G(mutation { update_system_settings(where: {key: {_eq: "support_email"}}, _set: {value: "true"}) { affected_rows } })G", Json::object(), "permission-error"},
        {"maintenance not a flag", R"G(mutation { update_system_settings(where: {key: {_eq: "maintenance_mode"}}, _set: {value: "yes"}) { affected_rows } })G", Json::object(), "validation-failed"},
        {"role 5", "mutation($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {role_id: 5}) { id } }", {{"id", kSpare}}, "validation-failed"},
        {"last administrator disabled", "mutation($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {disabled: true}) { id } }", {{"id", adminAda}}, "constraint-violation"},
        {"last administrator demoted", "mutation($id: uuid!) { update_user(where: {id: {_eq: $id}}, _set: {role_id: 2}) { affected_rows } }", {{"id", adminAda}}, "constraint-violation"},
        {"last administrator removed", "mutation($id: String!) { remove_user_account(userId: $id) { success } }", {{"id", adminAda}}, "constraint-violation"},
        {"spare appointed", "mutation($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {role_id: 4}) { id } }", {{"id", kSpare}}, ""},
        {"then Ada may be demoted", "mutation($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {role_id: 2}) { id } }", {{"id", adminAda}}, ""},
    };
    for (const auto& c : cases) {
        Json r = asAdmin(c.query, c.variables);
        // An accepted reply gives an empty code, which is what the last two cases expect.
        EXPECT_EQ(firstCode(r), c.code) << c.what << ": " << r.dump();
    }
}

// Covers the two rules for benchmark rows: what the administrator writes is marked as theirs
// whatever the request says, and an observed row cannot be deleted while it is still marked as
// observed.
TEST_F(ConsoleTest, BenchmarkWritesAreTheAdministratorsAndObservedRowsStay) {
    // Returns a copy, which is necessary because the list it searches is gone once the lambda
    // returns. An unknown name throws with that name, so renaming a document in the table fails
    // here and not later with an empty query.
    auto docNamed = [](const char* name) {
        for (const auto& d : consoleDocs())
            if (std::string(d.name) == name) return d;
        throw std::runtime_error(name);
    };
    ConsoleDoc insert = docNamed("AdminInsertPositionAgeBenchmark");
    Json forged = insert.variables;
    std::string q = insert.query;
    // The lengths are those of the searched texts: "sample_size: 0" has 14 characters and source:
    // "admin" has 15. If the wording in the table changes, find returns npos and replace throws
    // std::out_of_range, so the test cannot go on with an unaltered document.
    q.replace(q.find("sample_size: 0"), 14, "sample_size: 99");
    q.replace(q.find("source: \"admin\""), 15, "source: \"observed\"");
    Json r = asAdmin(q, forged);
    ASSERT_FALSE(r.contains("errors")) << r.dump();
    Json row = r["data"]["insert_position_age_benchmarks_one"];
    // The request asked for "observed" and 99, and the server stored its own values. Otherwise an
    // entry typed in by hand could pass for an aggregate of 99 measurements.
    EXPECT_EQ(row["source"], "admin");
    EXPECT_EQ(row["sample_size"], 0);
    EXPECT_TRUE(row["competition_year"].is_null());
    // Now the unaltered document, for the same sport, category, position group and metric. It
    // collides although position and competition_year are null in both rows, so nulls count as
    // equal for this uniqueness rule.
    EXPECT_NE(firstError(asAdmin(insert.query, insert.variables)).find("Uniqueness violation"), std::string::npos);

    ConsoleDoc del = docNamed("AdminDeletePositionAgeBenchmark");
    // Tried while the row still has the source it was seeded with.
    Json observed = asAdmin(del.query, {{"id", kObserved}});
    EXPECT_EQ(firstError(observed), "Observed peer aggregates cannot be deleted.");
    ConsoleDoc update = docNamed("AdminUpdatePositionAgeBenchmark");
    // The document's variables name kObserved, so this edits the row whose deletion was just
    // refused. The edit changes its source to "admin", and that is what makes the same deletion
    // pass on the next line.
    Json edited = asAdmin(update.query, update.variables);
    EXPECT_EQ(edited["data"]["update_position_age_benchmarks_by_pk"]["source"], "admin") << edited.dump();
    EXPECT_FALSE(asAdmin(del.query, {{"id", kObserved}}).contains("errors")); // an admin row now
    Json trail = rows(R"G(query { audit_logs(where: {description: {_ilike: "%peer benchmark%"}}) { action metadata } })G")["audit_logs"];
    // Insert, edit and deletion, one entry each. The duplicate insert and the refused deletion
    // left none.
    ASSERT_EQ(trail.size(), 3u) << trail.dump();
    // Marks an entry the server wrote by itself; a client that sends this source is refused.
    EXPECT_EQ(trail[0]["metadata"]["source"], "server");
}

// Maintenance is an ordinary settings row that the server consults when a write comes in, so the
// test switches it on through the console's mutation and restarts nothing.
TEST_F(ConsoleTest, MaintenanceLeavesOnlyTheAdministratorWriting) {
    ASSERT_FALSE(asAdmin(R"G(mutation { update_system_settings(where: {key: {_eq: "maintenance_mode"}}, _set: {value: "true"}) { affected_rows } })G").contains("errors"));
    // Coach A owns this team, so the write would otherwise be allowed and the refusal can come
    // only from maintenance.
    Json coach = as(coachA, "mutation($id: uuid!) { update_teams_by_pk(pk_columns: {id: $id}, _set: {name: \"Tigers\"}) { id } }", {{"id", teamA}});
    EXPECT_EQ(firstCode(coach), "maintenance-mode") << coach.dump();
    EXPECT_NE(firstError(coach).find("read-only"), std::string::npos);
    // Reads go on working for the coach; the mode stops writes.
    EXPECT_FALSE(as(coachA, "query { teams { name } }").contains("errors"));
    // The same change to the same team as the coach's, now accepted and returning the new name.
    Json admin = asAdmin("mutation($id: uuid!) { update_teams_by_pk(pk_columns: {id: $id}, _set: {name: \"Tigers\"}) { name } }", {{"id", teamA}});
    EXPECT_EQ(admin["data"]["update_teams_by_pk"]["name"], "Tigers") << admin.dump();
}

// A portal user gets a temporary password through the outbox and chooses a new one at the first sign-in.
TEST_F(ConsoleTest, APortalUserSignsInWithTheMailedPasswordThenChoosesANewOne) {
    const std::string doc = "mutation CreatePortalUser($user: User!) { create_portal_user(user: $user) { body } }";
    // Builds the variables for one attempt. Only the address and the role vary, so each refusal
    // below is due to one of these two.
    auto user = [](const std::string& email, Json role) {
        return Json{{"user", {{"name", "Pat"}, {"surname", "Lee"}, {"email", email}, {"contact_number", "+447700900123"}, {"role_id", role}}}};
    };
    EXPECT_EQ(firstCode(asAdmin(doc, user("bob@example.com", 2))), "constraint-violation");  // known address
    // Alice has a user row but no pool account, so this case is caught by the row alone. The
    // different capitals in the address show that the comparison ignores case.
    EXPECT_EQ(firstCode(asAdmin(doc, user("Alice@Example.com", 2))), "constraint-violation"); // known user row
    // Role 5 is refused here as it is in a direct role change.
    EXPECT_EQ(firstCode(asAdmin(doc, user("pat@example.com", 5))), "validation-failed");
    EXPECT_EQ(firstCode(asAdmin(doc, user("not an address", 2))), "validation-failed");
    // For a coach the mutation is missing from the schema, so this fails validation before any
    // rule about the user's details is reached.
    EXPECT_NE(firstError(as(coachA, doc, user("pat@example.com", 2))).find("not found in type: 'mutation_root'"), std::string::npos);

    // The address has capitals, and everything after this uses the lower-case form, in which the
    // server mails it and the pool knows it.
    Json made = asAdmin(doc, user("Pat@Example.com", 4));
    ASSERT_FALSE(made.contains("errors")) << made.dump();
    // The newest message is the one this creation sent. For this purpose its code field holds the
    // temporary password itself.
    const OutboxMessage mail = server->outbox().back();
    EXPECT_EQ(mail.purpose, "temporary_password");
    EXPECT_EQ(mail.email, "pat@example.com");
    HttpReply first = signIn("pat@example.com", mail.code);
    // The temporary password is correct, yet it gives a challenge and no tokens. The test stops
    // here if it does not, since the next step needs the session from this reply.
    ASSERT_EQ(first.body["ChallengeName"], "NEW_PASSWORD_REQUIRED") << first.body.dump();
    // The session ties the answer to the sign-in just made, so the temporary password is not sent
    // again.
    HttpReply chosen = poolCall("RespondToAuthChallenge", {{"ClientId", server->options().audience}, {"ChallengeName", "NEW_PASSWORD_REQUIRED"},
                                                          {"Session", first.body["Session"]},
                                                          {"ChallengeResponses", {{"USERNAME", "pat@example.com"}, {"NEW_PASSWORD", "Pat-chosen-9"}}}});
    ASSERT_EQ(chosen.status, 200) << chosen.body.dump();
    // Signing in with the chosen password goes through without another challenge to answer first.
    EXPECT_EQ(signIn("pat@example.com", "Pat-chosen-9").status, 200);
    Json entry = rows(R"G(query { audit_logs(where: {description: {_eq: "Created a portal user"}}) { severity user_id entity_name } })G")["audit_logs"];
    // One entry for the one user created; the five refused attempts above wrote none with this
    // description.
    ASSERT_EQ(entry.size(), 1u);
    EXPECT_EQ(entry[0]["severity"], "critical");
    EXPECT_EQ(entry[0]["user_id"], adminAda);
}

// Goes through real sign-ins and requests instead of seeded events, and checks both the answer the
// caller gets and the event left behind.
TEST_F(ConsoleTest, RealTrafficLeavesSecurityEvents) {
    // All five attempts get the same status, but the last one locks the user, which is why there
    // is one event and not five.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(signIn("bob@example.com", "Wrong-password-1").status, 400);
    EXPECT_EQ(securityEvents("sign_in_locked"), 1);
    // The right password is refused as well, so the lock is checked before the password can help.
    EXPECT_EQ(signIn("bob@example.com", "Bob-password-1").body["message"], "Password attempts exceeded");

    // Row and pool account share one id; the server needs this to match a pool sign-in with the
    // user row.
    insertUser("0a000000-0000-4000-8000-0000000000d1", "Dora");
    server->putConfirmedUser("0a000000-0000-4000-8000-0000000000d1", "dora@example.com", "Dora-password-1");
    HttpReply before = signIn("dora@example.com", "Dora-password-1");
    ASSERT_EQ(before.status, 200);
    const std::string token = before.body["AuthenticationResult"]["IdToken"];
    // Shows that the token works before the change, so its refusal further down must come from the
    // disabling.
    EXPECT_FALSE(gql("query { teams { id } }", {}, token).contains("errors"));
    // The filter uses the address as the user row has it, with a capital, while the pool account
    // was made in lower case. Disabling the row must still stop the pool sign-in.
    seed("mutation { update_user(where: {email: {_eq: \"Dora@example.com\"}}, _set: {disabled: true}) { affected_rows } }");
    EXPECT_EQ(signIn("dora@example.com", "Dora-password-1").body["message"], "User is disabled.");
    EXPECT_EQ(securityEvents("disabled_user_sign_in"), 1);
    EXPECT_NE(firstError(gql("query { teams { id } }", {}, token)).find("disabled"), std::string::npos); // at once

    // A removed account's sign-in and tokens go with it.
    const std::string eve = "0a000000-0000-4000-8000-0000000000e1";
    insertUser(eve, "Eve");
    server->putConfirmedUser(eve, "eve@example.com", "Eve-password-1");
    const std::string eveToken = signIn("eve@example.com", "Eve-password-1").body["AuthenticationResult"]["IdToken"];
    // Eve removes herself with her own token and without the administrator role, so this is the
    // ordinary way for an account to go.
    EXPECT_FALSE(gql("mutation($id: String!) { remove_user_account(userId: $id) { success } }", {{"id", eve}}, eveToken).contains("errors"));
    EXPECT_NE(firstError(gql("query { teams { id } }", {}, eveToken)).find("removed"), std::string::npos);
    // The pool account is gone too, so even the right password is no longer accepted.
    EXPECT_EQ(signIn("eve@example.com", "Eve-password-1").body["__type"], "NotAuthorizedException");

    // A valid token with a role header it has no claim for: this must give an error and one event
    // that names the coach.
    EXPECT_TRUE(gql("query { teams { id } }", {}, tokenFor(coachA), "platform_admin").contains("errors"));
    Json denied = rows(R"G(query { security_events(where: {event_type: {_eq: "admin_role_denied"}}) { user_id severity ip_address } })G")["security_events"];
    ASSERT_EQ(denied.size(), 1u);
    EXPECT_EQ(denied[0]["user_id"], coachA);
    EXPECT_EQ(denied[0]["severity"], "high");
    // Has the three dotted parts of a JWT, but they are not a usable token. The caller cannot be
    // identified, so this is counted under another event type than the refused role.
    EXPECT_TRUE(gql("query { teams { id } }", {}, "a.b.c").contains("errors"));
    EXPECT_EQ(securityEvents("invalid_token"), 1);
}

// Disabling, re-roling or removing a user signs them out everywhere: the tokens they held stay
// refused once the change is undone, and their refresh token gives no new ones.
TEST_F(ConsoleTest, AUserTheConsoleDisablesReRolesOrRemovesIsSignedOut) {
    // Each case gets a fresh user, so the cases do not affect one another.
    struct Case {
        const char* what;
        std::vector<Json> sets; // applied one after the other through update_user_by_pk
        bool signedOut;
    };
    // The cases separate a real change from a mere write. New users have role 2, so setting role 3
    // ends their sessions and setting role 2 does not, although both write the same column. The
    // cases with two steps return the user to the starting state, and the old tokens must stay
    // refused all the same.
    const std::vector<Case> cases = {
        {"disabled then re-enabled", {{{"disabled", true}}, {{"disabled", false}}}, true},
        {"given another role", {{{"role_id", 3}}}, true},
        {"given another role and back", {{{"role_id", 3}}, {{"role_id", 2}}}, true},
        {"removed then restored", {{{"deleted_at", "2030-01-01T00:00:00Z"}}, {{"deleted_at", nullptr}}}, true},
        {"given the role they have", {{{"role_id", 2}}}, false},
        {"renamed", {{{"name", "Renamed"}}}, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "0a000000-0000-4000-8000-0000000001" + std::to_string(10 + n);
        const std::string email = "user" + std::to_string(n++) + "@example.com";
        insertUser(id, "User");
        server->putConfirmedUser(id, email, "User-password-1");
        HttpReply in = signIn(email, "User-password-1");
        ASSERT_EQ(in.status, 200) << in.body.dump();
        const std::string idToken = in.body["AuthenticationResult"]["IdToken"];
        const std::string refresh = in.body["AuthenticationResult"]["RefreshToken"];
        // Both tokens must start out good, or the refusals below would prove nothing about the
        // change.
        ASSERT_FALSE(gql("query { teams { id } }", {}, idToken).contains("errors"));
        for (const Json& set : c.sets) {
            // The changed columns are passed as one variable, so the same document serves each
            // case.
            Json r = asAdmin("mutation($id: uuid!, $set: user_set_input!) { update_user_by_pk(pk_columns: {id: $id}, _set: $set) { id } }",
                             {{"id", id}, {"set", set}});
            ASSERT_FALSE(r.contains("errors")) << c.what << ": " << r.dump();
        }
        Json after = gql("query { teams { id } }", {}, idToken);
        // The same request with the same token as before the change; only the cases marked as
        // signed out may fail it.
        EXPECT_EQ(after.contains("errors"), c.signedOut) << c.what << ": " << after.dump();
        // The refresh token is tried separately. If it still worked, the user could get a new id
        // token and the refusal of the old one would have no effect.
        HttpReply renewed = poolCall("InitiateAuth", {{"AuthFlow", "REFRESH_TOKEN_AUTH"}, {"ClientId", server->options().audience},
                                                      {"AuthParameters", {{"REFRESH_TOKEN", refresh}}}});
        // Works in both directions: a case that ends no session must still be able to renew.
        EXPECT_EQ(renewed.status != 200, c.signedOut) << c.what << ": " << renewed.body.dump();
        // A new sign-in works again once the change is undone.
        if (c.signedOut && c.sets.size() > 1) {
            HttpReply again = signIn(email, "User-password-1");
            ASSERT_EQ(again.status, 200) << c.what << ": " << again.body.dump();
            EXPECT_FALSE(gql("query { teams { id } }", {}, again.body["AuthenticationResult"]["IdToken"].get<std::string>()).contains("errors"))
                << c.what;
        }
    }
    // In bulk too.
    const std::string bulk = "0a000000-0000-4000-8000-000000000199";
    insertUser(bulk, "Bulk");
    server->putConfirmedUser(bulk, "bulk@example.com", "User-password-1");
    const std::string token = signIn("bulk@example.com", "User-password-1").body["AuthenticationResult"]["IdToken"];
    // Uses the mutation with a filter instead of the one by primary key, since ending sessions has
    // to work on both routes.
    ASSERT_FALSE(asAdmin("mutation($ids: [uuid!]!) { update_user(where: {id: {_in: $ids}}, _set: {disabled: true}) { affected_rows } }", {{"ids", {bulk}}}).contains("errors"));
    ASSERT_FALSE(asAdmin("mutation($ids: [uuid!]!) { update_user(where: {id: {_in: $ids}}, _set: {disabled: false}) { affected_rows } }", {{"ids", {bulk}}}).contains("errors"));
    // The user is enabled again by now, so the message has to be about the ended session and not
    // about a disabled user.
    EXPECT_NE(firstError(gql("query { teams { id } }", {}, token)).find("session of the token has ended"), std::string::npos);
}

// Each entry of the trail names what it is about: the client's entries get the name of the row
// their entity id points at (or the users of a bulk change), the server's own name theirs.
TEST_F(ConsoleTest, EveryAuditEntryNamesItsTarget) {
    // Copies the document out of a temporary list and throws when the name is unknown, instead of
    // sending an empty query.
    auto docNamed = [](const char* name) {
        for (const auto& d : consoleDocs())
            if (std::string(d.name) == name) return d;
        throw std::runtime_error(name);
    };
    const ConsoleDoc create = docNamed("CreateAuditLog");
    // Sets entity_name to null, so a name in the stored row can only have come from the server.
    // The description is built from type and id, for example "case pod " and the pod's id, and
    // serves as the key for finding the entry again; a null id gives the ending "bulk".
    auto entry = [&](const std::string& type, Json id, Json metadata) {
        Json v = create.variables;
        v["entity_type"] = type;
        v["entity_id"] = id;
        v["entity_name"] = nullptr;
        v["metadata"] = metadata;
        v["description"] = "case " + type + " " + (id.is_string() ? id.get<std::string>() : std::string("bulk"));
        return v;
    };
    // An empty id means that the stored entity_id must be null, as for a bulk change.
    struct Case {
        const char* what;
        std::string query;
        Json variables;
        std::string description; // of the entry it leaves
        std::string type, id, name;
    };
    const ConsoleDoc role = docNamed("UpdateAccountMemberRole");
    const ConsoleDoc org = docNamed("SetAccountOrganisation");
    const ConsoleDoc bench = docNamed("AdminUpdatePositionAgeBenchmark");
    const ConsoleDoc benchDelete = docNamed("AdminDeletePositionAgeBenchmark");
    const ConsoleDoc memberDelete = docNamed("RemoveAccountMember");
    const ConsoleDoc resolve = docNamed("ResolveSecurityEvent");
    // The member's removal comes after the cases that need the member to exist. A bulk change is
    // named by its users in the order their ids were sent, Sam before Alice. A flag is named by
    // its key "templates" and not by its display name "Templates". In the invitation case the type
    // says user, but the id is that of an account member, and the invited address is the name.
    const std::vector<Case> cases = {
        {"a disabled user", create.query, entry("user", kSpare, Json::object()), "case user " + kSpare, "user", kSpare, "Sam@example.com"},
        {"a bulk change", create.query, entry("user", nullptr, {{"user_ids", {kSpare, coachA}}}), "case user bulk", "user", "",
         "Sam@example.com, Alice@example.com"},
        {"a re-sent invitation", create.query, entry("user", kMember, {{"sent_to", "newbie@example.com"}}), "case user " + kMember, "user",
         kMember, "newbie@example.com"},
        {"a pod", create.query, entry("pod", podA, Json::object()), "case pod " + podA, "pod", podA, "Pod 1"},
        {"a flag", create.query, entry("featureFlag", kFlag, Json::object()), "case featureFlag " + kFlag, "featureFlag", kFlag, "templates"},
        {"a member's role", role.query, role.variables, "Changed an account member's role", "accountMember", kMember, "newbie@example.com"},
        {"an account's organisation", org.query, org.variables, "Moved an account to an organisation", "account", kAccount, "Lions RFC"},
        {"a benchmark", bench.query, bench.variables, "Changed a peer benchmark", "other", kObserved, "rugby U16 · all positions · hsr"},
        {"a deleted benchmark", benchDelete.query, benchDelete.variables, "Deleted a peer benchmark", "other", kBench,
         "rugby U16 · all positions · distance"},
        {"a removed member", memberDelete.query, memberDelete.variables, "Removed an account member", "accountMember", kMember,
         "newbie@example.com"},
        {"a resolved event", resolve.query, resolve.variables, "Resolved a security event", "other", kEvent, "token_reuse"},
    };
    for (const auto& c : cases) {
        Json r = asAdmin(c.query, c.variables);
        ASSERT_FALSE(r.contains("errors")) << c.what << ": " << r.dump();
        // The local variable hides the fixture's method rows inside this loop, which is why seed
        // is called directly.
        Json rows = seed("query($d: String!) { audit_logs(where: {description: {_eq: $d}}) { entity_type entity_id entity_name metadata } }",
                         {{"d", c.description}})["audit_logs"];
        // Exactly one entry per case, so a change is neither left out nor recorded twice.
        ASSERT_EQ(rows.size(), 1u) << c.what << ": " << rows.dump();
        EXPECT_EQ(rows[0]["entity_type"], c.type) << c.what;
        EXPECT_EQ(rows[0]["entity_id"], c.id.empty() ? Json(nullptr) : Json(c.id)) << c.what;
        EXPECT_EQ(rows[0]["entity_name"], c.name) << c.what;
    }
    // Only one case leaves an entry of type account, so the first row is the right one. Its
    // metadata gives the new organisation by name besides the id.
    Json moved = seed(R"G(query { audit_logs(where: {entity_type: {_eq: "account"}}) { metadata } })G")["audit_logs"][0];
    EXPECT_EQ(moved["metadata"]["organisation_name"], "South Region");
    Json resolved = seed(R"G(query { audit_logs(where: {description: {_eq: "Resolved a security event"}}) { user_id metadata } })G")["audit_logs"][0];
    // The document named coachB as the resolver; the trail holds the administrator who sent it.
    EXPECT_EQ(resolved["user_id"], adminAda);
    EXPECT_EQ(resolved["metadata"]["source"], "server");
    // Resolving it again changes nothing and is not a second entry.
    ASSERT_FALSE(asAdmin(resolve.query, resolve.variables).contains("errors"));
    EXPECT_EQ(seed(R"G(query { audit_logs_aggregate(where: {description: {_eq: "Resolved a security event"}}) { aggregate { count } } })G")
                  ["audit_logs_aggregate"]["aggregate"]["count"], 1);
}

// A client's entry cannot pass for one the server wrote.
TEST_F(ConsoleTest, AClientAuditRowCannotClaimTheServerAsItsSource) {
    ConsoleDoc create;
    for (const auto& d : consoleDocs())
        if (std::string(d.name) == "CreateAuditLog") create = d;
    // Captures this because seed is a member of the fixture. It queries anew on each call, so it
    // can be used before and after a write.
    const auto count = [this] { return seed("query { audit_logs_aggregate { aggregate { count } } }")["audit_logs_aggregate"]["aggregate"]["count"]; };
    // The second value puts another key beside the source, so the check must look at the key
    // itself and not compare the whole object with a single known form.
    for (const Json& metadata : {Json{{"source", "server"}}, Json{{"source", "server"}, {"enabled", false}}}) {
        Json v = create.variables;
        v["metadata"] = metadata;
        EXPECT_EQ(firstCode(asAdmin(create.query, v)), "permission-error") << metadata.dump();
    }
    // Nothing was stored for the refusals, and the fixture's own seeding leaves no audit entries
    // either, so the count starts at 0.
    EXPECT_EQ(count(), 0);
    Json v = create.variables;
    // A source as such is allowed; only the value the server uses for its own entries is refused.
    v["metadata"] = {{"source", "console"}};
    EXPECT_FALSE(asAdmin(create.query, v).contains("errors"));
    EXPECT_EQ(count(), 1);
}

// Security events say who and from where; one client's repeated refusals within a minute are one
// event with a count.
TEST_F(ConsoleTest, RepeatedRefusalsOfOneClientAreOneEventWithACount) {
    // The refusals are sent in known numbers, 5, 3 and 2, which come back below as the counts of
    // their events. Bob's five wrong passwords cause a single lock and so a count of 1.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(gql("query { teams { id } }", {}, tokenFor(coachA), "platform_admin").contains("errors"));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(gql("query { teams { id } }", {}, "a.b.c").contains("errors"));
    insertUser("0a000000-0000-4000-8000-0000000000d1", "Dora");
    server->putConfirmedUser("0a000000-0000-4000-8000-0000000000d1", "dora@example.com", "Dora-password-1");
    // Disabled after the pool account exists, so both sign-ins below use the right password and
    // fail for the flag alone.
    seed("mutation { update_user(where: {name: {_eq: \"Dora\"}}, _set: {disabled: true}) { affected_rows } }");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(signIn("dora@example.com", "Dora-password-1").status, 400);
    for (int i = 0; i < 5; ++i) signIn("bob@example.com", "Wrong-password-1");

    const char* doc = "query($t: String!) { security_events(where: {event_type: {_eq: $t}}) { id user_id ip_address metadata } }";
    // An empty user id means that the event must have none, as when the token cannot be read; an
    // empty address means that the address is not checked.
    struct Case {
        const char* type;
        std::string userId, email;
        int count;
    };
    for (const Case& c : {Case{"admin_role_denied", coachA, "Alice@example.com", 5}, Case{"invalid_token", "", "", 3},
                          Case{"disabled_user_sign_in", "0a000000-0000-4000-8000-0000000000d1", "Dora@example.com", 2},
                          Case{"sign_in_locked", coachB, "Bob@example.com", 1}}) {
        Json rows = seed(doc, {{"t", c.type}})["security_events"];
        ASSERT_EQ(rows.size(), 1u) << c.type << ": " << rows.dump();
        EXPECT_EQ(rows[0]["ip_address"], "127.0.0.1") << c.type;
        EXPECT_EQ(rows[0]["user_id"], c.userId.empty() ? Json(nullptr) : Json(c.userId)) << c.type;
        if (!c.email.empty()) {
            // Written as in the user row, with a capital, although the sign-ins used lower case.
            EXPECT_EQ(rows[0]["metadata"]["email"], c.email) << c.type;
        }
        EXPECT_EQ(rows[0]["metadata"]["count"], c.count) << c.type;
    }
    // A minute after the last one, or once it is resolved, the next refusal is a new event.
    const std::string denied = seed(doc, {{"t", "admin_role_denied"}})["security_events"][0]["id"];
    // Moves the last sighting back to the year 2000, so the minute is over without the test having
    // to wait. The whole metadata is replaced, hence the count is written along with it.
    seed("mutation($id: uuid!, $m: jsonb) { update_security_events_by_pk(pk_columns: {id: $id}, _set: {metadata: $m}) { id } }",
         {{"id", denied}, {"m", {{"count", 5}, {"last_seen_at", "2000-01-01T00:00:00.000000+00:00"}}}});
    EXPECT_TRUE(gql("query { teams { id } }", {}, tokenFor(coachA), "platform_admin").contains("errors"));
    // The old event and a new one; the sixth refusal was not added to the old count.
    EXPECT_EQ(securityEvents("admin_role_denied"), 2);
    const std::string token = seed(doc, {{"t", "invalid_token"}})["security_events"][0]["id"];
    // Here the time is left alone, so the resolving by itself must close the event to further
    // refusals.
    seed("mutation($id: uuid!) { update_security_events_by_pk(pk_columns: {id: $id}, _set: {resolved: true}) { id } }", {{"id", token}});
    EXPECT_TRUE(gql("query { teams { id } }", {}, "a.b.c").contains("errors"));
    EXPECT_EQ(securityEvents("invalid_token"), 2);
}

// Follows messages from sending to statistics: each one leaves a delivery row, and using its link
// or code leaves events, which the console's figures are then compared with.
TEST_F(ConsoleTest, OutboxMessagesLeaveDeliveryRowsAndEvents) {
    // Coach A owns the account and sends the invitation under their own token, without the
    // administrator role.
    ASSERT_FALSE(gql("mutation($id: uuid!) { send_account_invitation(memberId: $id) { sent_to } }", {{"id", kMember}}, tokenFor(coachA)).contains("errors"));
    // The domain ends in .invalid, a top-level domain reserved for names that never exist, which
    // makes this the message that bounces. The row is inserted without an id, so the id is looked
    // up by address on the next line.
    insertRow("account_member", {{"account_id", kAccount}, {"invited_email", "ghost@nowhere.invalid"}, {"role", "coach"}});
    const std::string ghost = rows(R"G(query { account_member(where: {invited_email: {_eq: "ghost@nowhere.invalid"}}) { id } })G")["account_member"][0]["id"];
    ASSERT_FALSE(gql("mutation($id: uuid!) { send_account_invitation(memberId: $id) { sent_to } }", {{"id", ghost}}, tokenFor(coachA)).contains("errors"));
    // Sorted by recipient, so "ghost" comes before "newbie" whatever order they were sent in, and
    // the indexes below are fixed.
    Json mails = rows("query { email_message(order_by: {recipient: asc}) { template recipient status ses_message_id } }")["email_message"];
    ASSERT_EQ(mails.size(), 2u) << mails.dump();
    EXPECT_EQ(mails[0]["recipient"], "ghost@nowhere.invalid");
    EXPECT_EQ(mails[0]["status"], "bounced");
    EXPECT_EQ(mails[1]["template"], "account_invitation");
    EXPECT_EQ(mails[1]["status"], "delivered");

    // The link opened twice: two clicks of one message.
    const std::string link = server->outbox()[0].code;
    const std::string preview = "query($t: uuid!) { get_invitation_preview(args: {p_token: $t}) { status } }";
    for (int i = 0; i < 2; ++i) gql(preview, {{"t", link.substr(std::string("/invite/").size())}});
    // A mailed code typed back twice (a reset, then another): opens of two messages.
    poolCall("ForgotPassword", {{"ClientId", server->options().audience}, {"Username", "bob@example.com"}});
    poolCall("ConfirmForgotPassword", {{"ClientId", server->options().audience}, {"Username", "bob@example.com"},
                                       {"ConfirmationCode", server->outbox().back().code}, {"Password", "Bob-password-2"}});
    ConsoleDoc stats;
    for (const auto& d : consoleDocs())
        if (std::string(d.name) == "GetEmailStats") stats = d;
    Json s = asAdmin(stats.query, stats.variables)["data"];
    // Three messages by now: the two invitations and the mail with the reset code.
    EXPECT_EQ(s["sent"]["aggregate"]["count"], 3);
    EXPECT_EQ(s["bounced"]["aggregate"]["count"], 1);
    EXPECT_EQ(s["clicked"]["aggregate"]["count"], 1); // distinct messages
    EXPECT_EQ(s["opened"]["aggregate"]["count"], 1);
    // Counts events where the figures above count messages: two clicks on one link and one
    // confirmed code make 3, though clicked and opened are 1 each.
    EXPECT_EQ(rows("query { email_event_aggregate { aggregate { count } } }")["email_event_aggregate"]["aggregate"]["count"], 3);
}

} // namespace
} // namespace kv::devserver::test

namespace kv::devserver::test {
namespace {

// An administrator sets a member's role only to one of the three roles an account knows.
TEST_F(ConsoleTest, AMemberRoleIsOwnerAdminOrMember) {
    const std::string doc = "mutation($id: uuid!, $role: String!) { update_account_member_by_pk(pk_columns: {id: $id}, _set: {role: $role}) { role } }";
    struct Case {
        const char* role;
        bool taken;
    };
    // The accepted roles come first, so the row ends up as "member" before the refused ones are
    // tried. "Owner" shows that case matters, and "coach" is refused even though it is the role
    // the fixture gave this member.
    for (const Case& k : {Case{"owner", true}, Case{"admin", true}, Case{"member", true}, Case{"coach", false}, Case{"Owner", false},
                          Case{"", false}, Case{"superuser", false}}) {
        Json r = asAdmin(doc, {{"id", kMember}, {"role", k.role}});
        EXPECT_EQ(r.contains("errors"), !k.taken) << k.role << ": " << r.dump();
        if (!k.taken) {
            // The code must be that of a bad value, not of a missing permission, since the
            // administrator may change this column.
            EXPECT_EQ(firstCode(r), "validation-failed") << k.role;
        }
    }
    // Still the last accepted role, so none of the four refused values was written.
    EXPECT_EQ(rows("query { account_member { role } }")["account_member"][0]["role"], "member");
}

} // namespace
} // namespace kv::devserver::test
