// The desktop team list and the create-team dialog against the local backend.
#include "app/pages/teams/desktop/macos_teams_page.h"

#include "app/components/kv_button.h"
#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/design_system/standard_snackbar.h"
#include "app/components/kv_search_input.h"
#include "app/components/text_controller.h"
#include "app/pages/sessions/desktop/components/session_row_menu.h"
#include "app/pages/teams/create_team_form.h"
#include "app/pages/teams/desktop/components/macos_create_team_dialog.h"
#include "app/pages/teams/desktop/components/macos_teams_counters_row.h"
#include "app/pages/teams/desktop/components/macos_teams_sport_filter.h"
#include "app/pages/teams/desktop/components/macos_teams_table.h"
#include "app/pages/teams/desktop/components/macos_teams_toolbar.h"
#include "app/pages/teams/desktop/components/team_screen_components.h"
#include "app/pages/teams/teams_page.h"
#include "app/pages/teams/teams_pages_test_support.h"
#include "app/providers/teams/teams_provider.h"

#include <QLineEdit>
#include <QTableView>
#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;

// Keeps the order of the teams, since the tests compare order as well as content. A team without a
// name becomes "?", so it still takes its place in the list instead of shortening it.
QStringList teamNames(const std::vector<TeamModel>& teams) {
    QStringList out;
    for (const TeamModel& t : teams) out << t.name.value_or(QStringLiteral("?"));
    return out;
}

// Drives the real page against the backend. The container, the window, the server, the sample
// teams and the dialog and snackbar helpers come from the base fixture; the helpers here add what
// the list and the create dialog need.
class TeamsPageTest : public test::TeamPagesTest {
protected:
    // Opens the wrapper page and returns the desktop page inside it. The load is asynchronous, so
    // the helper waits for any content but loading; a failed load therefore also ends the wait,
    // and tests that need the table check for it.
    MacOSTeamsPage* openList(int width = 1400, int height = 900) {
        auto* wrapper = open(new TeamsPage(*c, navigation()), width, height);
        MacOSTeamsPage* page = wrapper->page();
        EXPECT_TRUE(test::waitUntil([&] { return page->content() != MacOSTeamsPage::Content::loading; }, 15000));
        test::settle(3);
        return page;
    }
    // The point is handed to clicks on the table's viewport, so it has to be in viewport
    // coordinates, not those of the page.
    QPoint rowCenter(MacOSTeamsPage* page, int row) { return page->table()->rowRect(row).center(); }
    QWidget* viewport(MacOSTeamsPage* page) { return page->table()->view()->viewport(); }
    // Searches the window afresh at each call, so the result is null whenever no create dialog is
    // there; no pointer is kept between calls.
    MacOSCreateTeamDialog* createDialog() { return window->window->findChild<MacOSCreateTeamDialog*>(); }
    // openCreateTeam() returns nothing to wait on, so the dialog is polled for. If it does not
    // appear the expectation fails but the helper still returns, with null.
    MacOSCreateTeamDialog* openCreate(MacOSTeamsPage* page) {
        page->openCreateTeam();
        EXPECT_TRUE(test::waitUntil([&] { return createDialog() != nullptr; }));
        test::settle(5);
        return createDialog();
    }
};

