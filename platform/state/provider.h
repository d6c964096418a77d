#pragma once

// The reactive state container.
//
// A provider is a definition (how to build a value) with an identity; its value lives in a
// ProviderContainer, created when first read. Holders that nothing watches or listens to are
// dropped at the next turn of the event loop unless kept alive. A family gives one holder per
// distinct argument. Every state change notifies: updates are never filtered by operator==.
//
//   inline const Provider<int> doubled([](Ref& ref) { return ref.watch(counter) * 2; });
//   auto sub = container.listen(doubled, [](const int& v) { ... }, /*fireImmediately*/ true);
//
// Asynchronous work (FutureProvider, AsyncNotifier, notifier operations) must check a
// LivenessGuard taken before its first co_await after every co_await, and stop without
// touching the holder when the guard says the holder was dropped.

#include "platform/state/notifier_provider.h"
#include "platform/state/provider_core.h"

#include <QCoroTask>
#include <QString>
#include <coroutine>
#include <functional>
#include <memory>

namespace kv {

// Families of plain and future providers: one holder per distinct argument (ordered by <).
template <typename T, typename A>
class ProviderFamily {
public:
    explicit ProviderFamily(std::function<T(Ref&, const A&)> build, Lifetime lifetime = Lifetime::autoDispose)
        : build_(std::make_shared<std::function<T(Ref&, const A&)>>(std::move(build))), lifetime_(lifetime) {}
    Provider<T> operator()(A arg) const {
        auto b = build_;
        return Provider<T>(build_, [b](Ref& r, const ProviderKey& k) { return (*b)(r, detail::argOf<A>(k)); },
                           lifetime_, std::make_shared<TypedFamilyArg<A>>(std::move(arg)));
    }
    const void* origin() const { return build_.get(); }

private:
    std::shared_ptr<std::function<T(Ref&, const A&)>> build_;
    Lifetime lifetime_;
};

template <typename T, typename A>
class FutureProviderFamily {
public:
    using Fn = QCoro::Task<T> (*)(Ref, A);
    explicit FutureProviderFamily(Fn build, Lifetime lifetime = Lifetime::autoDispose)
        : build_(std::make_shared<Fn>(build)), lifetime_(lifetime) {}
    // A family whose members carry its name.
    FutureProviderFamily(QString name, Fn build, Lifetime lifetime = Lifetime::autoDispose)
        : build_(std::make_shared<Fn>(build)), lifetime_(lifetime), name_(std::move(name)) {}
    FutureProvider<T> operator()(A arg) const {
        Fn fn = *build_;
        return FutureProvider<T>(
            build_, [fn](Ref r, const ProviderKey& k) { return fn(std::move(r), detail::argOf<A>(k)); }, lifetime_,
            std::make_shared<TypedFamilyArg<A>>(std::move(arg)), name_);
    }
    const void* origin() const { return build_.get(); }
    const QString& name() const { return name_; }

private:
    std::shared_ptr<Fn> build_;
    Lifetime lifetime_;
    QString name_;
};

// ---- waiting for asynchronous holders -------------------------------------------------------

namespace detail {
// Resumes the awaiting coroutine on the next change of a holder (queued, never re-entrantly).
struct NextChangeAwaiter {
    ProviderContainer* container;
    std::function<ProviderSubscription(std::function<void()>)> subscribe;
    std::shared_ptr<ProviderSubscription> sub = std::make_shared<ProviderSubscription>();
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h);
    void await_resume() noexcept { sub->close(); }
};
} // namespace detail

template <typename P>
QCoro::Task<typename P::ValueType> ProviderContainer::future(P provider) {
    using S = typename P::State;
    auto alive = std::weak_ptr<bool>(alive_);
    ProviderContainer* self = this;
    // Keeps the holder alive while waiting.
    ProviderSubscription hold = self->listen(provider, [](const S&) {});
    for (;;) {
        if (alive.expired()) throw StateError("container disposed while waiting");
        const S& current = self->read(provider);
        if (!current.isLoading()) co_return current.requireValue();
        detail::NextChangeAwaiter awaiter{self, [self, provider](std::function<void()> wake) {
                                              return self->listen(provider, [wake](const S&) { wake(); });
                                          }};
        co_await awaiter;
    }
}

template <typename P>
QCoro::Task<void> ProviderContainer::settled(P provider) {
    using S = typename P::State;
    auto alive = std::weak_ptr<bool>(alive_);
    ProviderContainer* self = this;
    ProviderSubscription hold = self->listen(provider, [](const S&) {});
    for (;;) {
        if (alive.expired()) throw StateError("container disposed while waiting");
        if (!self->read(provider).isLoading()) co_return;
        detail::NextChangeAwaiter awaiter{self, [self, provider](std::function<void()> wake) {
                                              return self->listen(provider, [wake](const S&) { wake(); });
                                          }};
        co_await awaiter;
    }
}

} // namespace kv
