// The compact team list and the team set-up page against the local backend.
#include "app/pages/teams/teams_list_page.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_button.h"
#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/selectable_list.h"
#include "app/components/team_card.h"
#include "app/components/text_controller.h"
#include "app/design_system/adaptive.h"
#include "app/pages/teams/add_team.h"
#include "app/pages/teams/create_team_form.h"
#include "app/pages/teams/teams_pages_test_support.h"
#include "app/providers/teams/selected_team_provider.h"
#include "app/providers/teams/teams_provider.h"
#include "app/theme/kv/kv_theme.h"

#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;

// Looks up cards, names and the question anew at each call, because the page replaces its list
// when the column count changes and a kept pointer would then go stale.
class TeamsListPageTest : public test::TeamPagesTest {
protected:
    TeamsListPage* openList(int width = 1400, int height = 900) {
        auto* page = open(new TeamsListPage(*c, navigation()), width, height);
        // Waits only for loading to end, so an error or an empty list also gets through; a test
        // that needs cards checks for them itself.
        EXPECT_TRUE(test::waitUntil([&] { return page->content() != TeamsListPage::Content::loading; }, 15000));
        test::settle(3);
        return page;
    }
    TeamCard* card(TeamsListPage* page, int index) {
        QWidget* cell = page->list()->itemWidget(index);
        // Null when the list has no widget at that index; the tests that use the card directly
        // rely on its being there.
        return cell ? cell->findChild<TeamCard*>() : nullptr;
    }
    QStringList cardNames(TeamsListPage* page) {
        QStringList out;
        // A nameless team shows as "?", while an item without a widget is left out, so the result
        // can be shorter than the list's items.
        for (int i = 0; i < int(page->list()->items().size()); ++i)
            if (TeamCard* c = card(page, i)) out << c->team().name.value_or(QStringLiteral("?"));
        return out;
    }
    QString question() {
        // Empty without a dialog, so a missing one fails the comparison of the text instead of
        // crashing the test.
        auto* l = dialog() ? dialog()->findChild<KvLabel*>(QStringLiteral("teamsListQuestion")) : nullptr;
        return l ? l->text() : QString();
    }
    AddTeam* openSetup(int width = 1400, int height = 900) {
        auto* page = open(new AddTeam(*c, navigation()), width, height);
        test::settle(5);
        return page;
    }
};

TEST(TeamsListLayout, ColumnsByScreenTypeAndTheQuestions) {
    EXPECT_EQ(TeamsListPage::columnsFor(ScreenType::desktop), 6);
    EXPECT_EQ(TeamsListPage::columnsFor(ScreenType::tablet), 4);
    EXPECT_EQ(TeamsListPage::columnsFor(ScreenType::mobile), std::nullopt);
    // Fewer columns while a card would be narrower than it reads whole.
    struct Fit {
        std::optional<int> wanted;
        int width, pad;
        std::optional<int> shown;
    };
    // By the rule (width - 2 * pad + 16) / 216: 1352 / 216 gives 6, 976 / 216 gives 4, 784 / 216
    // gives 3, and 84 / 216 gives 0, raised to 1. Without a wanted count the result stays empty at
    // whatever width.
    for (const Fit& f : {Fit{6, 1400, 32, 6}, Fit{6, 1024, 32, 4}, Fit{4, 800, 16, 3}, Fit{4, 100, 16, 1}, Fit{std::nullopt, 500, 16, std::nullopt}})
        EXPECT_EQ(TeamsListPage::fittingColumns(f.wanted, f.width, f.pad), f.shown) << f.width;
    TeamModel named, unnamed;
    named.name = QStringLiteral("Zebras");
    EXPECT_EQ(TeamsListPage::swipeQuestion(named), "Are you sure you want to delete \"Zebras\"? This action cannot be undone.");
    EXPECT_EQ(TeamsListPage::swipeQuestion(unnamed), "Are you sure you want to delete This team? This action cannot be undone.");
    EXPECT_EQ(TeamsListPage::batchQuestion(3), "Are you sure you want to delete 3 team(s)? This action cannot be undone.");
}