TEST_F(TeamsPageTest, ShowsFiltersSearchesAndSortsTheTeams) {
    // Inserted before the page opens, so that the first load already finds this team beside the
    // two of the fixture. The capital S in "Soccer" matters below, where the filter value is lower
    // case.
    insertRow("teams", {{"name", "Seniors RFC"}, {"sport", "Soccer"}, {"coach_user_id", coachA}});
    MacOSTeamsPage* page = openList();
    ASSERT_EQ(page->content(), MacOSTeamsPage::Content::table);
    EXPECT_EQ(teamNames(page->shownTeams()), (QStringList{"Ants", "Seniors RFC", "Zebras"}));
    EXPECT_EQ(page->sportFilter()->chipLabels(), (QStringList{"ALL", "RUGBY", "SOCCER"}));
    EXPECT_EQ(page->counters()->countText(), "3");
    // The singular is expected for 1. Under the SOCCER filter the same line reads 0 PLAYERS, so
    // the count follows the teams shown and not the whole list.
    EXPECT_EQ(page->counters()->playerLineText(), "ACROSS 1 PLAYER");
    EXPECT_EQ(page->table()->model()->rowCount(), 3);
    // Ants has no sport: its cell shows a dash, and the chips checked above hold no entry for a
    // missing sport.
    EXPECT_EQ(TeamsTableModel::cellText(page->shownTeams()[0], TeamsTableModel::sportColumn), "—");
    // The code takes the initials of the two words, so "Seniors RFC" gives SR.
    EXPECT_EQ(TeamsTableModel::cellText(page->shownTeams()[1], TeamsTableModel::codeColumn), "SR");
    bothSizes(QStringLiteral("teams_list"));

    // SOCCER leaves one; ALL and a search leave the Seniors.
    page->sportFilter()->chip(QStringLiteral("SOCCER"))->setFocus();
    // Space on the focused chip has to work like a click. The provider then holds "soccer" while
    // the row holds "Soccer", so the match must ignore case.
    QTest::keyClick(page->sportFilter()->chip(QStringLiteral("SOCCER")), Qt::Key_Space);
    EXPECT_EQ(c->read(teamSportFilterProvider), "soccer");
    EXPECT_EQ(teamNames(page->shownTeams()), QStringList{"Seniors RFC"});
    EXPECT_EQ(page->counters()->playerLineText(), "ACROSS 0 PLAYERS");
    emit page->sportFilter()->chip(QStringLiteral("ALL"))->tapped();
    // Typed into the editor rather than set on the page, to cover the way from the search field to
    // searchText(). The lower-case "rfc" must find "RFC".
    QTest::keyClicks(page->counters()->search()->editor(), QStringLiteral("rfc"));
    EXPECT_EQ(page->searchText(), "rfc");
    EXPECT_EQ(teamNames(page->shownTeams()), QStringList{"Seniors RFC"});

    // The sort chip steps through the keys; a header label sets its own.
    page->setSearchText(QString());
    QStringList steps;
    // The title is read before each activation, so five rounds record the five keys, starting with
    // the default. The fifth activation wraps round, which is why the provider is expected to hold
    // "name" again.
    for (int i = 0; i < 5; ++i) {
        steps << page->sportFilter()->sortChip()->title();
        page->sportFilter()->sortChip()->activate();
    }
    EXPECT_EQ(steps, (QStringList{"NAME", "PLAYERS", "SESSIONS", "NEWEST", "SPORT"}));
    EXPECT_EQ(c->read(teamSortOrderProvider), "name");
    auto* header = page->table()->header();
    // The section's left edge plus 30 pixels lands inside the PLAYERS label. The click goes to the
    // header's viewport because a header view receives its mouse events there.
    const int playersX = header->sectionViewportPosition(TeamsTableModel::playersColumn) + 30;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(playersX, header->height() / 2));
    EXPECT_EQ(c->read(teamSortOrderProvider), "players");
    // By name Zebras comes last, so finding it first shows that the click really sorted the rows
    // and did not just change the key.
    EXPECT_EQ(teamNames(page->shownTeams()).front(), "Zebras");
    EXPECT_EQ(page->sportFilter()->sortChip()->title(), "PLAYERS");

    // No team left for the filter: the empty view names the sport.
    c->notifier(teamSportFilterProvider).set(QStringLiteral("rugby"));
    page->setSearchText(QStringLiteral("nothing"));
    EXPECT_EQ(page->content(), MacOSTeamsPage::Content::empty);
    EXPECT_EQ(page->emptyTitle(), "NO RUGBY TEAMS");
    bothSizes(QStringLiteral("teams_list_empty"));
}

