/*
 * Inserts rows into a local backend through GraphQL mutations and then runs holders to completion
 * through a container made anew for each test. The ids returned by session and player feed row and
 * attend, which tie the two together. signInHolder sets the user on both sides, and value or
 * errorOf then waits for one holder's outcome. Inserts bypass the container, so rows belong in
 * place before the holder that loads them is first read.
 */
#pragma once
// Fixture of the player load holder tests: the local backend with the coach's sessions, players
// and their rows, and a container whose holders reach it.

#include "app/models/user_model.h"
#include "app/providers/auth_providers.h"
#include "app/providers/preferences_provider.h"
#include "platform/storage/preferences_store.h"
#include "app/services/service_test_support.h"
#include "platform/base/clock.h"
#include "platform/state/provider.h"

#include <memory>

namespace kv::test {

class PlayerLoadBackendTest : public ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        c = std::make_unique<ProviderContainer>();
        // The in-memory store replaces the preferences holder before a test can read anything, so
        // no preference outlives its test.
        std::shared_ptr<PreferencesStore> store = std::make_shared<InMemoryPreferencesStore>();
        c->overrideWith(preferencesStoreProvider,
                        Provider<std::shared_ptr<PreferencesStore>>([store](Ref&) { return store; }, Lifetime::keepAlive));
    }
    void TearDown() override {
        // The container goes first, so its holders are gone before the base fixture takes the
        // backend down.
        c.reset();
        ServiceBackendTest::TearDown();
    }

    std::string insertId(const std::string& table, const Json& object) {
        // The table name builds both the input type and the mutation field, so it must be spelled
        // exactly as in the schema; the values travel as the variable o.
        const Json d = seed("mutation($o: " + table + "_insert_input!) { insert_" + table + "_one(object: $o) { id } }", {{"o", object}});
        return d["insert_" + table + "_one"]["id"].get<std::string>();
    }
    // A session of coach A dated `hoursAgo` hours before now.
    std::string session(double hoursAgo, const char* activity = "training") {
        // Fractions of an hour work, cut to whole seconds: 1.5 becomes 5400 seconds.
        const DateTime at = Clock::instance().now().toUtc().subtract(Duration::fromSeconds(int64_t(hoursAgo * 3600)));
        return insertId("sessions", {{"name", "S"}, {"user_id", devserver::test::coachA}, {"activity", activity},
                                     {"date", at.toIso8601String().toStdString()}});
    }
    std::string player(const char* name = "P") {
        return insertId("players", {{"first_name", name}, {"coach_id", devserver::test::coachA}});
    }
    // The player's full-session row of the session, with the given metrics.
    void row(const std::string& sessionId, const std::string& playerId, Json metrics = Json::object()) {
        // Both ids are written last and replace any the caller put in metrics.
        metrics["session_id"] = sessionId;
        metrics["player_id"] = playerId;
        insertId("session_data", metrics);
    }
    void attend(const std::string& sessionId, const std::string& playerId, const Json& category) {
        insertId("session_players", {{"session_id", sessionId}, {"player_id", playerId}, {"category_at_session", category}});
    }
    void signInHolder(const std::string& userId) {
        signInAs(userId);
        c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", userId}, {"role_id", 2}}));
    }

    template <typename P>
    typename P::ValueType value(const P& provider) {
        return runTask(c->future(provider), 30000);
    }
    template <typename P>
    std::string errorOf(const P& provider) {
        try {
            runTask(c->future(provider), 30000);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    }

    static QString q(const std::string& s) { return QString::fromStdString(s); }

    std::unique_ptr<ProviderContainer> c;
};

} // namespace kv::test
