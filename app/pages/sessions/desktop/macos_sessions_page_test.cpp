// The session list page and its header strip against the local backend: counts, paging,
// filters and search, the states, the row menu and deletion.
#include "app/pages/sessions/desktop/macos_sessions_page.h"

#include "app/components/active_filter_chip.h"
#include "app/components/active_session_filters_bar.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_label.h"
#include "app/design_system/recording_navigator.h"
#include "app/pages/sessions/desktop/components/macos_sessions_header_strip.h"
#include "app/pages/sessions/desktop/components/macos_sessions_list.h"
#include "app/pages/sessions/desktop/components/session_row_menu.h"
#include "app/providers/auth_providers.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/services/service_test_support.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/testing/test_output.h"
#include "app/components/kv_label_test_support.h"
#include "platform/testing/run_task.h"
#include "app/components/components_test_window.h"
#include "app/pages/sessions/desktop/session_page_test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kv {
namespace {

using namespace devserver::test;

// A session without a name gives an empty string instead of being skipped, so comparing the result
// checks the number and order of the rows as well as their names.
QStringList listPageNames(const std::vector<SessionModel>& sessions) {
    QStringList out;
    for (const auto& s : sessions) out << s.name.value_or(QString());
    return out;
}

using ListPageWindow = test::PageWindow;

// Most tests seed rows, sign in, call open() and then wait with loaded(). The order matters: a
// page opened before signIn() lands in the error state, which the last test relies on. `page` is
// the inner page of the SessionsPage that the window shows.
class SessionsListPageTest : public test::BackendPageTest<MacOSSessionsPage> {
protected:
    // The base class comes first because it sets up the backend that insertRow writes to and the
    // container the page reads from.
    void SetUp() override {
        BackendPageTest::SetUp();
        insertRow("teams", {{"id", teamA}, {"name", "Hawks"}, {"coach_user_id", coachA}});
    }
    // Sessions one day apart back from 2026-06-01, in one request; `fields(i)` adds columns.
    void seedSessions(int count, const std::function<Json(int)>& fields) {
        // Starting from an explicit array keeps the variable a JSON list even when count is 0; a
        // default Json value would be null.
        Json objects = Json::array();
        const DateTime first = DateTime::utc(2026, 6, 1, 9, 0, 0);
        for (int i = 0; i < count; ++i) {
            // Index 0 is the newest session and a higher index is older: i = 2 gives 2026-05-30 at
            // 09:00 UTC. Tests can therefore treat the seed index as the position in a list sorted
            // newest first.
            const QString t = first.subtract(Duration::fromSeconds(int64_t(i) * 86400)).toIso8601String();
            Json o = {{"name", "S" + std::to_string(i)}, {"user_id", coachA}, {"date", t.toStdString()}, {"start_time", t.toStdString()}};
            // Merged after the defaults, so a test can replace the name or the date as well as add
            // columns.
            o.update(fields(i));
            objects.push_back(o);
        }
        seed("mutation($o: [sessions_insert_input!]!) { insert_sessions(objects: $o) { affected_rows } }", {{"o", objects}});
    }
    // Connecting the two signals is what enables IMPORT and the row EXPORT, so a test that needs
    // them disabled has to build the page itself.
    MacOSSessionsPage* open(int w = 1400, int h = 900) {
        auto* outer = new SessionsPage(*c, nav);
        page = outer->page();
        QObject::connect(page, &MacOSSessionsPage::importCsvRequested, page, [this] { ++imports; });
        QObject::connect(page, &MacOSSessionsPage::exportRequested, page, [this](const SessionModel& s) { exports << s.id.value_or(QString()); });
        // Read before the window exists and before the test waits on anything, so these are the
        // strip's values from before the first list arrived.
        firstTotal = page->headerStrip()->totalText();
        firstMatches = page->headerStrip()->matchCount();
        window = std::make_unique<ListPageWindow>(outer, w, h);
        c->attachTo(window->window.get());
        return page;
    }
    // Leaving the loading state is all this waits for. Error and empty count as loaded too, so a
    // test that needs one of them still has to check content(). It gives up after 15 seconds and
    // returns false.
    bool loaded() {
        return test::waitUntil([&] { return page->content() != MacOSSessionsPage::Content::loading; }, 15000);
    }
    // Buttons are found by object name, which is their label. The table outlives its turn on the
    // page, so a hidden button can still be among the children; the visibility test passes over
    // it. Null therefore means that the user sees no such button, which is how the tests check
    // that LOAD MORE has gone.
    KvButtonBase* button(const QString& label) {
        for (auto* b : page->findChildren<KvButtonBase*>(label))
            if (b->isVisibleTo(page)) return b;
        return nullptr;
    }
    // Searches the whole window, since a dialog need not be a child of the page. A dismissed
    // dialog that still exists is passed over because it is no longer visible.
    KvDialog* dialog(const char* name) {
        for (auto* d : window->window->findChildren<KvDialog*>(QString::fromLatin1(name)))
            if (d->isVisible()) return d;
        return nullptr;
    }

