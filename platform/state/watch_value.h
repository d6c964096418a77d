#pragma once

// Waiting for another asynchronous holder from inside an asynchronous build.
//
//   QCoro::Task<Summary> build(Ref ref, Ids ids) {
//       auto rows = co_await watchValue(ref, rowsProvider(ids)); // rebuilt when rows change
//       ...
//   }
//
// watchValue waits for the holder's first settled value before it subscribes, so the holder's
// own loading-to-data step does not rebuild the caller (and restart its work); every later
// change does. A build that was replaced meanwhile gets a StateError (its outcome is dropped).

#include "platform/state/provider.h"

namespace kv {

template <typename P>
QCoro::Task<typename P::ValueType> watchValue(Ref ref, P provider) {
    for (;;) {
        if (!ref.mounted()) throw StateError("build replaced while waiting");
        ProviderContainer* container = &ref.container();
        co_await container->settled(provider); // an error is read from the state below
        if (!ref.mounted()) throw StateError("build replaced while waiting");
        auto state = ref.watch(provider);
        if (!state.isLoading()) co_return std::move(state).requireValue();
    }
}

// Suspends until the holder changes next (the build that waits is normally replaced by then).
template <typename P>
QCoro::Task<void> untilChanged(Ref ref, P provider) {
    if (!ref.mounted()) co_return;
    ProviderContainer* container = &ref.container();
    using S = typename P::State;
    detail::NextChangeAwaiter awaiter{container, [container, provider](std::function<void()> wake) {
                                          return container->listen(provider, [wake](const S&) { wake(); });
                                      }};
    co_await awaiter;
}

} // namespace kv
