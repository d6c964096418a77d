/*
 * Covers how a session is created from a draft held in provider state, and how sessions, players
 * and positions are picked for a comparison. The draft is filled by setters and then inserted,
 * which needs a user. The selection holders clean their input, and clearing the sessions also
 * resets the choices that hang on them. Seeding from a route may read the backend to find a second
 * session to compare with.
 */
#include "app/providers/auth_providers.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/providers/sessions/session_selection_providers.h"
#include "app/services/service_support.h"
#include "app/providers/holder_test_support.h"

namespace kv {
namespace {

using namespace devserver::test;

std::vector<QString> selQ(std::initializer_list<const char*> ids) {
    std::vector<QString> out;
    for (const char* id : ids) out.push_back(QString::fromLatin1(id));
    return out;
}

class SessionSelectionTest : public test::HolderBackendTest {};

TEST_F(SessionSelectionTest, CreateSessionNeedsAUserAndInsertsTheFields) {
    // The subscription keeps the draft watched, so the setters, the reads and the insert all work
    // on one state.
    auto keep = c->listen(createSessionStateProvider, [](const SessionModel&) {});
    auto& create = c->notifier(createSessionStateProvider);
    EXPECT_EQ(c->read(createSessionStateProvider).session_status, "planned");
    create.setName(QStringLiteral("Wednesday"));
    create.setActivity(QStringLiteral("Match"));
    create.setSport(QStringLiteral("Rugby"));
    create.setDate(DateTime::utc(2026, 5, 6, 18, 0, 0));
    // The draft is complete at this point, so the missing user is the sole reason to fail, and the
    // next check shows that no row was written.
    EXPECT_EQ(test::expectThrows<ServiceException>(create.addSession(c->read(createSessionStateProvider))),
              "User not authenticated");
    EXPECT_TRUE(adminRows("sessions", "id").empty());

    c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}}));
    // The list is watched before the insert, so the new session must turn up in a list that
    // already has a holder.
    auto list = c->listen(sessionProvider, [](const AsyncValue<PaginatedSessions>&) {});
    QString id = test::runTask(create.addSession(c->read(createSessionStateProvider)));
    EXPECT_EQ(c->read(createSessionStateProvider).id, id);
    Json row = adminRow("sessions", id.toStdString(), "name activity sport date start_time user_id session_status");
    EXPECT_EQ(row["name"], "Wednesday");
    EXPECT_EQ(row["activity"], "Match");
    // setDate fills the date alone; the start time stays null until something sets it.
    EXPECT_TRUE(row["start_time"].is_null());
    EXPECT_EQ(row["user_id"], coachA);
    EXPECT_EQ(row["session_status"], "planned");
    ASSERT_TRUE(c->read(sessionProvider).hasValue());
    EXPECT_EQ(c->read(sessionProvider).requireValue().sessions.size(), 1u);

    // A page closed while the insert runs still gets the id.
    keep.close();
    // A draft that nothing watches may be dropped, so the check is on the id the task returns and
    // not on the holder's state.
    QString second = test::runTask(create.addSession(c->read(createSessionStateProvider)));
    EXPECT_FALSE(second.isEmpty());
}

