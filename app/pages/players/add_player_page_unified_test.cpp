// The add-player page against the local backend.
#include "app/pages/players/add_player_page_unified.h"

#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/components/kv_search_input.h"
#include "app/components/kv_status_view.h"
#include "app/design_system/recording_navigator.h"
#include "app/pages/players/players_test_support.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;

// A single word gives its first two letters and several words give the first letter of the first
// two, so "  ana   de  vries " becomes "AD": extra spaces don't count and the third word is
// dropped. An empty name falls back to "?".
TEST(AddPlayerInitials, ByWords) {
    const std::pair<const char*, const char*> cases[] = {
        {"Jo Bloggs", "JB"}, {"sipho", "SI"}, {"x", "X"}, {"Unknown Player", "UP"}, {"", "?"}, {"  ana   de  vries ", "AD"},
    };
    for (const auto& [name, initials] : cases) EXPECT_EQ(PlayerResultsModel::initialsOf(QString::fromUtf8(name)), QString::fromUtf8(initials)) << name;
    // A player without position or sport has an empty detail list. Once both are set, the position
    // comes first and the sport is capitalised, "rugby" to "Rugby".
    PlayerModel p;
    EXPECT_TRUE(PlayerResultsModel::detailOf(p).isEmpty());
    p.position = QStringLiteral("Wing");
    p.preferred_sport = QStringLiteral("rugby");
    EXPECT_EQ(PlayerResultsModel::detailOf(p), (QStringList{"Wing", "Rugby"}));
}

// Notes where the page sends the coach.
class AddPlayerPageTest : public test::PlayerScreensTest {
protected:
    // The base set-up runs first because the insert relies on the backend and on coachA. Cara is
    // the second unassigned player, and the row counts of 2 below depend on her.
    void SetUp() override {
        PlayerScreensTest::SetUp();
        insertRow("players", {{"id", "2a000000-0000-4000-8000-0000000000a3"}, {"first_name", "Cara"}, {"last_name", "Cole"}, {"coach_id", coachA},
                              {"is_managed", true}, {"position", "Wing"}, {"preferred_sport", "rugby"}});
    }
    // The window is unregistered before the base tears down, while its pointer can still be used
    // as the key. A test that failed before opening a page has no window to unregister.
    void TearDown() override {
        if (window) KvNavigator::unregister(window->window.get());
        PlayerScreensTest::TearDown();
    }
    // The loading body is checked before the page is shown, so it must hold straight from the
    // constructor. EXPECT is used because ASSERT cannot compile in a function that returns a
    // value. The navigator is registered after open, which supplies the window.
    AddPlayerPageUnified* openPage(int width = 1400, int height = 900) {
        auto* page = new AddPlayerPageUnified(*c, QString::fromStdString(teamA));
        EXPECT_EQ(page->body(), AddPlayerPageUnified::Body::loading);
        open(page, width, height);
        KvNavigator::registerFor(window->window.get(), &nav);
        return page;
    }
    static bool settledOn(AddPlayerPageUnified* p, AddPlayerPageUnified::Body b) {
        return test::waitUntil([&] { return p->body() == b; }, 15000);
    }
    test::RecordingNavigator nav{true};
};

