/*
 * Gives each holder test a container wired to the local backend and records what its holders do.
 * Requests are counted by a token source wrapped around the base fixture's own, and each state of
 * a held provider adds one word to a shared list. Tests sign a user in, hold providers, wait for
 * them to settle, and then compare texts, states and counts. SetUp and TearDown can run several
 * times within one test, so SetUp builds all of this state anew.
 */
#pragma once
// Fixture of the team and roster holder tests: the local backend with two coaches' teams and
// players, a container whose preferences live in memory, and a count of the requests sent.

#include "app/models/team_model.h"
#include "app/models/user_model.h"
#include "app/providers/auth_providers.h"
#include "app/providers/preferences_provider.h"
#include "app/services/service_test_support.h"
#include "platform/storage/preferences_store.h"

#include <QStringList>

namespace kv::test {

// Hands out the fixture's tokens and counts them: every request through the client takes one.
class CountingTokens final : public AuthSessionSource {
public:
    explicit CountingTokens(std::shared_ptr<AuthSessionSource> inner) : inner_(std::move(inner)) {}
    QCoro::Task<AuthSession> fetchAuthSession(bool forceRefresh) override {
        // Counted before the inner source is asked, so a fetch that fails counts as well.
        ++fetches;
        // The local copy keeps the inner source alive across the wait, even if this object is
        // destroyed meanwhile.
        std::shared_ptr<AuthSessionSource> inner = inner_;
        co_return co_await inner->fetchAuthSession(forceRefresh);
    }
    int fetches = 0;

private:
    std::shared_ptr<AuthSessionSource> inner_;
};

class TeamsBackendTest : public ServiceBackendTest {
protected:
    void SetUp() override {
        using namespace devserver::test;
        ServiceBackendTest::SetUp();
        kinds.clear();
        // Wraps the source in auth, so the base SetUp has to run first. A new wrapper also starts
        // the count at zero.
        tokens = std::make_shared<CountingTokens>(auth);
        AuthSessionSource::setInstance(tokens);
        store = std::make_shared<InMemoryPreferencesStore>();
        c = std::make_unique<ProviderContainer>();
        // Held as the interface type that the provider returns; the lambda's copy shares ownership
        // of the store with the fixture.
        std::shared_ptr<PreferencesStore> shared = store;
        c->overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>(
                                                      [shared](Ref&) { return shared; }, Lifetime::keepAlive));
        insertRow("teams", {{"id", teamA}, {"name", "Zebras"}, {"sport", "rugby"}, {"coach_user_id", coachA}});
        insertRow("teams", {{"id", teamAnts}, {"name", "Ants"}, {"coach_user_id", coachA}});
        insertRow("teams", {{"id", teamB}, {"name", "Bears"}, {"coach_user_id", coachB}});
        insertRow("teams", {{"id", teamGeneric}, {"name", "Generic"}, {"is_generic", true}});
        insertRow("players", {{"id", playerA1}, {"first_name", "Ann"}, {"last_name", "Archer"}, {"coach_id", coachA}});
        // Tied to coach A as creator rather than through coach_id, and in no team yet, so tests
        // can add this player to one.
        insertRow("players", {{"id", playerA2}, {"first_name", "Ben"}, {"last_name", "Baker"}, {"created_by_user_id", coachA}});
        insertRow("players", {{"id", playerB1}, {"first_name", "Cid"}, {"last_name", "Cole"}, {"coach_id", coachB}});
        insertRow("players", {{"id", genericPlayer}, {"first_name", "Gus"}, {"last_name", "Generic"}, {"is_generic", true}});
        insertRow("team_players", {{"id", memberA1}, {"team_id", teamA}, {"player_id", playerA1}, {"jersey_number", "7"}});
        insertRow("team_players", {{"team_id", teamB}, {"player_id", playerB1}});
    }
    void TearDown() override {
        // The subscriptions came from the container and their callbacks write into this fixture,
        // so they go before the container does.
        subs.clear();
        c.reset();
        ServiceBackendTest::TearDown();
    }

    // The holders' user (and the token the requests carry).
    void signInHolder(const std::string& userId) {
        // The token changes before the user does: setting the user makes holders load again, and
        // those requests must already carry the new identity.
        signInAs(userId);
        c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", userId}, {"role_id", 2}}));
    }
    // Clears the user state alone and leaves the token source as it was.
    void signOutHolder() { c->notifier(userStateProvider).set(std::nullopt); }

    // Watches the holder as a screen would, noting the kind of every state it passes through.
    template <typename P>
    void hold(const P& provider) {
        // All held providers write into the same list, in order of arrival. A test that checks
        // kinds clears it first.
        subs.push_back(c->listen(provider, [this](const typename P::State& s) { kinds.push_back(kindText(s)); }));
    }
    template <typename P>
    typename P::State settled(const P& provider, int timeoutMs = 15000) {
        // A timeout marks the test as failed but does not stop it; the state is returned as it
        // then is.
        EXPECT_TRUE(waitUntil([&] { return !c->read(provider).isLoading(); }, timeoutMs));
        return c->read(provider);
    }
    template <typename S>
    static std::string kindText(const S& s) {
        // States without isLoading, such as the plain bool of the busy flag, are noted as "value".
        if constexpr (requires { s.isLoading(); }) return s.isLoading() ? "loading" : s.hasError() ? "error" : "data";
        else return "value";
    }
    // "loading", "error: <text>" or "data: <names>" of a team list.
    static std::string describe(const AsyncValue<std::vector<TeamModel>>& s) {
        if (s.isLoading()) return "loading";
        if (s.hasError()) return "error: " + s.errorText().toStdString();
        QStringList names;
        for (const TeamModel& t : s.requireValue()) names << t.name.value_or(QStringLiteral("?"));
        return "data: " + names.join(QStringLiteral(", ")).toStdString();
    }
    int requests() const { return tokens->fetches; }

    inline static const std::string teamAnts = "1d000000-0000-4000-8000-00000000000d";
    inline static const std::string genericPlayer = "2c000000-0000-4000-8000-0000000000c1";
    inline static const std::string memberA1 = "5a000000-0000-4000-8000-0000000000a1";

    std::shared_ptr<CountingTokens> tokens;
    std::shared_ptr<InMemoryPreferencesStore> store;
    std::unique_ptr<ProviderContainer> c;
    std::vector<ProviderSubscription> subs;
    std::vector<std::string> kinds;
};

} // namespace kv::test