TEST_F(SessionSelectionTest, SelectionRules) {
    auto s1 = c->listen(selectedSessionsProvider, [](const std::vector<QString>&) {});
    auto s2 = c->listen(selectedComparePlayersProvider, [](const std::vector<QString>&) {});
    auto s3 = c->listen(selectedComparePositionsProvider, [](const std::vector<QString>&) {});
    auto s4 = c->listen(compareResultActivityFilterProvider, [](const QString&) {});
    auto& sessions = c->notifier(selectedSessionsProvider);
    // Entries are trimmed, then blanks and repeats are dropped: " a " and "a" become one. Four is
    // the limit, so e, the fifth distinct id, is left out, and adding it again below changes
    // nothing.
    sessions.setAll(selQ({" a ", "a", "", "b", "c", "d", "e"}));
    EXPECT_EQ(c->read(selectedSessionsProvider), selQ({"a", "b", "c", "d"}));
    sessions.addSession(QStringLiteral("e"));
    EXPECT_EQ(c->read(selectedSessionsProvider).size(), 4u);

    c->notifier(selectedComparePlayersProvider).setAll(selQ({" p1", "p1", "p2", ""}));
    EXPECT_EQ(c->read(selectedComparePlayersProvider), selQ({"p1", "p2"}));
    auto& positions = c->notifier(selectedComparePositionsProvider);
    // The third call trims and compares without regard to case, so "  wINGER" switches " Winger "
    // off again. The blank entry is ignored, which leaves Centre.
    positions.toggle(QStringLiteral(" Winger "));
    positions.toggle(QStringLiteral("Centre"));
    positions.toggle(QStringLiteral("  wINGER"));
    positions.toggle(QStringLiteral("  "));
    EXPECT_EQ(c->read(selectedComparePositionsProvider), selQ({"Centre"}));
    c->notifier(compareResultActivityFilterProvider).set(QStringLiteral("match"));

    sessions.removeSession(QStringLiteral("b")); // keeps the subset
    EXPECT_EQ(c->read(selectedSessionsProvider), selQ({"a", "c", "d"}));
    EXPECT_EQ(c->read(selectedComparePlayersProvider).size(), 2u);
    // Three sessions leave room for one more, so "a" is turned away as a repeat and not because of
    // the limit.
    sessions.addSession(QStringLiteral("a"));
    EXPECT_EQ(c->read(selectedSessionsProvider).size(), 3u);
    sessions.clear(); // resets the subset
    EXPECT_TRUE(c->read(selectedComparePlayersProvider).empty());
    EXPECT_TRUE(c->read(selectedComparePositionsProvider).empty());
    EXPECT_EQ(c->read(compareResultActivityFilterProvider), "all");
}

TEST_F(SessionSelectionTest, SeedingAddsTheLastEarlierSessionOfTheSameActivity) {
    insertRow("teams", {{"id", teamA}, {"name", "Hawks"}, {"coach_user_id", coachA}});
    // All five belong to one team. The fourth is nearer in time but is Training, the fifth is
    // later than the compared one, and the third is older than the second, so the second is the
    // match to add.
    struct Row {
        const char* id;
        const char* activity;
        const char* date;
    } rows[] = {
        {"7a000000-0000-4000-8000-000000000001", "Match", "2026-03-10T10:00:00Z"}, // the one compared
        {"7a000000-0000-4000-8000-000000000002", "Match", "2026-03-03T10:00:00Z"}, // expected
        {"7a000000-0000-4000-8000-000000000003", "Match", "2026-02-24T10:00:00Z"},
        {"7a000000-0000-4000-8000-000000000004", "Training", "2026-03-08T10:00:00Z"},
        {"7a000000-0000-4000-8000-000000000005", "Match", "2026-03-17T10:00:00Z"},
    };
    for (const auto& r : rows) {
        insertRow("sessions", {{"id", r.id}, {"user_id", coachA}, {"activity", r.activity}, {"date", r.date}});
        insertRow("session_teams", {{"session_id", r.id}, {"team_id", teamA}});
    }
    auto keep = c->listen(selectedSessionsProvider, [](const std::vector<QString>&) {});
    auto& sessions = c->notifier(selectedSessionsProvider);
    test::runTask(sessions.seedFromRoute({QString::fromLatin1(rows[0].id)}));
    EXPECT_EQ(c->read(selectedSessionsProvider), selQ({rows[0].id, rows[1].id}));
    // Two ids are taken as given: the older third row stays, and the nearer second row is not put
    // in its place.
    test::runTask(sessions.seedFromRoute({QString::fromLatin1(rows[0].id), QString::fromLatin1(rows[2].id)}));
    EXPECT_EQ(c->read(selectedSessionsProvider).size(), 2u);
    EXPECT_EQ(c->read(selectedSessionsProvider)[1], QString::fromLatin1(rows[2].id));
}

} // namespace
} // namespace kv
