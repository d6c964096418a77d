// The sport options offered to the signed-in user, against the local backend.
#include "app/providers/auth/onboarding_providers.h"
#include "app/providers/auth_providers.h"
#include "app/providers/preferred_sports_provider.h"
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
