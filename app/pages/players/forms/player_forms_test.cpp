// The player forms: their shared checks, the add player form holder, and the three forms against
// the local backend.
#include "app/pages/players/forms/add_player_dialog.h"
#include "app/pages/players/forms/create_player_form.h"
#include "app/pages/players/forms/edit_player_page.h"
#include "app/pages/players/forms/player_field_set.h"
#include "app/pages/players/forms/player_form_rules.h"

#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_phone_field.h"
#include "app/pages/players/players_test_support.h"
#include "app/pages/players/widgets/player_sports_selector.h"
#include "app/providers/preferred_sports_provider.h"

#include <QLineEdit>
#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;

// Runs every text through both checks, because the two ranges overlap only from 50 to 200: 20 is a
// weight but no height, 250 a height but no weight. The flags say whether the text is accepted, so
// the test negates "has an error".
TEST(PlayerFormRules, HeightAndWeightChecks) {
    struct Case {
        const char* text;
        bool heightOk, weightOk;
    };
    // Each limit is paired with a value 0.1 outside it, which pins the limits as inclusive. The
    // empty text passes both checks, and the spaces around 175 must not count.
    const Case cases[] = {{"", true, true},       {"50", true, true},     {"250", true, false},  {"49.9", false, true},
                          {"250.1", false, false}, {"20", false, true},    {"200", true, true},   {"19.9", false, false},
                          {"200.1", true, false},  {"abc", false, false},  {"1,80", false, false}, {" 175 ", true, true}};
    for (const Case& k : cases) {
        EXPECT_EQ(!player_form::heightError(k.text).has_value(), k.heightOk) << k.text;
        EXPECT_EQ(!player_form::weightError(k.text).has_value(), k.weightOk) << k.text;
    }
    EXPECT_EQ(player_form::heightError("abc"), player_form::kHeightRangeText);
    EXPECT_EQ(player_form::measureValue(" 62.5 "), 62.5);
    // A comma makes the whole text unreadable; it must not be read as 1 or 180.
    EXPECT_FALSE(player_form::measureValue("1,80"));
    EXPECT_EQ(player_form::dateText(QDate(2010, 3, 5)), "05/03/2010");
}

TEST(PlayerFormRules, PositionsOfASportAndTheKeptPick) {
    // Builds a position whose sport record exists only when a title is given. An empty title
    // leaves `sport` null, which is how the fallback to the bare sport name gets tested.
    auto pos = [](const char* name, const char* sport, const char* title) {
        SportPositionModel p;
        p.position = QString::fromLatin1(name);
        p.sportName = QString::fromLatin1(sport);
        if (*title) p.sport = std::make_shared<SportOptionModel>(SportOptionModel{QString::fromLatin1(sport), QString::fromLatin1(title)});
        return p;
    };
    // The last entry has no position name and must never be offered. That is why four entries give
    // three choices when no sport is given, and two for rugby.
    const std::vector<SportPositionModel> all = {pos("Prop", "rugby", "Rugby"), pos("Wing", "rugby", ""), pos("Keeper", "soccer", "Soccer"), SportPositionModel{}};
    const auto rugby = player_form::positionChoices(all, QStringLiteral("rugby"));
    ASSERT_EQ(rugby.size(), 2u);
    EXPECT_EQ(rugby[0].label, "Prop (Rugby)");
    // Wing has no sport title, so its label takes the sport name as stored, in lower case.
    EXPECT_EQ(rugby[1].label, "Wing (rugby)");
    EXPECT_EQ(player_form::positionChoices(all, std::nullopt).size(), 3u);
    EXPECT_EQ(player_form::keptPosition(QStringLiteral("Prop"), rugby), QStringLiteral("Prop"));
    // Keeper is a real position but belongs to soccer, so a pick of it does not survive the change
    // to rugby's choices.
    EXPECT_FALSE(player_form::keptPosition(QStringLiteral("Keeper"), rugby));
}

