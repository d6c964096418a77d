// The edit player and manage teams dialogs against the local backend.
#include "app/pages/players/desktop/edit_player_dialog.h"
#include "app/pages/players/desktop/manage_player_teams_dialog.h"

#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_label_test_support.h"
#include "app/components/kv_phone_field.h"
#include "app/components/kv_search_input.h"
#include "app/components/kv_status_view.h"
#include "app/pages/players/widgets/player_sports_selector.h"
#include "app/pages/players/players_test_support.h"
#include "app/providers/players_provider.h"
#include "app/providers/teams/manage_player_teams_provider.h"
#include "app/providers/teams/teams_provider.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;

// Fixed ids, so that a test can read the same rows back from the backend after a save. The managed
// player has a membership in teamA; the other one has a login of his own and gets no membership
// here.
const std::string managedId = "2d000000-0000-4000-8000-0000000000d1";
const std::string managedMember = "5d000000-0000-4000-8000-0000000000d1";
const std::string ownId = "2d000000-0000-4000-8000-0000000000d2";
const std::string ownUser = "0d000000-0000-4000-8000-0000000000d2";

class PlayerDialogsTest : public test::PlayerScreensTest {
protected:
    void SetUp() override {
        PlayerScreensTest::SetUp();
        // The height has a fraction and the weight has none, which covers both ways a measure can
        // appear in its field: "175.4" and "70".
        insertRow("players", {{"id", managedId}, {"first_name", "Mia"}, {"last_name", "Moss"}, {"coach_id", coachA}, {"is_managed", true},
                              {"height_cm", 175.4}, {"weight_kg", 70}, {"school", "Grey"}, {"club", "Harbour"}, {"position", "Wing"},
                              {"age_group", "U16"}, {"contact_number", "+27821234567"}, {"preferred_sport", "rugby"}});
        insertRow("player_sports", {{"player_id", managedId}, {"sport_value", "rugby"}, {"is_primary", true}});
        // The role and the jersey number differ from plain defaults, so a save that overwrote them
        // would show.
        insertRow("team_players", {{"id", managedMember}, {"team_id", teamA}, {"player_id", managedId}, {"jersey_number", "9"}, {"role", "captain"}});
        insertUser(ownUser, "Sam");
        // No first or last name is stored on this row, so the name the dialog shows has to come
        // from the linked user.
        insertRow("players", {{"id", ownId}, {"user_id", ownUser}, {"is_managed", false}, {"position", "Lock"}, {"age_group", "Senior"},
                              {"coach_id", coachA}});
    }
    // Reads the row from the backend at the time of the call, so the model reflects whatever the
    // test has written up to then.
    PlayerModel player(const std::string& id) {
        return PlayerModel::fromMap(adminRow("players", id, "id first_name last_name position age_group school club id_number contact_number"
                                                            " height_cm weight_kg preferred_sport is_managed user { id name surname }"));
    }
    TeamPlayerModel membership(const std::string& id) {
        return TeamPlayerModel::fromMap(adminRow("team_players", id, "id team_id player_id jersey_number role notes is_active"));
    }
    // Opens the dialog over an empty page and waits for it.
    EditPlayerDialog* openEdit(EditPlayerInput input) {
        open(new QWidget);
        QWidget* host = window->window.get();
        // The lambda has no captures: it is a temporary that ends with this statement, while its
        // parameters live on in the coroutine's frame for as long as the dialog is open.
        spawn([](QWidget* h, EditPlayerInput in) -> QCoro::Task<void> { co_await EditPlayerDialog::show(h, std::move(in)); }(host, std::move(input)),
              "test.edit");
        // EXPECT is used because ASSERT needs a function that returns void. A missing dialog comes
        // back as null, and the tests assert on the pointer.
        EXPECT_TRUE(waitDialog());
        auto* d = dialog() ? dialog()->findChild<EditPlayerDialog*>() : nullptr;
        EXPECT_TRUE(d);
        return d;
    }
    // Without the membership the input still names the team and the sport, so the dialog opens for
    // a team but has no membership to save.
    EditPlayerInput managedInput(bool withMembership = true) {
        EditPlayerInput in{.player = player(managedId), .teamId = QString::fromStdString(teamA), .sport = QStringLiteral("rugby")};
        if (withMembership) in.membership = membership(managedMember);
        return in;
    }
    static void retype(KvFormField* f, const QString& text) {
        auto* line = qobject_cast<QLineEdit*>(f->editor());
        ASSERT_TRUE(line);
        // Real key events are sent, so the field goes through what a user's typing would cause.
        // Backspace removes the selected text first, which makes an empty text a way to clear the
        // field.
        line->setFocus();
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClicks(line, text);
    }
    bool saveAndWait(EditPlayerDialog* d) {
        spawn(d->save(), "test.save");
        // Any snack ends the wait, whether it tells of success or failure, so the tests check its
        // text afterwards. One left over from before would end it at once.
        return test::waitUntil([&] { return !snack().isEmpty(); }, 15000);
    }
};

