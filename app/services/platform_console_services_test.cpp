// The platform settings and the audit page's services against the local backend, in the
// platform-administrator role; the public reads also against fixed replies.
#include "app/services/audit_security_service.h"
#include "app/services/client_source.h"
#include "app/services/service_support.h"
#include "app/services/service_test_support.h"
#include "app/services/system_settings_service.h"
#include "platform/base/clock.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace kv {
namespace {

using namespace devserver::test;
using test::runTask;

// The user whose account is locked by wrong passwords in the last test.
const std::string kAssistant = "0c000000-0000-4000-8000-0000000000c1";

// Answers every HTTP request with the same JSON body.
class FixedReplyServer {
public:
    // Collects each connection's request until it is complete, then writes the stored body and
    // closes. The request's path, headers and query are not looked at, so any operation gets the
    // same answer.
    explicit FixedReplyServer(QByteArray body) : body_(std::move(body)) {
        // Port 0 lets the system pick a free port, which url() reads back; servers in one test
        // therefore don't collide.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            // One newConnection signal can stand for several waiting sockets, so the queue is
            // drained.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                // A request may arrive in pieces over several readyRead signals, so each socket
                // needs its own buffer that outlives a single handler call.
                auto* buffer = new QByteArray;
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    buffer->append(s->readAll());
                    // The blank line ends the headers; until it has arrived the length of the body
                    // is unknown.
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0) return;
                    const QByteArray head = buffer->left(end).toLower();
                    const qsizetype at = head.indexOf("content-length:");
                    // Skips the 15 characters of "content-length:" and reads up to the end of that
                    // line, so "content-length: 42" gives 42. A request without the header counts
                    // as having no body. The head was lowercased above so that any spelling of the
                    // name matches.
                    const qsizetype length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                    // The 4 is the blank line's "\r\n\r\n": with 100 bytes of headers and a body
                    // of 42, the answer waits for 146 bytes.
                    if (buffer->size() < end + 4 + length) return;
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                             QByteArray::number(body_.size()) + "\r\n\r\n" + body_);
                    // Closes only after the pending bytes are written, so the reply isn't cut off.
                    s->disconnectFromHost();
                });
                // The buffer has no owner but this handler. The socket is released with
                // deleteLater because it is still emitting the signal.
                QObject::connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
                    delete buffer;
                    s->deleteLater();
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/v1/graphql").arg(server_.serverPort())); }

private:
    QByteArray body_;
    QTcpServer server_;
};

// Supplies the client with a token without any sign-in; FixedReplyServer never checks it.
QCoro::Task<QString> fixedReplyAuth() { co_return QStringLiteral("Bearer x"); }

// The public reads must give a fallback, no flags and no maintenance, for error replies, null
// data, text that isn't JSON and rows of the wrong shape.
TEST(SystemSettingsPublicReadsTest, FixedRepliesNeverFail) {
    struct Case {
        const char* reply;
        std::map<QString, bool> flags;
        bool maintenance;
    };
    // For flags, the last row of a repeated key wins and a missing `enabled` counts as off, but
    // one row without a text key empties the whole map. For maintenance, only the exact text
    // "true" in the first row counts: "TRUE", "1" and a JSON true all read as off.
    const Case cases[] = {
        {R"({"data": {"feature_flags": [{"key": "a", "enabled": true}, {"key": "a", "enabled": false}, {"key": "b"}]}})",
         {{"a", false}, {"b", false}}, false},
        {R"({"data": {"feature_flags": [{"key": "a", "enabled": true}, {"enabled": true}]}})", {}, false},
        {R"({"data": {"feature_flags": [{"key": 7, "enabled": true}]}})", {}, false},
        {R"({"data": {"feature_flags": null}})", {}, false},
        {R"({"errors": [{"message": "no such table"}]})", {}, false},
        {R"(not json)", {}, false},
        {R"({"data": {"system_settings": [{"value": "true"}]}})", {}, true},
        {R"({"data": {"system_settings": [{"value": "TRUE"}]}})", {}, false},
        {R"({"data": {"system_settings": [{"value": true}]}})", {}, false},
        {R"({"data": {"system_settings": [{"value": "1"}]}})", {}, false},
        {R"({"data": {"system_settings": []}})", {}, false},
        {R"({"data": {"system_settings": [{"value": "false"}, {"value": "true"}]}})", {}, false},
    };
    for (const Case& c : cases) {
        // Both reads get the same reply, so a case written for one also checks that the other
        // falls back when its own list is absent.
        FixedReplyServer server{QByteArray(c.reply)};
        auto client = std::make_shared<GraphQLClient>(server.url(), createGraphHttpClient(), &fixedReplyAuth);
        SystemSettingsService service(client);
        EXPECT_EQ(runTask(service.getFlagStates()), c.flags) << c.reply;
        EXPECT_EQ(runTask(service.isUnderMaintenance()), c.maintenance) << c.reply;
    }
}