// Pins the built-in position lists by their size or by an end entry, so a reordered list fails
// here as well. The sport is given once in capitals, and polo expects a list that starts with the
// general "Player".
TEST(PlayerFormRules, PositionsForSport) {
    EXPECT_EQ(getPositionsForSport("RUGBY").size(), 10);
    EXPECT_EQ(getPositionsForSport("football"), (QStringList{"Goalkeeper", "Defender", "Midfielder", "Forward"}));
    EXPECT_EQ(getPositionsForSport("netball").front(), "GS");
    EXPECT_EQ(getPositionsForSport("cricket").back(), "Wicket-keeper");
    EXPECT_EQ(getPositionsForSport("basketball").back(), "Center");
    EXPECT_EQ(getPositionsForSport("polo").front(), "Player");
}

TEST(DesktopAddPlayerForm, OperationsAndValidity) {
    ProviderContainer c;
    auto sub = c.listen(desktopAddPlayerFormProvider, [](const DesktopAddPlayerFormData&) {});
    DesktopAddPlayerForm& f = c.notifier(desktopAddPlayerFormProvider);
    TeamModel team;
    team.id = QStringLiteral("t1");
    f.addTeamAssignment(team);
    // The jersey number belongs to the assignment and must go with it: after the removal and a new
    // add, the entry has to equal one that holds nothing but the team id.
    f.updateJerseyNumber("t1", QStringLiteral("9"));
    f.removeTeamAssignment("t1");
    f.addTeamAssignment(team);
    // A repeated team and a team without an id must both leave the list as it is, so exactly one
    // assignment remains.
    f.addTeamAssignment(team);
    f.addTeamAssignment(TeamModel{});
    ASSERT_EQ(c.read(desktopAddPlayerFormProvider).teamAssignments.size(), 1u);
    EXPECT_EQ(c.read(desktopAddPlayerFormProvider).teamAssignments[0], (TeamAssignment{.teamId = "t1"}));
    f.setSchool(QStringLiteral("Grey"));
    // An empty optional has to clear the school; it must not be taken as "leave unchanged".
    f.setSchool(std::nullopt);
    EXPECT_FALSE(c.read(desktopAddPlayerFormProvider).school);
    struct Case {
        const char *first, *last, *age;
        bool team, valid;
    };
    // One complete case, then one flaw at a time: a first name of only a space, no age group, no
    // team. Each of these alone must make the form invalid.
    for (const Case& k : {Case{"Ava", "Mills", "U16", true, true}, Case{" ", "Mills", "U16", true, false}, Case{"Ava", "Mills", "", true, false},
                          Case{"Ava", "Mills", "U16", false, false}}) {
        // The data is built directly, so isValid() is checked apart from the holder's own
        // operations.
        DesktopAddPlayerFormData d{.firstName = k.first, .lastName = k.last, .ageGroup = k.age};
        if (k.team) d.teamAssignments.push_back({.teamId = "t1"});
        EXPECT_EQ(d.isValid(), k.valid) << k.first << k.age;
    }
    f.reset();
    EXPECT_EQ(c.read(desktopAddPlayerFormProvider), DesktopAddPlayerFormData{});
}