TEST_F(PlayerDialogsTest, TheManagedBodyKeepsAnUntouchedMeasureAndClearsAnEmptiedSchool) {
    EditPlayerDialog* d = openEdit(managedInput());
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->isManaged());
    EXPECT_EQ(d->field(QStringLiteral("Height (cm)"))->text(), "175.4");
    EXPECT_EQ(d->field(QStringLiteral("Weight (kg)"))->text(), "70");
    // The stored "+27821234567" appears without its country code, +27.
    EXPECT_EQ(d->phoneField()->nationalText(), "821234567");
    // The sports arrive after the dialog opens, so the test waits for them before it looks at the
    // selection or saves.
    ASSERT_TRUE(test::waitUntil([&] { return d->sportsLoaded() && d->sportsSelector()->optionValues().size() == 3; }));
    EXPECT_EQ(d->sports().size(), 1u);
    bothSizes(QStringLiteral("edit_player_managed"));

    // The school is the one field touched; the checks after the save compare it with fields that
    // were left alone.
    retype(d->field(QStringLiteral("School")), QString());
    ASSERT_TRUE(saveAndWait(d));
    EXPECT_EQ(snack(), "Player updated successfully");
    EXPECT_TRUE(waitNoDialog());
    const Json row = adminRow("players", managedId, "height_cm weight_kg school club first_name position");
    // The height has gone through a text field and back and must still be the same number.
    EXPECT_DOUBLE_EQ(row["height_cm"].get<double>(), 175.4);
    // An emptied field has to reach the database as null, not as an empty string.
    EXPECT_TRUE(row["school"].is_null());
    EXPECT_EQ(row["club"], "Harbour");
    EXPECT_EQ(row["position"], "Wing");
    EXPECT_EQ(adminRow("team_players", managedMember, "role jersey_number")["role"], "captain");
}

TEST_F(PlayerDialogsTest, BadInputSendsNothing) {
    // An empty string in one of the last two columns means that this check is skipped for the
    // case.
    struct Case {
        const char* field;
        const char* text;
        const char* snackStart; // empty: the field's own message
        const char* fieldError;
    };
    // The height has a comma where a number needs a point, the first name is nothing but spaces
    // and the last name is empty. The first is reported in a snack, the other two at their fields.
    const Case cases[] = {
        {"Height (cm)", "1,80", "Failed to update player: ", ""},
        {"First Name", "  ", "", "First name is required"},
        {"Last Name", "", "", "Last name is required"},
    };
    for (const Case& k : cases) {
        EditPlayerDialog* d = openEdit(managedInput());
        ASSERT_TRUE(d);
        ASSERT_TRUE(test::waitUntil([&] { return d->sportsLoaded(); }));
        retype(d->field(QString::fromLatin1(k.field)), QString::fromLatin1(k.text));
        // saveAndWait() does not fit here: the two name cases expect no snack, so it would run to
        // its time limit.
        spawn(d->save(), "test.save");
        test::settle(10, 20);
        if (*k.snackStart) {
            EXPECT_TRUE(snack().startsWith(QString::fromLatin1(k.snackStart))) << k.field << snack().toStdString();
        }
        if (*k.fieldError) {
            EXPECT_EQ(d->field(QString::fromLatin1(k.field))->shownError(), QString::fromLatin1(k.fieldError));
        }
        EXPECT_TRUE(dialog()) << k.field;
        // The values are read from the backend, because an unchanged row is the proof that nothing
        // was stored.
        const Json row = adminRow("players", managedId, "first_name last_name height_cm");
        EXPECT_EQ(row["first_name"], "Mia");
        EXPECT_DOUBLE_EQ(row["height_cm"].get<double>(), 175.4);
        // The snack and the window go away before the next case, so its checks cannot pass on what
        // this one left behind.
        hideSnack();
        window.reset();
    }
}