TEST_F(TeamsListPageTest, CardsFollowTheWindowShowWholeAndATapOpensTheTeam) {
    TeamsListPage* page = openList();
    ASSERT_EQ(page->content(), TeamsListPage::Content::cards);
    // The later indexes rest on this order: card 1 is Zebras, whose id is teamA.
    EXPECT_EQ(cardNames(page), (QStringList{"Ants", "Zebras"}));
    EXPECT_EQ(page->columns(), 6);
    bothSizes(QStringLiteral("teams_cards"));
    // No card is cut by its grid cell, on the widest and the narrowest desktop window.
    for (QSize size : {QSize(1400, 900), QSize(1024, 768), QSize(800, 900)}) {
        SCOPED_TRACE(size.width());
        window->window->resize(size);
        test::settle(4);
        for (int i = 0; i < int(page->list()->items().size()); ++i) {
            // Fetched again for each size, since a resize that changes the columns builds new
            // cells.
            QWidget* cell = page->list()->itemWidget(i);
            TeamCard* shown = card(page, i);
            ASSERT_TRUE(cell && shown);
            EXPECT_TRUE(cell->rect().contains(shown->geometry())) << i;
            EXPECT_GE(shown->height(), shown->minimumSizeHint().height()) << i;
            // A grid cell is at least kMinCardWidth wide and its margins take 3 pixels on each
            // side, which leaves the card 194; the bound of 192 allows 2 more for rounding.
            EXPECT_GE(shown->width(), TeamsListPage::kMinCardWidth - 8) << i;
            EXPECT_TRUE(shown->findChild<QWidget*>(QStringLiteral("teamName"))->width() > 20) << i;
        }
    }
    window->window->resize(800, 900);
    test::settle(4);
    EXPECT_EQ(page->columns(), 3); // a tablet's four would cut the cards
    // Narrow enough for the phone layout, where the cards form a list and there is no column
    // count.
    window->window->resize(500, 900);
    test::settle(4);
    EXPECT_EQ(page->columns(), std::nullopt);
    // Back to the wide grid before the click, which looks its card up in the newly built list.
    window->window->resize(1400, 900);
    test::settle(4);

    // The team is recorded and its page opens in place of the list.
    QTest::mouseClick(card(page, 1), Qt::LeftButton);
    EXPECT_EQ(c->read(selectedTeamProvider), QString::fromStdString(teamA));
    // The list is replaced by the team's page, neither left through back nor kept beneath it. The
    // navigation here only records the call, so the page can still be used below.
    EXPECT_EQ(nav.replaced, QStringList{"/teams/" + QString::fromStdString(teamA)});
    EXPECT_EQ(backs, 0);

    // The add action opens the set-up page.
    page->appBar()->findChild<KvButtonBase*>(QStringLiteral("teamsListCreate"))->activate();
    EXPECT_EQ(pushed, QStringList{"/team-setup"});
}

TEST_F(TeamsListPageTest, SwipeDeleteAwaitsTheDeletion) {
    TeamsListPage* page = openList();
    // The Delete key on a card makes the same request as a swipe, as the dialog that opens shows.
    QTest::keyClick(card(page, 1), Qt::Key_Delete);
    ASSERT_TRUE(waitDialog());
    // The page passes "Delete Team"; the dialog shows its title in capitals.
    EXPECT_EQ(dialog()->shownTitle(), "DELETE TEAM");
    EXPECT_EQ(question(), "Are you sure you want to delete \"Zebras\"? This action cannot be undone.");
    dialog()->secondaryButton()->activate();
    ASSERT_TRUE(waitNoDialog());
    // Cancel must leave the row in the backend, not just the card on the page.
    EXPECT_FALSE(teamGone(teamA));

    QTest::keyClick(card(page, 1), Qt::Key_Delete);
    ASSERT_TRUE(waitDialog());
    dialog()->primaryButton()->activate();
    ASSERT_TRUE(waitSnack(QStringLiteral("Team deleted")));
    EXPECT_TRUE(teamGone(teamA));
    // Waited for apart from the message, because the cards change through the provider's listener
    // and not through the coroutine that shows the message.
    ASSERT_TRUE(test::waitUntil([&] { return cardNames(page) == QStringList{"Ants"}; }, 10000));

    // Removed behind the page's back: the deletion fails and says so.
    seed("mutation($id: uuid!) { delete_teams_by_pk(id: $id) { id } }", {{"id", teamAnts}});
    QTest::keyClick(card(page, 0), Qt::Key_Delete);
    ASSERT_TRUE(waitDialog());
    dialog()->primaryButton()->activate();
    ASSERT_TRUE(waitSnack(QStringLiteral("Delete failed")));
    // A failed deletion is told in a message only; it must not turn the page to its error view.
    EXPECT_EQ(page->content(), TeamsListPage::Content::cards);
}

