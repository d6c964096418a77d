// The inbox holder against the local backend, signed in through the user pool.
#include "app/providers/notifications/notification_filters.h"
#include "app/services/client_source.h"
#include "app/providers/notifications/notifications_provider.h"

#include "app/providers/auth/auth_flow_test_support.h"
#include "app/providers/auth/user_providers.h"
#include "app/providers/auth_providers.h"
#include "app/services/notification_service.h"
#include "app/services/service_support.h"
#include "app/services/service_test_support.h"
#include "platform/base/task_guard.h"

#include <cstdio>

namespace kv {
namespace {

using kv::test::runTask;
using kv::test::waitUntil;
using Inbox = AsyncValue<std::vector<NotificationModel>>;

// Signs a coach in, fills their inbox and records what the holder shows. The tests insert their
// rows before watchInbox(), so that the first load already finds them.
class InboxHolderTest : public test::AuthFlowBackendTest {
protected:
    void SetUp() override {
        AuthFlowBackendTest::SetUp();
        // notificationsFromRows leaves out a row that lacks its type, so the four types used below
        // are stored before any notification.
        for (const char* type : {"general", "session", "pod", "alert"}) insertRow("notification_type", {{"value", type}, {"title", type}});
    }
    // Signs in a new coach and waits for their record.
    std::string signInCoach(const char* email) {
        // The subscription starts before the sign-in and is kept in the fixture; the callback is
        // empty because the wait below reads userStateProvider instead.
        userKeep = container.listen(userProvider, [](const AsyncValue<UserModel>&) {});
        signInAs(QString::fromLatin1(email), QStringLiteral("Nia Reed"));
        // EXPECT and not ASSERT, since a fatal assertion cannot return from a function that has a
        // result.
        EXPECT_TRUE(waitUntil([&] { return container.read(userStateProvider).has_value(); }, 10000));
        return container.read(userStateProvider)->id.value_or(QString()).toStdString();
    }
    // Ids are numbered by count, padded to 12 digits; id[35] is the last digit, so the first row
    // is titled T1. A smaller hoursAgo means a newer row, which is listed earlier.
    std::string addNotification(const std::string& user, const char* type, bool read, int hoursAgo) {
        char id[40];
        std::snprintf(id, sizeof id, "9a000000-0000-4000-8000-%012d", ++count);
        const DateTime at = DateTime::nowFromSystem().subtract(Duration::fromHours(hoursAgo));
        return insertRow("notification", {{"id", id}, {"user_id", user}, {"title", std::string("T") + id[35]}, {"message", "M"},
                                          {"read", read}, {"type", type}, {"created_at", at.toIso8601String().toStdString()}});
    }
    // Each state the listener is given is added to states, so a test can look at the last one
    // announced as well as the current one.
    void watchInbox() {
        inboxKeep = container.listen(notificationsProvider, [this](const Inbox& v) { states.push_back(v); });
    }
    Inbox inbox() { return container.read(notificationsProvider); }
    // An error counts as settled too, so a test that needs the list must check for a value as
    // well.
    bool settled() { return !inbox().isLoading(); }
    // Gives -1 while there is no list, which keeps loading or a failure apart from an inbox with 0
    // unread.
    int unreadNow() {
        const Inbox v = inbox();
        return v.valueOrNull() ? unreadCount(*v.valueOrNull()) : -1;
    }

    ProviderSubscription userKeep, inboxKeep;
    std::vector<Inbox> states;
    // The number of the last id handed out. GoogleTest makes a new fixture for each test, so
    // numbering starts at 1 every time.
    int count = 0;
};

// This wait is meant to run out, so its limit is 300 and not the 10000 used where an answer is
// expected.
TEST_F(InboxHolderTest, SignedOutItStaysLoading) {
    watchInbox();
    EXPECT_FALSE(waitUntil([&] { return settled(); }, 300));
    EXPECT_TRUE(inbox().isLoading());
}

TEST_F(InboxHolderTest, TheFirstLoadListsTheUsersOwnNewestFirst) {
    const std::string me = signInCoach("inbox@example.com");
    // Inserted out of order on purpose: by age the list must read alert (2), pod (30), general
    // (50). Only pod is read, which leaves 2 unread.
    for (const auto& [type, read, hours] : {std::tuple{"pod", true, 30}, {"alert", false, 2}, {"general", false, 50}})
        addNotification(me, type, read, hours);
    insertUser(devserver::test::coachB, "Bob");
    // This row is the newest of all, so if it leaked in it would both make the size 4 and take the
    // first place.
    addNotification(devserver::test::coachB, "alert", false, 1);
    watchInbox();
    ASSERT_TRUE(waitUntil([&] { return settled(); }, 10000));
    const Inbox loaded = inbox();
    ASSERT_TRUE(loaded.hasValue()) << loaded.errorText().toStdString();
    const std::vector<NotificationModel>& list = *loaded.valueOrNull();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].type.value, "alert");
    EXPECT_EQ(list[2].type.value, "general");
    EXPECT_EQ(unreadNow(), 2);
    // The push manager came with the signed-in load, once.
    EXPECT_TRUE(container.read(pushNotificationsProvider)->initialised());
    EXPECT_EQ(container.read(pushNotificationsProvider)->subscriptionCount(), 0u);
}