// Gives each form test the same three positions, two for rugby and one for soccer. The tests count
// on this: a form on rugby waits for exactly two choices. The helpers below work the fields and
// read the stored rows back.
class PlayerFormsTest : public test::PlayerScreensTest {
protected:
    void SetUp() override {
        PlayerScreensTest::SetUp();
        int n = 0;
        // The counter becomes the last digit of the id, giving 1, 2 and 3. The fixed part leaves
        // room for one digit, so a tenth row would need another scheme.
        for (auto [name, sport] : {std::pair{"Wing", "rugby"}, {"Prop", "rugby"}, {"Striker", "soccer"}})
            insertRow("sport_positions", {{"id", "9f000000-0000-4000-8000-00000000000" + std::to_string(++n)}, {"position", name}, {"sport", sport}});
    }
    // Replaces the text by key presses, so the field sees the edits as it would from a user. An
    // empty `text` just clears the field. The assertion inside ends only this helper, not the test
    // that called it.
    static void type(KvFormField* f, const QString& text) {
        auto* line = qobject_cast<QLineEdit*>(f->editor());
        ASSERT_TRUE(line);
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClicks(line, text);
    }
    // Wait for this before using pick() or toggling a sport: the options arrive some time after
    // the form opens.
    bool waitSports(PlayerFieldSet* f) {
        return test::waitUntil([&] { return f->sports()->optionValues().size() == 3 && f->ageGroup()->choices().size() >= 3; });
    }
    // Looks the choice up by its value and chooses its index. A value that is not offered changes
    // nothing and raises no failure, so the choices must be loaded first.
    void pick(PlayerChoiceField* f, const QString& value) {
        for (int i = 0; i < int(f->choices().size()); ++i)
            if (f->choices()[size_t(i)].value == value) f->dropdown()->choose(i);
    }
    // Finds players by exact last name. The number of rows tells how many were stored, so a test
    // that counts them needs a last name of its own.
    Json players(const std::string& last) {
        return seed("query($l: String!) { players(where: {last_name: {_eq: $l}}) { id first_name position preferred_sport contact_number height_cm"
                    " team_players { team_id role } player_sports { sport_value is_primary } } }",
                    {{"l", last}})["players"];
    }
};

// Submits the same page again and again, mending one thing each time, to fix the order in which
// errors appear. Then it changes the primary sport and checks the stored rows.
TEST_F(PlayerFormsTest, TheCreatePageStoresPlayerMembershipAndSportsAndDropsAStalePosition) {
    auto* page = open(new CreatePlayerFormPage(*c, QString::fromStdString(teamA)));
    PlayerFieldSet* f = page->fields();
    ASSERT_TRUE(waitSports(f));
    bothSizes(QStringLiteral("create_player_form"));
    // Submitting runs as a task beside the test, so the test lets events settle before it reads
    // the error.
    spawn(page->submit(), "test.submit");
    test::settle(5);
    EXPECT_EQ(f->firstName()->shownError(), QStringLiteral("First name is required"));
    // The spaces around both names must be gone once stored: the row is looked up as "Mills" and
    // its first name compared with "Ava".
    type(f->firstName(), QStringLiteral("  Ava "));
    type(f->lastName(), QStringLiteral(" Mills"));
    pick(f->ageGroup(), QStringLiteral("U16"));
    type(f->height(), QStringLiteral("250.1"));
    spawn(page->submit(), "test.submit");
    test::settle(5);
    EXPECT_EQ(f->height()->shownError(), QStringLiteral("Enter 50-250 cm"));
    // While the height is wrong, the missing sport is not reported yet. Only the next submit, with
    // the height at 162, brings up the sports message.
    EXPECT_EQ(f->sportsError(), std::nullopt);
    type(f->height(), QStringLiteral("162"));
    spawn(page->submit(), "test.submit");
    test::settle(5);
    EXPECT_EQ(f->sportsError(), QStringLiteral("Select at least one sport"));
    // Rugby with Wing picked, then soccer as primary: Wing is dropped.
    f->sports()->toggle(QStringLiteral("rugby"));
    ASSERT_TRUE(test::waitUntil([&] { return f->position()->isVisible() && f->position()->choices().size() == 2; }));
    pick(f->position(), QStringLiteral("Wing"));
    EXPECT_EQ(f->positionValue(), QStringLiteral("Wing"));
    f->sports()->toggle(QStringLiteral("soccer"));
    // Positions follow the primary sport alone. Rugby stays selected, but with soccer primary Wing
    // is no longer among the choices, so the pick is cleared.
    f->sports()->makePrimary(QStringLiteral("soccer"));
    EXPECT_FALSE(f->positionValue());
    pick(f->position(), QStringLiteral("Striker"));
    f->phone()->setNationalText(QStringLiteral("821234567"));
    spawn(page->submit(), "test.submit");
    ASSERT_TRUE(waitSnack(QStringLiteral("Ava Mills added to team"), 15000));
    const Json rows = players("Mills");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["first_name"], "Ava");
    EXPECT_EQ(rows[0]["position"], "Striker");
    EXPECT_EQ(rows[0]["preferred_sport"], "soccer");
    // Only the national digits were entered; the stored number carries the +27 prefix.
    EXPECT_EQ(rows[0]["contact_number"], "+27821234567");
    EXPECT_EQ(rows[0]["team_players"].size(), 1u);
    EXPECT_EQ(rows[0]["player_sports"].size(), 2u);
}

