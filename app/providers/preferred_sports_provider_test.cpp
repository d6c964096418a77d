// The sport options offered to the signed-in user, against the local backend.
#include "app/providers/auth/onboarding_providers.h"
#include "app/services/client_source.h"
#include "app/providers/auth_providers.h"
#include "app/providers/preferred_sports_provider.h"
#include "app/services/preferences_service.h"
#include "app/services/service_test_support.h"

namespace kv {
namespace {

using namespace devserver::test;

QStringList sportValues(const std::vector<SportOptionModel>& options) {
    QStringList out;
    for (const SportOptionModel& o : options) out << o.value;
    return out;
}

class FilteredSportOptionsTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        for (const auto& [value, title] : {std::pair{"rugby", "Rugby"}, {"soccer", "Soccer"}, {"hockey", "Hockey"}})
            insertRow("sports_enum", {{"value", value}, {"title", title}});
    }
    // The options once both loads are done.
    QStringList offered(ProviderContainer& c) {
        ProviderSubscription keep = c.listen(filteredSportOptionsProvider, [](const std::vector<SportOptionModel>&) {});
        test::waitUntil([&] {
            return !c.read(sportOptionStateProvider).isLoading() && !c.read(preferredSportsProvider).isLoading();
        }, 10000);
        return sportValues(c.read(filteredSportOptionsProvider));
    }
};

TEST_F(FilteredSportOptionsTest, AllOptionsUntilSomeArePreferred) {
    ProviderContainer c;
    c.notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}}));
    EXPECT_EQ(offered(c).size(), 3);
    // Only the preferred ones, in the options' order; a preferred sport without an option is left out.
    for (const char* v : {"hockey", "netball", "rugby"}) insertRow("user_preferred_sports", {{"user_id", coachA}, {"sport_value", v}});
    ProviderContainer again;
    again.notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}}));
    EXPECT_EQ(offered(again), QStringList({"rugby", "hockey"}));
}

TEST_F(FilteredSportOptionsTest, NoneWhileTheOptionsCannotBeLoaded) {
    signOut();
    ProviderContainer c;
    EXPECT_TRUE(offered(c).isEmpty());
    EXPECT_TRUE(c.read(sportOptionStateProvider).hasError());
}

} // namespace
} // namespace kv

namespace kv {
namespace {

using namespace devserver::test;

// The preferred sports of a user as stored, in insertion order.
class PreferredSportsSaveTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        for (const auto& [value, title] : {std::pair{"rugby", "Rugby"}, {"soccer", "Soccer"}, {"hockey", "Hockey"}})
            insertRow("sports_enum", {{"value", value}, {"title", title}});
    }
    QStringList stored(const std::string& user) {
        QStringList out;
        for (const Json& r : adminRows("user_preferred_sports", "sport_value", {{"user_id", {{"_eq", user}}}}))
            out << QString::fromStdString(r["sport_value"].get<std::string>());
        out.sort();
        return out;
    }
    QStringList held(ProviderContainer& c) {
        QStringList out;
        if (const auto* list = c.read(preferredSportsProvider).valueOrNull())
            for (const UserPreferredSportModel& p : *list) out << p.sport_value;
        out.sort();
        return out;
    }
};

TEST_F(PreferredSportsSaveTest, ASaveReplacesTheRowsAndReloadsTheHolder) {
    insertRow("user_preferred_sports", {{"user_id", coachA}, {"sport_value", "hockey"}});
    insertRow("user_preferred_sports", {{"user_id", coachB}, {"sport_value", "rugby"}});
    ProviderContainer c;
    c.notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}}));
    ProviderSubscription keep = c.listen(filteredSportOptionsProvider, [](const std::vector<SportOptionModel>&) {});
    // Both loads: the filtered options read the sport options as well as the preferred rows.
    ASSERT_TRUE(test::waitUntil([&] {
        return !c.read(preferredSportsProvider).isLoading() && !c.read(sportOptionStateProvider).isLoading();
    }, 10000));
    EXPECT_EQ(held(c), QStringList({"hockey"}));
    struct Case {
        QStringList save;
        QStringList after;
        QStringList offered; // the filtered options, in the backend's order
    } cases[] = {
        {{"soccer", "rugby"}, {"rugby", "soccer"}, {"rugby", "soccer"}},
        {{}, {}, {"rugby", "soccer", "hockey"}}, // an empty selection deletes every row: all sports again
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.save.join(',').toStdString());
        test::runTask(c.notifier(preferredSportsProvider).setPreferredSports(k.save));
        EXPECT_EQ(stored(coachA), k.after);
        EXPECT_EQ(held(c), k.after); // reloaded before the save returned
        EXPECT_EQ(sportValues(c.read(filteredSportOptionsProvider)), k.offered);
    }
    EXPECT_EQ(stored(coachB), QStringList({"rugby"})); // another user's rows stay
}

TEST_F(PreferredSportsSaveTest, WithoutAUserNothingIsStoredAndTheSaveFails) {
    ProviderContainer c;
    ProviderSubscription keep = c.listen(preferredSportsProvider, [](const AsyncValue<std::vector<UserPreferredSportModel>>&) {});
    std::string text;
    try {
        test::runTask(c.notifier(preferredSportsProvider).setPreferredSports({"rugby"}));
    } catch (const std::exception& e) {
        text = e.what();
    }
    EXPECT_EQ(text, "User not authenticated");
    EXPECT_TRUE(stored(coachA).isEmpty());
}

// The row rules pin the rows to the token's user, whatever user id the request names.
TEST_F(PreferredSportsSaveTest, AnotherUsersIdStoresNothingForThem) {
    insertRow("user_preferred_sports", {{"user_id", coachB}, {"sport_value", "rugby"}});
    PreferredSportsService service(ClientSource(&svc::signedInClient));
    try {
        test::runTask(service.replacePreferredSports({"hockey"}, QString::fromStdString(coachB)));
    } catch (const std::exception&) {
        // refused outright is as good as pinned
    }
    EXPECT_EQ(stored(coachB), QStringList({"rugby"}));
    for (const Json& r : adminRows("user_preferred_sports", "user_id", {{"sport_value", {{"_eq", "hockey"}}}}))
        EXPECT_EQ(r["user_id"], coachA);
}

} // namespace
} // namespace kv
