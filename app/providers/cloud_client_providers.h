#pragma once
// The user pool and the object storage as holders hand them to the services they build. Until
// the sign-in flow installs the cloud client's (once the pool is configured), every call fails
// with CloudNotConfiguredException; a test installs its own peers in its container.

#include "app/services/cloud_clients.h"
#include "platform/state/provider.h"

#include <memory>

namespace kv {

class UserPoolClientNotifier : public Notifier<std::shared_ptr<UserPoolClient>> {
public:
    std::shared_ptr<UserPoolClient> build() override { return unconfiguredUserPool(); }
    // nullptr: not configured.
    void install(std::shared_ptr<UserPoolClient> client) { setState(client ? std::move(client) : unconfiguredUserPool()); }
};

class ObjectStorageClientNotifier : public Notifier<std::shared_ptr<ObjectStorageClient>> {
public:
    std::shared_ptr<ObjectStorageClient> build() override { return unconfiguredObjectStorage(); }
    // nullptr: not configured.
    void install(std::shared_ptr<ObjectStorageClient> client) {
        setState(client ? std::move(client) : unconfiguredObjectStorage());
    }
};

extern const NotifierProvider<UserPoolClientNotifier> userPoolClientProvider;
extern const NotifierProvider<ObjectStorageClientNotifier> objectStorageClientProvider;

} // namespace kv