    QStringList exports;
    int imports = 0;
    QString firstTotal;
    // Starts at a value the strip cannot count to, so a later 0 proves that open() read it.
    int firstMatches = -1;
};

// Walks 57 sessions through pages of 20, 20 and 17, then filters what has been loaded. The
// server's total, the strip's counters and the shown rows are checked separately because each
// follows its own rule.
TEST_F(SessionsListPageTest, CountsPagesAndLoadsMore) {
    // 57 sessions: among the first 20 five are "Match" and twelve "training".
    seedSessions(57, [](int i) {
        // Indexes 0 to 4 are matches, 5 to 16 trainings and the rest neither, so the last two
        // pages add nothing to the two counters.
        return Json{{"activity", i < 5 ? "Match" : i < 17 ? "training" : "recovery"}, {"sport", "football"}};
    });
    signIn();
    open();
    MacOSSessionsHeaderStrip* strip = page->headerStrip();
    EXPECT_EQ(firstTotal, "—"); // before the first page
    EXPECT_EQ(firstMatches, 0);
    ASSERT_TRUE(loaded());
    test::settle(5);
    EXPECT_EQ(page->content(), MacOSSessionsPage::Content::table);
    EXPECT_EQ(strip->totalText(), "57");
    // The strip counts "Match" as a match despite its capital, while the type filter further down
    // does not let it pass for "match".
    EXPECT_EQ(strip->matchCount(), 5);
    EXPECT_EQ(strip->trainingCount(), 12);
    EXPECT_EQ(page->statusText(), "57 SESSIONS");
    EXPECT_EQ(page->shownSessions().size(), 20u);
    EXPECT_EQ(page->shownSessions().front().name, "S0"); // newest first
    window->snapshots("sessions_page_1400");

    // LOAD MORE until the last page: shown at offsets 0 and 20, gone at 40.
    for (int more = 0; more < 2; ++more) {
        KvButtonBase* loadMore = button("LOAD MORE SESSIONS");
        ASSERT_NE(loadMore, nullptr) << more;
        QTest::mouseClick(loadMore, Qt::LeftButton);
        // The expected size is 40 after the first click and 57 after the second, as the last page
        // brings only 17 rows.
        ASSERT_TRUE(test::waitUntil([&] { return page->shownSessions().size() == size_t(40 + 17 * more); }, 15000));
        test::settle(5);
    }
    EXPECT_EQ(button("LOAD MORE SESSIONS"), nullptr);
    EXPECT_EQ(page->statusText(), "57 SESSIONS");

    // The type filter is exact: "match" drops "Match".
    c->notifier(sessionTypeFilterProvider).set(QStringLiteral("match"));
    // Checked without waiting: setting the filter rebuilds the page within the call, from the
    // sessions it already holds.
    EXPECT_EQ(page->content(), MacOSSessionsPage::Content::empty);
    EXPECT_EQ(page->emptyTitle(), "NO MATCH SESSIONS");
    c->notifier(sessionTypeFilterProvider).set(QStringLiteral("training"));
    EXPECT_EQ(page->shownSessions().size(), 12u);

    // The status bar counts the server's sessions, not the shown ones; the strip counts the loaded.
    EXPECT_EQ(page->statusText(), "57 SESSIONS");
    EXPECT_EQ(strip->matchCount(), 5);
}

// The four sessions are dated 1 June, 31 May, 30 May and 29 May 2026 in index order, and the
// expected lists keep that order. Most checks follow a key directly, because the page filters its
// last list locally before the backend answers.
TEST_F(SessionsListPageTest, SearchFiltersOnEveryKeystrokeAndEscapeClears) {
    seedSessions(4, [](int i) {
        const char* names[] = {"Tuesday abc drills", "Friday", "", "Monday"};
        const char* sports[] = {"football", "Abc", "", "rugby"};
        Json j = {{"activity", "training"}};
        // A nameless row needs an explicit null: leaving the key out would keep the "S" name that
        // seedSessions writes before merging these fields. Sport has no default, so there it is
        // enough to leave the key out.
        if (*names[i]) j["name"] = names[i];
        else j["name"] = nullptr;
        if (*sports[i]) j["sport"] = sports[i];
        return j;
    });
    signIn();
    open(1024, 768);
    ASSERT_TRUE(loaded());
    QLineEdit* field = page->headerStrip()->searchField();
    field->setFocus();
    QTest::keyClicks(field, "AB");
    EXPECT_EQ(page->searchText(), "AB");
    QTest::keyClicks(field, "C");
    // "ABC" finds "abc" in the name of the first session and "Abc" in the sport of the second, so
    // one search covers both fields and ignores case in each.
    EXPECT_EQ(listPageNames(page->shownSessions()), QStringList({"Tuesday abc drills", "Friday"}));
    window->snapshots("sessions_page_search_1024");
    QTest::keyClicks(field, "x");
    EXPECT_EQ(page->content(), MacOSSessionsPage::Content::empty);
    // The title stays general because no type filter is set; a search text alone does not change
    // it.
    EXPECT_EQ(page->emptyTitle(), "NO SESSIONS");
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), "");
    // Clearing the text brings back all four rows at once, including the one with neither name nor
    // sport, which no search text can find.
    EXPECT_EQ(page->shownSessions().size(), 4u);

    // A search text set by the page reaches the field; the sport and date filters show as chips.
    page->setSearchText("mon");
    EXPECT_EQ(field->text(), "mon");
    EXPECT_EQ(listPageNames(page->shownSessions()), QStringList({"Monday"}));
    page->setSearchText("");
    // The sport filter ignores case as well, so "ABC" keeps the "Abc" session. It looks at the
    // sport alone, which is why "Tuesday abc drills", a football session, drops out.
    c->notifier(selectedSportTypeProvider).set(QStringLiteral("ABC"));
    EXPECT_EQ(listPageNames(page->shownSessions()), QStringList({"Friday"}));
    ASSERT_NE(page->filtersBar()->sportChip(), nullptr);
    // Emits the bar's own signal instead of clicking the chip; the page has to answer by clearing
    // the provider, not just by hiding the chip.
    emit page->filtersBar()->sportRemoved();
    EXPECT_FALSE(c->read(selectedSportTypeProvider).has_value());
    // A date filter keeps undated sessions and those of that day.
    c->notifier(selectedDateProvider).set(DateTime::local(2026, 5, 31));
    // Friday is index 1, one day before 1 June, so 31 May leaves it alone in the list.
    EXPECT_EQ(listPageNames(page->shownSessions()), QStringList({"Friday"}));
}