TEST_F(TeamsListPageTest, BatchDeleteCountsTheDeletionsThatSucceeded) {
    // Given a fixed id, so that its deletion can be checked at the end. By name it falls between
    // the other two.
    insertRow("teams", {{"id", "1d000000-0000-4000-8000-0000000000e1"}, {"name", "Eagles"}, {"coach_user_id", coachA}});
    TeamsListPage* page = openList();
    ASSERT_EQ(cardNames(page), (QStringList{"Ants", "Eagles", "Zebras"}));
    page->list()->startSelection(0);
    page->list()->selectAll();
    EXPECT_EQ(page->list()->selectedKeys().size(), 3);
    // A selected card's tap leaves the selection; another's records the team.
    QTest::mouseClick(card(page, 2), Qt::LeftButton);
    EXPECT_EQ(page->list()->selectedKeys().size(), 2);
    page->list()->toggle(2);
    window->snapshots(QStringLiteral("teams_cards_selecting_1400x900"));
    // One of the three selected teams vanishes from the backend, so one deletion of the batch has
    // to fail.
    seed("mutation($id: uuid!) { delete_teams_by_pk(id: $id) { id } }", {{"id", teamAnts}});
    const QVariantList selected = page->list()->selectedItems();
    // Calls the coroutine directly, picking the teams by selected id as the list's own batch
    // action does.
    spawn(page->confirmBatchDelete([&] {
        std::vector<TeamModel> out;
        for (const TeamModel& t : page->teams())
            if (selected.contains(t.id.value_or(QString()))) out.push_back(t);
        return out;
    }()), "test.batch");
    ASSERT_TRUE(waitDialog());
    EXPECT_EQ(question(), "Are you sure you want to delete 3 team(s)? This action cannot be undone.");
    dialog()->primaryButton()->activate();
    // Three were asked about, two went and Ants failed, so the message counts two and names the
    // third.
    ASSERT_TRUE(waitSnack(QStringLiteral("2 team(s) deleted; not deleted: \"Ants\""), 15000)) << snack().toStdString();
    EXPECT_FALSE(page->list()->isSelecting());
    EXPECT_TRUE(teamGone(teamA));
    EXPECT_TRUE(teamGone("1d000000-0000-4000-8000-0000000000e1"));
    // Ants disappears from the page too, although its own deletion failed: the list loaded
    // afterwards no longer has it.
    ASSERT_TRUE(test::waitUntil([&] { return page->content() == TeamsListPage::Content::empty; }, 10000));
    // Keeps the message out of the snapshots that follow.
    hideSnack();
    bothSizes(QStringLiteral("teams_cards_empty"));
}

TEST_F(TeamsListPageTest, RetryAndRefresh) {
    TeamsListPage* page = openList();
    signOut();
    // Signing out alone is not relied on to change the cards; a reload without a user is what
    // brings the error.
    spawn(c->notifier(teamsProvider).reloadData(), "test.reload");
    ASSERT_TRUE(test::waitUntil([&] { return page->content() == TeamsListPage::Content::error; }, 10000));
    bothSizes(QStringLiteral("teams_cards_error"));
    signInAs(coachA);
    auto* retry = page->findChild<KvButton*>();
    QList<KvButton*> buttons = page->findChildren<KvButton*>();
    // Every view of the page exists at once, so the empty view's Create Team button is found as
    // well, and only the label tells Retry apart.
    for (KvButton* b : buttons)
        if (b->label() == QLatin1String("Retry")) retry = b;
    ASSERT_NE(retry, nullptr);
    retry->activate();
    ASSERT_TRUE(test::waitUntil([&] { return page->content() == TeamsListPage::Content::cards; }, 10000));

    // F5 (or the refresh action) keeps the cards until the new list arrives.
    insertRow("teams", {{"name", "Badgers"}, {"coach_user_id", coachA}});
    // Sent to the page itself, whose F5 shortcut acts only with the focus in the page.
    QTest::keyClick(page, Qt::Key_F5);
    // Checked straight after the key, before the new list can arrive; a refreshing indicator also
    // shows that F5 took the way meant for visible cards.
    EXPECT_TRUE(page->refreshIndicator()->isRefreshing());
    EXPECT_EQ(page->content(), TeamsListPage::Content::cards);
    ASSERT_TRUE(test::waitUntil([&] { return cardNames(page).contains(QStringLiteral("Badgers")); }, 10000));
}

