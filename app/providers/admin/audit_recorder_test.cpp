// The audit recorder against the local backend, and the dashboard's refresh.
#include "app/providers/admin/audit_recorder.h"
#include "app/providers/admin/platform_stats_provider.h"
#include "app/providers/auth_providers.h"
#include "app/providers/sign_out.h"
#include "app/services/service_test_support.h"

#include <QLoggingCategory>

namespace kv {
namespace {

using namespace devserver::test;
using test::waitUntil;

// An empty optional stands for a missing field and QString() for a field that is present but
// empty, so the tests can pass both kinds to the recorder.
UserModel userOf(std::optional<QString> id, std::optional<QString> name, std::optional<QString> surname) {
    UserModel u;
    u.id = std::move(id);
    u.name = std::move(name);
    u.surname = std::move(surname);
    return u;
}

// A Qt message handler is a plain function pointer and cannot carry state, so the lines live in a
// static. They persist from one test to the next, so clear them before capturing.
QStringList& capturedLines() {
    static QStringList lines;
    return lines;
}

// Nothing is forwarded to the previous handler, so messages logged while this is installed end up
// in the list alone.
void capture(QtMsgType, const QMessageLogContext&, const QString& message) { capturedLines() << message; }

class AuditRecorderTest : public test::ServiceBackendTest {
protected:
    // The dashboard test expects Bob to be the one coach until it adds Alice, so the users are
    // inserted here instead.
    bool seedsTwoCoaches() const override { return false; }
    void SetUp() override {
        ServiceBackendTest::SetUp();
        insertUser(adminAda, "Ada", 4);
        insertUser(coachB, "Bob");
        signInAsAdmin();
        c = std::make_unique<ProviderContainer>();
    }
    void TearDown() override {
        c.reset();
        ServiceBackendTest::TearDown();
    }
    // Changes just the user the client believes is signed in. The token stays as it was, and the
    // tests use that gap to make the two disagree.
    void signInUser(std::optional<UserModel> user) { c->notifier(userStateProvider).set(std::move(user)); }
    // Counts through the seeding helper, not the container, so it still works after `c` has been
    // reset.
    int64_t auditRows() { return seed("query { audit_logs_aggregate { aggregate { count } } }")["audit_logs_aggregate"]["aggregate"]["count"]; }
    // Returns without waiting for the write, so a caller has to poll for the row or the log line.
    // `c` must not be null.
    void recordFlagChange() {
        c->read(auditRecorderProvider)->record(AuditAction::configChange, QStringLiteral("Disabled flag templates"),
                                               AuditEntityType::featureFlag,
                                               {.entityId = QStringLiteral("flag-1"), .entityName = QStringLiteral("templates"),
                                                .metadata = Json{{"enabled", false}}});
    }
    std::unique_ptr<ProviderContainer> c;
};

// Missing and empty parts count the same, and the joining space appears when both parts have text:
// an empty name with "Kim" gives "Kim", not " Kim".
TEST(AuditUserNameTest, NameFromFirstNameAndSurname) {
    struct Case {
        std::optional<QString> name, surname;
        const char* expected;
    };
    const Case cases[] = {
        {QStringLiteral("Ada"), QStringLiteral("Lovelace"), "Ada Lovelace"},
        {std::nullopt, QStringLiteral("Kim"), "Kim"},
        {QString(), QStringLiteral("Kim"), "Kim"},
        {QStringLiteral("Ada"), std::nullopt, "Ada"},
        {QString(), QString(), ""},
        {std::nullopt, std::nullopt, ""},
    };
    for (const Case& k : cases) EXPECT_EQ(auditUserName(userOf(QStringLiteral("u"), k.name, k.surname)), k.expected);
}

// Three states must each write nothing: no user, a user without an id, and a user whose id is
// empty.
TEST_F(AuditRecorderTest, NothingIsWrittenWithoutASignedInUserWithAnId) {
    recordFlagChange();
    signInUser(userOf(std::nullopt, QStringLiteral("Ada"), std::nullopt));
    recordFlagChange();
    signInUser(userOf(QString(), QStringLiteral("Ada"), std::nullopt));
    recordFlagChange();
    // There is no event to wait for when nothing should happen, so a stray write gets time to land
    // before the count.
    test::settle(20, 10);
    EXPECT_EQ(auditRows(), 0);
}

// The write outlives the page that asked for it, and the row names the administrator the
// token says, whatever the client claimed.
TEST_F(AuditRecorderTest, TheWriteCompletesAndTheRowIsTheSignedInAdministrators) {
    // The client claims Bob's id and the surname Kim while the token is still Ada's, so the row
    // shows which of the two the backend believes.
    signInUser(userOf(QString::fromStdString(coachB), std::nullopt, QStringLiteral("Kim")));
    recordFlagChange();
    c.reset(); // the page and every holder gone mid-write
    ASSERT_TRUE(waitUntil([&] { return auditRows() == 1; }));
    const Json row = seed("query { audit_logs { user_id user_name action entity_type entity_id entity_name severity description metadata } }")["audit_logs"][0];
    EXPECT_EQ(row["user_id"], adminAda);
    EXPECT_EQ(row["user_name"], "Ada Adason");
    EXPECT_EQ(row["action"], "configChange");
    EXPECT_EQ(row["entity_type"], "featureFlag");
    EXPECT_EQ(row["entity_id"], "flag-1");
    EXPECT_EQ(row["entity_name"], "templates");
    // recordFlagChange passes no severity, so this value is filled in further along.
    EXPECT_EQ(row["severity"], "medium");
    EXPECT_EQ(row["description"], "Disabled flag templates");
    // The outer parentheses stop the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(row["metadata"], (Json{{"enabled", false}}));
}

// A refused insert is only logged: the caller goes on and nothing else happens.
TEST_F(AuditRecorderTest, ARefusedInsertIsLoggedAndGoesNoFurther) {
    // Both the token and the client's user become Bob. He has an id, so the recorder does attempt
    // the write and the refusal comes from the backend.
    auth->token = QString::fromStdString(tokenFor(coachB));
    signInUser(userOf(QString::fromStdString(coachB), QStringLiteral("Bob"), std::nullopt));
    QLoggingCategory::setFilterRules(QStringLiteral("kv.services.debug=true"));
    capturedLines().clear();
    QtMessageHandler previous = qInstallMessageHandler(&capture);
    recordFlagChange();
    // The result is kept in a variable instead of asserted here, so the message handler and the
    // filter rules are put back before a failed check can end the test.
    const bool logged = waitUntil([] { return capturedLines().join('\n').contains("audit write failed (configChange featureFlag): "); });
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_TRUE(logged) << capturedLines().join('\n').toStdString();
    // This line is not waited for, so it must already have been logged when the audit failure
    // appears.
    EXPECT_TRUE(capturedLines().join('\n').contains("Error in createAuditLog: "));
    EXPECT_EQ(auditRows(), 0);
}

TEST_F(AuditRecorderTest, SignOutGivesTheNextAdministratorAFreshRecorder) {
    const std::shared_ptr<AuditRecorder> first = c->read(auditRecorderProvider);
    EXPECT_EQ(c->read(auditRecorderProvider), first); // lives for the run
    test::runTask(kv::signOut(*c));
    // `first` still holds the old recorder, so a new one cannot be given the same address and the
    // comparison is sound.
    EXPECT_NE(c->read(auditRecorderProvider), first);
}

// REFRESH reloads the four reads; each keeps its value while it reloads.
TEST_F(AuditRecorderTest, DashboardRefreshReloadsEveryReadKeepingTheValues) {
    // Local on purpose: the subscriptions end with the test body, before TearDown destroys the
    // container they listen to.
    std::vector<ProviderSubscription> subs;
    int refreshing = 0;
    auto count = [&refreshing](const auto& v) { refreshing += v.isRefreshing() ? 1 : 0; };
    subs.push_back(c->listen(platformStatsProvider, count));
    subs.push_back(c->listen(adminRecentActivityProvider, count));
    subs.push_back(c->listen(systemHealthProvider, count));
    subs.push_back(c->listen(usageTrendsProvider(30), count));
    // Each window length is a holder of its own, so the four reads make five subscriptions, and
    // the refresh must reach both lengths.
    subs.push_back(c->listen(usageTrendsProvider(7), count));
    ASSERT_TRUE(waitUntil([&] {
        return c->read(platformStatsProvider).hasValue() && c->read(adminRecentActivityProvider).hasValue() &&
               c->read(systemHealthProvider).hasValue() && c->read(usageTrendsProvider(30)).hasValue() &&
               c->read(usageTrendsProvider(7)).hasValue();
    }));
    EXPECT_EQ(c->read(platformStatsProvider).valueOrNull()->value().totalCoaches, 1); // Bob
    insertUser(coachA, "Alice");
    c->read(dashboardRefreshProvider)();
    // Checked with no wait after the refresh, so each of the five listeners must be told within
    // the call itself, and told once.
    EXPECT_EQ(refreshing, 5);
    // Waits for loading to end, not for a value: the old count of 1 stays readable during the
    // reload and would satisfy hasValue() at once.
    ASSERT_TRUE(waitUntil([&] { return !c->read(platformStatsProvider).isLoading(); }));
    EXPECT_EQ(c->read(platformStatsProvider).valueOrNull()->value().totalCoaches, 2);
}

} // namespace
} // namespace kv
