#pragma once

// Test fixture: one administration holder against the local backend, with the platform
// administrator Ada signed in.

#include "app/providers/admin/admin_test_support.h"
#include "app/services/service_test_support.h"
#include "platform/base/timer_source.h"
#include "platform/testing/pinned_timers.h"
#include "platform/testing/run_task.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kv::test {

// Ada signed in beside the coach Alice, and a container the fixture makes; the watches in `subs`
// and the container go before the backend.
class AdminContainerTest : public AdminSignedInTest {
protected:
    void TearDown() override {
        subs.clear();
        c.reset();
        AdminSignedInTest::TearDown();
    }
    std::unique_ptr<ProviderContainer> c;
    std::vector<ProviderSubscription> subs;
};

// `Provider` holds the notifier `N`; `Rows` is the member of its state with the listed rows.
template <class N, const NotifierProvider<N>& Provider, auto Rows>
class AdminHolderTest : public ServiceBackendTest {
protected:
    using State = typename N::State;

    bool seedsTwoCoaches() const override { return false; }
    void SetUp() override {
        ServiceBackendTest::SetUp();
        insertUser(devserver::test::adminAda, "Ada", 4);
        seedUsers();
        signInAsAdmin();
        c = adminContainer(devserver::test::adminAda);
    }
    // The users (and rows) a fixture adds beside Ada before the container is made.
    virtual void seedUsers() {}
    void TearDown() override {
        c.reset();
        TimerSource::setInstance(nullptr);
        ServiceBackendTest::TearDown();
    }
    N& holder() { return c->notifier(Provider); }
    const State& state() { return c->read(Provider); }
    void settled() { ASSERT_TRUE(waitUntil([this] { return !state().isLoading; }, 10000)); }
    // The first load, started by the holder itself.
    void started() {
        (void)state();
        ASSERT_TRUE(waitUntil([this] { return !(state().*Rows).empty() || state().error; }, 10000));
        settled();
    }
    std::set<std::string> shownIds() {
        std::set<std::string> out;
        for (const auto& r : state().*Rows) out.insert(r.id.toStdString());
        return out;
    }
    // The loads the holder starts from now on.
    ProviderSubscription countLoads(int& loads) {
        return c->listen(Provider, [&loads](const State* before, const State& next) {
            if (next.isLoading && !(before && before->isLoading)) ++loads;
        });
    }
    // The search's quiet time running out on the pinned clock: no load until its last
    // millisecond, then one.
    void expectOneLoadAfterQuietTime(PinnedTimers& clock, const int& loads) {
        clock.advance(299);
        test::settle(5);
        EXPECT_EQ(loads, 0);
        clock.advance(1);
        ASSERT_TRUE(waitUntil([&] { return loads == 1 && !state().isLoading; }, 10000));
        test::settle(5);
        EXPECT_EQ(loads, 1);
    }
    std::unique_ptr<ProviderContainer> c;
};

} // namespace kv::test
