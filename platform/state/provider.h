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
#include "platform/state/provider_container.h"
#include "platform/state/provider_element.h"
#include "platform/state/provider_families.h"
#include "platform/state/provider_kinds.h"
#include "platform/state/provider_notifiers.h"
