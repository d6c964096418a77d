/*
 * Calling a family with an argument makes a small provider or member object, not a holder. Its key
 * pairs an address shared by the whole family with the boxed argument, so equal arguments lead a
 * container to the same holder. The build later takes the argument back out of that key. What the
 * family builds with sits behind a shared_ptr that the objects it makes also hold, so they stay
 * usable after the family is gone.
 */
#pragma once

// Families: one holder per distinct argument (ordered by <), for notifiers, plain and future
// providers. Included through provider.h.

#include "platform/state/provider_notifiers.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

namespace kv {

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
        // The cast is unchecked: e must be an element that createElement of this same family type
        // made.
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
        // def_ supplies the family half of the key and the box the member half, so two calls with
        // "a" give keys that compare equal although each call allocates its own box.
        m.key_ = {def_.get(), std::make_shared<TypedFamilyArg<A>>(std::move(arg))};
        return m;
    }
    const void* origin() const { return def_.get(); }

private:
    class Element final : public detail::SyncNotifierElement<N> {
    public:
        Element(ProviderContainer& c, const ProviderKey& key, const Def& def)
            : detail::SyncNotifierElement<N>(c, key, def) {
            // Runs after the base constructor has made the notifier and before a build can call
            // arg(). The factory and the notifier's constructor run earlier, when arg_ is still
            // null, so they must not use arg(). The pointer refers to the value boxed in this
            // element's key.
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
        // Each call creates a new Provider definition, so build_ is passed as the origin to keep
        // the keys of equal arguments equal. The lambda holds its own reference to the function.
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
        // fn takes the argument by value, so the coroutine owns a copy that stays valid across
        // suspensions even if the holder and its key go.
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

} // namespace kv
