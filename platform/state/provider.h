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

#include "platform/state/async_value.h"

#include <QCoroTask>
#include <QString>
#include <concepts>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

class QObject;

namespace kv {

class ProviderContainer;
class ElementBase;
template <typename S>
class StateElement;

// Using a holder's ref after the holder was dropped or rebuilt.
class StateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

enum class Lifetime { autoDispose, keepAlive };

// ---- identity -------------------------------------------------------------------------------

class FamilyArg {
public:
    virtual ~FamilyArg() = default;
    virtual bool less(const FamilyArg& other) const = 0; // other has the same type
    // The argument as a holder's description shows it.
    virtual QString text() const = 0;
};

namespace detail {
template <typename A>
QString familyArgText(const A& v) {
    if constexpr (std::is_convertible_v<const A&, QString>) return QString(v);
    else if constexpr (std::is_arithmetic_v<A>) return QString::number(v);
    else if constexpr (requires { { v.toString() } -> std::convertible_to<QString>; }) return v.toString();
    else return QStringLiteral("...");
}
} // namespace detail

template <typename A>
class TypedFamilyArg final : public FamilyArg {
public:
    explicit TypedFamilyArg(A v) : value(std::move(v)) {}
    bool less(const FamilyArg& other) const override {
        return std::less<A>{}(value, static_cast<const TypedFamilyArg&>(other).value);
    }
    QString text() const override { return detail::familyArgText(value); }
    A value;
};

struct ProviderKey {
    const void* origin = nullptr;
    std::shared_ptr<const FamilyArg> arg;
    friend bool operator<(const ProviderKey& a, const ProviderKey& b) {
        if (a.origin != b.origin) return std::less<const void*>{}(a.origin, b.origin);
        if (!a.arg || !b.arg) return !a.arg && b.arg;
        return a.arg->less(*b.arg);
    }
};

// ---- liveness -------------------------------------------------------------------------------

struct ElementLife {
    bool alive = true;
    uint64_t generation = 0; // bumped on every rebuild
};

// Says whether the holder an operation started on is still there (and, for a build, still on
// the same build). Copy it into a local before the first co_await.
class LivenessGuard {
public:
    LivenessGuard() = default;
    LivenessGuard(std::shared_ptr<const ElementLife> life, bool sameBuild)
        : life_(std::move(life)), generation_(life_ ? life_->generation : 0), sameBuild_(sameBuild) {}
    bool alive() const {
        return life_ && life_->alive && (!sameBuild_ || life_->generation == generation_);
    }
    explicit operator bool() const { return alive(); }

private:
    std::shared_ptr<const ElementLife> life_;
    uint64_t generation_ = 0;
    bool sameBuild_ = false;
};

// ---- subscriptions --------------------------------------------------------------------------

// A listener on a holder. Closing it (or destroying it) stops the calls and may let the holder
// be dropped. Move-only.
class ProviderSubscription {
public:
    ProviderSubscription() = default;
    ProviderSubscription(ProviderContainer* c, std::weak_ptr<bool> containerAlive, ProviderKey key, uint64_t id)
        : container_(c), containerAlive_(std::move(containerAlive)), key_(std::move(key)), id_(id) {}
    ProviderSubscription(ProviderSubscription&& o) noexcept { *this = std::move(o); }
    ProviderSubscription& operator=(ProviderSubscription&& o) noexcept;
    ProviderSubscription(const ProviderSubscription&) = delete;
    ProviderSubscription& operator=(const ProviderSubscription&) = delete;
    ~ProviderSubscription() { close(); }
    void close();
    bool isOpen() const { return id_ != 0 && !containerAlive_.expired(); }

private:
    ProviderContainer* container_ = nullptr;
    std::weak_ptr<bool> containerAlive_;
    ProviderKey key_;
    uint64_t id_ = 0;
};

// Keeps an auto-dispose holder alive until closed (or until the holder rebuilds).
class KeepAliveLink {
public:
    KeepAliveLink() = default;
    KeepAliveLink(std::shared_ptr<int> counter, ProviderContainer* c, std::weak_ptr<bool> alive, ProviderKey key)
        : counter_(std::move(counter)), container_(c), containerAlive_(std::move(alive)), key_(std::move(key)) {}
    void close();

private:
    std::weak_ptr<int> counter_;
    ProviderContainer* container_ = nullptr;
    std::weak_ptr<bool> containerAlive_;
    ProviderKey key_;
    bool closed_ = false;
};

// ---- Ref ------------------------------------------------------------------------------------

struct RefCore {
    ElementBase* element = nullptr;
    bool active = true; // false once the build it was made for is over (rebuilt or dropped)
};

// What a provider's build (and a notifier) uses to reach other holders. Cheap to copy; safe to
// take by value into coroutines (check mounted() after each co_await).
class Ref {
public:
    Ref() = default;
    explicit Ref(std::shared_ptr<RefCore> core) : core_(std::move(core)) {}

