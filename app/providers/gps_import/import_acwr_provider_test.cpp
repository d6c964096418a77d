/*
 * Checks the at-risk provider against a local backend with real rows instead of canned answers.
 * The fixture starts the server, points the session data service at it and inserts players whose
 * recent and older loads give known risk levels. The tests then cover the filtering, a failing
 * check among good ones, the empty list, and the keying by list object.
 */
#include "app/providers/gps_import/import_acwr_provider.h"
#include "app/providers/load_management/load_management_provider.h"

#include "app/graphql/http/graph_http_client.h"
#include "app/services/backend_rows_test_support.h"
#include "app/providers/service_providers.h"
#include "app/services/client_source.h"
#include "app/services/session_data_service.h"
#include "devserver/devserver.h"
#include "platform/base/clock.h"
#include "platform/testing/run_task.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kv {
namespace {

// The client gets its authorization value from a coroutine, so the ready token is wrapped in one.
QCoro::Task<QString> atRiskBearer(QString token) { co_return QStringLiteral("Bearer ") + token; }

// Players with load rows 2 and 20 days back, on the local backend.
class ImportedPlayersAtRiskTest : public ::testing::Test {
protected:
    // The order matters: the server must run before its address and token are used, and both
    // sessions must exist before player() refers to their ids.
    void SetUp() override {
        server = std::make_unique<devserver::DevServer>();
        server->start();
        devserver::TokenSpec spec;
        spec.userId = coach;
        spec.allowedRoles = {"coach"};
        const QString token = QString::fromStdString(server->mintToken(spec));
        auto client = std::make_shared<GraphQLClient>(QUrl(server->graphqlUrl()), createGraphHttpClient(),
                                                      [token] { return atRiskBearer(token); });
        // Done before anything is read from the container, so the first load check already uses
        // the client for the local backend.
        container.overrideWith(sessionDataServiceProvider,
                               Provider<std::shared_ptr<SessionDataService>>(
                                   [client](Ref&) { return std::make_shared<SessionDataService>(fixedClient(client)); }));
        // Session dates are counted back from the current time, so the rows stay 2 and 20 days old
        // whenever the test runs.
        const DateTime now = Clock::instance().now().toUtc();
        recent = insert("sessions", {{"name", "Recent"}, {"user_id", coach},
                                     {"date", now.subtract(Duration::fromDays(2)).toIso8601String().toStdString()}});
        older = insert("sessions", {{"name", "Older"}, {"user_id", coach},
                                    {"date", now.subtract(Duration::fromDays(20)).toIso8601String().toStdString()}});
        high = player("High", 1000, 100);     // 1000 / (1100 / 4) = 3.6
        elevated = player("Elevated", 538, 1000); // 538 / (1538 / 4) = 1.4
        // 2000 / (2100 / 4) is about 3.8, a second high-risk player, so the result must hold more
        // than one id.
        highToo = player("Higher", 2000, 100);
        // Has no session_data rows at all, which is the insufficient-data case.
        none = insert("players", {{"first_name", "New"}, {"coach_id", coach}});
    }
    void TearDown() override { server->stop(); }

    std::string insert(const std::string& table, const Json& object) { return test::insertedId(*server, table, object); }
    // Gives the player one row in each session, so the recent load and the total are set by the
    // two arguments alone.
    QString player(const char* name, double recentHmld, double olderHmld) {
        const std::string id = insert("players", {{"first_name", name}, {"coach_id", coach}});
        insert("session_data", {{"session_id", recent}, {"player_id", id}, {"hmld_distance_m", recentHmld}});
        insert("session_data", {{"session_id", older}, {"player_id", id}, {"hmld_distance_m", olderHmld}});
        return QString::fromStdString(id);
    }

    const std::string coach = "7a1d2c3e-0000-4000-8000-00000000c0a1";
    std::unique_ptr<devserver::DevServer> server;
    ProviderContainer container;
    std::string recent, older;
    QString high, elevated, highToo;
    std::string none;
};

TEST_F(ImportedPlayersAtRiskTest, HighRiskPlayersOnly) {
    // Pins each player's own level first, so a wrong list further down points to the filtering and
    // not to the loads.
    EXPECT_EQ(test::runTask(container.future(playerACWRProvider(high)))["risk_level"], "HIGH_RISK");
    EXPECT_EQ(test::runTask(container.future(playerACWRProvider(elevated)))["risk_level"], "ELEVATED_RISK");
    const Json noData = test::runTask(container.future(playerACWRProvider(QString::fromStdString(none))));
    EXPECT_EQ(noData["risk_level"], "INSUFFICIENT_DATA");
    EXPECT_EQ(noData.size(), 8u);

    // A player id the backend refuses fails that check only.
    const auto ids = std::make_shared<const std::vector<QString>>(
        std::vector<QString>{high, QStringLiteral("not-a-uuid"), elevated, QString::fromStdString(none), highToo});
    std::vector<QString> atRisk = test::runTask(container.future(importedPlayersAtRiskProvider(ids)));
    // Ids arrive in the order the checks end, which can vary, so both sides are sorted before
    // comparing.
    std::sort(atRisk.begin(), atRisk.end());
    std::vector<QString> want{high, highToo};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(atRisk, want);
}

TEST_F(ImportedPlayersAtRiskTest, EmptyListAndListIdentity) {
    const auto empty = std::make_shared<const std::vector<QString>>();
    EXPECT_TRUE(test::runTask(container.future(importedPlayersAtRiskProvider(empty))).empty());

    const auto ids = std::make_shared<const std::vector<QString>>(std::vector<QString>{high});
    const auto sameIds = std::make_shared<const std::vector<QString>>(std::vector<QString>{high});
    // Keeps a listener on the holder for the rest of the test, so the later read meets the
    // finished value.
    auto watch = container.listen(importedPlayersAtRiskProvider(ids), [](const AsyncValue<std::vector<QString>>&) {});
    EXPECT_EQ(test::runTask(container.future(importedPlayersAtRiskProvider(ids))), std::vector<QString>{high});
    // The same list object reaches the same holder, which has its value; an equal list is another.
    EXPECT_TRUE(container.read(importedPlayersAtRiskProvider(ids)).hasValue());
    // Has to precede the read of sameIds, since that read creates the holder.
    EXPECT_FALSE(container.exists(importedPlayersAtRiskProvider(sameIds)));
    EXPECT_TRUE(container.read(importedPlayersAtRiskProvider(sameIds)).isLoading());
    // The equal list runs its own check and comes to the same answer.
    EXPECT_EQ(test::runTask(container.future(importedPlayersAtRiskProvider(sameIds))), std::vector<QString>{high});
}

} // namespace
} // namespace kv