TEST_F(TeamsPageTest, RowsOpenTheTeamAndTheirMenusByMouseAndKeyboard) {
    MacOSTeamsPage* page = openList();
    ASSERT_EQ(teamNames(page->shownTeams()), (QStringList{"Ants", "Zebras"}));
    QTest::mouseClick(viewport(page), Qt::LeftButton, {}, rowCenter(page, 1));
    // The full list is compared, so a click that opened the team twice would fail here.
    EXPECT_EQ(pushed, QStringList{QString::fromStdString("/teams/" + teamA)});

    // Keyboard: Tab reaches the table, arrows move, Enter opens, the menu key opens the menu.
    page->sportFilter()->sortChip()->setFocus(Qt::TabFocusReason);
    // Reads the focus chain itself, which does not depend on the platform's keyboard focus
    // settings.
    EXPECT_EQ(page->sportFilter()->sortChip()->nextInFocusChain(), page->table()->view());
    EXPECT_EQ(page->counters()->search()->editor()->nextInFocusChain(), page->sportFilter()->chip(QStringLiteral("ALL")));
    page->table()->view()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page->table()->view(), Qt::Key_Down);
    QTest::keyClick(page->table()->view(), Qt::Key_Return);
    // pushed keeps the routes in order, and index 1 is the one Return added. value() gives an
    // empty string when nothing was pushed, so the check fails instead of reading past the end.
    EXPECT_EQ(pushed.value(1), QString::fromStdString("/teams/" + teamA));
    QTest::keyClick(page->table()->view(), Qt::Key_Menu);
    ASSERT_NE(page->openMenu(), nullptr);
    EXPECT_EQ(page->openMenu()->labels(), (QStringList{"VIEW DETAILS", "EDIT TEAM", "DELETE"}));
    EXPECT_TRUE(page->openMenu()->entry(QStringLiteral("delete"))->destructive);
    QTest::keyClick(page->openMenu(), Qt::Key_Escape);
    // Closing takes a few turns of the event loop; openMenu() is expected to be null only after
    // them.
    test::settle(3);
    EXPECT_EQ(page->openMenu(), nullptr);

    // EDIT TEAM opens the same page as VIEW DETAILS; the generic team is only viewed.
    QTest::mouseClick(viewport(page), Qt::RightButton, {}, rowCenter(page, 0));
    ASSERT_NE(page->openMenu(), nullptr);
    // Entries are chosen by their value, "edit", and not by the label EDIT TEAM.
    page->openMenu()->choose(QStringLiteral("edit"));
    test::settle(2);
    EXPECT_EQ(pushed.value(2), QString::fromStdString("/teams/" + teamAnts));
    // Built by hand, with just the id and the generic flag: openContextMenu() takes any team
    // model, so no such row has to be in the table.
    TeamModel generic;
    generic.id = QString::fromStdString(teamGeneric);
    generic.is_generic = true;
    SessionRowMenu* menu = page->openContextMenu(generic, page->mapToGlobal(QPoint(300, 300)));
    EXPECT_EQ(menu->labels(), QStringList{"VIEW DETAILS"});
    menu->close();
}

// Three rounds on one page: cancel, confirm, and confirm with the backend gone. Each builds on the
// last, as the failure round needs Ants to be the one team left.
TEST_F(TeamsPageTest, DeleteAsksFirstRemovesTheRowAndReportsTheOutcome) {
    MacOSTeamsPage* page = openList();
    QTest::mouseClick(viewport(page), Qt::RightButton, {}, rowCenter(page, 1));
    ASSERT_NE(page->openMenu(), nullptr);
    page->openMenu()->choose(QStringLiteral("delete"));
    ASSERT_TRUE(waitDialog());
    EXPECT_EQ(dialog()->shownTitle(), "DELETE TEAM?");
    EXPECT_EQ(dialog()->options().width, 420);
    // The dialog alone: the page behind it is dimmed by the scrim on purpose.
    window->snapshots(QStringLiteral("teams_delete_confirm_1400x900"), dialog());
    // The secondary button cancels. The backend itself is then asked, because a row that is still
    // shown would not prove that nothing was deleted.
    dialog()->secondaryButton()->activate();
    ASSERT_TRUE(waitNoDialog());
    test::settle(5);
    EXPECT_FALSE(teamGone(teamA));

    // confirmDelete() stays suspended until the dialog is answered, so it is spawned and the
    // dialog is operated from here.
    spawn(page->confirmDelete(QString::fromStdString(teamA)), "test.delete");
    ASSERT_TRUE(waitDialog());
    dialog()->primaryButton()->activate();
    ASSERT_TRUE(test::waitUntil([&] { return teamNames(page->shownTeams()) == QStringList{"Ants"}; }, 10000));
    EXPECT_TRUE(teamGone(teamA));
    ASSERT_TRUE(test::waitUntil([&] { return snack() == QStringLiteral("Team deleted"); }, 10000)) << snack().toStdString();
    EXPECT_EQ(SnackbarMessenger::of(window->window.get())->current()->type(), SnackbarType::success);

    // The backend goes away: the list stays and the failure, naming the backend, is reported.
    const QString backend = server->baseUrl();
    server->stop();
    spawn(page->confirmDelete(QString::fromStdString(teamAnts)), "test.delete");
    ASSERT_TRUE(waitDialog());
    dialog()->primaryButton()->activate();
    // Waits for the prefix alone, with double the time given to the successful delete; the next
    // line then compares the whole message and prints it if it differs.
    ASSERT_TRUE(test::waitUntil([&] { return snack().startsWith(QStringLiteral("Failed to delete team: ")); }, 20000)) << snack().toStdString();
    EXPECT_EQ(snack(), "Failed to delete team: Cannot reach the server at " + backend + ".") << snack().toStdString();
    EXPECT_EQ(teamNames(page->shownTeams()), QStringList{"Ants"});
    // A failed delete must not put the list into the error view; that view is for a failed load.
    EXPECT_EQ(page->content(), MacOSTeamsPage::Content::table);
}