    // Reads the value and rebuilds this holder when it changes.
    template <typename P>
    typename P::State watch(const P& provider) const;
    // Reads the value without subscribing.
    template <typename P>
    typename P::State read(const P& provider) const;
    // Calls fn(next) or fn(previous*, next) on every change, until this holder rebuilds or goes.
    template <typename P, typename F>
    void listen(const P& provider, F fn, bool fireImmediately = false) const;
    template <typename P>
    void invalidate(const P& provider) const;
    void invalidateSelf() const;
    void onDispose(std::function<void()> fn) const;
    KeepAliveLink keepAlive() const;
    // The holder and this build are still current.
    bool mounted() const;
    LivenessGuard guard() const;
    ProviderContainer& container() const;

private:
    ElementBase& element() const;
    std::shared_ptr<RefCore> core_;
};

// ---- elements -------------------------------------------------------------------------------

class ElementBase {
public:
    ElementBase(ProviderContainer& container, ProviderKey key, Lifetime lifetime)
        : container_(container), key_(std::move(key)), lifetime_(lifetime),
          life_(std::make_shared<ElementLife>()), keepAliveCount_(std::make_shared<int>(0)) {}
    virtual ~ElementBase() = default;
    ElementBase(const ElementBase&) = delete;
    ElementBase& operator=(const ElementBase&) = delete;

    ProviderContainer& container() const { return container_; }
    const ProviderKey& key() const { return key_; }
    bool isObserved() const { return !listeners_.empty() || !dependents_.empty(); }
    bool canDispose() const {
        return lifetime_ == Lifetime::autoDispose && *keepAliveCount_ == 0 && !isObserved() && !building_;
    }
    LivenessGuard guard(bool sameBuild) const { return LivenessGuard(life_, sameBuild); }
    const Ref& currentRef() const { return ref_; }

protected:
    // Computes the next state (kept by the typed element until commitBuild).
    virtual void runBuild(const Ref& ref) = 0;
    // Installs the state computed by runBuild; notifies when it replaces an earlier state.
    virtual void commitBuild() = 0;
    // Runs after the build is installed (asynchronous holders start their work here).
    virtual void afterBuild() {}
    void notifyListeners(const void* previous, const void* next);
    bool isBuilding() const { return building_; }

private:
    friend class ProviderContainer;
    friend class Ref;
    friend class KeepAliveLink;

    struct Listener {
        uint64_t id;
        std::function<void(const void*, const void*)> fn;
    };

    void rebuild();
    void tearDown();

