#pragma once

// The parts every holder of the state container is made of: a holder's identity (definition and
// family argument), its liveness, subscriptions, the Ref its build uses and the element that keeps
// its state. Included through provider.h.

#include <QString>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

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

} // namespace kv