TEST_F(TeamsPageTest, AFailedLoadShowsTheErrorViewAndRetryLoadsAgain) {
    MacOSTeamsPage* page = openList();
    // Without a session the reload fails, although the list was loaded before. The page must then
    // show the error and not the old rows.
    signOut();
    spawn(c->notifier(teamsProvider).reloadData(), "test.reload");
    ASSERT_TRUE(test::waitUntil([&] { return page->content() == MacOSTeamsPage::Content::error; }, 10000));
    auto* title = page->body()->findChild<KvLabel*>(QStringLiteral("teamListTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "UNABLE TO LOAD TEAMS");
    bothSizes(QStringLiteral("teams_list_error"));
    // The sign-in has to come before RETRY, or the second load would fail like the first.
    signInAs(coachA);
    auto* retry = page->body()->findChild<KvButton*>(QStringLiteral("RETRY"));
    ASSERT_NE(retry, nullptr);
    retry->activate();
    ASSERT_TRUE(test::waitUntil([&] { return page->content() == MacOSTeamsPage::Content::table; }, 10000));
}

TEST_F(TeamsPageTest, CreateDialogChecksItsFieldsAndCreatesTheTeam) {
    MacOSTeamsPage* page = openList();
    MacOSCreateTeamDialog* form = openCreate(page);
    ASSERT_NE(form, nullptr);
    // The sport options arrive after the dialog opens. Checking for "nothing chosen" before they
    // are there would pass without proving anything.
    ASSERT_TRUE(test::waitUntil([&] { return form->form()->sportOptions().size() == 3; }, 10000));
    test::settle(3);
    // Three options: nothing chosen by itself.
    EXPECT_EQ(form->form()->sport(), std::nullopt);
    EXPECT_TRUE(form->nameField()->isFocused() || form->nameField()->editor()->hasFocus());
    test::snapshotsBothSizes(*window, QStringLiteral("create_team_dialog"), form->frame());
    // Puts the window back to the size that the name of the errors snapshot states.
    window->window->resize(1400, 900);

    // A null error text means that no error is expected for that field. The third case has none
    // for name or email and still fails, because its sport is missing.
    const struct {
        const char* name;
        const char* email;
        bool sport;
        const char* nameError;
        const char* emailError;
        bool passes;
    } cases[] = {
        {"", "", true, "Name is required.", nullptr, false},
        {"   ", "", true, "Name is required.", nullptr, false},
        {"U14 Girls", "", false, nullptr, nullptr, false},
        {"U14 Girls", "   ", true, nullptr, nullptr, true}, // blanks count as empty here
        {"U14 Girls", "coach@", true, nullptr, "Please enter a valid email address", false},
        {" U14 Girls ", "coach@club.com", true, nullptr, nullptr, true},
    };
    // Each round sets name, email and sport, so no case inherits an input from the one before.
    for (const auto& cs : cases) {
        form->nameField()->controller()->setText(QString::fromUtf8(cs.name));
        form->emailField()->controller()->setText(QString::fromUtf8(cs.email));
        if (cs.sport) form->form()->chooseSport(QStringLiteral("soccer"));
        else c->notifier(createTeamStateProvider).setSport(std::nullopt);
        // validate() has to run first: it fills in the errors that the following lines read.
        EXPECT_EQ(form->validate(), cs.passes) << cs.name << "/" << cs.email;
        EXPECT_EQ(form->nameError(), cs.nameError ? std::optional<QString>(QString::fromUtf8(cs.nameError)) : std::nullopt) << cs.name;
        EXPECT_EQ(form->emailError(), cs.emailError ? std::optional<QString>(QString::fromUtf8(cs.emailError)) : std::nullopt) << cs.email;
        EXPECT_EQ(form->sportError().has_value(), !cs.sport);
    }
    form->validate();
    window->snapshots(QStringLiteral("create_team_dialog_errors_1400x900"), form->frame());

    // Typing clears the name's error; an emptied location holds no value.
    form->nameField()->controller()->setText(QString());
    form->validate();
    QTest::keyClicks(form->nameField()->editor(), QStringLiteral("U14 Girls"));
    EXPECT_EQ(form->nameError(), std::nullopt);
    form->emailField()->controller()->setText(QString());
    QTest::keyClicks(form->locationField()->editor(), QStringLiteral("Durban"));
    // Typed and then emptied, so the field has been touched. The row must later hold null for the
    // location, not an empty string.
    form->locationField()->controller()->setText(QString());
    form->sportChoice()->field()->choose(1);
    EXPECT_EQ(c->read(createTeamStateProvider).sport, "soccer");
    // The dialog has no accessor used here for the age group, so the field is found by its object
    // name.
    const auto* age = form->findChild<KvDropdownField*>(QStringLiteral("teamAgeGroupField"));
    ASSERT_NE(age, nullptr);
    const_cast<KvDropdownField*>(age)->choose(0);
    EXPECT_EQ(c->read(createTeamStateProvider).age_group, "U14");

    // CREATE twice: one insert while busy; the dialog closes and the row appears.
    form->frame()->primaryButton()->activate();
    form->frame()->primaryButton()->activate();
    QTest::keyClick(form->nameField()->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitSnack(QStringLiteral("Team created successfully")));
    EXPECT_TRUE(waitNoDialog());
    ASSERT_TRUE(test::waitUntil([&] { return page->shownTeams().size() == 3; }, 10000));
    // Read from the backend past the app's providers, so the check covers what was stored and not
    // what the page shows.
    const Json rows = adminRows("teams", "sport age_group location coach_user_id", {{"name", {{"_eq", "U14 Girls"}}}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["sport"], "soccer");
    EXPECT_EQ(rows[0]["age_group"], "U14");
    EXPECT_TRUE(rows[0]["location"].is_null());
    EXPECT_EQ(rows[0]["coach_user_id"], coachA);
}

TEST_F(TeamsPageTest, CreateDialogKeepsEveryEntryWhenTheInsertFails) {
    preferSports({"hockey"});
    MacOSTeamsPage* page = openList();
    MacOSCreateTeamDialog* form = openCreate(page);
    // The single option is chosen by itself.
    ASSERT_TRUE(test::waitUntil([&] { return form->form()->sport() == QStringLiteral("hockey"); }, 10000));
    EXPECT_TRUE(form->form()->sportChosenAutomatically());
    // The automatic choice must reach the provider too, not just the field.
    EXPECT_EQ(c->read(createTeamStateProvider).sport, "hockey");
    form->nameField()->controller()->setText(QStringLiteral("Otters"));
    form->descriptionField()->controller()->setText(QStringLiteral("Evening squad"));
    // Stopped only after the sport has arrived, since without it the form would fail its own check
    // and never try the insert.
    server->stop();
    form->frame()->primaryButton()->activate();
    ASSERT_TRUE(waitSnack(QStringLiteral("Failed to create team. Please try again."), 20000)) << snack().toStdString();
    // The same pointer as before: the dialog stayed open and was not replaced by a new one.
    ASSERT_EQ(createDialog(), form);
    // Both the provider's flag and the frame must be released, or CREATE could not be tried again.
    EXPECT_FALSE(c->read(createTeamLoadingProvider));
    EXPECT_FALSE(form->frame()->isBusy());
    EXPECT_EQ(form->nameField()->text(), "Otters");
    EXPECT_EQ(form->descriptionField()->text(), "Evening squad");
    EXPECT_EQ(form->form()->sport(), "hockey");
    // CANCEL closes with nothing created.
    form->frame()->secondaryButton()->activate();
    ASSERT_TRUE(waitNoDialog());
}

// With two options, or none (a preferred sport the backend does not offer), nothing is chosen.
TEST_F(TeamsPageTest, CreateDialogChoosesNothingWithTwoOptions) {
    preferSports({"rugby", "soccer"});
    MacOSCreateTeamDialog* form = openCreate(openList());
    ASSERT_TRUE(test::waitUntil([&] { return form->form()->sportOptions().size() == 2; }, 10000));
    // The options are there already; this gives an automatic choice time to happen, so that its
    // absence means something.
    test::settle(10);
    EXPECT_EQ(form->form()->sport(), std::nullopt);
    EXPECT_FALSE(c->read(createTeamStateProvider).sport);
}

TEST_F(TeamsPageTest, CreateDialogChoosesNothingWithoutOptions) {
    preferSports({"curling"});
    MacOSCreateTeamDialog* form = openCreate(openList());
    // The expected state equals the starting one, so there is no change to wait for and a fixed
    // stretch of time is given instead.
    test::settle(40, 10);
    EXPECT_TRUE(form->form()->sportOptions().empty());
    EXPECT_EQ(form->form()->sport(), std::nullopt);
    EXPECT_FALSE(c->read(createTeamStateProvider).sport);
}

} // namespace
} // namespace kv
