#pragma once
// Test helper: the sign-in state over real cloud clients, against an in-process local backend.

#include "app/providers/auth/auth_flow.h"
#include "app/services/cloud_test_support.h"
#include "platform/cloud/cloud_auth.h"
#include "platform/cloud/cloud_storage.h"
#include "platform/state/provider.h"
#include "platform/storage/secure_store.h"
#include "platform/testing/run_task.h"

#include <memory>

namespace kv::test {

class AuthFlowBackendTest : public CloudBackendTest {
protected:
    void SetUp() override {
        CloudBackendTest::SetUp();
        cloudAuth = std::make_unique<CloudAuth>(std::make_shared<InMemorySecureStore>());
        storage = std::make_unique<CloudStorage>(*cloudAuth);
        flow = std::make_unique<AuthFlow>(*cloudAuth, *storage);
        flow->install();
        if (configuresAmplify()) runTask(flow->configureAmplify(container));
    }
    // A fixture whose tests bring their own container leaves the flow unconfigured.
    virtual bool configuresAmplify() const { return true; }
    void TearDown() override {
        AuthFlow::uninstall();
        CloudBackendTest::TearDown();
    }
    // A confirmed pool user named `name`, with its user row, signed in.
    void signInAs(const QString& email, const QString& name) {
        runTask(cloudAuth->signUp(email, QStringLiteral("Password-1"), {{QStringLiteral("email"), email}, {QStringLiteral("name"), name}}));
        runTask(cloudAuth->confirmSignUp(email, QString::fromStdString(server->outbox().back().code)));
        runTask(flow->signIn(container, email, QStringLiteral("Password-1")));
    }

    ProviderContainer container;
    std::unique_ptr<CloudAuth> cloudAuth;
    std::unique_ptr<CloudStorage> storage;
    std::unique_ptr<AuthFlow> flow;
};

} // namespace kv::test