// Checks that neither search nor counters stop at the 20 loaded rows. With the matches at indexes
// 20 to 26, a count taken from the first page alone would give 0 matches, and a purely local
// search would never find index 24.
TEST_F(SessionsListPageTest, SearchAndCountsReachTheSessionsBeyondTheLoadedPage) {
    // The first page holds 20 trainings; the 7 matches, Castleton's among them, come after.
    seedSessions(27, [](int i) {
        Json j = {{"activity", i < 20 ? "training" : "Match"}, {"sport", "rugby"}};
        if (i == 24) j["name"] = "Seniors vs Castleton RFC";
        return j;
    });
    signIn();
    open();
    ASSERT_TRUE(loaded());
    MacOSSessionsHeaderStrip* strip = page->headerStrip();
    // Needs a wait of its own, since the first page can be on screen before the count over all
    // sessions is known.
    EXPECT_TRUE(test::waitUntil([&] { return strip->matchCount() == 7; }, 15000));
    EXPECT_EQ(strip->trainingCount(), 20);
    // Still 20 rows: the full counts arrive without the remaining sessions being added to the
    // table.
    EXPECT_EQ(page->shownSessions().size(), 20u);

    QLineEdit* field = strip->searchField();
    field->setFocus();
    QTest::keyClicks(field, "castleton");
    // The row is not among the loaded ones, so the local filter finds nothing and only the
    // backend's answer can bring it. The page may pass through the empty state meanwhile, hence
    // the wait for the exact list.
    ASSERT_TRUE(test::waitUntil([&] { return listPageNames(page->shownSessions()) == QStringList({"Seniors vs Castleton RFC"}); }, 15000));
    EXPECT_EQ(page->content(), MacOSSessionsPage::Content::table);
    // The counters stay the coach's.
    EXPECT_EQ(strip->totalText(), "27");
    EXPECT_EQ(strip->matchCount(), 7);
    EXPECT_EQ(page->statusText(), "27 SESSIONS");
    // A search finding more than a page pages too.
    page->setSearchText("s");
    // All 27 names contain an s, "Seniors vs Castleton RFC" included, so the search returns 20
    // rows and then the other 7. Waiting for the button as well as the size makes sure that it is
    // there to be clicked.
    ASSERT_TRUE(test::waitUntil([&] { return page->shownSessions().size() == 20u && button("LOAD MORE SESSIONS"); }, 15000));
    QTest::mouseClick(button("LOAD MORE SESSIONS"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return page->shownSessions().size() == 27u; }, 15000));
    EXPECT_EQ(button("LOAD MORE SESSIONS"), nullptr);
}

