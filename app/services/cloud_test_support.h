#pragma once
// Fixture of the tests over the real cloud client: the dev flavour pointed at the local backend's
// GraphQL endpoint and its sign-in and storage.

#include "app/flavors.h"
#include "app/graphql/client.h"
#include "devserver/test_support.h"
#include "platform/cloud/auth_session.h"

#include <optional>

namespace kv::test {

class CloudBackendTest : public devserver::test::DevServerTest {
protected:
    void SetUp() override {
        DevServerTest::SetUp();
        F::setCurrentFlavor(Flavor::dev);
        F::setConfiguration(Json{{"dev", {{"graphqlEndpoint", server->graphqlUrl().toStdString()}, {"amplify", amplifyDocument()}}}});
        Graph::clearClient();
    }
    void TearDown() override {
        AuthSessionSource::setInstance(nullptr);
        Graph::clearClient();
        F::setConfiguration(std::nullopt);
        DevServerTest::TearDown();
    }
};

} // namespace kv::test
