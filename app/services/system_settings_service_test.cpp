/*
 * Runs the public reads of the settings service over HTTP against a local development server. The
 * fixture starts a server for each test, mints a token for one user and builds a client whose
 * authorization callback reads that token. Tests write rows directly through the server and then
 * read them back through the service, or stop the server to see the fallbacks.
 */
#include "app/graphql/client.h"
#include "app/services/system_settings_service.h"
#include "devserver/devserver.h"
#include "platform/testing/run_task.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// The authorization callback is a plain function without access to the fixture, so the token is
// kept in a function-local static that SetUp overwrites for each test.
QString& settingsTestToken() {
    static QString token;
    return token;
}

QCoro::Task<QString> settingsTestAuth() { co_return QStringLiteral("Bearer ") + settingsTestToken(); }

class SystemSettingsServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<devserver::DevServer>();
        server->start();
        devserver::TokenSpec spec;
        spec.userId = "0a000000-0000-4000-8000-00000000000a";
        settingsTestToken() = QString::fromStdString(server->mintToken(spec));
        client = std::make_shared<GraphQLClient>(QUrl(server->graphqlUrl()), createGraphHttpClient(), &settingsTestAuth);
    }
    // Some tests have already stopped the server themselves, so this can be the second stop.
    void TearDown() override { server->stop(); }
    // A fatal assertion here leaves only this helper, not the calling test; the test still fails
    // but goes on to its next statement.
    void insertFlag(const Json& row) {
        Json r = server->execute("mutation($o: feature_flags_insert_input!) { insert_feature_flags_one(object: $o) { id } }",
                                 {{"o", row}});
        ASSERT_FALSE(r.contains("errors")) << r.dump();
    }

    std::unique_ptr<devserver::DevServer> server;
    std::shared_ptr<GraphQLClient> client;
};

TEST_F(SystemSettingsServiceTest, ReadsThePublicFlagRowsOverHttp) {
    SystemSettingsService service(client);
    // Read before the inserts, so the later result can come only from the rows added here.
    EXPECT_TRUE(test::runTask(service.getFlagStates()).empty());
    insertFlag({{"key", "templates"}, {"name", "Templates"}, {"enabled", false}});
    // Leaves "enabled" out on purpose; the flag must still appear in the map, as off.
    insertFlag({{"key", "load_management"}, {"name", "Load"}});
    insertFlag({{"key", "new_charts"}, {"name", "Charts"}, {"enabled", true}});
    const auto flags = test::runTask(service.getFlagStates());
    const std::map<QString, bool> expected{{"templates", false}, {"load_management", false}, {"new_charts", true}};
    EXPECT_EQ(flags, expected);
}

TEST_F(SystemSettingsServiceTest, AStoppedServerGivesAnEmptyMapAndTheFixedLogLine) {
    SystemSettingsService service(client);
    insertFlag({{"key", "templates"}, {"name", "Templates"}, {"enabled", false}});
    server->stop();
    // A message handler can't capture locals, so it reaches the list through a static pointer.
    static QStringList* sink = nullptr;
    QStringList logged;
    sink = &logged;
    auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { sink->push_back(m); });
    const auto flags = test::runTask(service.getFlagStates());
    // The old handler returns before the list goes out of scope, or later messages would be
    // written through a dangling pointer.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(flags.empty());
    EXPECT_TRUE(logged.contains("[SystemSettingsService] flag read failed, falling back to build defaults")) << logged.join("\n").toStdString();
}

TEST_F(SystemSettingsServiceTest, MaintenanceIsTheSettingsTextTrue) {
    SystemSettingsService service(client);
    EXPECT_FALSE(test::runTask(service.isUnderMaintenance())); // no row
    Json r = server->execute("mutation { insert_system_settings_one(object: {key: \"maintenance_mode\", value: \"true\"}) { id } }",
                             Json::object());
    ASSERT_FALSE(r.contains("errors")) << r.dump();
    EXPECT_TRUE(test::runTask(service.isUnderMaintenance()));
    // Differs from the accepted text only in case, which proves that the comparison is exact.
    server->execute("mutation { update_system_settings(where: {key: {_eq: \"maintenance_mode\"}}, _set: {value: \"TRUE\"}) { affected_rows } }",
                    Json::object());
    EXPECT_FALSE(test::runTask(service.isUnderMaintenance()));
    server->stop();
    EXPECT_FALSE(test::runTask(service.isUnderMaintenance()));
}

// Covers the null client, which both reads must turn into their fallback instead of dereferencing
// it.
TEST_F(SystemSettingsServiceTest, WithoutAClientItNeverFails) {
    EXPECT_FALSE(test::runTask(SystemSettingsService(nullptr).isUnderMaintenance()));
    SystemSettingsService service(nullptr);
    EXPECT_TRUE(test::runTask(service.getFlagStates()).empty());
}

} // namespace
} // namespace kv
