#pragma once
// Fixture of holder tests: the service backend with Alice signed in, and a fresh container that
// goes before the backend does.

#include "app/services/service_test_support.h"
#include "platform/state/provider.h"

#include <memory>

namespace kv::test {

class HolderBackendTest : public ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        c = std::make_unique<ProviderContainer>();
    }
    void TearDown() override {
        c.reset();
        ServiceBackendTest::TearDown();
    }
    std::unique_ptr<ProviderContainer> c;
};

} // namespace kv::test