// A holder's change and a search key change the rows of the one table: the view, its current row
// and its scroll position stay.
TEST_F(SessionsListPageTest, TheTableKeepsItsPlaceAcrossChangesAndSearch) {
    // Twenty sessions fill exactly one page, and the window is low enough for the table to scroll
    // by 400 pixels, which is asserted below before anything relies on it.
    seedSessions(20, [](int) { return Json{{"activity", "training"}}; });
    signIn();
    open(1024, 600);
    ASSERT_TRUE(loaded());
    test::settle(5);
    MacOSSessionsList* table = page->table();
    ASSERT_EQ(table->rowCount(), 20);
    table->setCurrentIndex(table->sessionsModel()->sessionIndex(12));
    // The ids are copied because shownSessions() returns a reference to a vector whose contents
    // change when the page rebuilds.
    const QString current = *page->shownSessions()[12].id;
    const QString renamed = *page->shownSessions()[3].id;
    table->verticalScrollBar()->setValue(400);
    ASSERT_EQ(table->verticalScrollBar()->value(), 400);
    // An ASSERT inside this lambda leaves only the lambda, not the test, so the following steps
    // still run. The trace text names the stage in a failure message.
    auto stays = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(page->table(), table);
        EXPECT_TRUE(table->isVisibleTo(page));
        ASSERT_GE(table->currentRow(), 0);
        // Compares ids, not row numbers. Once the search drops the renamed session at index 3, the
        // current session moves from 12 to 11 and still has to be the current one.
        EXPECT_EQ(table->sessionsModel()->session(table->currentRow()).id, current);
        EXPECT_EQ(table->verticalScrollBar()->value(), 400);
    };

    // The backend renames a session; the holder reloads.
    seed("mutation($id: uuid!) { update_sessions_by_pk(pk_columns: {id: $id}, _set: {name: \"Renamed\"}) { id } }",
         {{"id", renamed.toStdString()}});
    // The rename went straight to the server, so the page learns of it only when the holder
    // reloads.
    test::runTask(c->notifier(sessionProvider).reloadData());
    // Renaming does not touch the date, so the session is still found at index 3.
    ASSERT_TRUE(test::waitUntil([&] { return page->shownSessions()[3].name == "Renamed"; }, 15000));
    test::settle(5);
    stays("after a reload");

    // A search every session matches: at once from the last list, then the backend's answer.
    QLineEdit* field = page->headerStrip()->searchField();
    field->setFocus();
    QTest::keyClicks(field, "S");
    stays("at the key");
    // Waits on the search provider and not on the rows: the local filter already shows the same 19
    // sessions, so the rows cannot tell whether the answer has arrived.
    ASSERT_TRUE(test::waitUntil([&] { return c->read(sessionSearchProvider(QStringLiteral("S"))).hasValue(); }, 15000));
    test::settle(5);
    EXPECT_EQ(page->shownSessions().size(), 19u); // "Renamed" has no S
    stays("with the backend's answer");
}