// Lets the second of two memberships fail and then creates again on the same dialog. The player
// and the first membership may exist by then, so the second try has to finish the work without
// starting over.
TEST_F(PlayerFormsTest, TheDialogJoinsTeamsInTickOrderAndARetryMakesNoSecondPlayer) {
    open(new QWidget);
    QWidget* host = window->window.get();
    std::optional<QString> result;
    bool done = false;
    // The lambda takes all it needs as parameters. They are copied into the coroutine, whereas
    // captures would die with the temporary lambda while the dialog is still open. `result` and
    // `done` are written through pointers and must outlive the dialog.
    spawn([](QWidget* h, ProviderContainer* pc, std::optional<QString>* out, bool* end) -> QCoro::Task<void> {
        *out = co_await AddPlayerDialog::show(h, *pc);
        *end = true;
    }(host, c.get(), &result, &done),
          "test.dialog");
    ASSERT_TRUE(waitDialog());
    auto* d = dialog()->findChild<AddPlayerDialog*>();
    ASSERT_TRUE(d);
    ASSERT_TRUE(waitSports(d->fields()));
    ASSERT_TRUE(test::waitUntil([&] { return d->teamTiles().size() == 2; }, 15000));
    type(d->fields()->firstName(), QStringLiteral("Kai"));
    type(d->fields()->lastName(), QStringLiteral("Rowe"));
    pick(d->fields()->ageGroup(), QStringLiteral("U14"));
    // Names and age group are filled in, but no team is ticked yet, so creating must still be
    // barred.
    EXPECT_FALSE(d->canCreate());
    // Ants, then Zebras; Zebras' jersey 12 as a captain.
    auto tile = [&](const QString& name) {
        for (auto* t : d->teamTiles())
            if (t->team().name == name) return t;
        return static_cast<add_player::TeamCheckboxTile*>(nullptr);
    };
    // The order of the ticks matters: Ants is joined first, so the refusal by Zebras strikes a
    // creation that is already half done.
    emit tile("Ants")->toggled();
    emit tile("Zebras")->toggled();
    type(tile("Zebras")->jerseyField(), QStringLiteral("12a"));
    // The fourth entry of the role list is the captain, as the stored role at the end confirms.
    tile("Zebras")->roleField()->choose(3);
    EXPECT_TRUE(d->canCreate());
    d->fields()->sports()->toggle(QStringLiteral("hockey"));
    test::settle(10, 30); // the button's change of look ends
    bothSizes(QStringLiteral("add_player_dialog"));
    // Zebras refuses the membership: a row of that pair already there, for another coach's player.
    seed("mutation($t: uuid!) { update_teams_by_pk(pk_columns: {id: $t}, _set: {coach_user_id: \"" + coachB + "\"}) { id } }", {{"t", teamA}});
    // Team A, which is Zebras, belongs to coach B at this moment, so coach A's form cannot join
    // it. The error has to name the team that failed.
    spawn(d->createPlayer(), "test.create");
    ASSERT_TRUE(test::waitUntil([&] { return !d->errorText().isEmpty(); }, 15000));
    EXPECT_TRUE(d->errorText().contains(QStringLiteral("Zebras"))) << d->errorText().toStdString();
    seed("mutation($t: uuid!) { update_teams_by_pk(pk_columns: {id: $t}, _set: {coach_user_id: \"" + coachA + "\"}) { id } }", {{"t", teamA}});
    // Coach A has the team back, and the same dialog is used again without any new input.
    spawn(d->createPlayer(), "test.create");
    ASSERT_TRUE(test::waitUntil([&] { return done; }, 15000));
    ASSERT_TRUE(result);
    const Json rows = players("Rowe");
    // A single row proves that the second try kept the player from the first. The dialog must also
    // hand back the id of that very row.
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0]["team_players"].size(), 2u);
    EXPECT_EQ(rows[0]["id"], result->toStdString());
    EXPECT_EQ(seed("query($p: uuid!) { team_players(where: {player_id: {_eq: $p}, team_id: {_eq: \"" + teamA + "\"}}) { jersey_number role } }",
                   {{"p", result->toStdString()}})["team_players"][0]["role"],
              "captain");
}