TEST_F(AddPlayerPageTest, TheListTheSearchAndTheClear) {
    AddPlayerPageUnified* page = openPage();
    ASSERT_TRUE(settledOn(page, AddPlayerPageUnified::Body::results));
    EXPECT_EQ(page->model()->rowCount(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return page->titleText() == "Add Player to Zebras"; }));
    bothSizes(QStringLiteral("add_player_page"));

    // One request for a quick run of keys, 300 ms after the last.
    const int before = requests();
    QTest::keyClicks(page->search()->editor(), QStringLiteral("Car"));
    // Typing switches to loading at once, ahead of the request. Without that, the wait below would
    // pass immediately on the old results.
    EXPECT_EQ(page->body(), AddPlayerPageUnified::Body::loading);
    ASSERT_TRUE(settledOn(page, AddPlayerPageUnified::Body::results));
    EXPECT_EQ(requests() - before, 1);
    EXPECT_EQ(page->model()->rowCount(), 1);
    EXPECT_EQ(page->model()->index(0).data().toString(), "Cara Cole");

    // Spaces only: no match, quoted.
    page->search()->editor()->clear();
    QTest::keyClicks(page->search()->editor(), QStringLiteral("  "));
    ASSERT_TRUE(settledOn(page, AddPlayerPageUnified::Body::noResults));
    // The message keeps both typed spaces untrimmed.
    EXPECT_EQ(page->noResultsText(), "No unassigned players match \"  \"");

    // The clear button brings the full list back without a loading view.
    std::vector<AddPlayerPageUnified::Body> seen;
    QObject::connect(page->model(), &QAbstractItemModel::modelReset, page, [&] { seen.push_back(page->body()); });
    QTest::mouseClick(page->clearButton(), Qt::LeftButton);
    // The loop looks at the body on each of at most 40 rounds, since a plain wait for results
    // would miss a loading view shown in between.
    for (int i = 0; i < 40 && page->body() != AddPlayerPageUnified::Body::results; ++i) {
        EXPECT_NE(page->body(), AddPlayerPageUnified::Body::loading);
        test::settle(1, 25);
    }
    EXPECT_EQ(page->body(), AddPlayerPageUnified::Body::results);
    EXPECT_EQ(page->model()->rowCount(), 2);
    EXPECT_TRUE(page->search()->text().isEmpty());
}

TEST_F(AddPlayerPageTest, AnAddClosesThePageAndAFailedOneKeepsIt) {
    AddPlayerPageUnified* page = openPage();
    ASSERT_TRUE(settledOn(page, AddPlayerPageUnified::Body::results));
    // A player gone from the backend cannot join.
    const int ben = page->model()->index(0).data().toString() == "Cara Cole" ? 1 : 0;
    // The row is deleted behind the page's back, so the page still lists Ben and the add fails at
    // the backend.
    seed("mutation($id: uuid!) { delete_players_by_pk(id: $id) { id } }", {{"id", playerA2}});
    page->addRow(ben);
    ASSERT_TRUE(waitSnack(QStringLiteral("Failed to add player"), 15000));
    EXPECT_TRUE(nav.trail.isEmpty());
    EXPECT_EQ(page->body(), AddPlayerPageUnified::Body::results);
    // The failure message is put away first, so that the next wait sees a new one.
    hideSnack();
    // With two rows the other one is 1 - ben. This relies on the failed add having left the list
    // as it was.
    const QModelIndex cara = page->model()->index(1 - ben);
    page->addRow(cara.row());
    ASSERT_TRUE(waitSnack(QStringLiteral("Cara Cole added to team"), 15000));
    EXPECT_EQ(nav.trail, QStringList{"back"});
}

TEST_F(AddPlayerPageTest, EveryoneAMemberShowsTheInitialViewAndCreateOpensTheForm) {
    // Both players join the team before the page opens, so its first load finds nobody to offer
    // and shows the initial view, not the no-results one.
    seed("mutation($t: uuid!) { insert_team_players(objects: [{team_id: $t, player_id: \"" + playerA2 +
             "\"}, {team_id: $t, player_id: \"2a000000-0000-4000-8000-0000000000a3\"}]) { affected_rows } }",
         {{"t", teamA}});
    AddPlayerPageUnified* page = openPage(1024, 768);
    ASSERT_TRUE(settledOn(page, AddPlayerPageUnified::Body::initial));
    ASSERT_TRUE(page->statusView());
    page->statusView()->actionButton()->activate();
    EXPECT_EQ(nav.trail, QStringList{"push /teams/" + QString::fromStdString(teamA) + "/create-player"});
    bothSizes(QStringLiteral("add_player_page_initial"));
}

} // namespace
} // namespace kv
