/*
 * Provider and FutureProvider are copyable handles: key() says which holder is meant, and
 * createElement makes the element that holds its state and shares the build definition. A build
 * leaves its first state in pending_. For a plain provider that is the computed value; for a
 * future provider it is a loading state, after which afterBuild starts the coroutine and
 * settleAsync later installs data or an error through setState.
 */
#pragma once

// The plain and the future provider. Included through provider.h.

#include "platform/state/async_value.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace kv {

// ---- provider kinds -------------------------------------------------------------------------

namespace detail {
template <typename A>
const A& argOf(const ProviderKey& key) {
    // The cast is unchecked: the key must carry an argument, and it must have been boxed as
    // exactly this A. The reference is valid only as long as that box.
    return static_cast<const TypedFamilyArg<A>&>(*key.arg).value;
}
} // namespace detail

// A value computed synchronously from other holders.
template <typename T>
class Provider {
public:
    using State = T;
    using BuildFn = std::function<T(Ref&, const ProviderKey&)>;

    // The key is dropped here because a provider outside a family has no argument to read from it.
    explicit Provider(std::function<T(Ref&)> build, Lifetime lifetime = Lifetime::autoDispose)
        : def_(std::make_shared<Def>(Def{[b = std::move(build)](Ref& r, const ProviderKey&) { return b(r); }, lifetime})) {}
    Provider(std::shared_ptr<const void> origin, BuildFn build, Lifetime lifetime, std::shared_ptr<const FamilyArg> arg)
        : def_(std::make_shared<Def>(Def{std::move(build), lifetime})), origin_(std::move(origin)), arg_(std::move(arg)) {}

    // Without an origin the definition's address is the identity: copies of one provider share a
    // holder, while two providers made from the same function do not. A family passes its own
    // address as origin, since each of its calls creates a new definition and only the argument
    // may tell members apart.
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
            // The build takes a mutable Ref&, so it gets a copy of the const one.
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
        // Keys are compared with < alone, so arguments count as equal when neither orders before
        // the other; the argument type needs no == of its own.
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
    // Only declared here: its body calls detail::settleAsync, which has to be declared first.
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
    // The outcome is kept until the try block is over, so an exception thrown by setState is not
    // caught here and turned into an error state of the build.
    std::optional<AsyncValue<T>> outcome;
    try {
        T value = co_await std::move(task);
        outcome.emplace(AsyncValue<T>::data(std::move(value)));
    } catch (...) {
        outcome.emplace(AsyncValue<T>::error(std::current_exception()));
    }
    // element is a raw pointer and may dangle after the wait, so the guard has to be checked
    // before it is touched. A late result or error of a replaced build ends here.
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
        // Kept because afterBuild receives no Ref.
        ref_ = ref;
        auto loading = AsyncValue<T>::loading();
        // The first build shows plain loading. A rebuild after data 42 shows loading that still
        // offers 42, so listeners can go on displaying it.
        this->pending_.emplace(this->hasState() ? loading.copyWithPrevious(this->state()) : loading);
    }
    void afterBuild() override {
        // The guard is taken first because a QCoro task starts at once: the build runs up to its
        // first suspension inside the next call. A build that never suspends settles before
        // afterBuild returns.
        auto guard = this->guard(true);
        QCoro::Task<T> task = def_->build(ref_, this->key());
        // The returned task is discarded; the coroutine goes on by itself, and the build's
        // exceptions end up in the state instead of with a caller.
        detail::settleAsync<T>(std::move(task), guard, this);
    }
    std::shared_ptr<const Def> def_;
    Ref ref_;
};

} // namespace kv