// The administrator's read accepts a JSON true that the public read ignores, and it throws on a
// bad reply where the public read falls back.
TEST(SystemSettingsAdminReadsTest, AStoredBooleanTrueCountsForTheAdministratorsRecordOnly) {
    FixedReplyServer server{QByteArray(R"({"data": {"system_settings": [{"id": "s", "value": true, "updated_at": "2024-05-01T10:00:00Z"}]}})")};
    auto client = std::make_shared<GraphQLClient>(server.url(), createGraphHttpClient(), &fixedReplyAuth);
    SystemSettingsService service(client);
    const MaintenanceMode m = runTask(service.getMaintenanceMode());
    EXPECT_TRUE(m.enabled);
    EXPECT_EQ(m.lastUpdated, DateTime::utc(2024, 5, 1, 10));
    EXPECT_FALSE(runTask(service.isUnderMaintenance()));
    // One message is padded and one is empty; the reads must still throw with such texts, and the
    // wording is not checked.
    FixedReplyServer failing{QByteArray(R"({"errors": [{"message": "  boom  "}, {"message": ""}]})")};
    SystemSettingsService broken(std::make_shared<GraphQLClient>(failing.url(), createGraphHttpClient(), &fixedReplyAuth));
    EXPECT_THROW(runTask(broken.getFeatureFlags()), std::exception);
    EXPECT_THROW(runTask(broken.getMaintenanceMode()), std::exception);
    // Null data without an error entry must also throw, so an administrator never takes a failed
    // read for an empty list of settings.
    FixedReplyServer noData{QByteArray(R"({"data": null})")};
    SystemSettingsService empty(std::make_shared<GraphQLClient>(noData.url(), createGraphHttpClient(), &fixedReplyAuth));
    EXPECT_THROW(runTask(empty.getSystemSettings()), std::exception);
}

// Starts each test signed in as an administrator, with helpers that put rows straight into the
// backend so that the services under test are not used to prepare their own data.
class PlatformConsoleServicesTest : public test::AdminSignedInTest {
protected:
    SystemSettingsService settings() { return SystemSettingsService(Graph::api().client()); }
    // A missing category is sent as an explicit null instead of being left out of the row.
    void addFlag(const std::string& id, const std::string& key, const std::string& name, std::optional<std::string> category, bool enabled) {
        Json row = {{"id", id}, {"key", key}, {"name", name}, {"enabled", enabled}};
        row["category"] = category ? Json(*category) : Json(nullptr);
        insertRow("feature_flags", row);
    }
    // The value is stored as text, the form isUnderMaintenance compares. Tests that skip this
    // helper run without a maintenance row.
    void addMaintenanceRow(const std::string& value = "false") {
        insertRow("system_settings", {{"key", "maintenance_mode"}, {"name", "Maintenance mode"}, {"value", value}, {"category", "platform"}});
    }
    // Each entry belongs to the same administrator and is dated by the caller, which lets a test
    // place it inside or outside a window. The time is converted to UTC before it is written.
    void addLog(const std::string& action, const std::string& severity, const DateTime& at, const std::string& description = "x") {
        insertRow("audit_logs", {{"user_id", adminAda}, {"user_name", "Ada Adason"}, {"action", action}, {"entity_type", "user"},
                                 {"severity", severity}, {"description", description}, {"timestamp", at.toUtc().toIso8601String().toStdString()}});
    }
    // Taken from the application's own clock rather than the system's, so the dates follow
    // whatever time that clock gives.
    DateTime now() const { return Clock::instance().now(); }
};

TEST_F(PlatformConsoleServicesTest, FlagsAndSettingsComeByCategoryThenName) {
    // Inserted in an order that differs from the expected one: analytics comes before coach, and
    // within coach Alpha comes before Zeta.
    addFlag("f0000000-0000-4000-8000-000000000001", "zeta", "Zeta", "coach", true);
    addFlag("f0000000-0000-4000-8000-000000000002", "alpha", "Alpha", "coach", false);
    addFlag("f0000000-0000-4000-8000-000000000003", "beta", "Beta", "analytics", true);
    addMaintenanceRow();
    insertRow("system_settings", {{"key", "support_email"}, {"name", "Support address"}, {"value", "help@x.org"}, {"category", "contact"}, {"is_public", true}});
    SystemSettingsService service = settings();
    QStringList keys;
    for (const FeatureFlag& f : runTask(service.getFeatureFlags())) keys << f.key;
    EXPECT_EQ(keys, (QStringList{"beta", "alpha", "zeta"}));
    const std::vector<SystemSetting> rows = runTask(service.getSystemSettings());
    // Stops the test here on a wrong count, since the lines below index the rows directly.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].key, "support_email");
    EXPECT_TRUE(rows[0].isPublic);
    EXPECT_EQ(rows[1].key, "maintenance_mode");
    const MaintenanceMode m = runTask(service.getMaintenanceMode());
    EXPECT_FALSE(m.enabled);
    // The helper gives no update time, so this one has to come from the store.
    EXPECT_TRUE(m.lastUpdated);
}

