// The edit-team dialog and page against the local backend: their checks, what they send, the
// stored values they keep and a failed save.
#include "app/components/kv_dialog.h"
#include "app/components/kv_button.h"
#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_form_field.h"
#include "app/components/text_controller.h"
#include "app/models/sport_option_model.h"
#include "app/pages/teams/create_team_form.h"
#include "app/pages/teams/edit/edit_team_form.h"
#include "app/pages/teams/edit/edit_team_page.h"
#include "app/pages/teams/edit/macos_edit_team_dialog.h"
#include "app/pages/teams/teams_pages_test_support.h"
#include "app/providers/teams/teams_provider.h"

#include <QTest>
#include <gtest/gtest.h>

namespace kv {
namespace {

using namespace devserver::test;

// Gives the tests a team with known stored values, ways to open either form on it, and a direct
// look at the saved row.
class EditTeamTest : public test::TeamPagesTest {
protected:
    // "Curling" is not among the sport options and "Academy" is not one of the five levels, so the
    // tests begin with stored values that the drop-downs do not list by themselves.
    void SetUp() override {
        TeamPagesTest::SetUp();
        seed("mutation($id: uuid!) { update_teams_by_pk(pk_columns: {id: $id}, _set: {sport: \"Curling\", level: \"Academy\","
             " age_group: \"U16\", location: \"Durban\", season: \"2026\"}) { id } }",
             {{"id", teamA}});
    }
    // Reads the team straight from the backend, with the columns that the forms edit, so a form
    // starts from what is really stored.
    TeamModel storedTeam(const std::string& id = teamA) {
        TeamModel team = TeamModel::fromMap(adminRow("teams", id, "id name sport description age_group level location contact_email season"));
        return team;
    }
    // Shows the dialog on an empty host widget and returns it once it is up, or null when none is
    // found, which callers check.
    MacOSEditTeamDialog* openDialog(TeamModel team) {
        auto* host = new QWidget;
        open(host);
        // The task of show() ends only when the dialog closes, so it is spawned and not awaited.
        // The host and team are passed as parameters because a coroutine keeps its parameters,
        // while captures would go away with the temporary lambda.
        spawn([](QPointer<QWidget> h, TeamModel t) -> QCoro::Task<void> {
            if (h) co_await MacOSEditTeamDialog::show(h.data(), std::move(t));
        }(QPointer<QWidget>(host), std::move(team)), "test.editDialog");
        EXPECT_TRUE(waitDialog());
        test::settle(5);
        return window->window->findChild<MacOSEditTeamDialog*>();
    }
    // The default size has a shortest side of 900, well over the limit of 600, so the save bar is
    // not pinned unless a test asks for a smaller window.
    EditTeamPage* openPage(TeamModel team, int width = 1400, int height = 900) {
        auto* page = open(new EditTeamPage(*c, std::move(team), navigation()), width, height);
        test::settle(5);
        return page;
    }
    Json row(const std::string& id = teamA) { return adminRow("teams", id, "name sport level age_group location season contact_email"); }
};

TEST_F(EditTeamTest, StoredSportsSitLastInTheDialogAndFirstOnThePage) {
    const std::vector<SportOptionModel> options{SportOptionModel::fromMap({{"value", "Rugby"}, {"title", "Rugby"}}),
                                                SportOptionModel::fromMap({{"value", "soccer"}, {"title", "Soccer"}})};
    using At = EditTeamForm::StoredSportAt;
    EXPECT_EQ(EditTeamForm::sportItems(options, QStringLiteral("Curling"), At::last), QStringList({"rugby", "soccer", "curling"}));
    EXPECT_EQ(EditTeamForm::sportItems(options, QStringLiteral("Curling"), At::first), QStringList({"curling", "rugby", "soccer"}));
    // "RUGBY" equals the option "rugby" once in lower case, so it is not added a second time.
    EXPECT_EQ(EditTeamForm::sportItems(options, QStringLiteral("RUGBY"), At::first), QStringList({"rugby", "soccer"}));
    EXPECT_EQ(EditTeamForm::sportItems(options, std::nullopt, At::last), QStringList({"rugby", "soccer"}));
}

TEST_F(EditTeamTest, DialogChecksSendsNullsForClearedFieldsAndKeepsAStoredLevel) {
    // The team's provider is held and loaded before the save, so that the end of the test can tell
    // whether the save refreshed it.
    hold(teamProvider(QString::fromStdString(teamA)));
    settled(teamProvider(QString::fromStdString(teamA)));
    MacOSEditTeamDialog* form = openDialog(storedTeam());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(dialog()->shownTitle(), "EDIT TEAM");
    EXPECT_EQ(form->nameField()->text(), "Zebras");
    EXPECT_EQ(form->form()->sport(), "curling");
    // "Academy" is kept, shown as no selection.
    EXPECT_EQ(form->form()->level(), "Academy");
    EXPECT_TRUE(form->levelChoice()->field()->showsHint());
    EXPECT_EQ(form->sportChoice()->field()->value(), 3); // after the three options
    test::snapshotsBothSizes(*window, QStringLiteral("edit_team_dialog"), form->frame());
    window->window->resize(1400, 900);

    // Each row is typed into the same open dialog. The last one matters beyond the loop: its "
    // Zebras II " stays in the field and is what SAVE sends, trimmed.
    const struct {
        const char* name;
        const char* email;
        const char* nameError;
        const char* emailError;
        bool passes;
    } cases[] = {
        {"", "", "Name is required.", nullptr, false},
        {"   ", "", "Name is required.", nullptr, false}, // blanks are refused too
        {"Zebras", "   ", nullptr, nullptr, true},        // blanks count as empty
        {"Zebras", "coach@", nullptr, "Please enter a valid email address", false},
        {" Zebras II ", "coach@club.com", nullptr, nullptr, true},
    };
    for (const auto& cs : cases) {
        form->nameField()->controller()->setText(QString::fromUtf8(cs.name));
        form->emailField()->controller()->setText(QString::fromUtf8(cs.email));
        EXPECT_EQ(form->validate(), cs.passes) << cs.name << "/" << cs.email;
        EXPECT_EQ(form->nameError(), cs.nameError ? std::optional<QString>(QString::fromUtf8(cs.nameError)) : std::nullopt);
        EXPECT_EQ(form->emailError(), cs.emailError ? std::optional<QString>(QString::fromUtf8(cs.emailError)) : std::nullopt);
    }
    // Clearing the location sends no value, so the stored one clears.
    form->locationField()->controller()->setText(QStringLiteral("   "));
    // The location above holds blanks and the e-mail is empty; both must reach the backend as
    // null.
    form->emailField()->controller()->setText(QString());
    dialog()->primaryButton()->activate();
    ASSERT_TRUE(waitSnack(QStringLiteral("Team updated successfully")));
    EXPECT_TRUE(waitNoDialog());
    const Json saved = row();
    EXPECT_EQ(saved["name"], "Zebras II");
    // The sport was never touched here, yet it is saved in lower case, as the form holds it that
    // way.
    EXPECT_EQ(saved["sport"], "curling");
    EXPECT_EQ(saved["level"], "Academy");
    EXPECT_EQ(saved["age_group"], "U16");
    EXPECT_EQ(saved["season"], "2026");
    EXPECT_TRUE(saved["location"].is_null());
    EXPECT_TRUE(saved["contact_email"].is_null());
    // The team holder was reloaded in place.
    const TeamModel* held = c->read(teamProvider(QString::fromStdString(teamA))).valueOrNull();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->name, "Zebras II");
}

TEST_F(EditTeamTest, DialogKeepsItsEntriesWhenTheSaveFails) {
    // Another coach's team: the backend changes nothing and the service fails.
    MacOSEditTeamDialog* form = openDialog(storedTeam(teamB));
    form->nameField()->controller()->setText(QStringLiteral("Grizzlies"));
    // With a sport chosen the checks pass, so the failure seen below comes from the request and
    // not from validation.
    form->form()->chooseSport(QStringLiteral("hockey"));
    dialog()->primaryButton()->activate();
    ASSERT_TRUE(waitSnack(QStringLiteral("Failed to update team. Please try again."))) << snack().toStdString();
    ASSERT_NE(dialog(), nullptr);
    // Both the frame and the form must have left the saving state, else the user could not try
    // again.
    EXPECT_FALSE(dialog()->isBusy());
    EXPECT_FALSE(form->form()->isSaving());
    EXPECT_EQ(form->nameField()->text(), "Grizzlies");
    EXPECT_EQ(row(teamB)["name"], "Bears");
    dialog()->secondaryButton()->activate();
    EXPECT_TRUE(waitNoDialog());
}

// Goes through the same stored team as the dialog test, to pin down where the page differs: blanks
// in the e-mail, cleared texts and an unlisted level.
TEST_F(EditTeamTest, PageChecksSendsEmptyTextsAndKeepsAStoredLevel) {
    EditTeamPage* page = openPage(storedTeam());
    // A level outside the five is no choice on the page, and so stays as stored.
    EXPECT_EQ(page->form()->level(), std::nullopt);
    EXPECT_FALSE(page->saveBarPinned());
    window->snapshots(QStringLiteral("edit_team_page_1400x900"));
    // The order counts here too: the last row leaves a valid name and an empty e-mail, so later
    // steps fail only on what they change.
    const struct {
        const char* name;
        const char* email;
        bool passes;
    } cases[] = {
        {"", "", false}, {"   ", "", false}, {"Zebras", "   ", false}, // blanks fail the address rule here
        {"Zebras", "coach@", false}, {"Zebras", "", true},
    };
    for (const auto& cs : cases) {
        page->nameField()->controller()->setText(QString::fromUtf8(cs.name));
        page->emailField()->controller()->setText(QString::fromUtf8(cs.email));
        EXPECT_EQ(page->validate(), cs.passes) << cs.name << "/" << cs.email;
    }
    // Only the name is made bad, to read the message that the field itself shows.
    page->nameField()->controller()->setText(QStringLiteral("   "));
    page->validate();
    EXPECT_EQ(page->nameField()->shownError(), "Name is required.");
    window->snapshots(QStringLiteral("edit_team_page_errors_1400x900"));
    page->nameField()->controller()->setText(QStringLiteral("Zebras RFC "));
    page->locationField()->controller()->setText(QString());
    page->saveButton()->activate();
    ASSERT_TRUE(waitSnack(QStringLiteral("Team updated successfully")));
    // backs counts the calls to go back: exactly one after a save, and none after the failed one
    // in the next test.
    EXPECT_EQ(backs, 1);
    const Json saved = row();
    EXPECT_EQ(saved["name"], "Zebras RFC");
    EXPECT_EQ(saved["location"], ""); // an empty text, not a cleared value
    // The form had no level, so the patch left this one alone.
    EXPECT_EQ(saved["level"], "Academy");
    EXPECT_EQ(saved["sport"], "curling");
}

// Starts at 1024x560, where the shortest side of 560 is under 600, and saves through the pinned
// button, which is the same widget as the unpinned one.
TEST_F(EditTeamTest, PageSaveBarIsPinnedOnSmallWindowsAndAFailedSaveKeepsTheEntries) {
    EditTeamPage* page = openPage(storedTeam(teamB), 1024, 560);
    EXPECT_TRUE(page->saveBarPinned());
    window->snapshots(QStringLiteral("edit_team_page_pinned_1024x560"));
    page->nameField()->controller()->setText(QStringLiteral("Grizzlies"));
    page->form()->chooseSport(QStringLiteral("hockey"));
    page->saveButton()->activate();
    ASSERT_TRUE(waitSnack(QStringLiteral("Failed to update team. Please try again.")));
    EXPECT_EQ(backs, 0);
    EXPECT_FALSE(page->form()->isSaving());
    EXPECT_EQ(page->nameField()->text(), "Grizzlies");
    // Growing the window to a shortest side of 900 must bring the button back into the column; the
    // settling lets the resize be handled first.
    window->window->resize(1400, 900);
    test::settle(3);
    EXPECT_FALSE(page->saveBarPinned());
}

} // namespace
} // namespace kv
