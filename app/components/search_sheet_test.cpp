/*
 * Drives the search sheet inside a test window with a scripted search, then reads back its view,
 * its results and the texts it shows. Each fake search passes through the event loop, so the tests
 * type a text, spin the loop until the sheet reaches a state, and only then check it. One group
 * covers timing and failures, another the recent searches and navigation. The last two use the
 * search over loaded lists and open the sheet through its button.
 */
#include "app/components/components_test_window.h"
#include "app/components/kv_search_input.h"
#include "app/components/recent_searches.h"
#include "app/components/search_icon_button.h"
#include "app/components/search_results_sheet.h"
#include "app/design_system/overlay_host.h"
#include "app/models/user_model.h"
#include "platform/testing/run_task.h"

#include <QApplication>
#include <QCoroTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

using namespace kv;
using kv::test::Window;

namespace {

// The search function keeps a pointer to this script, so a test can change delays, failures or the
// player count between two searches of the same sheet.
struct SheetFakeSearch {
    QStringList asked;
    std::map<QString, int> delayMs;
    QStringList failing;
    int players = 2;
};

// The text is logged before the first suspension, so `asked` counts searches started, not answers
// delivered. `query` is taken by value because the coroutine still needs it after the sleep.
QCoro::Task<SearchResults> sheetRunSearch(SheetFakeSearch* fake, QString query) {
    fake->asked << query;
    const auto it = fake->delayMs.find(query);
    // Even a text without a set delay waits 1 ms, so no answer arrives inside the call that asked
    // for it.
    co_await QCoro::sleepFor(std::chrono::milliseconds(it == fake->delayMs.end() ? 1 : it->second));
    if (fake->failing.contains(query)) throw std::runtime_error("boom");
    SearchResults r;
    r.query = query;
    // Names carry the text that was asked: "quick" gives "quick0" and "quick1", which lets a test
    // tell whose answer is on screen.
    for (int i = 0; i < fake->players; ++i) {
        PlayerModel p;
        p.id = QStringLiteral("p%1").arg(i);
        auto u = std::make_shared<UserModel>();
        u->name = query + QString::number(i);
        p.user = u;
        p.position = QStringLiteral("Wing");
        r.players.push_back(p);
    }
    // Only the id is set, so the sheet has to fall back to its texts for a missing title, date and
    // sport.
    SessionModel s;
    s.id = QStringLiteral("s1");
    r.sessions.push_back(s);
    TeamModel t;
    t.id = QStringLiteral("t1");
    t.name = QStringLiteral("Lions");
    t.sport = QStringLiteral("Rugby");
    r.teams.push_back(t);
    co_return r;
}

SearchResultsSheet::SearchFunction sheetSearchOf(SheetFakeSearch* fake) {
    return [fake](QString q) { return sheetRunSearch(fake, std::move(q)); };
}

// QLineEdit::setText does not emit textEdited as real typing does, so the field's own signal is
// sent by hand.
void sheetType(SearchResultsSheet* sheet, const QString& text) {
    sheet->field()->editor()->setText(text);
    emit sheet->field()->changed(text);
}

// Polls every 10 ms while the event loop runs, by default up to 200 times. A timeout returns
// silently, so the caller must still check the state it waited for.
void sheetWaitFor(const std::function<bool()>& done, int ms = 2000) {
    for (int i = 0; i < ms / 10 && !done(); ++i) QTest::qWait(10);
}

} // namespace

TEST(SearchSheet, DebouncesAndDropsAnswersForOlderTexts) {
    Window w(700, 800);
    SheetFakeSearch fake;
    RecentSearches recent;
    auto* sheet = w.add(new SearchResultsSheet(sheetSearchOf(&fake), &recent), {});
    w.finish();
    EXPECT_EQ(sheet->view(), SearchResultsSheet::View::recent);
    sheetType(sheet, QStringLiteral("a"));
    sheetType(sheet, QStringLiteral("ab"));
    // 100 ms is well inside the 300 ms debounce: nothing has been asked yet, though the sheet
    // already shows loading.
    QTest::qWait(100);
    EXPECT_TRUE(fake.asked.isEmpty()); // still typing
    EXPECT_EQ(sheet->view(), SearchResultsSheet::View::loading);
    sheetWaitFor([&] { return sheet->view() == SearchResultsSheet::View::results; });
    EXPECT_EQ(fake.asked, QStringList{"ab"});

    // A slow answer for "slow" arrives after the quick one for "quick": it is dropped.
    fake.delayMs[QStringLiteral("slow")] = 600;
    sheetType(sheet, QStringLiteral("slow"));
    // The slow search must have started before the next text is typed. Otherwise the debounce
    // would swallow "slow" and no late answer would ever be tested.
    sheetWaitFor([&] { return fake.asked.size() == 2; });
    sheetType(sheet, QStringLiteral("quick"));
    sheetWaitFor([&] { return sheet->results() && sheet->results()->query == QLatin1String("quick"); });
    // Longer than the 600 ms delay, so the late answer has had time to arrive before the checks.
    QTest::qWait(700);
    ASSERT_TRUE(sheet->results());
    EXPECT_EQ(sheet->results()->query, QStringLiteral("quick"));
    EXPECT_TRUE(sheet->shownTexts().contains(QStringLiteral("quick0")));

    // A failure shows its text and keeps what was typed.
    fake.failing << QStringLiteral("bad");
    sheetType(sheet, QStringLiteral("bad"));
    sheetWaitFor([&] { return sheet->view() == SearchResultsSheet::View::error; });
    EXPECT_EQ(sheet->view(), SearchResultsSheet::View::error);
    EXPECT_TRUE(sheet->shownTexts().contains(QStringLiteral("Search error")));
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("bad"));
    w.snapshotBothSizes(QStringLiteral("search_sheet_error"));
}

