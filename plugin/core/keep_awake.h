#pragma once

#include <memory>

namespace kv::pod {

// Keeps the computer from going to sleep while a pod is connected.
class KeepAwake {
public:
    virtual ~KeepAwake() = default;
    // Idempotent: asking for the state already held does nothing.
    virtual void setAwake(bool awake) = 0;
    virtual bool awake() const = 0;
};

// The desktop's sleep inhibitor (logind's "sleep:idle" lock over the system bus). Without a
// system bus or logind the request does nothing.
std::unique_ptr<KeepAwake> makeSystemKeepAwake();

} // namespace kv::pod