TEST_F(PlatformConsoleServicesTest, ChangesReachTheStoreAndAChangeOfNothingFails) {
    const std::string flag = "f0000000-0000-4000-8000-000000000001";
    addFlag(flag, "templates", "Templates", std::nullopt, true);
    SystemSettingsService service = settings();
    // No maintenance row: the update changes nothing and says so.
    const std::string missing = test::expectThrows<ServiceException>(service.updateMaintenanceMode(true));
    EXPECT_NE(missing.find("no maintenance setting"), std::string::npos) << missing;
    // Without a row, reading gives "off" while updating throws.
    EXPECT_FALSE(runTask(service.getMaintenanceMode()).enabled);
    addMaintenanceRow();
    runTask(service.updateMaintenanceMode(true));
    // Read from the table itself, to show that the switch is stored as text and not as a JSON
    // boolean.
    EXPECT_EQ(adminRows("system_settings", "value", {{"key", {{"_eq", "maintenance_mode"}}}})[0]["value"], "true");
    EXPECT_TRUE(runTask(service.getMaintenanceMode()).enabled);
    runTask(service.updateMaintenanceMode(false));
    EXPECT_EQ(adminRows("system_settings", "value", {{"key", {{"_eq", "maintenance_mode"}}}})[0]["value"], "false");

    runTask(service.toggleFeatureFlag(QString::fromStdString(flag), false));
    EXPECT_EQ(adminRow("feature_flags", flag, "enabled")["enabled"], false);
    // A well-formed id that was never inserted: an update that matches no row must be reported,
    // not pass as success.
    const std::string gone = test::expectThrows<ServiceException>(service.toggleFeatureFlag(QStringLiteral("f0000000-0000-4000-8000-0000000000ff"), true));
    EXPECT_NE(gone.find("no longer exists"), std::string::npos) << gone;
}

// Each administrator operation must throw for a coach, and the rows are then read back to show
// that the refused writes left no trace.
TEST_F(PlatformConsoleServicesTest, ACoachIsRefusedEveryAdministratorOperation) {
    const std::string flag = "f0000000-0000-4000-8000-000000000001";
    addFlag(flag, "templates", "Templates", std::nullopt, true);
    addMaintenanceRow();
    const std::string event = insertRow("security_events", {{"id", "e0000000-0000-4000-8000-000000000001"}, {"event_type", "sign_in_locked"}, {"severity", "high"}});
    // The rows are in place before the switch of user, so the refusals below come from the role
    // and not from missing data.
    signInAs(coachA);
    SystemSettingsService service = settings();
    AuditSecurityService audit(ClientSource(&svc::signedInClient));
    const QString alice = QString::fromStdString(coachA);
    EXPECT_THROW(runTask(service.getFeatureFlags()), std::exception);
    EXPECT_THROW(runTask(service.getSystemSettings()), std::exception);
    EXPECT_THROW(runTask(service.getMaintenanceMode()), std::exception);
    EXPECT_THROW(runTask(service.updateMaintenanceMode(true)), std::exception);
    EXPECT_THROW(runTask(service.toggleFeatureFlag(QString::fromStdString(flag), false)), std::exception);
    EXPECT_THROW(runTask(audit.getAuditLogs(std::nullopt, now(), 0, now().subtract(Duration::fromDays(30)))), std::exception);
    EXPECT_THROW(runTask(audit.getSecurityEvents(false)), std::exception);
    EXPECT_THROW(runTask(audit.getAuditStatistics(now(), now().subtract(Duration::fromDays(30)))), std::exception);
    EXPECT_THROW(runTask(audit.resolveSecurityEvent(QString::fromStdString(event), alice)), std::exception);
    // Nothing changed, and the public reads still answer.
    EXPECT_EQ(adminRow("feature_flags", flag, "enabled")["enabled"], true);
    EXPECT_EQ(adminRow("security_events", event, "resolved")["resolved"], false);
    EXPECT_FALSE(runTask(service.isUnderMaintenance()));
    // A failed public read would give an empty map, so finding the flag proves that the read
    // really answered.
    EXPECT_EQ(runTask(service.getFlagStates()), (std::map<QString, bool>{{"templates", true}}));
}

