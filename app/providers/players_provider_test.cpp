// The roster holders and the playing categories against the local backend.
#include "app/models/player_performance.h"
#include "app/providers/players_provider.h"
#include "app/providers/playing_categories_provider.h"
#include "app/providers/teams/teams_test_support.h"

namespace kv {
namespace {

using namespace devserver::test;
using Roster = AsyncValue<std::vector<CoachPlayerListItem>>;

// Each case builds a player from a sparse row, asks for its snapshot and flattens the result to
// one string. Zeros and an empty risk level count as absent and give no snapshot, while one real
// trace of activity is enough. A distance of 12 therefore yields "0 0 0 0": the snapshot exists,
// though none of its four printed figures was in the row.
TEST(PlayerSnapshotTest, ALoadSnapshotOnlyWithLoadFiguresOrHistory) {
    struct Case {
        const char* name;
        Json row;
        const char* expected; // "none" or "sessions acwr acute chronic"
    };
    const Case cases[] = {
        {"nothing at all", Json::object(), "none"},
        {"zeros and an empty risk level",
         {{"acwr_current", 0}, {"hmld_7d_avg", 0}, {"load_risk_level", ""}, {"session_count", 0}, {"total_distance_m", 0}},
         "none"},
        {"distance only", {{"total_distance_m", 12}}, "0 0 0 0"},
        {"a risk level only", {{"load_risk_level", "high"}}, "0 0 0 0"},
        {"one session", {{"session_count", 1}}, "1 0 0 0"},
        {"a last session date", {{"last_session_date", "2026-03-01T10:00:00Z"}}, "0 0 0 0"},
        {"load figures", {{"acwr_current", 1.2}, {"hmld_7d_avg", 310.5}, {"hmld_28d_avg", 280}, {"session_count", 9}},
         "9 1.2 310.5 280"},
        {"chronic load alone", {{"hmld_28d_avg", 4}}, "0 0 0 4"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The case table is const and its rows carry no id, so a copy gets one before it becomes a
        // model.
        Json row = k.row;
        row["id"] = playerA1;
        const auto snapshot = playerPerformanceSnapshot(PlayerModel::fromMap(row));
        std::string text = "none";
        if (snapshot) {
            // A snapshot taken from the row alone has no trend points and no session list, and its
            // change figures add up to zero.
            EXPECT_TRUE(snapshot->trendData.empty() && snapshot->sessions.empty());
            EXPECT_EQ(snapshot->distanceChange + snapshot->hmldChange + snapshot->hsrChange, 0.0);
            // QString::arg prints a double in its shortest general form, so 0.0 becomes "0" and
            // 310.5 stays "310.5". The expected strings rely on that and carry no trailing zeros.
            text = QStringLiteral("%1 %2 %3 %4")
                       .arg(snapshot->sessionCount)
                       .arg(snapshot->acwr)
                       .arg(snapshot->acuteLoad)
                       .arg(snapshot->chronicLoad)
                       .toStdString();
        }
        EXPECT_EQ(text, k.expected);
    }
}

// The current value is put in front when the codes lack it, so "Open" with U12 and U14 gives three
// items. A value already among the codes keeps its place and is not repeated, and an empty or
// absent one adds nothing.
TEST(PlayingCategoryItemsTest, StoredValuesNoLongerOfferedStaySelectable) {
    const std::vector<PlayingCategoryModel> codes = {{QStringLiteral("U12"), QStringLiteral("Under 12")},
                                                     {QStringLiteral("U14"), QStringLiteral("Under 14")}};
    struct Case {
        std::vector<PlayingCategoryModel> categories;
        std::optional<QString> current;
        QStringList expected;
    };
    const Case cases[] = {
        {codes, QStringLiteral("Open"), {"Open", "U12", "U14"}},
        {codes, QStringLiteral("U14"), {"U12", "U14"}},
        {codes, QString(), {"U12", "U14"}},
        {codes, std::nullopt, {"U12", "U14"}},
        {{}, QStringLiteral("U16"), {"U16"}}, // while loading or after a failure
        {{}, std::nullopt, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.current.value_or(QStringLiteral("(none)")).toStdString());
        EXPECT_EQ(playingCategoryDropdownItems(k.categories, k.current), k.expected);
    }
}

class RosterHolderTest : public test::TeamsBackendTest {
protected:
    // Flattens a roster state to one line such as "Ann [Zebras], Ben", so a single comparison
    // covers order, names and teams. Loading and error are answered first because requireValue
    // needs a value. A player without a first name shows as "?".
    static std::string names(const Roster& s) {
        if (s.isLoading()) return "loading";
        if (s.hasError()) return "error: " + s.errorText().toStdString();
        QStringList out;
        for (const CoachPlayerListItem& item : s.requireValue()) {
            QString line = item.player.first_name.value_or(QStringLiteral("?"));
            for (const PlayerTeamMembershipSummary& m : item.memberships) line += QStringLiteral(" [") + m.teamName + QStringLiteral("]");
            out << line;
        }
        return out.join(QStringLiteral(", ")).toStdString();
    }
};

// Follows one container from signed out, through sign-in, to a reload of the roster. The holder
// for Ann is created before anyone signs in and is kept to the end, so it has to recover from its
// error and later pick up her new name.
TEST_F(RosterHolderTest, TheCoachsRosterBrowseableAndById) {
    // Without a user every roster holder fails.
    hold(coachPlayersProvider);
    EXPECT_EQ(names(settled(coachPlayersProvider)), "error: User not authenticated");
    const auto ann = playerByIdProvider(QString::fromStdString(playerA1));
    hold(ann);
    EXPECT_EQ(settled(ann).errorText(), "User not authenticated");
    // The missing user is noticed before any query is sent to the backend.
    EXPECT_EQ(requests(), 0);

    // Coach A owns Ann (in Zebras), created Ben, and has the generic player through a membership
    // of the generic team; Cid is coach B's.
    insertRow("team_players", {{"team_id", teamA}, {"player_id", genericPlayer}});
    // Dot is the one inserted player with a load figure, which is why her roster entry is expected
    // to carry a performance snapshot and Ben's is not.
    insertRow("players", {{"first_name", "Dot"}, {"coach_id", coachA}, {"acwr_current", 1.1}});
    signInHolder(coachA);
    hold(browseablePlayersProvider);
    // The roster failed before sign-in, so the wait asks for a value that is neither an error nor
    // still loading. A looser condition could compare against the old failure.
    EXPECT_TRUE(test::waitUntil([&] { return c->read(coachPlayersProvider).hasValue() && !c->read(coachPlayersProvider).hasError() &&
                                            !c->read(coachPlayersProvider).isLoading(); },
                                15000));
    // Sorted by first name. Gus is there through the team_players row inserted above, Ben shows no
    // brackets because he has no team, and Cid is missing. The browseable list then drops Gus
    // alone.
    EXPECT_EQ(names(c->read(coachPlayersProvider)), "Ann [Zebras], Ben, Dot, Gus [Zebras]");
    EXPECT_EQ(names(settled(browseablePlayersProvider)), "Ann [Zebras], Ben, Dot");
    const std::vector<CoachPlayerListItem> roster = c->read(coachPlayersProvider).requireValue();
    // The indexes follow the order just checked: 0 is Ann, 1 is Ben, 2 is Dot.
    EXPECT_EQ(roster[0].memberships[0].jerseyNumber, "7");
    EXPECT_FALSE(roster[1].performance);
    ASSERT_TRUE(roster[2].performance);
    EXPECT_EQ(roster[2].performance->acwr, 1.1);

    struct Case {
        std::string id;
        std::string expected;
    };
    const Case cases[] = {
        {playerA1, "Ann"},
        {genericPlayer, "Gus"},
        {playerB1, "none"}, // outside the roster
        {"9f000000-0000-4000-8000-000000000000", "none"},
        {"", "none"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        const auto holder = playerByIdProvider(QString::fromStdString(k.id));
        hold(holder);
        // An id outside the roster settles as data holding an empty optional, not as an error. The
        // wait therefore looks at the kind of state and leaves the content to the comparison
        // below.
        EXPECT_TRUE(test::waitUntil([&] { return c->read(holder).kind() == AsyncValue<std::optional<PlayerModel>>::Kind::data; }, 15000));
        const std::optional<PlayerModel> p = c->read(holder).requireValue();
        EXPECT_EQ(p ? p->first_name.value_or(QString()).toStdString() : std::string("none"), k.expected);
    }

    // Invalidated, the roster loads again and every derived holder follows.
    seed("mutation { update_players(where: {first_name: {_eq: \"Ann\"}}, _set: {first_name: \"Anna\"}) { affected_rows } }");
    c->invalidate(coachPlayersProvider);
    EXPECT_TRUE(c->read(coachPlayersProvider).isRefreshing()); // the old list stays on view meanwhile
    EXPECT_TRUE(test::waitUntil([&] { return names(c->read(browseablePlayersProvider)) == "Anna [Zebras], Ben, Dot"; }, 15000));
    // This is the holder from the start of the test. The optional is tested before first_name is
    // read, since a data state may hold no player.
    EXPECT_TRUE(test::waitUntil([&] {
        const auto s = c->read(ann);
        return s.kind() == AsyncValue<std::optional<PlayerModel>>::Kind::data && s.requireValue() &&
               s.requireValue()->first_name == "Anna";
    }, 15000));
}

// The rows are inserted out of order, and the answer follows sort_order: U12 (1) before U14 (2).
// U10 is inactive and left out. U12 has no label, so its code "U12" serves as the label too.
TEST_F(RosterHolderTest, PlayingCategoriesLoadOnceForTheRun) {
    insertRow("playing_categories", {{"code", "U14"}, {"label", "Under 14"}, {"sort_order", 2}, {"is_active", true}});
    insertRow("playing_categories", {{"code", "U12"}, {"sort_order", 1}, {"is_active", true}});
    insertRow("playing_categories", {{"code", "U10"}, {"sort_order", 0}, {"is_active", false}});
    signInHolder(coachA);
    // This first read is what starts the load. Until it ends there are no codes, so the stored
    // value is the sole item.
    EXPECT_EQ(ageGroupItemsFor(*c, QStringLiteral("U16")), QStringList{"U16"}); // still loading
    const auto loaded = settled(playingCategoriesProvider);
    ASSERT_TRUE(loaded.hasValue());
    EXPECT_EQ(loaded.requireValue(), (std::vector<PlayingCategoryModel>{{"U12", "U12"}, {"U14", "Under 14"}}));
    EXPECT_EQ(ageGroupItemsFor(*c, QStringLiteral("Open")), (QStringList{"Open", "U12", "U14"}));

    // Nothing watches it, yet it stays: a later reader gets the same answer without a request.
    c->flushDisposals();
    EXPECT_TRUE(c->exists(playingCategoriesProvider));
    const int before = requests();
    // An active category that a new query would return. It is missing from the next answer, and
    // the request count does not move, which shows that the kept result was used.
    insertRow("playing_categories", {{"code", "U16"}, {"sort_order", 3}, {"is_active", true}});
    EXPECT_EQ(ageGroupItemsFor(*c, std::nullopt), (QStringList{"U12", "U14"}));
    EXPECT_EQ(requests(), before);
}

// A failed load counts as an empty category list: a stored "U16" is still offered, and a field
// without a value gets no items at all.
TEST_F(RosterHolderTest, AFailedCategoryQueryLeavesTheStoredValueSelectable) {
    signOut(); // the request goes without a token and is refused
    signInHolder(coachA);
    signOut();
    const auto failed = settled(playingCategoriesProvider);
    EXPECT_TRUE(failed.hasError());
    EXPECT_EQ(ageGroupItemsFor(*c, QStringLiteral("U16")), QStringList{"U16"});
    EXPECT_EQ(ageGroupItemsFor(*c, std::nullopt), QStringList{});
}

} // namespace
} // namespace kv