TEST_F(InboxHolderTest, MarkingOneOrAllReadShowsTheStoredFlags) {
    const std::string me = signInCoach("marks@example.com");
    const std::string first = addNotification(me, "alert", false, 1);
    for (int h : {2, 3}) addNotification(me, "session", false, h);
    watchInbox();
    ASSERT_TRUE(waitUntil([&] { return settled(); }, 10000));
    // The task ends once the refresh has been started, not when it has answered, hence the wait
    // for the count to fall from 3 to 2.
    runTask(container.notifier(notificationsProvider).updateNotification(QString::fromStdString(first)));
    ASSERT_TRUE(waitUntil([&] { return unreadNow() == 2; }, 10000));
    // The marked row is one hour old, the newest of the three, so it is at the front.
    EXPECT_EQ(inbox().requireValue().front().read, true);
    // A refresh started before mark-all answers with the old flags; only the newest load applies.
    spawn(container.notifier(notificationsProvider).refresh(), "refresh");
    runTask(container.notifier(notificationsProvider).markAllAsRead());
    // No wait is needed here: markAllAsRead() ends only after its own refresh.
    EXPECT_EQ(unreadNow(), 0);
    test::settle(30, 10); // the overtaken refresh has answered by now
    EXPECT_EQ(unreadNow(), 0);
    // An old answer applied late would be the last entry in states, so the listener's view is
    // checked too.
    EXPECT_EQ(unreadCount(*states.back().valueOrNull()), 0);
}

TEST_F(InboxHolderTest, WithoutTheUserRecordALoadFailsAndMarkAllDoesNothing) {
    const std::string me = signInCoach("gone@example.com");
    addNotification(me, "pod", false, 1);
    watchInbox();
    ASSERT_TRUE(waitUntil([&] { return settled(); }, 10000));
    container.notifier(userStateProvider).clear();
    runTask(container.notifier(notificationsProvider).markAllAsRead());
    // A count of 1, not -1, shows that the list stayed in place and no error replaced it.
    EXPECT_EQ(unreadNow(), 1);
    runTask(container.notifier(notificationsProvider).refresh());
    EXPECT_TRUE(inbox().hasError());
    EXPECT_EQ(inbox().errorText(), "User not authenticated");
    // reloadData() passes through loading first, so the error read next comes from a new load and
    // is not left over from the refresh.
    runTask(container.notifier(notificationsProvider).reloadData());
    EXPECT_EQ(inbox().errorText(), "User not authenticated");
}

// The row rules pin the rows to the token's user, whatever user id the request names.
TEST_F(InboxHolderTest, AnotherUsersIdMarksNothing) {
    signInCoach("pinned@example.com");
    insertUser(devserver::test::coachB, "Bob");
    const std::string theirs = addNotification(devserver::test::coachB, "alert", false, 1);
    // The service is called directly, so the other coach's id reaches the backend without the
    // holder choosing the user.
    NotificationService service(ClientSource(&svc::signedInClient));
    EXPECT_EQ(runTask(service.markAllNotificationsAsRead(QString::fromStdString(devserver::test::coachB))), 0);
    test::expectThrows<NotFoundException>(service.updateNotifications(QString::fromStdString(theirs)));
    // A result of 0 and an exception do not prove the row untouched, so the stored flag itself is
    // read back.
    const Json row = seed("query($id: uuid!) { notification_by_pk(id: $id) { read } }", {{"id", theirs}});
    EXPECT_EQ(row["notification_by_pk"]["read"], false);
}

// A row without a readable date is left out; the others are listed.
TEST(NotificationRows, ARowWithoutADateIsSkipped) {
    const Json type = {{"value", "pod"}, {"title", "Pod"}};
    const Json dated = {{"id", "a"}, {"title", "T"}, {"message", "M"}, {"date", "2026-03-01T10:00:00Z"}, {"notification_type", type}};
    // A null date already means that the key is missing, so an empty object stands for a key that
    // is present but null.
    struct Case {
        const char* name;
        Json date; // null: no "date" key
        size_t listed;
    } cases[] = {
        {"dated", "2026-03-02T10:00:00Z", 2},
        {"no date", nullptr, 1},
        {"null date", Json::object(), 1},
        {"unreadable date", "yesterday", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json row = dated;
        row["id"] = "b";
        if (c.date.is_null()) row.erase("date");
        else if (c.date.is_object()) row["date"] = nullptr;
        else row["date"] = c.date;
        // The varied row goes first and the good one last, so "a" is at the back whether two rows
        // are listed or one; a bad row must not take its neighbour with it.
        const std::vector<NotificationModel> list = notificationsFromRows(Json::array({row, dated}));
        ASSERT_EQ(list.size(), c.listed);
        EXPECT_EQ(list.back().id, "a");
    }
    // A row without its type is left out the same way.
    Json typeless = dated;
    typeless["id"] = "c";
    typeless.erase("notification_type");
    const std::vector<NotificationModel> list = notificationsFromRows(Json::array({typeless, dated}));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, "a");
}

} // namespace
} // namespace kv
