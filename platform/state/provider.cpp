/*
 * Builds, links, notifies and drops the holders of a ProviderContainer. A read goes through
 * ensureBuilt, which rebuilds a dirty holder; a replaced state then reaches listeners first and
 * dependents second, and an observed dependent is rebuilt within that same call. Dropping is
 * deferred instead: a holder that loses its last use becomes a disposal candidate and is checked
 * again when the candidates are flushed. Subscriptions, links and refs can outlive what they point
 * to, so they consult shared liveness state before using it.
 */
#include "platform/state/provider.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>

namespace kv {

// ---- subscriptions --------------------------------------------------------------------------

ProviderSubscription& ProviderSubscription::operator=(ProviderSubscription&& o) noexcept {
    if (this == &o) return *this;
    close();
    container_ = o.container_;
    containerAlive_ = std::move(o.containerAlive_);
    key_ = std::move(o.key_);
    id_ = o.id_;
    // The source gives up its id, so its destructor does not remove the listener that now belongs
    // here.
    o.id_ = 0;
    o.container_ = nullptr;
    return *this;
}

void ProviderSubscription::close() {
    if (id_ == 0) return;
    auto id = id_;
    // Cleared before the call, so a nested close() finds nothing to do.
    id_ = 0;
    if (!containerAlive_.expired() && container_) container_->removeListener(key_, id);
    container_ = nullptr;
}

void KeepAliveLink::close() {
    if (closed_) return;
    closed_ = true;
    auto counter = counter_.lock();
    // The link holds the count weakly: once the holder is rebuilt or dropped the count is gone and
    // there is nothing to release.
    if (!counter || containerAlive_.expired()) return;
    if (*counter > 0) --*counter;
    container_->scheduleDisposal(key_);
}

// ---- Ref ------------------------------------------------------------------------------------

ElementBase& Ref::element() const {
    if (!core_ || !core_->active || !core_->element) throw StateError("ref used after its holder was dropped or rebuilt");
    return *core_->element;
}

bool Ref::mounted() const { return core_ && core_->active && core_->element; }

LivenessGuard Ref::guard() const {
    if (!mounted()) return LivenessGuard();
    return core_->element->guard(true);
}

ProviderContainer& Ref::container() const { return element().container(); }

// Outside a build, an observed holder is rebuilt before this returns, which leaves this ref
// unmounted. Inside one, the holder just stays dirty and is built again at its next read.
void Ref::invalidateSelf() const {
    auto& e = element();
    e.container().invalidateKey(e.key());
}

void Ref::onDispose(std::function<void()> fn) const { element().disposers_.push_back(std::move(fn)); }

KeepAliveLink Ref::keepAlive() const {
    auto& e = element();
    ++*e.keepAliveCount_;
    return KeepAliveLink(e.keepAliveCount_, &e.container(), e.container().aliveToken(), e.key());
}

// ---- elements -------------------------------------------------------------------------------

void ElementBase::notifyListeners(const void* previous, const void* next) {
    std::vector<uint64_t> ids;
    ids.reserve(listeners_.size());
    for (const auto& l : listeners_) ids.push_back(l.id);
    // This copy outlives the element, so the loop can tell when a listener had the holder dropped.
    auto life = life_;
    for (auto id : ids) {
        if (!life->alive) return;
        // Each id is looked up afresh because a call may change the list: if listener 4 closes
        // listener 5, 5 is skipped, and one added meanwhile waits for the next change.
        for (const auto& l : listeners_) {
            if (l.id == id) {
                auto fn = l.fn; // the listener may close itself
                fn(previous, next);
                break;
            }
        }
    }
    if (life->alive) container_.markDependentsDirty(*this);
}

void ElementBase::tearDown() {
    auto disposers = std::move(disposers_);
    disposers_.clear();
    // Disposers run in the order they were registered, while the old ref is still active.
    for (auto& fn : disposers) fn();
    auto subs = std::move(refSubscriptions_);
    refSubscriptions_.clear();
    subs.clear();
    for (auto* dep : dependencies_) {
        dep->dependents_.erase(this);
        // Only a candidate for now: a rebuild that watches the same dependency again makes it
        // observed, and the flush then leaves it alone.
        if (dep->canDispose()) container_.scheduleDisposal(dep->key());
    }
    dependencies_.clear();
    if (refCore_) refCore_->active = false;
    // Links handed out by the previous build no longer count.
    keepAliveCount_ = std::make_shared<int>(0);
}

void ElementBase::rebuild() {
    tearDown();
    ++life_->generation;
    // A new core, not the old one reactivated, so copies of the earlier ref stay unmounted.
    refCore_ = std::make_shared<RefCore>(RefCore{this, true});
    ref_ = Ref(refCore_);
    // Cleared before the build runs, so an invalidation that arrives during it is not lost.
    dirty_ = false;
    building_ = true;
    try {
        runBuild(ref_);
    } catch (...) {
        building_ = false;
        // Left dirty so that a later read tries the build again.
        dirty_ = true;
        throw;
    }
    building_ = false;
    commitBuild();
    if (life_->alive) afterBuild();
}

// ---- container ------------------------------------------------------------------------------

namespace {
const char* const kContainerProperty = "_kv_provider_container";
}

ProviderContainer::ProviderContainer() : context_(new QObject()), alive_(std::make_shared<bool>(true)) {}

ProviderContainer::~ProviderContainer() {
    // Expired first, so subscriptions closed below do not call back into removeListener.
    alive_.reset();
    // Everything is dropped: run the disposers, outermost dependants first.
    for (auto& [key, e] : elements_) {
        e->life_->alive = false;
        if (e->refCore_) e->refCore_->active = false;
    }
    // A second pass, so every holder already counts as dropped when the first disposer runs; refs
    // used in disposers are unmounted here, unlike in tearDown.
    for (auto& [key, e] : elements_) {
        auto disposers = std::move(e->disposers_);
        for (auto& fn : disposers) fn();
        e->refSubscriptions_.clear();
        e->dependents_.clear();
        e->dependencies_.clear();
        e->listeners_.clear();
    }
    elements_.clear();
    delete context_;
}

void ProviderContainer::ensureBuilt(ElementBase& e) {
    // A read that comes back to a holder during its own build starts no second one; it gets the
    // earlier state, or StateError when there is none.
    if (!e.dirty_ || e.building_) return;
    bool first = !e.refCore_;
    try {
        e.rebuild();
    } catch (...) {
        if (first) elements_.erase(e.key());
        throw;
    }
}

void ProviderContainer::removeListener(const ProviderKey& key, uint64_t id) {
    auto it = elements_.find(key);
    if (it == elements_.end()) return;
    auto& ls = it->second->listeners_;
    for (auto l = ls.begin(); l != ls.end(); ++l) {
        if (l->id == id) {
            ls.erase(l);
            break;
        }
    }
    if (it->second->canDispose()) scheduleDisposal(key);
}

void ProviderContainer::post(std::function<void()> fn) {
    QTimer::singleShot(0, context_, std::move(fn));
}

void ProviderContainer::scheduleDisposal(const ProviderKey& key) {
    disposalCandidates_.insert(key);
    // Further requests join the set and share the flush already posted.
    if (disposalScheduled_) return;
    disposalScheduled_ = true;
    post([this] { flushDisposals(); });
}

void ProviderContainer::flushDisposals() {
    disposalScheduled_ = false;
    while (!disposalCandidates_.empty()) {
        // Taken one at a time because dispose can add candidates: if A was the last to watch B,
        // dropping A adds B, and this same loop drops it.
        auto key = *disposalCandidates_.begin();
        disposalCandidates_.erase(disposalCandidates_.begin());
        auto it = elements_.find(key);
        if (it != elements_.end() && it->second->canDispose()) dispose(key);
    }
}

void ProviderContainer::dispose(const ProviderKey& key) {
    auto it = elements_.find(key);
    if (it == elements_.end()) return;
    std::unique_ptr<ElementBase> e = std::move(it->second);
    // Out of the map before teardown, so a disposer looking up this key does not find the dying
    // holder.
    elements_.erase(it);
    e->life_->alive = false;
    e->tearDown();
}

void ProviderContainer::link(ElementBase& dependent, ElementBase& dependency) {
    dependent.dependencies_.insert(&dependency);
    // Both directions must stay in step, since tearDown follows dependencies_ to erase the reverse
    // entry. Watching twice still gives one link.
    dependency.dependents_.insert(&dependent);
}

void ProviderContainer::markDirty(ElementBase& e) {
    if (e.building_) {
        e.dirty_ = true;
        return;
    }
    if (e.dirty_ && e.refCore_) return;
    e.dirty_ = true;
    if (e.isObserved()) {
        ensureBuilt(e);
    } else if (e.canDispose()) {
        scheduleDisposal(e.key());
    }
}

void ProviderContainer::markDependentsDirty(ElementBase& e) {
    // Rebuilding a dependent edits dependents_ and may drop holders, so keys are copied and looked
    // up again.
    std::vector<ProviderKey> keys;
    for (auto* d : e.dependents_) keys.push_back(d->key());
    for (const auto& k : keys) {
        auto it = elements_.find(k);
        if (it != elements_.end()) markDirty(*it->second);
    }
}

void ProviderContainer::invalidateKey(const ProviderKey& key) {
    auto it = elements_.find(key);
    if (it == elements_.end()) return;
    ElementBase& e = *it->second;
    e.dirty_ = false; // force markDirty to act
    markDirty(e);
}

void ProviderContainer::invalidateOrigin(const void* origin) {
    std::vector<ProviderKey> keys;
    for (const auto& [k, e] : elements_)
        if (k.origin == origin) keys.push_back(k);
    for (const auto& k : keys) invalidateKey(k);
}

void ProviderContainer::attachTo(QObject* root) {
    // Stores a bare pointer without ownership; the container must outlive lookups through root.
    root->setProperty(kContainerProperty, QVariant::fromValue(static_cast<void*>(this)));
}

ProviderContainer* ProviderContainer::of(const QObject* object) {
    // Starts at the object itself, so the nearest attached container wins.
    for (auto* o = object; o; o = o->parent()) {
        auto v = o->property(kContainerProperty);
        if (v.isValid()) return static_cast<ProviderContainer*>(v.value<void*>());
    }
    return nullptr;
}

namespace detail {
void NextChangeAwaiter::await_suspend(std::coroutine_handle<> h) {
    // The holder may change again before the coroutine resumes; the flag keeps it from being
    // resumed twice.
    auto fired = std::make_shared<bool>(false);
    auto* c = container;
    *sub = subscribe([fired, c, h] {
        if (*fired) return;
        *fired = true;
        c->post([h] { h.resume(); });
    });
}
} // namespace detail

} // namespace kv