TEST_F(SessionsListPageTest, RowsOpenTheirSessionAndTheMenuActs) {
    seedSessions(2, [](int) { return Json{{"activity", "match"}}; });
    signIn();
    open();
    ASSERT_TRUE(loaded());
    test::settle(5);
    MacOSSessionsList* table = page->table();
    ASSERT_NE(table, nullptr);
    const QString first = *page->shownSessions()[0].id;
    // The click goes to the canvas, because rowRect gives its rectangle in that widget's
    // coordinates.
    QTest::mouseClick(table->canvas(), Qt::LeftButton, {}, table->rowRect(0).center());
    EXPECT_EQ(pushed, QStringList{"/sessions/details/" + first});

    // The menu of a row.
    QTest::mouseClick(table->canvas(), Qt::RightButton, {}, table->rowRect(0).center());
    SessionRowMenu* menu = page->openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->labels(), QStringList({"VIEW DETAILS", "COMPARE", "DUPLICATE", "EXPORT", "DELETE"}));
    kv::test::saveSnapshot(menu, "sessions_row_menu_dark");
    // Keys: Down twice reaches COMPARE, Enter chooses it.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    test::settle(5);
    EXPECT_EQ(pushed.last(), "/sessions/compare?ids=" + first);
    // From here on choose() takes the entry by its value, so each action is tested without
    // depending on its place in the menu.
    page->openContextMenu(page->shownSessions()[0], QPoint(10, 10))->choose("view");
    EXPECT_EQ(pushed.last(), "/sessions/details/" + first);
    page->openContextMenu(page->shownSessions()[1], QPoint(10, 10))->choose("export");
    // EXPORT only emits the signal with the chosen session; open() records its id.
    EXPECT_EQ(exports, QStringList{*page->shownSessions()[1].id});
    // Escape closes without a choice; DUPLICATE opens the duplicate dialog for the row.
    const int pushes = int(pushed.size());
    SessionRowMenu* escaped = page->openContextMenu(page->shownSessions()[0], QPoint(10, 10));
    QTest::keyClick(escaped, Qt::Key_Escape);
    EXPECT_EQ(int(pushed.size()), pushes);
    page->openContextMenu(page->shownSessions()[0], QPoint(10, 10))->choose("duplicate");
    test::settle(5);
    QWidget* duplicate = nullptr;
    // The dialog can take several turns of the event loop to appear, so the lookup is repeated
    // inside the wait and leaves its result in `duplicate`.
    ASSERT_TRUE(test::waitUntil([&] {
        duplicate = window->window->findChild<QWidget*>("duplicateSessionDialog");
        return duplicate && duplicate->isVisible();
    }, 5000));
    // Closing may delete the dialog, which would leave the raw pointer dangling. The QPointer
    // turns null instead, and either being gone or being hidden counts as closed.
    QPointer<QWidget> openDuplicate(duplicate);
    QTest::keyClick(duplicate, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !openDuplicate || !openDuplicate->isVisible(); }, 5000));

    // DELETE asks first; CANCEL keeps the session.
    page->openContextMenu(page->shownSessions()[0], QPoint(10, 10))->choose("delete");
    test::settle(5);
    KvDialog* confirm = dialog("confirmDeleteSession");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->shownTitle(), "DELETE SESSION?");
    EXPECT_TRUE(confirm->options().primary->destructive);
    kv::test::saveSnapshot(confirm, "sessions_delete_confirm_dark");
    QTest::mouseClick(confirm->secondaryButton(), Qt::LeftButton);
    test::settle(5);
    EXPECT_EQ(page->shownSessions().size(), 2u);
    page->openContextMenu(page->shownSessions()[0], QPoint(10, 10))->choose("delete");
    test::settle(5);
    // Looked up again because the earlier pointer belongs to the dialog that CANCEL dismissed.
    confirm = dialog("confirmDeleteSession");
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm->primaryButton(), Qt::LeftButton);
    // The row leaves only after the backend has taken the deletion, so this waits, unlike the
    // check after CANCEL.
    ASSERT_TRUE(test::waitUntil([&] { return page->shownSessions().size() == 1u; }, 15000));
    EXPECT_EQ(page->statusText(), "1 SESSION");
    // The row is still in the database with deleted_at set: deleting a session marks it and does
    // not remove it.
    EXPECT_FALSE(adminRow("sessions", first.toStdString(), "deleted_at")["deleted_at"].is_null());
}