TEST_F(PlayerFormsTest, TheEditPageClearsAnEmptiedClubAndSavesNoMembershipItWasNotGiven) {
    const std::string id = "2d000000-0000-4000-8000-0000000000e1";
    insertRow("players", {{"id", id}, {"first_name", "Mia"}, {"last_name", "Moss"}, {"coach_id", coachA}, {"is_managed", true}, {"club", "Harbour"},
                          {"height_cm", 175}, {"age_group", "U16"}, {"contact_number", "+27821234567"}, {"preferred_sport", "rugby"}});
    insertRow("player_sports", {{"player_id", id}, {"sport_value", "rugby"}, {"is_primary", true}});
    const PlayerModel player = PlayerModel::fromMap(adminRow("players", id, "id first_name last_name club height_cm age_group contact_number preferred_sport is_managed"));
    auto* page = open(new EditPlayerPage(*c, {.player = player}));
    // The stored sport has to be in the selection before anything is edited or saved, since it
    // decides which positions are offered.
    ASSERT_TRUE(test::waitUntil([&] { return page->sportsLoaded() && page->fields()->selection().size() == 1; }, 15000));
    // The page was opened without a membership, so there is no jersey number to edit.
    EXPECT_FALSE(page->jerseyField());
    // The height was inserted as 175 but is shown with one decimal.
    EXPECT_EQ(page->fields()->height()->text(), "175.0");
    bothSizes(QStringLiteral("edit_player_page_managed"));
    type(page->fields()->club(), QString());
    pick(page->position(), QStringLiteral("Prop"));
    spawn(page->save(), "test.save");
    ASSERT_TRUE(waitSnack(QStringLiteral("Player updated successfully"), 15000));
    const Json row = adminRow("players", id, "club position height_cm");
    // An emptied club must be stored as null, not as an empty string.
    EXPECT_TRUE(row["club"].is_null());
    EXPECT_EQ(row["position"], "Prop");
    EXPECT_DOUBLE_EQ(row["height_cm"].get<double>(), 175);
}

