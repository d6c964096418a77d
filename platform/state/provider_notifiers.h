#pragma once

// Notifiers (synchronous and asynchronous) and their providers. Included through provider.h.

#include "platform/state/provider_kinds.h"

#include <QCoroTask>
#include <functional>
#include <memory>

namespace kv {

// ---- notifiers ------------------------------------------------------------------------------

namespace detail {
template <typename N, typename S>
class NotifierElement;
}

// A holder whose state is replaced (never mutated) through setState.
template <typename S>
class Notifier {
public:
    using State = S;
    virtual ~Notifier() = default;
    virtual S build() = 0;

    const S& state() const { return element_->state(); }
    void setState(S next) { element_->setState(std::move(next)); }
    const Ref& ref() const { return element_->currentRef(); }
    // For operations: true while the holder exists. Take it before the first co_await.
    LivenessGuard guard() const { return element_->guard(false); }
    bool mounted() const { return guard().alive(); }

private:
    template <typename N, typename T>
    friend class detail::NotifierElement;
    StateElement<S>* element_ = nullptr;
};

// A holder whose state is AsyncValue<T>, built by a coroutine.
template <typename T>
class AsyncNotifier {
public:
    using State = AsyncValue<T>;
    using ValueType = T;
    virtual ~AsyncNotifier() = default;
    // Check buildGuard() after every co_await before touching members.
    virtual QCoro::Task<T> build() = 0;

    const AsyncValue<T>& state() const { return element_->state(); }
    void setState(AsyncValue<T> next) { element_->setState(std::move(next)); }
    const Ref& ref() const { return element_->currentRef(); }
    LivenessGuard guard() const { return element_->guard(false); }
    LivenessGuard buildGuard() const { return element_->guard(true); }
    bool mounted() const { return guard().alive(); }

private:
    template <typename N, typename S>
    friend class detail::NotifierElement;
    StateElement<AsyncValue<T>>* element_ = nullptr;
};

// Argument of a notifier made by a family.
template <typename A>
class FamilyMember {
public:
    const A& arg() const { return *arg_; }

private:
    template <typename N, typename B>
    friend class NotifierProviderFamily;
    const A* arg_ = nullptr;
};

namespace detail {

// How a notifier provider makes its notifier (default-constructed when no factory is given) and
// how long its holder lives.
template <typename N>
struct NotifierDef {
    using Factory = std::function<std::unique_ptr<N>()>;
    Factory make;
    Lifetime lifetime;

    static std::shared_ptr<const NotifierDef> create(Lifetime lifetime, Factory make) {
        if (!make) make = [] { return std::make_unique<N>(); };
        return std::make_shared<const NotifierDef>(NotifierDef{std::move(make), lifetime});
    }
};

// A holder that owns the notifier made for it.
template <typename N, typename S>
class NotifierElement : public StateElement<S> {
public:
    NotifierElement(ProviderContainer& c, const ProviderKey& key, const NotifierDef<N>& def)
        : StateElement<S>(c, key, def.lifetime), notifier_(def.make()) {
        notifier_->element_ = this;
    }
    std::unique_ptr<N> notifier_;
};

// Builds the state synchronously from the notifier.
template <typename N>
class SyncNotifierElement : public NotifierElement<N, typename N::State> {
public:
    using NotifierElement<N, typename N::State>::NotifierElement;
    void runBuild(const Ref&) override { this->pending_.emplace(this->notifier_->build()); }
};

// Shows loading (keeping the previous value) and settles with what the notifier's build gives.
template <typename N>
class AsyncNotifierElement final : public NotifierElement<N, AsyncValue<typename N::ValueType>> {
public:
    using ValueType = typename N::ValueType;
    using State = AsyncValue<ValueType>;
    using NotifierElement<N, State>::NotifierElement;
    void runBuild(const Ref&) override {
        auto loading = State::loading();
        this->pending_.emplace(this->hasState() ? loading.copyWithPrevious(this->state()) : loading);
    }
    void afterBuild() override {
        auto guard = this->guard(true);
        QCoro::Task<ValueType> task = this->notifier_->build();
        detail::settleAsync<ValueType>(std::move(task), guard, this);
    }
};

// A provider of one notifier, held by an E.
template <typename N, typename S, typename E>
class SingleNotifierProvider {
public:
    using NotifierType = N;
    using State = S;
    using Factory = typename NotifierDef<N>::Factory;

    explicit SingleNotifierProvider(Lifetime lifetime = Lifetime::autoDispose, Factory make = nullptr)
        : def_(NotifierDef<N>::create(lifetime, std::move(make))) {}

    ProviderKey key() const { return {def_.get(), nullptr}; }
    std::unique_ptr<ElementBase> createElement(ProviderContainer& c, const ProviderKey& key) const {
        return std::make_unique<E>(c, key, *def_);
    }
    static N& notifierOf(StateElement<State>& e) { return *static_cast<E&>(e).notifier_; }

private:
    std::shared_ptr<const NotifierDef<N>> def_;
};

} // namespace detail

template <typename N>
class NotifierProvider
    : public detail::SingleNotifierProvider<N, typename N::State, detail::SyncNotifierElement<N>> {
public:
    using detail::SingleNotifierProvider<N, typename N::State, detail::SyncNotifierElement<N>>::SingleNotifierProvider;
};

template <typename N>
class AsyncNotifierProvider : public detail::SingleNotifierProvider<N, AsyncValue<typename N::ValueType>,
                                                                    detail::AsyncNotifierElement<N>> {
public:
    using ValueType = typename N::ValueType;
    using detail::SingleNotifierProvider<N, AsyncValue<ValueType>, detail::AsyncNotifierElement<N>>::SingleNotifierProvider;
};

} // namespace kv