    ProviderContainer& container_;
    ProviderKey key_;
    Lifetime lifetime_;
    std::shared_ptr<ElementLife> life_;
    std::shared_ptr<int> keepAliveCount_;
    std::shared_ptr<RefCore> refCore_;
    Ref ref_;
    std::vector<Listener> listeners_;
    std::set<ElementBase*> dependents_;
    std::set<ElementBase*> dependencies_;
    std::vector<std::function<void()>> disposers_;
    std::vector<ProviderSubscription> refSubscriptions_;
    bool dirty_ = true;
    bool building_ = false;
};

template <typename S>
class StateElement : public ElementBase {
public:
    using ElementBase::ElementBase;
    bool hasState() const { return state_.has_value(); }
    const S& state() const {
        if (!state_) throw StateError("holder has no state yet");
        return *state_;
    }
    // Replaces the state and notifies (during the build it only sets the pending state).
    void setState(S next) {
        if (isBuilding()) {
            pending_.emplace(std::move(next));
            return;
        }
        replace(std::move(next));
    }

protected:
    void commitBuild() override {
        if (!pending_) return;
        S next = std::move(*pending_);
        pending_.reset();
        if (!state_) {
            state_.emplace(std::move(next));
            return;
        }
        replace(std::move(next));
    }
    std::optional<S> pending_;

private:
    void replace(S next) {
        std::optional<S> previous = std::move(state_);
        state_.emplace(std::move(next));
        S delivered = *state_;
        notifyListeners(previous ? &*previous : nullptr, &delivered);
    }
    std::optional<S> state_;
};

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

// ---- provider kinds -------------------------------------------------------------------------

namespace detail {
template <typename A>
const A& argOf(const ProviderKey& key) {
    return static_cast<const TypedFamilyArg<A>&>(*key.arg).value;
}
} // namespace detail

// A value computed synchronously from other holders.
template <typename T>
class Provider {
public:
    using State = T;
    using BuildFn = std::function<T(Ref&, const ProviderKey&)>;

    explicit Provider(std::function<T(Ref&)> build, Lifetime lifetime = Lifetime::autoDispose)
        : def_(std::make_shared<Def>(Def{[b = std::move(build)](Ref& r, const ProviderKey&) { return b(r); }, lifetime})) {}
    Provider(std::shared_ptr<const void> origin, BuildFn build, Lifetime lifetime, std::shared_ptr<const FamilyArg> arg)
        : def_(std::make_shared<Def>(Def{std::move(build), lifetime})), origin_(std::move(origin)), arg_(std::move(arg)) {}

    ProviderKey key() const { return {origin_ ? origin_.get() : def_.get(), arg_}; }
    std::unique_ptr<ElementBase> createElement(ProviderContainer& c, const ProviderKey& key) const {
        return std::make_unique<Element>(c, key, def_);
    }

private:
    struct Def {
        BuildFn build;
        Lifetime lifetime;
    };
    class Element final : public StateElement<T> {
    public:
        Element(ProviderContainer& c, const ProviderKey& key, std::shared_ptr<const Def> def)
            : StateElement<T>(c, key, def->lifetime), def_(std::move(def)) {}
        void runBuild(const Ref& ref) override {
            Ref r = ref;
            this->pending_.emplace(def_->build(r, this->key()));
        }
        std::shared_ptr<const Def> def_;
    };
    std::shared_ptr<const Def> def_;
    std::shared_ptr<const void> origin_;
    std::shared_ptr<const FamilyArg> arg_;
};

// A value produced by a coroutine; its state is AsyncValue<T>.
template <typename T>
class FutureProvider {
public:
    using State = AsyncValue<T>;
    using ValueType = T;
    using BuildFn = std::function<QCoro::Task<T>(Ref, const ProviderKey&)>;

    // build: a non-capturing coroutine taking Ref by value.
    explicit FutureProvider(QCoro::Task<T> (*build)(Ref), Lifetime lifetime = Lifetime::autoDispose)
        : def_(std::make_shared<Def>(Def{[build](Ref r, const ProviderKey&) { return build(std::move(r)); }, lifetime})) {}
    // A holder that carries its name.
    FutureProvider(QString name, QCoro::Task<T> (*build)(Ref), Lifetime lifetime = Lifetime::autoDispose)
        : FutureProvider(build, lifetime) {
        name_ = std::move(name);
    }
    FutureProvider(std::shared_ptr<const void> origin, BuildFn build, Lifetime lifetime, std::shared_ptr<const FamilyArg> arg,
                   QString name = {})
        : def_(std::make_shared<Def>(Def{std::move(build), lifetime})), origin_(std::move(origin)), arg_(std::move(arg)),
          name_(std::move(name)) {}