// Without the sheets behind them, IMPORT, IMPORT FROM CSV and the row menu's EXPORT are disabled and
// say what is missing; they do nothing.
TEST_F(SessionsListPageTest, ControlsWithoutTheirSheetsAreDisabledAndSayWhy) {
    // Builds the page without open(), whose signal connections would enable the very controls this
    // test needs disabled. No session is seeded at first, because IMPORT FROM CSV belongs to the
    // empty state.
    signIn();
    auto* outer = new SessionsPage(*c, nav);
    page = outer->page();
    window = std::make_unique<ListPageWindow>(outer, 1400, 900);
    c->attachTo(window->window.get());
    ASSERT_TRUE(loaded());
    test::settle(5);
    ASSERT_EQ(page->content(), MacOSSessionsPage::Content::empty);
    for (KvButtonBase* control : {page->headerStrip()->button("IMPORT"), button("IMPORT FROM CSV")}) {
        ASSERT_NE(control, nullptr);
        EXPECT_FALSE(control->isEnabled());
        EXPECT_EQ(control->toolTip(), QString::fromLatin1(kSessionImportMissing));
        // The click must have no effect; the check at the end that nothing was pushed covers it
        // together with the menu's disabled entry.
        QTest::mouseClick(control, Qt::LeftButton);
    }
    window->snapshots("sessions_page_import_disabled");
    seedSessions(1, [](int) { return Json{{"activity", "training"}}; });
    // Seeding writes past the page, so the provider has to be invalidated before it fetches the
    // new session and the table replaces the empty state.
    c->invalidate(sessionProvider);
    ASSERT_TRUE(test::waitUntil([&] { return page->content() == MacOSSessionsPage::Content::table; }, 15000));
    SessionRowMenu* menu = page->openContextMenu(page->shownSessions()[0], QPoint(10, 10));
    const SessionRowMenu::Entry* exportEntry = menu->entry("export");
    ASSERT_NE(exportEntry, nullptr);
    EXPECT_FALSE(exportEntry->enabled);
    EXPECT_EQ(exportEntry->tooltip, QString::fromLatin1(kSessionExportMissing));
    kv::test::saveSnapshot(menu, "sessions_row_menu_export_disabled_dark");
    // Keys pass over it: Down four times goes VIEW DETAILS, COMPARE, DUPLICATE, DELETE.
    for (int i = 0; i < 4; ++i) QTest::keyClick(menu, Qt::Key_Down);
    // The index runs over the menu's entries, which are more than its five labels, so DELETE is at
    // 6 and not at 4.
    EXPECT_EQ(menu->currentEntry(), 6);
    menu->choose("export");
    // Choosing a disabled entry leaves the menu open, whereas an accepted choice would end it; the
    // test therefore closes it itself.
    ASSERT_NE(page->openMenu(), nullptr);
    page->openMenu()->close();
    test::settle(3);
    EXPECT_TRUE(pushed.isEmpty());
}