TEST_F(PlayerDialogsTest, NoSportAsksForOneAndASportsFailureStillCloses) {
    EditPlayerDialog* d = openEdit(managedInput(false));
    ASSERT_TRUE(d);
    ASSERT_TRUE(test::waitUntil([&] { return d->sportsLoaded() && d->sportsSelector()->optionValues().size() == 3; }));
    // Rugby is the one sport selected, so toggling it leaves the selection empty.
    d->sportsSelector()->toggle(QStringLiteral("rugby"));
    EXPECT_TRUE(d->sports().empty());
    spawn(d->save(), "test.save");
    test::settle(5);
    EXPECT_EQ(d->sportsError(), QStringLiteral("Select at least one sport"));
    // The same sport twice: the profile saves, the sports replacement fails.
    SportSelection twice(2);
    twice[0].sport_value = twice[1].sport_value = QStringLiteral("hockey");
    twice[0].is_primary = true;
    d->setSports(twice);
    // Setting a selection has to take away the error that the failed save put up.
    EXPECT_FALSE(d->sportsError());
    // The changed name shows further down that the profile was stored although the sports were
    // not.
    retype(d->field(QStringLiteral("First Name")), QStringLiteral("Mila"));
    ASSERT_TRUE(saveAndWait(d));
    EXPECT_EQ(snack(), "Player updated, but sports could not be saved. Please retry.");
    EXPECT_TRUE(waitNoDialog());
    EXPECT_EQ(adminRow("players", managedId, "first_name")["first_name"], "Mila");
}

TEST_F(PlayerDialogsTest, AMembershipFailureAfterASavedProfileKeepsTheDialog) {
    // The order matters: the input is read while the membership still exists, and the row is
    // deleted afterwards. The dialog then holds an id the backend no longer knows, so the profile
    // can be saved but the membership cannot.
    EditPlayerInput in = managedInput();
    seed("mutation($id: uuid!) { delete_team_players_by_pk(id: $id) { id } }", {{"id", managedMember}});
    EditPlayerDialog* d = openEdit(in);
    ASSERT_TRUE(d);
    ASSERT_TRUE(test::waitUntil([&] { return d->sportsLoaded(); }));
    retype(d->field(QStringLiteral("Club")), QStringLiteral("Lions"));
    ASSERT_TRUE(saveAndWait(d));
    EXPECT_TRUE(snack().startsWith(QStringLiteral("Failed to update player: "))) << snack().toStdString();
    // The dialog stays open and is no longer saving, so the user can try again, while the club
    // shows that the first half of the save was stored.
    EXPECT_TRUE(dialog());
    EXPECT_FALSE(d->isSaving());
    EXPECT_EQ(adminRow("players", managedId, "club")["club"], "Lions");
}