    ProviderKey key() const { return {origin_ ? origin_.get() : def_.get(), arg_}; }
    const QString& name() const { return name_; }
    // The name, and for a family member its argument in parentheses: "playerLoadProvider(42)".
    QString describe() const { return arg_ ? name_ + QLatin1Char('(') + arg_->text() + QLatin1Char(')') : name_; }
    // The same holder: same definition (or family) and an equal argument.
    friend bool operator==(const FutureProvider& a, const FutureProvider& b) {
        const ProviderKey ka = a.key(), kb = b.key();
        return !(ka < kb) && !(kb < ka);
    }
    std::unique_ptr<ElementBase> createElement(ProviderContainer& c, const ProviderKey& key) const {
        return std::make_unique<Element>(c, key, def_);
    }

private:
    struct Def {
        BuildFn build;
        Lifetime lifetime;
    };
    class Element;
    std::shared_ptr<const Def> def_;
    std::shared_ptr<const void> origin_;
    std::shared_ptr<const FamilyArg> arg_;
    QString name_;
};

namespace detail {
// Awaits a build and installs its outcome unless the holder was dropped or rebuilt meanwhile.
template <typename T>
QCoro::Task<void> settleAsync(QCoro::Task<T> task, LivenessGuard guard, StateElement<AsyncValue<T>>* element) {
    std::optional<AsyncValue<T>> outcome;
    try {
        T value = co_await std::move(task);
        outcome.emplace(AsyncValue<T>::data(std::move(value)));
    } catch (...) {
        outcome.emplace(AsyncValue<T>::error(std::current_exception()));
    }
    if (!guard) co_return;
    element->setState(std::move(*outcome));
}
} // namespace detail

template <typename T>
class FutureProvider<T>::Element final : public StateElement<AsyncValue<T>> {
public:
    Element(ProviderContainer& c, const ProviderKey& key, std::shared_ptr<const Def> def)
        : StateElement<AsyncValue<T>>(c, key, def->lifetime), def_(std::move(def)) {}
    void runBuild(const Ref& ref) override {
        ref_ = ref;
        auto loading = AsyncValue<T>::loading();
        this->pending_.emplace(this->hasState() ? loading.copyWithPrevious(this->state()) : loading);
    }
    void afterBuild() override {
        auto guard = this->guard(true);
        QCoro::Task<T> task = def_->build(ref_, this->key());
        detail::settleAsync<T>(std::move(task), guard, this);
    }
    std::shared_ptr<const Def> def_;
    Ref ref_;
};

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

template <typename N, typename A>
class NotifierProviderFamily {
    using Def = detail::NotifierDef<N>;
    class Element;

public:
    using Factory = typename Def::Factory;
    class Member {
    public:
        using NotifierType = N;
        using State = typename N::State;
        ProviderKey key() const { return key_; }
        std::unique_ptr<ElementBase> createElement(ProviderContainer& c, const ProviderKey& key) const {
            return std::make_unique<Element>(c, key, *def_);
        }
        static N& notifierOf(StateElement<State>& e) { return *static_cast<Element&>(e).notifier_; }

    private:
        friend class NotifierProviderFamily;
        std::shared_ptr<const Def> def_;
        ProviderKey key_;
    };

    explicit NotifierProviderFamily(Lifetime lifetime = Lifetime::autoDispose, Factory make = nullptr)
        : def_(Def::create(lifetime, std::move(make))) {}

    Member operator()(A arg) const {
        Member m;
        m.def_ = def_;
        m.key_ = {def_.get(), std::make_shared<TypedFamilyArg<A>>(std::move(arg))};
        return m;
    }
    const void* origin() const { return def_.get(); }

private:
    class Element final : public detail::SyncNotifierElement<N> {
    public:
        Element(ProviderContainer& c, const ProviderKey& key, const Def& def)
            : detail::SyncNotifierElement<N>(c, key, def) {
            static_cast<FamilyMember<A>&>(*this->notifier_).arg_ = &detail::argOf<A>(this->key());
        }
    };
    std::shared_ptr<const Def> def_;
};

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
