// The oversight page against the local backend, signed in as an administrator.
#include "app/pages/admin/oversight_page.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_label.h"
#include "app/components/kv_pagination_bar.h"
#include "app/components/kv_search_input.h"
#include "app/components/kv_button.h"
#include "app/providers/admin/session_oversight_provider.h"
#include "app/providers/admin/team_oversight_provider.h"
#include "app/services/service_test_support.h"
#include "app/pages/admin/admin_page_test_support.h"

#include <QLineEdit>
#include <QListView>
#include <QTabBar>
#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;
using test::waitUntil;

// Pads the number to twelve decimal digits, so 7 gives an id ending in 000000000007. The result
// keeps the shape of a UUID and stays distinct for each team of a test.
std::string pageTeamId(int i) { return QStringLiteral("5b000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')).toStdString(); }

// Checks the exact texts of the rows from models filled in by hand, without opening a page.
TEST(OversightRowsTest, TeamAndSessionRowsAndTheIntensityChips) {
    TeamModel team;
    team.name = QStringLiteral("Lions");
    team.sport = QStringLiteral("rugby");
    // An empty age group has to drop out together with its separator, so the details join only
    // sport and level.
    team.age_group = QString();
    team.level = QStringLiteral("Senior");
    team.playerCount = 12;
    OversightRow r = teamOversightRow(team);
    EXPECT_EQ(r.title, "Lions");
    EXPECT_EQ(r.details, "Rugby · Senior"); // stored values in words
    ASSERT_EQ(r.chips.size(), 2u);
    EXPECT_EQ(r.chips[0].first, "12 PLAYERS");
    // A count of zero still gets its chip; the session count was left at the model's default here.
    EXPECT_EQ(r.chips[1].first, "0 SESSIONS");
    EXPECT_EQ(teamOversightRow(TeamModel{}).title, "Unnamed team");
    EXPECT_EQ(teamOversightRow(TeamModel{}).details, "");

    SessionModel s;
    s.date = DateTime::local(2025, 3, 7, 18, 30);
    s.activity = QStringLiteral("training");
    r = sessionOversightRow(s);
    EXPECT_EQ(r.title, "Unnamed session");
    // The sport is unset on this session, so the details go straight from the date to the
    // activity.
    EXPECT_EQ(r.details, "Mar 7, 2025 · Training");
    EXPECT_TRUE(r.chips.empty());

    struct Chip {
        std::optional<QString> stored;
        std::optional<QString> label;
        KvChipTone tone;
    };
    // Each case pairs a stored value with the expected chip. The case of the letters doesn't
    // matter for the three known values, an unknown one keeps its own word in the default tone,
    // and no value means no chip.
    const Chip chips[] = {
        {QStringLiteral("RED"), QStringLiteral("High"), KvChipTone::red},
        {QStringLiteral("amber"), QStringLiteral("Medium"), KvChipTone::amber},
        {QStringLiteral("Green"), QStringLiteral("Low"), KvChipTone::green},
        {QStringLiteral("blue"), QStringLiteral("Blue"), KvChipTone::defaultTone},
        {std::nullopt, std::nullopt, KvChipTone::defaultTone},
    };
    for (const Chip& k : chips) {
        const auto chip = sessionIntensityChip(k.stored);
        // Presence is compared first, because both optionals are dereferenced below and may only
        // be read when they are set.
        ASSERT_EQ(chip.has_value(), k.label.has_value());
        if (!chip) continue;
        EXPECT_EQ(chip->first, *k.label);
        EXPECT_EQ(chip->second, k.tone);
    }
}

class OversightPageTest : public test::AdminPageTest {
protected:
    // The coach's user row goes in before any test adds teams or sessions, since those rows name
    // coachA as their owner.
    void SetUp() override {
        AdminPageTest::SetUp();
        insertUser(coachA, "Alice");
        signInAda(false);
    }
    // Names run from "Squad 0" to "Squad n-1", which the searches below rely on for their counts.
    void addTeams(int n, const std::string& sport = "rugby") {
        for (int i = 0; i < n; ++i)
            insertRow("teams", {{"id", pageTeamId(i)}, {"name", "Squad " + std::to_string(i)}, {"sport", sport}, {"coach_user_id", coachA},
                                {"age_group", "U16"}});
    }
    void addSession(const std::string& id, const std::string& name, const char* intensity = nullptr) {
        Json o = {{"id", id}, {"name", name}, {"user_id", coachA}, {"sport", "soccer"}, {"activity", "training"},
                  {"date", "2026-03-07T10:00:00Z"}};
        // Without an intensity the column is left out of the insert altogether, so the session
        // comes back with none set.
        if (intensity) o["session_intensity"] = intensity;
        insertRow("sessions", o);
    }
    // Builds the page, puts it in a window of the given size and returns once its first load has
    // ended.
    OversightPage* open(int w = 1400, int h = 900) {
        auto* page = new OversightPage(*container);
        window = std::make_unique<test::PageWindow>(page, w, h);
        container->attachTo(window->window.get());
        settled(page);
        return page;
    }
    void settled(OversightPage* page) {
        // A new tab's holder starts its load right after it is built: let that start first, so
        // its initial empty state does not count as settled.
        test::settle(1);
        // An empty shown state means the body was not given a view yet, so it counts as unsettled
        // just like "loading". The wait gives up after ten seconds.
        ASSERT_TRUE(waitUntil([page] { return page->body() && page->body()->shownState() != "loading" && !page->body()->shownState().isEmpty(); }, 10000));
        test::settle(5);
    }
    // Sends real key presses to the search field of the tab shown at that moment, then waits for
    // the list to settle.
    void type(OversightPage* page, const QString& text) {
        QLineEdit* edit = page->body()->searchInput()->editor();
        edit->setFocus();
        QTest::keyClicks(edit, text);
        settled(page);
    }
};

// Forty-one teams at twenty a page make pages of 20, 20 and 1, so the test meets a first, a middle
// and a last page.
TEST_F(OversightPageTest, FortyOneTeamsArePagedAndTheBarCounts) {
    addTeams(41);
    OversightPage* page = open();
    OversightBody* body = page->body();
    EXPECT_EQ(page->tabBar()->tabText(0), "Teams");
    EXPECT_EQ(body->model()->rowCount(), 20);
    EXPECT_EQ(body->totalLabel()->text(), "41 total");
    ASSERT_TRUE(body->paginationBar());
    // The page number passed in counts from zero, while the label counts from one: page 0 of 3
    // reads "PAGE 1 OF 3".
    EXPECT_EQ(KvPaginationBar::labelText(0, 3, 41, QStringLiteral("TEAM")), "PAGE 1 OF 3 · 41 TEAMS");
    EXPECT_FALSE(body->paginationBar()->previousButton()->isActive());
    EXPECT_TRUE(body->paginationBar()->nextButton()->isActive());
    window->snapshots(QStringLiteral("admin_oversight_teams_1400x900"));
    QTest::mouseClick(body->paginationBar()->nextButton(), Qt::LeftButton);
    settled(page);
    QTest::mouseClick(body->paginationBar()->nextButton(), Qt::LeftButton);
    settled(page);
    // Two clicks lead to the third page, which holds the one team left after 2 × 20; there is
    // nothing after it, so only the way back is active.
    EXPECT_EQ(body->model()->rowCount(), 1);
    EXPECT_FALSE(body->paginationBar()->nextButton()->isActive());
    EXPECT_TRUE(body->paginationBar()->previousButton()->isActive());
    // A search goes back to the first page; one page has no bar.
    type(page, QStringLiteral("Squad 1"));
    EXPECT_EQ(container->read(teamOversightProvider).currentPage, 0);
    // "Squad 1" matches itself and "Squad 10" to "Squad 19", which makes 11 of the 41 teams and
    // fits on one page.
    EXPECT_EQ(body->model()->rowCount(), 11);
    EXPECT_FALSE(body->paginationBar());
    window->window->resize(1024, 768);
    test::settle(5);
    window->snapshots(QStringLiteral("admin_oversight_search_1024x768"));
}

// Twenty teams fill one page exactly, the largest count that must not bring up the pager.
TEST_F(OversightPageTest, TwentyRowsHaveNoBarAndNothingFoundSaysSo) {
    addTeams(20);
    OversightPage* page = open(1024, 768);
    EXPECT_EQ(page->body()->model()->rowCount(), 20);
    EXPECT_FALSE(page->body()->paginationBar());
    window->snapshots(QStringLiteral("admin_oversight_teams_1024x768"));
    type(page, QStringLiteral("zz"));
    EXPECT_EQ(page->body()->shownState(), "empty");
    EXPECT_EQ(page->body()->messageLabel()->text(), "No teams found");
    // An empty result isn't a failure, so the message stands without the retry button.
    EXPECT_FALSE(page->body()->retryButton()->isVisible());
    window->snapshots(QStringLiteral("admin_oversight_empty_1024x768"));
}

TEST_F(OversightPageTest, ATabKeepsItsSearchAndIsFreshWhenShownAgain) {
    addTeams(1, "soccer");
    addSession(sessionA, "U16 Pressing", "amber");
    OversightPage* page = open();
    page->tabBar()->setCurrentIndex(1);
    settled(page);
    OversightBody* sessions = page->body();
    ASSERT_EQ(sessions->model()->rowCount(), 1);
    EXPECT_EQ(sessions->model()->row(0).details, "Mar 7, 2026 · Soccer · Training");
    ASSERT_EQ(sessions->model()->row(0).chips.size(), 1u);
    EXPECT_EQ(sessions->model()->row(0).chips[0].first, "Medium");
    EXPECT_EQ(sessions->totalLabel()->text(), "1 total");
    window->snapshots(QStringLiteral("admin_oversight_sessions_1400x900"));
    QTest::qWait(5);
    addSession(sessionB, "U16 Late");
    type(page, QStringLiteral("U16"));
    EXPECT_EQ(page->body()->model()->rowCount(), 1);
    // The Teams tab has a search of its own; the sessions keep theirs and are read again when
    // shown again.
    page->tabBar()->setFocus();
    // The tabs are switched by keyboard here: Left goes from Sessions at index 1 back to Teams at
    // index 0.
    QTest::keyClick(page->tabBar(), Qt::Key_Left);
    settled(page);
    EXPECT_EQ(page->body()->searchInput()->text(), "");
    EXPECT_EQ(page->body()->model()->rowCount(), 1);
    QTest::keyClick(page->tabBar(), Qt::Key_Right);
    settled(page);
    EXPECT_EQ(page->body()->searchInput()->text(), "U16");
    EXPECT_EQ(container->read(sessionOversightProvider).searchQuery, "U16");
    // Both session names contain "U16", so the reload under the kept search has to give two rows.
    EXPECT_EQ(page->body()->model()->rowCount(), 2);
    EXPECT_EQ(page->body()->model()->row(0).title, "U16 Late");
}

// The page opens with a working sign-in first; only the later load, started by the search, is
// meant to fail.
TEST_F(OversightPageTest, AFailedLoadOffersRetry) {
    addTeams(2);
    OversightPage* page = open();
    // A coach's token lacks the administrator role, so the backend refuses the next request.
    auth->token = QString::fromStdString(tokenFor(coachA));
    type(page, QStringLiteral("Sq"));
    ASSERT_EQ(page->body()->shownState(), "error");
    // Looks for a fragment of the backend's refusal, so the wording around it may change.
    EXPECT_NE(page->body()->messageLabel()->text().indexOf(QStringLiteral("not in allowed roles")), -1);
    EXPECT_TRUE(page->body()->retryButton()->isVisible());
    window->snapshots(QStringLiteral("admin_oversight_error_1400x900"));
    // With the administrator's token back, retry must repeat the failed load with the search still
    // in place: "Sq" matches both "Squad 0" and "Squad 1".
    auth->token = QString::fromStdString(tokenFor(adminAda, {"platform_admin", "user"}));
    QTest::mouseClick(page->body()->retryButton(), Qt::LeftButton);
    settled(page);
    EXPECT_EQ(page->body()->shownState(), "list");
    EXPECT_EQ(page->body()->model()->rowCount(), 2);
    EXPECT_EQ(page->body()->searchInput()->text(), "Sq");
}

} // namespace
} // namespace kv