TEST_F(PlayerDialogsTest, ASelfManagedPlayerShowsTheSummaryAndSendsOnlyAChangedPosition) {
    EditPlayerDialog* d = openEdit({.player = player(ownId)});
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->isManaged());
    // For a self-managed player the name fields and the sports selector are not built at all, so
    // both lookups give null.
    EXPECT_FALSE(d->field(QStringLiteral("First Name")));
    EXPECT_FALSE(d->sportsSelector());
    const QStringList labels = test::visibleLabelTexts(d);
    EXPECT_TRUE(labels.contains(QStringLiteral("This player manages their own profile. You can only edit team membership details.")));
    EXPECT_TRUE(labels.contains(QStringLiteral("LOCK")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Sam Samson")));
    bothSizes(QStringLiteral("edit_player_self_managed"));
    // Nothing was edited, so this save must succeed and leave the position as it was.
    ASSERT_TRUE(saveAndWait(d));
    EXPECT_EQ(snack(), "Player updated successfully");
    EXPECT_EQ(adminRow("players", ownId, "position")["position"], "Lock");
}

class ManageTeamsTest : public test::PlayerScreensTest {
protected:
    ManagePlayerTeamsDialog* openManage(const std::string& playerId) {
        open(new QWidget);
        QWidget* host = window->window.get();
        spawn(ManagePlayerTeamsDialog::show(host, QString::fromStdString(playerId)), "test.manage");
        EXPECT_TRUE(waitDialog());
        // Null when no dialog came up; the tests assert on it before they use it.
        return dialog() ? dialog()->findChild<ManagePlayerTeamsDialog*>() : nullptr;
    }
    // Reads the model as the view would and marks a ticked team with " *", so one comparison
    // covers the names, the order and the ticks.
    QStringList rows(ManagePlayerTeamsDialog* d) {
        QStringList out;
        for (int i = 0; i < d->model()->rowCount(); ++i) {
            const QModelIndex at = d->model()->index(i);
            out << at.data().toString() + (at.data(ManageTeamsModel::TickedRole).toBool() ? QStringLiteral(" *") : QString());
        }
        return out;
    }
    bool ticked(ManagePlayerTeamsDialog* d, int row) { return d->model()->index(row).data(ManageTeamsModel::TickedRole).toBool(); }
};

TEST_F(ManageTeamsTest, SubtitlesAndTheFilter) {
    TeamModel t;
    EXPECT_EQ(ManageTeamsModel::titleOf(t), "UNTITLED");
    // With neither a sport nor a count the fallback word is used and the empty list of active
    // players is counted, giving 0.
    EXPECT_EQ(ManageTeamsModel::subtitleOf(t), QString::fromUtf8("Sport \u2022 0 players"));
    t.sport = QStringLiteral("Rugby");
    t.playerCount = 1;
    EXPECT_EQ(ManageTeamsModel::subtitleOf(t), QString::fromUtf8("Rugby \u2022 1 player"));
    TeamModel named;
    named.name = QStringLiteral("Lions");
    // The capitals match "Rugby", the sport of the first team. The second has a name without these
    // letters and no sport, so one team is left.
    EXPECT_EQ(ManageTeamsModel::filter({t, named}, QStringLiteral("RUG")).size(), 1u);
    EXPECT_EQ(ManageTeamsModel::filter({t, named}, QString()).size(), 2u);
}

TEST_F(ManageTeamsTest, SearchToggleOffAndOnAndAFailure) {
    ManagePlayerTeamsDialog* d = openManage(playerA1);
    ASSERT_TRUE(d);
    // This body needs both the teams and the memberships, so reaching it means that both have
    // loaded.
    ASSERT_TRUE(test::waitUntil([&] { return d->body() == ManagePlayerTeamsDialog::Body::rows; }, 15000));
    EXPECT_EQ(rows(d), (QStringList{"ANTS", "ZEBRAS *"}));
    bothSizes(QStringLiteral("manage_player_teams"));

    // The filter works on loaded teams and runs with the key events, so the rows can be checked
    // without waiting.
    QTest::keyClicks(d->search()->editor(), QStringLiteral("rug"));
    EXPECT_EQ(rows(d), QStringList{"ZEBRAS *"});
    // The keys are added to the text already there, which makes the search "rugxyz".
    QTest::keyClicks(d->search()->editor(), QStringLiteral("xyz"));
    EXPECT_EQ(d->body(), ManagePlayerTeamsDialog::Body::empty);
    EXPECT_EQ(d->emptyText(), "NO TEAMS MATCH \"rugxyz\"");
    QTest::mouseClick(d->clearButton(), Qt::LeftButton);
    EXPECT_EQ(rows(d).size(), 2);

    // The players' lists and the sessions' squads read the memberships: a toggle reloads them.
    int playerLists = 0;
    ProviderSubscription players = c->listen(coachPlayersProvider, [&](const AsyncValue<std::vector<CoachPlayerListItem>>& v) {
        // Just finished loads are counted; a report that still carries the loading state would
        // count one reload twice.
        if (v.hasValue() && !v.isLoading()) ++playerLists;
    });
    // The first load must be over before the count is taken, or it would pass for the reload that
    // the toggle should cause.
    ASSERT_TRUE(test::waitUntil([&] { return playerLists > 0; }, 15000));
    const int before = playerLists;
    // Row 1 is ZEBRAS, which is ticked, so this toggle ends the membership.
    d->toggleRow(1);
    ASSERT_TRUE(test::waitUntil([&] { return !ticked(d, 1); }, 15000));
    // Ending a membership keeps the row and clears is_active.
    EXPECT_FALSE(adminRow("team_players", memberA1, "is_active")["is_active"].get<bool>());
    EXPECT_TRUE(test::waitUntil([&] { return playerLists > before; }, 15000));
    d->toggleRow(1);
    ASSERT_TRUE(test::waitUntil([&] { return ticked(d, 1); }, 15000));
    // The same row, memberA1, is active again, so joining once more revives the old membership.
    EXPECT_TRUE(adminRow("team_players", memberA1, "is_active")["is_active"].get<bool>());

    // With the backend gone the toggle fails. Row 0, ANTS, had no tick and must still have none.
    server->stop();
    d->toggleRow(0);
    EXPECT_TRUE(waitSnack(QStringLiteral("Failed to update team membership"), 15000));
    EXPECT_FALSE(ticked(d, 0));
}

TEST_F(ManageTeamsTest, NoTeamsYetWithoutWaitingForMemberships) {
    signInHolder(coachB);
    // Marks all teams of this coach as deleted, which leaves the list of teams loaded but empty.
    seed("mutation { update_teams(where: {coach_user_id: {_eq: \"" + coachB + "\"}}, _set: {deleted_at: \"2026-01-01T00:00:00Z\"}) { affected_rows } }");
    ManagePlayerTeamsDialog* d = openManage(playerB1);
    ASSERT_TRUE(d);
    // refresh() tests for an empty list before it looks at the memberships, so this body does not
    // depend on their load.
    ASSERT_TRUE(test::waitUntil([&] { return d->body() == ManagePlayerTeamsDialog::Body::empty; }, 15000));
    EXPECT_EQ(d->emptyText(), "NO TEAMS YET");
}

} // namespace
} // namespace kv
