/*
 * Checks when a container creates, rebuilds, notifies and drops holders, first for plain providers
 * and notifiers, then for families and asynchronous holders. The providers are constants shared by
 * the tests, but their state lives in the container that each test creates, so nothing carries
 * over except the global counters. flushDisposals drops unwatched holders at once, where otherwise
 * the event loop would have to turn. The asynchronous cases use short real timers, driven by
 * runTask and waitUntil.
 */
#include "platform/state/provider.h"
#include "platform/testing/run_task.h"

#include <QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <map>

namespace kv {
namespace {

// Raised by both counted and sumFamily, and set back to zero before each test.
int gBuilds = 0;
int gDisposed = 0;

const Provider<int> counted([](Ref& ref) {
    ++gBuilds;
    // Registered anew by each build, so gDisposed shows whether a dropped holder ran its
    // callbacks.
    ref.onDispose([] { ++gDisposed; });
    return 7;
});

class Counter : public Notifier<int> {
public:
    int build() override { return 0; }
    void increment() { setState(state() + 1); }
    // Finishes after a wait; touches the holder only when it is still there.
    QCoro::Task<void> incrementLater(int ms) {
        // Taken before the wait because the notifier is owned by its holder: once that is dropped,
        // this dangles. The guard is a local of the coroutine and can still be asked.
        auto alive = guard();
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(std::chrono::milliseconds(ms));
        co_await timer;
        if (!alive) co_return;
        setState(state() + 1);
    }
};
const NotifierProvider<Counter> counterProvider;
const NotifierProvider<Counter> keptCounterProvider(Lifetime::keepAlive);

// watch both reads the counter and makes this holder depend on it, so each counter update rebuilds
// the doubled value.
const Provider<int> doubledProvider([](Ref& ref) { return ref.watch(counterProvider) * 2; });

class ProviderTest : public ::testing::Test {
protected:
    void SetUp() override { gBuilds = gDisposed = 0; }
};

TEST_F(ProviderTest, CreatedOnFirstReadOnly) {
    ProviderContainer c;
    EXPECT_FALSE(c.exists(counted));
    EXPECT_EQ(gBuilds, 0);
    EXPECT_EQ(c.read(counted), 7);
    EXPECT_EQ(c.read(counted), 7);
    EXPECT_EQ(gBuilds, 1);
}

TEST_F(ProviderTest, DroppedWhenTheLastWatcherGoes) {
    ProviderContainer c;
    auto a = c.listen(counted, [](const int&) {});
    auto b = c.listen(counted, [](const int&) {});
    // Two watchers are open, so this flush must leave the holder alone, as must the next one with
    // b still listening.
    c.flushDisposals();
    a.close();
    c.flushDisposals();
    EXPECT_TRUE(c.exists(counted));
    b.close();
    c.flushDisposals();
    EXPECT_FALSE(c.exists(counted));
    EXPECT_EQ(gDisposed, 1);
    // Read again: built anew.
    EXPECT_EQ(c.read(counted), 7);
    EXPECT_EQ(gBuilds, 2);
}

TEST_F(ProviderTest, UnwatchedReadIsDroppedAtTheNextEventLoopTurn) {
    ProviderContainer c;
    // A read opens no subscription, so the holder is up for disposal from the start, yet it must
    // last until the event loop runs.
    c.read(counted);
    EXPECT_TRUE(c.exists(counted));
    EXPECT_TRUE(test::waitUntil([&] { return !c.exists(counted); }));
}

TEST_F(ProviderTest, KeepAliveProvidersAndLinksSurviveWithoutWatchers) {
    ProviderContainer c;
    // Nothing listens, so only the keepAlive lifetime can preserve the 1 across the flush; a
    // rebuilt counter would read 0.
    c.notifier(keptCounterProvider).increment();
    c.flushDisposals();
    EXPECT_EQ(c.read(keptCounterProvider), 1);

    KeepAliveLink link;
    // This provider has the default autoDispose lifetime, so the link alone holds it. The link is
    // handed out of the build so that the test can close it later.
    const Provider<int> linked([&link](Ref& ref) {
        link = ref.keepAlive();
        return 1;
    });
    c.read(linked);
    c.flushDisposals();
    EXPECT_TRUE(c.exists(linked));
    link.close();
    c.flushDisposals();
    EXPECT_FALSE(c.exists(linked));
}

TEST_F(ProviderTest, WatchRebuildsDependantsAndNotifiesEveryUpdate) {
    ProviderContainer c;
    std::vector<int> seen;
    auto sub = c.listen(doubledProvider, [&](const int* prev, const int& next) {
        // Packs both arguments into one number. The initial call has no previous value and gives
        // 0, the step from 0 to 2 gives 0 * 1000 + 2 = 2, and the step from 2 to 4 gives 2 * 1000
        // + 4 = 2004.
        seen.push_back(prev ? *prev * 1000 + next : next);
    }, true);
    c.notifier(counterProvider).increment();
    c.notifier(counterProvider).increment();
    EXPECT_EQ(seen, (std::vector<int>{0, 2, 2004}));
    // The same value again still notifies: updates are not filtered by ==.
    int notified = 0;
    // Opened without the immediate first call, so notified counts only the setState below. The
    // counter already stands at 2 after two increments.
    auto sub2 = c.listen(counterProvider, [&](const int&) { ++notified; });
    c.notifier(counterProvider).setState(2);
    EXPECT_EQ(notified, 1);
}

TEST_F(ProviderTest, DependencyIsKeptAliveByItsDependantAndDroppedAfterIt) {
    ProviderContainer c;
    {
        auto sub = c.listen(doubledProvider, [](const int&) {});
        c.flushDisposals();
        EXPECT_TRUE(c.exists(counterProvider));
    }
    // A single flush has to drop both: the counter loses its last watcher only when the doubled
    // holder goes, which happens during this same flush.
    c.flushDisposals();
    EXPECT_FALSE(c.exists(doubledProvider));
    EXPECT_FALSE(c.exists(counterProvider));
}

TEST_F(ProviderTest, InvalidateRebuildsTheHolderAndItsDependants) {
    ProviderContainer c;
    int base = 1;
    int dependantBuilds = 0;
    // Captures base by reference, so a rebuild picks up the new number while a cached value does
    // not.
    const Provider<int> source([&base](Ref&) { return base; }, Lifetime::keepAlive);
    const Provider<int> dependant([&](Ref& ref) {
        ++dependantBuilds;
        return ref.watch(source) + 100;
    });
    int last = 0;
    auto sub = c.listen(dependant, [&](const int& v) { last = v; }, true);
    EXPECT_EQ(last, 101);
    base = 5;
    // The dependant is being listened to, so the rebuild happens within this call: last is 5 + 100
    // = 105 with no read in between, and the dependant has been built exactly twice.
    c.invalidate(source);
    EXPECT_EQ(last, 105);
    EXPECT_EQ(dependantBuilds, 2);
    base = 6;
    // refresh invalidates and also returns the rebuilt value, and the dependant follows to 6 + 100
    // = 106.
    EXPECT_EQ(c.refresh(source), 6);
    EXPECT_EQ(last, 106);
}

TEST_F(ProviderTest, InvalidatedUnwatchedHolderRebuildsOnNextRead) {
    ProviderContainer c;
    int n = 0;
    const Provider<int> p([&n](Ref&) { return ++n; }, Lifetime::keepAlive);
    EXPECT_EQ(c.read(p), 1);
    c.invalidate(p);
    EXPECT_EQ(n, 1); // nothing watches it: lazy
    EXPECT_EQ(c.read(p), 2);
}

// Families: one holder per distinct argument.
class Named : public Notifier<QString>, public FamilyMember<QString> {
public:
    // arg() is usable here because the family's element sets it before the first build.
    QString build() override { return QStringLiteral("session ") + arg(); }
};
const NotifierProviderFamily<Named, QString> namedFamily;
// The argument can be any type with <, here a vector, which orders by its contents. Two separately
// built {1, 2} therefore mean the same holder.
const ProviderFamily<int, std::vector<int>> sumFamily([](Ref&, const std::vector<int>& v) {
    ++gBuilds;
    int s = 0;
    for (int x : v) s += x;
    return s;
});

TEST_F(ProviderTest, FamiliesKeepOneHolderPerArgument) {
    ProviderContainer c;
    auto a = c.listen(namedFamily(QStringLiteral("a")), [](const QString&) {});
    auto b = c.listen(namedFamily(QStringLiteral("b")), [](const QString&) {});
    EXPECT_EQ(c.read(namedFamily(QStringLiteral("a"))), QStringLiteral("session a"));
    EXPECT_EQ(c.read(namedFamily(QStringLiteral("b"))), QStringLiteral("session b"));
    // Changing the state of "a" must not reach "b", although both come from the same family
    // definition.
    c.notifier(namedFamily(QStringLiteral("a"))).setState(QStringLiteral("changed"));
    EXPECT_EQ(c.read(namedFamily(QStringLiteral("a"))), QStringLiteral("changed"));
    EXPECT_EQ(c.read(namedFamily(QStringLiteral("b"))), QStringLiteral("session b"));
    EXPECT_EQ(c.holderCount(), 2u);

    auto s1 = c.listen(sumFamily({1, 2}), [](const int&) {});
    auto s2 = c.listen(sumFamily({1, 2}), [](const int&) {});
    auto s3 = c.listen(sumFamily({3}), [](const int&) {});
    // Three listeners but two distinct arguments: {1, 2} is built once for s1 and s2, and {3} once
    // for s3.
    EXPECT_EQ(gBuilds, 2);
    EXPECT_EQ(c.read(sumFamily({1, 2})), 3);

    // Reaches each member through the address they share. The "changed" set by hand is lost, since
    // the rebuild computes the state from the argument again.
    c.invalidateFamily(namedFamily);
    EXPECT_EQ(c.read(namedFamily(QStringLiteral("a"))), QStringLiteral("session a"));
}

// Asynchronous holders.
QCoro::Task<int> slowValue(Ref ref) {
    auto alive = ref.guard();
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(5));
    co_await timer;
    if (!alive) co_return 0;
    co_return 42;
}
const FutureProvider<int> slowProvider(&slowValue);

QCoro::Task<int> failing(Ref) {
    // Suspends before throwing, so the holder is seen loading first and the error arrives through
    // settleAsync.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw std::runtime_error("backend down");
}
const FutureProvider<int> failingProvider(&failing);

// Never suspends, so its result is there as soon as the call returns: "abcd" gives 4.
QCoro::Task<int> lengthOf(Ref, QString text) { co_return int(text.size()); }
const FutureProviderFamily<int, QString> namedLengthFamily(QStringLiteral("lengthProvider"), &lengthOf);
const FutureProvider<int> namedSlowProvider(QStringLiteral("slowProvider"), &slowValue);

TEST_F(ProviderTest, NamedHoldersDescribeThemselvesWithTheirKey) {
    EXPECT_EQ(namedSlowProvider.describe(), QStringLiteral("slowProvider"));
    EXPECT_EQ(namedLengthFamily.name(), QStringLiteral("lengthProvider"));
    EXPECT_EQ(namedLengthFamily(QStringLiteral("abc")).describe(), QStringLiteral("lengthProvider(abc)"));
    EXPECT_TRUE(namedLengthFamily(QStringLiteral("abc")) == namedLengthFamily(QStringLiteral("abc")));
    EXPECT_FALSE(namedLengthFamily(QStringLiteral("abc")) == namedLengthFamily(QStringLiteral("abd")));
    // Both run slowValue, but each provider has its own definition, and identity comes from the
    // definition rather than from the function or the name.
    EXPECT_FALSE(namedSlowProvider == slowProvider);
    ProviderContainer c;
    EXPECT_EQ(test::runTask(c.future(namedLengthFamily(QStringLiteral("abcd")))), 4);
}

TEST_F(ProviderTest, FutureProviderGoesFromLoadingToDataOrError) {
    ProviderContainer c;
    std::vector<QString> states;
    // The final true delivers the current state at once, which is how the loading state gets
    // recorded ahead of the data.
    auto sub = c.listen(slowProvider, [&](const AsyncValue<int>& v) { states.push_back(v.toString()); }, true);
    EXPECT_TRUE(c.read(slowProvider).isLoading());
    EXPECT_EQ(test::runTask(c.future(slowProvider)), 42);
    EXPECT_EQ(states, (std::vector<QString>{"AsyncLoading()", "AsyncData()"}));
    EXPECT_EQ(*c.read(slowProvider).valueOrNull(), 42);

    // A refresh shows loading while keeping the last value.
    c.invalidate(slowProvider);
    // The listener makes the rebuild start during invalidate, so this read already sees the new
    // loading state, with 42 carried over from the last one.
    auto refreshing = c.read(slowProvider);
    EXPECT_TRUE(refreshing.isRefreshing());
    EXPECT_EQ(*refreshing.valueOrNull(), 42);

    // Keeps the holder watched while runTask turns the event loop; without a watcher it could be
    // dropped, and the reads below would start a new build instead of seeing the error.
    auto fsub = c.listen(failingProvider, [](const AsyncValue<int>&) {});
    EXPECT_THROW(test::runTask(c.future(failingProvider)), std::runtime_error);
    EXPECT_TRUE(c.read(failingProvider).hasError());
    EXPECT_EQ(c.read(failingProvider).errorText(), QStringLiteral("backend down"));
}

class Loader : public AsyncNotifier<QString> {
public:
    // Static because the notifier is destroyed with its holder, and the test has to look at the
    // count after that.
    static int finished;
    QCoro::Task<QString> build() override {
        auto alive = buildGuard();
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        // Must come before anything else that follows the wait, since the holder may be dropped or
        // rebuilt by then. The empty string is not installed: settleAsync discards the outcome of
        // such a build.
        if (!alive) co_return QString();
        ++finished;
        co_return QStringLiteral("loaded");
    }
};
int Loader::finished = 0;
const AsyncNotifierProvider<Loader> loaderProvider;

TEST_F(ProviderTest, OperationFinishingAfterItsHolderWasDroppedTouchesNothing) {
    Loader::finished = 0;
    ProviderContainer c;
    {
        auto sub = c.listen(loaderProvider, [](const AsyncValue<QString>&) {});
        EXPECT_TRUE(c.read(loaderProvider).isLoading());
    }
    c.flushDisposals();
    EXPECT_FALSE(c.exists(loaderProvider));
    QCoreApplication::processEvents();
    // The condition is never true, so this simply runs the event loop for 30 ms, well past the 5
    // ms sleep of the abandoned build.
    test::waitUntil([] { return false; }, 30); // let the timer fire
    EXPECT_EQ(Loader::finished, 0);
    EXPECT_FALSE(c.exists(loaderProvider));

    // A notifier operation after the holder went.
    int seen = 0;
    // Held by pointer so that the subscription can be ended in the middle of the test, while the
    // operation is still waiting.
    auto sub = std::make_unique<ProviderSubscription>(c.listen(counterProvider, [&](const int&) { ++seen; }));
    // The coroutine starts at once, so its guard is taken and its timer is running before the
    // subscription ends.
    auto op = c.notifier(counterProvider).incrementLater(5);
    sub.reset();
    c.flushDisposals();
    EXPECT_FALSE(c.exists(counterProvider));
    // Lets the operation finish after its holder is gone. It must return quietly, without
    // notifying the listener or bringing the holder back.
    test::runTask(std::move(op));
    EXPECT_EQ(seen, 0);
    EXPECT_FALSE(c.exists(counterProvider));
}

TEST_F(ProviderTest, RebuiltAsyncHolderIgnoresTheOlderBuild) {
    ProviderContainer c;
    int builds = 0;
    // The replacement runs the same coroutine but is still reached through slowProvider, so the
    // listener and invalidate below act on the overridden holder.
    c.overrideWith(slowProvider, FutureProvider<int>(&slowValue));
    auto sub = c.listen(slowProvider, [&](const AsyncValue<int>& v) {
        // Loading states have no value here, because the first build is replaced before it
        // delivers one. Only an installed result counts, so a first build that got through would
        // make it 2.
        if (v.hasValue()) ++builds;
    });
    c.invalidate(slowProvider); // a second build starts; the first one's result is dropped
    EXPECT_EQ(test::runTask(c.future(slowProvider)), 42);
    // Leaves time for the timers of both builds to fire, so a late result from the first would
    // show up in the count.
    test::waitUntil([] { return false; }, 30);
    EXPECT_EQ(builds, 1);
}

TEST_F(ProviderTest, OverridesReplaceTheBuild) {
    ProviderContainer c;
    c.overrideWith(counted, Provider<int>([](Ref&) { return 99; }));
    EXPECT_EQ(c.read(counted), 99);
    // The override replaces the build altogether: the original function does not run even once.
    EXPECT_EQ(gBuilds, 0);
}

TEST_F(ProviderTest, RefListenFollowsAnotherHolderUntilRebuilt) {
    ProviderContainer c;
    std::vector<int> heard;
    const Provider<int> listener([&heard](Ref& ref) {
        // Unlike watch, listen does not make this holder depend on the counter, so an increment
        // calls the callback without a rebuild.
        ref.listen(keptCounterProvider, [&heard](const int& v) { heard.push_back(v); });
        return 0;
    }, Lifetime::keepAlive);
    c.read(listener);
    c.notifier(keptCounterProvider).increment();
    c.invalidate(listener);
    c.read(listener); // rebuilt: the old listener is closed, a new one opened
    c.notifier(keptCounterProvider).increment();
    // The second increment is heard once. Had the listener from the first build stayed open, the
    // list would be 1, 2, 2.
    EXPECT_EQ(heard, (std::vector<int>{1, 2}));
}

TEST_F(ProviderTest, ContainerIsFoundFromDescendants) {
    ProviderContainer c;
    QObject root;
    QObject child(&root);
    c.attachTo(&root);
    // The container is attached to root only, so the lookup has to climb from child to its parent.
    // stranger has no parent and finds nothing.
    EXPECT_EQ(ProviderContainer::of(&child), &c);
    QObject stranger;
    EXPECT_EQ(ProviderContainer::of(&stranger), nullptr);
}

} // namespace
} // namespace kv
