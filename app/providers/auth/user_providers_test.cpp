// The current user's holders and the onboarding profile holders against the local backend.
#include "app/providers/auth/onboarding_providers.h"
#include "app/providers/preferred_sports_provider.h"
#include "app/providers/auth/user_providers.h"

#include "app/providers/auth/auth_flow_test_support.h"
#include "app/providers/sign_out.h"
#include "platform/testing/run_task.h"

namespace kv {
namespace {

using kv::test::runTask;
using kv::test::waitUntil;

// Signing in through the flow already fills userStateProvider; userProvider does its own load once
// something listens to it or reads it. The tests therefore sign in first, then listen, and wait
// for settled() before they look at the value.
class UserHoldersTest : public test::AuthFlowBackendTest {
protected:
    void signIn(const QString& email) { signInAs(email, QStringLiteral("Kit Vale")); }
    // Dereferences the optional record, so it may be called only while someone is signed in.
    QString userId() { return container.read(userStateProvider)->id.value_or(QString()); }
    AsyncValue<UserModel> userValue() { return container.read(userProvider); }
    // An error counts as settled too, so tests check hasValue() or hasError() afterwards.
    bool settled() { return !container.read(userProvider).isLoading(); }
};

TEST_F(UserHoldersTest, SigningInLoadsTheRecordAndSigningOutLeavesItLoading) {
    signIn(QStringLiteral("kit@example.com"));
    auto sub = container.listen(userProvider, [](const AsyncValue<UserModel>&) {});
    // build() returns loading and merely posts the load, so nothing can have arrived before the
    // event loop runs.
    EXPECT_TRUE(userValue().isLoading());
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    ASSERT_TRUE(userValue().hasValue());
    EXPECT_EQ(userValue().requireValue().email, QStringLiteral("kit@example.com"));
    // One load feeds both places, so the shared record and the holder's value must be equal.
    EXPECT_EQ(*container.read(userStateProvider), userValue().requireValue());
    // The record carries no role row: the tag is "app".
    EXPECT_EQ(container.read(userRoleProvider), QStringLiteral("app"));

    runTask(signOut(container)); // the flow's whole sign-out, installed as the handler
    EXPECT_EQ(container.read(authStateProvider), AuthState::loggedOut);
    // This wait is meant to run out: signed out, the rebuilt holder clears the shared record but
    // sets no value of its own, so it stays loading.
    EXPECT_FALSE(waitUntil([&] { return settled(); }, 300));
    EXPECT_FALSE(container.read(userStateProvider).has_value());
}

TEST_F(UserHoldersTest, ASessionWhoseRowIsMissingIsSignedOut) {
    signIn(QStringLiteral("gone@example.com"));
    const std::string id = userId().toStdString();
    // Deleted before userProvider is first listened to, so its first load finds a valid session
    // without a row.
    seed("mutation($id: uuid!) { delete_user_by_pk(id: $id) { id } }", {{"id", id}});
    auto sub = container.listen(userProvider, [](const AsyncValue<UserModel>&) {});
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(container.read(authStateProvider), AuthState::loggedOut);
    EXPECT_FALSE(container.read(userStateProvider).has_value());
    // getUser ends a missing row with an empty user as data, not with an error and not in the
    // loading state that a plain sign-out leaves.
    ASSERT_TRUE(userValue().hasValue());
    EXPECT_FALSE(userValue().requireValue().id.has_value()); // the empty user
}

// The cases build on one another, as they share one user. The role goes from none to 2, stays 2
// when asked for again, stays 2 when 4 is refused, and becomes 1 at the end, which also replaces
// the error left by the refusal.
TEST_F(UserHoldersTest, RoleChangesSendOnlyWhatChangesAndNeverFail) {
    signIn(QStringLiteral("role@example.com"));
    auto sub = container.listen(userProvider, [](const AsyncValue<UserModel>&) {});
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_FALSE(container.read(userStateProvider)->role_id.has_value());
    struct Case {
        int roleId;
        std::optional<int64_t> stored; // the row's role id afterwards
        bool error;                    // the holder's value is the failure
    };
    const Case cases[] = {
        {2, 2, false}, // a user without a role gets it
        {2, 2, false}, // already the role: nothing is sent
        {4, 2, true},  // the backend refuses the administrator role; the record stays
        {1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roleId);
        const std::optional<UserModel> before = container.read(userStateProvider);
        // runTask passes on what a task throws, so reaching the next line shows that the refusal
        // did not escape updateUserRole.
        runTask(container.notifier(userProvider).updateUserRole(c.roleId));
        EXPECT_EQ(container.read(userStateProvider)->role_id, c.stored);
        EXPECT_EQ(userValue().hasError(), c.error);
        // Reads the row from the backend, because the holder alone could show a role that was
        // never stored.
        const Json row = seed("query($id: uuid!) { user_by_pk(id: $id) { role_id } }", {{"id", userId().toStdString()}});
        // Dereferences stored, so every case needs a role id there.
        EXPECT_EQ(row["user_by_pk"]["role_id"].get<int64_t>(), *c.stored);
        if (c.error) {
            EXPECT_EQ(container.read(userStateProvider), before);
        }
    }
}

// Covers two ways a request may come to nothing: an update that fails outright, and a reload whose
// ticket went stale.
TEST_F(UserHoldersTest, AFailedOptOutKeepsTheRecordAndAStaleReloadIsDropped) {
    signIn(QStringLiteral("opt@example.com"));
    auto sub = container.listen(userProvider, [](const AsyncValue<UserModel>&) {});
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    runTask(container.notifier(userProvider).updateUnsub(true));
    EXPECT_EQ(container.read(userStateProvider)->unsub, true);

    // The row went away: the update matches nothing.
    const std::optional<UserModel> before = container.read(userStateProvider);
    seed("mutation($id: uuid!) { delete_user_by_pk(id: $id) { id } }", {{"id", userId().toStdString()}});
    runTask(container.notifier(userProvider).updateUnsub(false));
    // Only the holder's own value turns into the error; the shared record keeps the opt-out set
    // before.
    EXPECT_EQ(container.read(userStateProvider), before);
    EXPECT_TRUE(userValue().hasError());

    // A reload overtaken by a sign-out puts nobody back.
    signIn(QStringLiteral("opt2@example.com"));
    bool done = false;
    // The lambda captures nothing and takes pointers instead: parameters are kept in the coroutine
    // frame, whereas captures would die with the temporary closure at the end of this statement.
    auto reload = [](ProviderContainer* c, bool* finished) -> QCoro::Task<void> {
        co_await c->notifier(userProvider).refresh();
        *finished = true;
    }(&container, &done);
    // Signs out while the reload is still waiting for its answer, so its ticket belongs to an
    // older generation by the time the record arrives.
    runTask(signOut(container));
    // The flag is set even though the record is dropped, because refresh() finishes normally for a
    // stale ticket.
    ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
    EXPECT_FALSE(container.read(userStateProvider).has_value());
}

// The return value is the new flag, not a success mark, so stopUpdating() gives false.
TEST_F(UserHoldersTest, IsUpdatingReportsTheNewValue) {
    auto& busy = container.notifier(isUpdatingProvider);
    EXPECT_TRUE(busy.startUpdating());
    EXPECT_TRUE(container.read(isUpdatingProvider));
    EXPECT_FALSE(busy.stopUpdating());
    EXPECT_FALSE(container.read(isUpdatingProvider));
}

// Takes a coach and then a player through the whole course: setters, add method, stored row or
// reloaded record.
TEST_F(UserHoldersTest, RoleProfilesAreInsertedForTheSignedInUser) {
    insertRow("sports_enum", {{"value", "rugby"}, {"title", "Rugby"}});
    insertRow("sports_enum", {{"value", "soccer"}, {"title", "Soccer"}});
    signIn(QStringLiteral("pro@example.com"));
    runTask(container.notifier(userProvider).updateUserRole(2));
    const std::string id = userId().toStdString();

    // The provider is not keepAlive, so the listener holds the form's state between the setters
    // and the read below.
    auto coachSub = container.listen(createCoachStateProvider, [](const CoachModel&) {});
    auto& coach = container.notifier(createCoachStateProvider);
    coach.setAgeGroup(QStringLiteral("U16"));
    coach.setClub(QStringLiteral("Harbour RFC"));
    const CoachModel added = runTask(coach.addCoachProfile(container.read(createCoachStateProvider)));
    // The form never set a user_id; addCoachProfile filled it in from the signed-in user.
    EXPECT_EQ(added.user_id, userId());
    // The reload started by the insert brings the coach profile into the record.
    ASSERT_TRUE(waitUntil([&] { return container.read(userStateProvider)->coachId.has_value(); }));
    EXPECT_EQ(container.read(userStateProvider)->coachProfile->club, QStringLiteral("Harbour RFC"));

    auto playerSub = container.listen(createPlayerStateProvider, [](const PlayerAddModel&) {});
    auto& player = container.notifier(createPlayerStateProvider);
    player.setSport(QStringLiteral("rugby"));
    player.setSport(std::nullopt); // the last sport removed clears it
    EXPECT_FALSE(container.read(createPlayerStateProvider).preferred_sport.has_value());
    player.setSport(QStringLiteral("rugby"));
    player.setAgeGroup(QStringLiteral("U18"));
    PlayerSportModel rugby, soccer;
    rugby.sport_value = QStringLiteral("rugby");
    rugby.is_primary = true;
    soccer.sport_value = QStringLiteral("soccer");
    const AddPlayerProfileResult r = runTask(player.addPlayerProfile(container.read(createPlayerStateProvider), {rugby, soccer}));
    EXPECT_TRUE(r.sportsSaved);
    const Json rows = seed("query($id: uuid!) { players(where: {user_id: {_eq: $id}}) { preferred_sport age_group player_sports(order_by: {sport_value: asc}) { sport_value is_primary } } }",
                           {{"id", id}});
    // Has to come before the second addPlayerProfile call further down, which sends another
    // profile for the same user.
    ASSERT_EQ(rows["players"].size(), 1u);
    EXPECT_EQ(rows["players"][0]["preferred_sport"], "rugby");
    EXPECT_EQ(rows["players"][0]["player_sports"].size(), 2u);
    // The query sorts by sport_value, so index 0 is "rugby", the one marked primary, and index 1
    // is "soccer".
    EXPECT_EQ(rows["players"][0]["player_sports"][0]["is_primary"], true);
    // No sports count as saved.
    EXPECT_TRUE(runTask(player.addPlayerProfile(container.read(createPlayerStateProvider), {})).sportsSaved);

    auto parentSub = container.listen(createParentStateProvider, [](const ParentModel&) {});
    try {
        runTask(container.notifier(createParentStateProvider).addParentProfile());
        // Reached only if nothing was thrown. ADD_FAILURE records the failure without throwing, so
        // the handler below does not swallow it.
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Parent profile creation is no longer supported");
    }
}

// One position for each of two sports shows that the filter picks by sport: two positions are
// seeded and only "Hooker" is left for "rugby".
TEST_F(UserHoldersTest, SportOptionsAndPositionsOfOneSport) {
    insertRow("sports_enum", {{"value", "rugby"}, {"title", "Rugby"}});
    insertRow("sports_enum", {{"value", "soccer"}, {"title", "Soccer"}});
    insertRow("sport_positions", {{"position", "Hooker"}, {"sport", "rugby"}});
    insertRow("sport_positions", {{"position", "Keeper"}, {"sport", "soccer"}});
    signIn(QStringLiteral("sp@example.com"));
    const auto sports = runTask(container.future(sportOptionStateProvider));
    ASSERT_EQ(sports.size(), 2u);
    const auto positions = runTask(container.future(sportPositionsStateProvider));
    const auto rugby = positionsOfSport(positions, QStringLiteral("rugby"));
    ASSERT_EQ(rugby.size(), 1u);
    EXPECT_EQ(rugby[0].position, QStringLiteral("Hooker"));
    // Without a sport the result is empty, not the full list.
    EXPECT_TRUE(positionsOfSport(positions, std::nullopt).empty());
}

} // namespace
} // namespace kv