// Checks the page size, the offset, the action filter and the totals against a known set of
// entries.
TEST_F(PlatformConsoleServicesTest, TheTrailPagesTwentyAtATimeInsideTheWindow) {
    const DateTime end = now();
    const DateTime start = end.subtract(Duration::fromDays(30));
    // These 18 entries, from 1 to 18 hours old, and the two added next make 20, exactly one full
    // page.
    for (int i = 0; i < 18; ++i) addLog("update", "low", end.subtract(Duration::fromHours(i + 1)));
    addLog("bulkUpdate", "high", end.subtract(Duration::fromMinutes(30)));
    addLog("delete", "critical", end.subtract(Duration::fromMinutes(20)));
    addLog("update", "low", end.subtract(Duration::fromDays(31))); // outside the window
    AuditSecurityService audit(ClientSource(&svc::signedInClient));
    // The window's end is passed before its start, with the offset between them; swapping the two
    // dates would still compile.
    AuditLogPage first = runTask(audit.getAuditLogs(std::nullopt, end, 0, start));
    EXPECT_EQ(first.totalCount, 20);
    EXPECT_EQ(first.logs.size(), 20u);
    EXPECT_EQ(first.logs[0].action, AuditAction::delete_); // newest first
    // The 21st entry: the total must grow while the first page stays full.
    addLog("login", "low", end.subtract(Duration::fromMinutes(10)));
    first = runTask(audit.getAuditLogs(std::nullopt, end, 0, start));
    EXPECT_EQ(first.totalCount, 21);
    // The offset counts entries, not pages, so skipping 20 of 21 leaves one.
    const AuditLogPage second = runTask(audit.getAuditLogs(std::nullopt, end, 20, start));
    EXPECT_EQ(second.logs.size(), 1u);
    const AuditLogPage updates = runTask(audit.getAuditLogs(AuditAction::update, end, 0, start));
    EXPECT_EQ(updates.totalCount, 19); // bulkUpdate matches "update"
    // The total is 18 updates, one bulkUpdate, one delete and one login. The delete is the
    // critical entry and the bulkUpdate the high one; the entry 31 days old is in none of the
    // counts.
    const AuditStatistics stats = runTask(audit.getAuditStatistics(end, start));
    EXPECT_EQ(stats.at("totalLogs"), 21);
    EXPECT_EQ(stats.at("criticalLogs"), 1);
    EXPECT_EQ(stats.at("highLogs"), 1);
    EXPECT_EQ(stats.at("loginLogs"), 1);
    EXPECT_EQ(stats.at("deleteLogs"), 1);
    EXPECT_EQ(stats.at("unresolvedSecurityEvents"), 0);
}

// Follows a security event from the failed sign-ins that cause it to its resolution, checking who
// is recorded as the resolver.
TEST_F(PlatformConsoleServicesTest, WrongPasswordsLeaveAnEventThatTheServerResolvesInTheAdministratorsName) {
    insertUser(kAssistant, "Asa");
    server->putConfirmedUser(kAssistant, "asa@example.com", "Asa-password-1");
    // Five wrong passwords in a row lock the sign-in, and together they must leave one event, not
    // five.
    for (int i = 0; i < 5; ++i) signIn("asa@example.com", "Wrong-password-1");
    AuditSecurityService audit(ClientSource(&svc::signedInClient));
    SecurityEventPage open = runTask(audit.getSecurityEvents(false));
    ASSERT_EQ(open.totalCount, 1);
    EXPECT_EQ(open.events[0].eventType, "sign_in_locked");
    EXPECT_FALSE(open.events[0].resolved);
    const QString id = *open.events[0].id;
    // A forged resolver is replaced by the signed-in administrator.
    runTask(audit.resolveSecurityEvent(id, QString::fromStdString(coachA)));
    // Passing false asks for unresolved events only, so the event drops out here; nullopt below
    // asks for both kinds and finds it again.
    EXPECT_EQ(runTask(audit.getSecurityEvents(false)).totalCount, 0);
    const SecurityEventPage all = runTask(audit.getSecurityEvents(std::nullopt));
    ASSERT_EQ(all.events.size(), 1u);
    EXPECT_TRUE(all.events[0].resolved);
    // The coach's id was passed in, but the stored name must be that of the account that made the
    // request.
    EXPECT_EQ(all.events[0].resolvedBy, QString::fromStdString(adminAda));
    EXPECT_TRUE(all.events[0].resolvedAt);
}

} // namespace
} // namespace kv