TEST_F(SessionsListPageTest, ErrorAndEmptyStatesAndTheirActions) {
    // No signed-in user: the holder fails.
    open();
    ASSERT_TRUE(loaded());
    test::settle(5);
    EXPECT_EQ(page->content(), MacOSSessionsPage::Content::error);
    EXPECT_TRUE(test::visibleLabelTexts(page).contains("UNABLE TO LOAD SESSIONS"));
    EXPECT_TRUE(test::visibleLabelTexts(page).contains("Please try again"));
    // Without a list there is no total, and the status bar shows 0 instead of staying blank.
    EXPECT_EQ(page->statusText(), "0 SESSIONS");
    window->snapshots("sessions_page_error_1400");
    signIn();
    QWidget* retry = button("RETRY");
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    // Waits for the empty state by name. loaded() would return at once here, since the error state
    // still showing already counts as loaded.
    ASSERT_TRUE(test::waitUntil([&] { return page->content() == MacOSSessionsPage::Content::empty; }, 15000));
    test::settle(5);
    EXPECT_EQ(page->emptyTitle(), "NO SESSIONS");
    EXPECT_TRUE(test::visibleLabelTexts(page).contains("Sessions help you track player performance and prevent injuries."));
    window->window->resize(1024, 768);
    test::settle(5);
    window->snapshots("sessions_page_empty_1024");

    // The empty state's and the strip's actions; CREATE SESSION and NEW open the new-session dialog.
    QTest::mouseClick(button("CREATE SESSION"), Qt::LeftButton);
    test::settle(5);
    KvDialog* created = dialog("newSessionDialog");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->shownTitle(), "NEW SESSION");
    QTest::mouseClick(created->secondaryButton(), Qt::LeftButton);
    test::settle(5);
    // The lookup returns null for a hidden dialog too, so this holds whether the dialog has been
    // deleted or merely closed.
    EXPECT_EQ(dialog("newSessionDialog"), nullptr);
    QTest::mouseClick(page->headerStrip()->button("NEW"), Qt::LeftButton);
    test::settle(5);
    created = dialog("newSessionDialog");
    ASSERT_NE(created, nullptr);
    QTest::keyClick(created, Qt::Key_Escape);
    test::settle(5);
    EXPECT_EQ(dialog("newSessionDialog"), nullptr);
    QTest::mouseClick(button("IMPORT FROM CSV"), Qt::LeftButton);
    QTest::mouseClick(button("USE TEMPLATE"), Qt::LeftButton); // the flag counts as on while unknown
    QTest::mouseClick(page->headerStrip()->button("IMPORT"), Qt::LeftButton);
    QTest::mouseClick(page->headerStrip()->button("COMPARE"), Qt::LeftButton);
    KvButtonBase* playback = page->headerStrip()->button("PLAYBACK");
    // PLAYBACK is worked from the keyboard, so Return on a focused strip button is covered besides
    // the mouse clicks.
    playback->setFocus(Qt::TabFocusReason);
    QTest::keyClick(playback, Qt::Key_Return);
    // IMPORT FROM CSV and the strip's IMPORT each emit the same signal once.
    EXPECT_EQ(imports, 2);
    // The order is that of the clicks above. The two dialogs pushed no location, and COMPARE from
    // the strip goes without the ids that a row's COMPARE adds.
    EXPECT_EQ(pushed, QStringList({"/templates", "/sessions/compare", "/sessions/playback-history"}));
    c->notifier(sessionTypeFilterProvider).set(QStringLiteral("training"));
    test::settle(5);
    // There are no sessions at all here, so the type filter alone decides the wording of the empty
    // state.
    EXPECT_EQ(page->emptyTitle(), "NO TRAINING SESSIONS");
    EXPECT_TRUE(test::visibleLabelTexts(page).contains("Create training sessions to track drills and optimize performance."));
}

} // namespace
} // namespace kv