TEST_F(PlayerFormsTest, ASportsFailureOnTheEditPageWarnsAndCloses) {
    const std::string id = "2d000000-0000-4000-8000-0000000000e3";
    insertRow("players", {{"id", id}, {"first_name", "Lia"}, {"last_name", "Lane"}, {"coach_id", coachA}, {"is_managed", true},
                          {"age_group", "U16"}, {"contact_number", "+27821234567"}});
    const PlayerModel player = PlayerModel::fromMap(adminRow("players", id, "id first_name last_name age_group contact_number is_managed"));
    auto* page = open(new EditPlayerPage(*c, {.player = player}));
    // This player has no stored sports, so the test waits for the offered options, not for a
    // selection.
    ASSERT_TRUE(test::waitUntil([&] { return page->sportsLoaded() && page->fields()->sports()->optionValues().size() == 3; }, 15000));
    // The same sport twice: the profile saves, the sports replacement fails.
    SportSelection twice(2);
    twice[0].sport_value = twice[1].sport_value = QStringLiteral("hockey");
    twice[0].is_primary = true;
    page->fields()->setSports(twice);
    type(page->fields()->firstName(), QStringLiteral("Lina"));
    // Return pressed on the page has to start the save, just as calling save() does elsewhere.
    QTest::keyClick(page, Qt::Key_Return);
    ASSERT_TRUE(waitSnack(QStringLiteral("Player updated, but sports could not be saved. Please retry."), 15000));
    // The new name stays stored although the sports failed: the two are saved separately and the
    // first is not undone.
    EXPECT_EQ(adminRow("players", id, "first_name")["first_name"], "Lina");
}

TEST_F(PlayerFormsTest, EscapeClosesTheDialogWithoutAResult) {
    open(new QWidget);
    // Starts with a value on purpose. It is empty at the end only if the dialog really returned
    // without a result.
    std::optional<QString> result = QStringLiteral("unset");
    bool done = false;
    spawn([](QWidget* h, ProviderContainer* pc, std::optional<QString>* out, bool* end) -> QCoro::Task<void> {
        *out = co_await AddPlayerDialog::show(h, *pc);
        *end = true;
    }(window->window.get(), c.get(), &result, &done),
          "test.dialog");
    ASSERT_TRUE(waitDialog());
    QTest::keyClick(dialog(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_FALSE(result);
}

// A player with an account of their own gets a smaller page: no personal fields, only the
// position, plus the jersey number because a membership is passed in. The two are stored in
// different tables.
TEST_F(PlayerFormsTest, ASelfManagedPlayerSavesThePositionOnly) {
    const std::string id = "2d000000-0000-4000-8000-0000000000e2", user = "0d000000-0000-4000-8000-0000000000e2";
    insertUser(user, "Sam");
    insertRow("players", {{"id", id}, {"user_id", user}, {"is_managed", false}, {"position", "Lock"}, {"coach_id", coachA}, {"preferred_sport", "rugby"}});
    insertRow("team_players", {{"id", "5d000000-0000-4000-8000-0000000000e2"}, {"team_id", teamA}, {"player_id", id}, {"role", "player"}});
    const PlayerModel player = PlayerModel::fromMap(adminRow("players", id, "id position preferred_sport is_managed user { id name surname email }"));
    const TeamPlayerModel member = TeamPlayerModel::fromMap(adminRow("team_players", "5d000000-0000-4000-8000-0000000000e2", "id team_id player_id role"));
    auto* page = open(new EditPlayerPage(*c, {.player = player, .membership = member, .teamId = QString::fromStdString(teamA)}));
    EXPECT_FALSE(page->fields());
    // The two choices are rugby's, taken from the player's preferred sport, as this page has no
    // sports selector.
    ASSERT_TRUE(test::waitUntil([&] { return page->position()->choices().size() == 2; }, 15000));
    bothSizes(QStringLiteral("edit_player_page_self_managed"));
    pick(page->position(), QStringLiteral("Wing"));
    type(page->jerseyField(), QStringLiteral("4"));
    spawn(page->save(), "test.save");
    ASSERT_TRUE(waitSnack(QStringLiteral("Player updated successfully"), 15000));
    EXPECT_EQ(adminRow("players", id, "position")["position"], "Wing");
    // The jersey number is read from the membership row, where it is kept as text.
    EXPECT_EQ(adminRow("team_players", "5d000000-0000-4000-8000-0000000000e2", "jersey_number")["jersey_number"], "4");
}

} // namespace
} // namespace kv