TEST(SearchSheet, RecentSearchesAndSeeAll) {
    Window w(700, 900);
    SheetFakeSearch fake;
    RecentSearches recent;
    auto* sheet = w.add(new SearchResultsSheet(sheetSearchOf(&fake), &recent), {});
    w.finish();
    EXPECT_TRUE(sheet->shownTexts().contains(QStringLiteral("Search for anything")));
    // A text of spaces counts as empty: submitting it neither searches nor enters the recent list.
    sheetType(sheet, QStringLiteral("   "));
    sheet->submit();
    EXPECT_EQ(sheet->view(), SearchResultsSheet::View::recent);
    EXPECT_TRUE(recent.items().isEmpty());
    // q0 to q10 are eleven texts for a list that keeps ten, so q0 drops out. Submitting q5 again
    // then has to bring it to the front.
    for (int i = 0; i < 11; ++i) {
        sheetType(sheet, QStringLiteral("q%1").arg(i));
        sheet->submit();
    }
    sheetType(sheet, QStringLiteral("q5"));
    sheet->submit();
    EXPECT_EQ(recent.items().size(), 10);
    EXPECT_EQ(recent.items().front(), QStringLiteral("q5"));
    EXPECT_FALSE(recent.items().contains(QStringLiteral("q0")));
    sheet->clear();
    EXPECT_EQ(sheet->view(), SearchResultsSheet::View::recent);
    EXPECT_TRUE(sheet->shownTexts().contains(QStringLiteral("Recent Searches")));
    w.snapshotBothSizes(QStringLiteral("search_sheet_recent"));
    // Tapping a recent search shows its results without moving it.
    const QString third = recent.items()[2];
    // The rows stand in the order of the recent items, so row 2 is the search read just above.
    QTest::keyClick(sheet->rows()[2], Qt::Key_Return);
    EXPECT_EQ(sheet->query(), third);
    EXPECT_EQ(recent.items()[2], third);

    // 10 players show "See all player results", which opens the players list; 9 do not.
    for (const auto& [count, shown] : {std::pair{10, true}, std::pair{9, false}}) {
        fake.players = count;
        sheetType(sheet, QStringLiteral("n%1").arg(count));
        // The query is checked too, so results left from an earlier text cannot end the wait.
        sheetWaitFor([&] { return sheet->view() == SearchResultsSheet::View::results && sheet->query() == QStringLiteral("n%1").arg(count); });
        EXPECT_EQ(sheet->shownTexts().contains(QStringLiteral("SEE ALL PLAYER RESULTS")), shown) << count;
        EXPECT_TRUE(sheet->shownTexts().contains(QStringLiteral("Players (%1)").arg(count)));
    }
    EXPECT_TRUE(sheet->shownTexts().contains(QStringLiteral("No date \u2022 Unknown sport")));
    EXPECT_TRUE(sheet->shownTexts().contains(QStringLiteral("Unnamed Session")));
    EXPECT_TRUE(sheet->shownTexts().contains(QStringLiteral("Rugby")));
    w.snapshotBothSizes(QStringLiteral("search_sheet_results"));
    QSignalSpy opened(sheet, &SearchResultsSheet::openRequested);
    // The arrow key goes to the sheet, which moves the focus from player p0 to p1. Return goes to
    // whatever then holds the focus, so the path with p1 proves the move as well as the opening.
    sheet->rows()[0]->setFocus();
    QTest::keyClick(sheet, Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened[0][0].toString(), QStringLiteral("/players/p1/performance"));
}

TEST(SearchSheet, OverLoadedListsUsesTheSearchService) {
    TeamModel t;
    t.id = QStringLiteral("t9");
    t.name = QStringLiteral("Harlequins");
    auto fn = SearchResultsSheet::overLoaded({}, {}, {t});
    // The lower-case start of the name is enough to find "Harlequins".
    const SearchResults r = kv::test::runTask(fn(QStringLiteral("harle")));
    ASSERT_EQ(r.teams.size(), 1u);
    EXPECT_EQ(SearchResultsSheet::teamSubtitle(r.teams[0]), QStringLiteral("Unknown sport"));
    // Changes the local team only; the one in the results was checked before, without sport or
    // player count.
    t.playerCount = 12;
    t.sport = QStringLiteral("Rugby");
    EXPECT_EQ(SearchResultsSheet::teamSubtitle(t), QStringLiteral("Rugby \u2022 12 players"));
}

TEST(SearchSheet, TheButtonOpensTheSheetAndEscapeClosesIt) {
    Window w(1024, 768);
    // The host has to exist before the button is activated, since the opened sheet is counted
    // among its routes.
    WindowOverlayHost host(w.get());
    SheetFakeSearch fake;
    RecentSearches recent;
    auto* button = w.add(searchIconButton(sheetSearchOf(&fake), &recent));
    w.finish();
    EXPECT_EQ(button->toolTip(), QStringLiteral("Search"));
    button->activate();
    QCoreApplication::processEvents();
    ASSERT_EQ(host.routes().size(), 1);
    auto* sheet = w.get()->findChild<SearchResultsSheet*>();
    ASSERT_NE(sheet, nullptr);
    // Gives the event loop a moment after opening before the focus is checked.
    QTest::qWait(20);
    EXPECT_TRUE(sheet->field()->editor()->hasFocus());
    QSignalSpy closed(sheet, &SearchResultsSheet::closeRequested);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
}
