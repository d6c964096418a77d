#pragma once
// Fixture of the metric threshold tests: Alice's team A with its session A, and an in-memory
// preferences store for the services.

#include "app/services/service_support.h"
#include "app/services/service_test_support.h"
#include "platform/storage/preferences_store.h"

#include <memory>
#include <string>

namespace kv::test {

class MetricBackendTest : public ServiceBackendTest {
protected:
    void SetUp() override {
        using namespace devserver::test;
        ServiceBackendTest::SetUp();
        insertRow("teams", {{"id", teamA}, {"name", "A"}, {"coach_user_id", coachA}});
        insertRow("sessions", {{"id", sessionA}, {"name", "S"}, {"user_id", coachA}});
        insertRow("session_teams", {{"session_id", sessionA}, {"team_id", teamA}});
        store = std::make_shared<InMemoryPreferencesStore>();
        svc::setPreferences(store);
    }
    void TearDown() override {
        svc::setPreferences(nullptr);
        ServiceBackendTest::TearDown();
    }
    static QString q(const std::string& s) { return QString::fromStdString(s); }
    std::shared_ptr<InMemoryPreferencesStore> store;
};

} // namespace kv::test