TEST_F(TeamsListPageTest, SetUpPageChecksItsFieldsAndCreatesTheTeam) {
    preferSports({"rugby"});
    AddTeam* page = openSetup();
    // With one preferred sport the form chooses it by itself, once the preferences have loaded.
    ASSERT_TRUE(test::waitUntil([&] { return page->form()->sport() == QStringLiteral("rugby"); }, 10000));
    EXPECT_EQ(c->read(createTeamStateProvider).sport, "rugby");
    // The 48 are the column's side margins, 24 on each side.
    EXPECT_EQ(page->fieldColumn()->width(), AddTeam::kFieldWidth + 48);
    bothSizes(QStringLiteral("team_setup"));

    // A null error means that the field must show none. The e-mail may be left empty, but blanks
    // count as an entry and fail, as does an address without a dot in its domain.
    const struct {
        const char* name;
        const char* email;
        const char* nameError;
        const char* emailError;
    } cases[] = {
        {"", "", "Name is required.", nullptr},
        {"  ", "", "Name is required.", nullptr},
        {"U14", "   ", nullptr, "Please enter a valid email address"}, // the page checks blanks
        {"U14", "a@b", nullptr, "Please enter a valid email address"},
        {"U14", "coach@club.com", nullptr, nullptr},
    };
    // One page runs through all the cases, so each also checks that the errors of the case before
    // are gone.
    for (const auto& cs : cases) {
        page->nameField()->controller()->setText(QString::fromUtf8(cs.name));
        page->emailField()->controller()->setText(QString::fromUtf8(cs.email));
        EXPECT_EQ(page->validate(), !cs.nameError && !cs.emailError) << cs.name << "/" << cs.email;
        EXPECT_EQ(page->nameField()->shownError(), cs.nameError ? std::optional<QString>(QString::fromUtf8(cs.nameError)) : std::nullopt);
        EXPECT_EQ(page->emailField()->shownError(), cs.emailError ? std::optional<QString>(QString::fromUtf8(cs.emailError)) : std::nullopt);
    }
    // Only the name is wrong here, since the e-mail still holds the valid address of the last
    // case.
    page->nameField()->controller()->setText(QString());
    page->validate();
    window->snapshots(QStringLiteral("team_setup_errors_1400x900"));

    // A failed insert keeps every entry.
    page->nameField()->controller()->setText(QStringLiteral("U14 Girls"));
    page->emailField()->controller()->setText(QString());
    page->locationField()->controller()->setText(QStringLiteral("Durban"));
    // With the backend stopped the insert cannot succeed, though the fields themselves pass the
    // checks.
    server->stop();
    page->submitButton()->activate();
    ASSERT_TRUE(waitSnack(QStringLiteral("An error occurred. Please try again."), 20000)) << snack().toStdString();
    EXPECT_EQ(page->nameField()->text(), "U14 Girls");
    EXPECT_EQ(page->locationField()->text(), "Durban");
    EXPECT_EQ(page->form()->sport(), "rugby");
    // The button has to be free again, so that the same entries can be sent once more.
    EXPECT_FALSE(page->submitButton()->isBusy());
    EXPECT_EQ(backs, 0);
}

TEST_F(TeamsListPageTest, SetUpPageCreatesOnceAndGoesBack) {
    AddTeam* page = openSetup(500, 800);
    // Waits for the sports to load first: the checks below would otherwise find no sport chosen
    // merely because none had arrived.
    ASSERT_TRUE(test::waitUntil([&] { return page->form()->sportOptions().size() == 3; }, 10000));
    test::settle(5);
    EXPECT_EQ(page->form()->sport(), std::nullopt);
    // Without a sport the page stops at the sport's message.
    page->nameField()->controller()->setText(QStringLiteral("Otters"));
    EXPECT_FALSE(page->validate());
    EXPECT_EQ(page->sportChoice()->errorText(), "Please select a sport");
    // choose() takes a position in the shown items, not a sport, so the index is looked up in the
    // list that sportItems() makes from the same options.
    page->sportChoice()->field()->choose(int(CreateTeamForm::sportItems(page->form()->sportOptions(), std::nullopt).indexOf("hockey")));
    // Choosing a sport clears its message at once, without another validate().
    EXPECT_EQ(page->sportChoice()->errorText(), std::nullopt);
    EXPECT_EQ(page->form()->sport(), "hockey");
    page->submitButton()->activate();
    // Pressed again while the first submit is still under way. The second press must do nothing,
    // which the single back and the single row below prove.
    page->submitButton()->activate();
    ASSERT_TRUE(waitSnack(QStringLiteral("Team Created Successfully")));
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(adminRows("teams", "id", {{"name", {{"_eq", "Otters"}}}}).size(), 1u);
}

} // namespace
} // namespace kv
