#pragma once
// Fixture of the service tests: the local backend in-process on a free port, the application's
// GraphQL client pointed at it and signed in with a token the backend issued.

#include "app/flavors.h"
#include "app/graphql/client.h"
#include "app/graphql/token_session_test_support.h"
#include "devserver/demo_data.h"
#include "devserver/test_support.h"
#include "platform/cloud/auth_session.h"
#include "platform/system/documents_folder.h"
#include "platform/testing/run_task.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace kv::test {

class ServiceTokenSource final : public AuthSessionSource {
public:
    QCoro::Task<AuthSession> fetchAuthSession(bool) override { co_return tokenSession(token); }
    std::optional<QString> token;
};

class ServiceBackendTest : public devserver::test::DevServerTest {
protected:
    void SetUp() override {
        DevServerTest::SetUp();
        F::setCurrentFlavor(Flavor::dev);
        F::setConfiguration(Json{{"dev", {{"graphqlEndpoint", server->graphqlUrl().toStdString()}}}});
        auth = std::make_shared<ServiceTokenSource>();
        AuthSessionSource::setInstance(auth);
        Graph::clearClient();
        if (!seedsTwoCoaches()) return;
        insertUser(devserver::test::coachA, "Alice");
        insertUser(devserver::test::coachB, "Bob");
        signInAs(devserver::test::coachA);
    }
    // Alice and Bob, with Alice signed in; a fixture that brings its own users says no.
    virtual bool seedsTwoCoaches() const { return true; }
    void TearDown() override {
        Graph::clearClient();
        AuthSessionSource::setInstance(nullptr);
        F::setConfiguration(std::nullopt);
        DevServerTest::TearDown();
    }
    void signInAs(const std::string& userId) { auth->token = QString::fromStdString(tokenFor(userId)); }
    void signInAsAdmin() {
        auth->token = QString::fromStdString(tokenFor(devserver::test::adminAda, {"platform_admin", "user"}));
    }
    void signOut() { auth->token.reset(); }
    // The demo data in the backend, with its coach signed in.
    void seedDemoAsCoach() {
        ASSERT_TRUE(devserver::seedDemoData(*server));
        signInAs(devserver::demoCoachId);
    }

    // Rows of a table as the administrator sees them.
    Json adminRows(const std::string& table, const std::string& selection, const Json& where = Json::object()) {
        Json d = seed("query($w: " + table + "_bool_exp!) { " + table + "(where: $w) { " + selection + " } }", {{"w", where}});
        return d[table];
    }
    Json adminRow(const std::string& table, const std::string& id, const std::string& selection) {
        Json rows = adminRows(table, selection, {{"id", {{"_eq", id}}}});
        return rows.empty() ? Json() : rows[0];
    }

    template <typename T>
    T run(QCoro::Task<T> task) {
        return runTask(std::move(task));
    }

    std::shared_ptr<ServiceTokenSource> auth;
};

// The platform administrator Ada signed in, with the coach Alice beside her.
class AdminSignedInTest : public ServiceBackendTest {
protected:
    bool seedsTwoCoaches() const override { return false; }
    void SetUp() override {
        ServiceBackendTest::SetUp();
        insertUser(devserver::test::adminAda, "Ada", 4);
        insertUser(devserver::test::coachA, "Alice");
        signInAsAdmin();
    }
};

// The service fixture with a temporary folder as the documents folder, where exports go.
class DocumentsBackendTest : public ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        ASSERT_TRUE(documents.isValid());
        DocumentsFolder::setInstance(&folder);
    }
    void TearDown() override {
        DocumentsFolder::setInstance(nullptr);
        ServiceBackendTest::TearDown();
    }
    QTemporaryDir documents;
    FixedDocumentsFolder folder{documents.path()};
};

// The text of the failure the task ends with (empty when it succeeds).
template <typename T>
std::string failureText(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Expects the task to throw E; gives its text.
template <typename E, typename T>
std::string expectThrows(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception: " << e.what();
        return {};
    }
    ADD_FAILURE() << "no exception";
    return {};
}

} // namespace kv::test
