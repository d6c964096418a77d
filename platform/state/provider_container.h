#pragma once

// The container that owns the holders' states, with Ref's templates and the waits for
// asynchronous holders. Included through provider.h.

#include "platform/state/provider_element.h"

#include <QCoroTask>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <type_traits>

class QObject;

namespace kv {

// ---- container ------------------------------------------------------------------------------

class ProviderContainer {
public:
    ProviderContainer();
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    // The holder's current state, owned by the container: valid until the holder's state changes
    // or the holder is dropped (never before the next turn of the event loop). Copy it to keep it
    // across a co_await or a call that may change the holder.
    template <typename P>
    const typename P::State& read(const P& provider) {
        auto& e = elementFor(provider);
        if (e.canDispose()) scheduleDisposal(e.key());
        return e.state();
    }

    // fn(next) or fn(const State* previous, const State& next); previous is null on the first call.
    template <typename P, typename F>
    [[nodiscard]] ProviderSubscription listen(const P& provider, F fn, bool fireImmediately = false) {
        using S = typename P::State;
        auto& e = elementFor(provider);
        std::function<void(const void*, const void*)> erased;
        if constexpr (std::is_invocable_v<F, const S*, const S&>) {
            erased = [fn = std::move(fn)](const void* p, const void* n) {
                fn(static_cast<const S*>(p), *static_cast<const S*>(n));
            };
        } else {
            erased = [fn = std::move(fn)](const void*, const void* n) { fn(*static_cast<const S*>(n)); };
        }
        auto id = ++nextListenerId_;
        e.listeners_.push_back({id, erased});
        ProviderSubscription sub(this, alive_, e.key(), id);
        if (fireImmediately) {
            S current = e.state();
            erased(nullptr, &current);
        }
        return sub;
    }

    // Marks the holder for a rebuild: at once when something watches it, else at its next read.
    template <typename P>
    void invalidate(const P& provider) { invalidateKey(provider.key()); }
    // Every holder of a family.
    template <typename Fam>
    void invalidateFamily(const Fam& family) { invalidateOrigin(family.origin()); }
    template <typename P>
    const typename P::State& refresh(const P& provider) {
        invalidate(provider);
        return read(provider);
    }

    // The notifier object of a notifier provider (creates the holder when needed).
    template <typename P>
    typename P::NotifierType& notifier(const P& provider) {
        auto& e = elementFor(provider);
        if (e.canDispose()) scheduleDisposal(e.key());
        return P::notifierOf(e);
    }

    // Waits for an asynchronous holder to leave the loading state; its value, or its error thrown.
    template <typename P>
    QCoro::Task<typename P::ValueType> future(P provider);

    // Waits for an asynchronous holder to leave the loading state, without taking its value.
    template <typename P>
    QCoro::Task<void> settled(P provider);

    // Builds `original` from `replacement` in this container (before the first read).
    template <typename P>
    void overrideWith(const P& original, P replacement) {
        overrides_[original.key()] = [replacement](ProviderContainer& c, const ProviderKey& key) {
            return replacement.createElement(c, key);
        };
    }

    template <typename P>
    bool exists(const P& provider) const { return elements_.count(provider.key()) != 0; }
    std::size_t holderCount() const { return elements_.size(); }
    // Drops now the holders that nothing uses (normally done at the next event-loop turn).
    void flushDisposals();

    // Makes this container findable from `root` and its descendants (widgets find their scope).
    void attachTo(QObject* root);
    static ProviderContainer* of(const QObject* object);

    // Internal: used by elements, refs and subscriptions.
    template <typename P>
    StateElement<typename P::State>& elementFor(const P& provider) {
        ProviderKey key = provider.key();
        auto it = elements_.find(key);
        if (it == elements_.end()) {
            auto ov = overrides_.find(key);
            std::unique_ptr<ElementBase> created =
                ov != overrides_.end() ? ov->second(*this, key) : provider.createElement(*this, key);
            it = elements_.emplace(key, std::move(created)).first;
        }
        ElementBase* e = it->second.get();
        ensureBuilt(*e);
        return static_cast<StateElement<typename P::State>&>(*e);
    }
    void removeListener(const ProviderKey& key, uint64_t id);
    void scheduleDisposal(const ProviderKey& key);
    void markDependentsDirty(ElementBase& e);
    void invalidateKey(const ProviderKey& key);
    void invalidateOrigin(const void* origin);
    void link(ElementBase& dependent, ElementBase& dependency);
    std::weak_ptr<bool> aliveToken() const { return alive_; }
    uint64_t nextListenerId() { return ++nextListenerId_; }
    void addRefListener(ElementBase& owner, ProviderSubscription sub) { owner.refSubscriptions_.push_back(std::move(sub)); }
    // Runs fn at a later turn of the event loop (dropped with the container).
    void post(std::function<void()> fn);

private:
    void ensureBuilt(ElementBase& e);
    void markDirty(ElementBase& e);
    void dispose(const ProviderKey& key);

    using Factory = std::function<std::unique_ptr<ElementBase>(ProviderContainer&, const ProviderKey&)>;
    std::map<ProviderKey, std::unique_ptr<ElementBase>> elements_;
    std::map<ProviderKey, Factory> overrides_;
    std::set<ProviderKey> disposalCandidates_;
    bool disposalScheduled_ = false;
    QObject* context_;
    std::shared_ptr<bool> alive_;
    uint64_t nextListenerId_ = 0;
};

// ---- Ref templates --------------------------------------------------------------------------

template <typename P>
typename P::State Ref::watch(const P& provider) const {
    auto& self = element();
    auto& dep = self.container().elementFor(provider);
    self.container().link(self, dep);
    return dep.state();
}

template <typename P>
typename P::State Ref::read(const P& provider) const {
    return element().container().read(provider);
}

template <typename P, typename F>
void Ref::listen(const P& provider, F fn, bool fireImmediately) const {
    auto& self = element();
    auto sub = self.container().listen(provider, std::move(fn), fireImmediately);
    self.container().addRefListener(self, std::move(sub));
}

template <typename P>
void Ref::invalidate(const P& provider) const {
    element().container().invalidate(provider);
}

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
