// The playback history over the local GPS file bookkeeping: its texts, search, selection,
// opening (directly or through the player choice), removal and the confirmed clear.
#include "app/pages/sessions/desktop/macos_playback_history_page.h"

#include "app/pages/sessions/desktop/session_page_test_support.h"
#include "app/components/components_test_window.h"
#include "app/components/kv_desktop.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_label.h"
#include "app/components/kv_search_input.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/recording_navigator.h"
#include "app/providers/preferences_provider.h"
#include "app/services/gps_file_storage_service.h"
#include "platform/base/clock.h"
#include "platform/base/json.h"
#include "platform/router/router.h"

#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace kv {
namespace {

using HistoryPage = MacOSPlaybackHistoryPage;

// Meant for a single digit n, which keeps the id's length constant. The ids share their first 12
// characters and so their shortened titles, which is why the tests find rows by id and not by
// text.
QString historyId(int n) { return QStringLiteral("5e551011-0000-4000-8000-00000000000%1").arg(n); }

PlayerGPSFile historyPlayer(const QString& name, const QString& path, DateTime at) {
    return PlayerGPSFile{QStringLiteral("p-") + name, name, path, at};
}

// Checks the texts at their limits without a page: 12 against 13 characters, one against zero
// players, and a filtered against a full count.
TEST(PlaybackHistoryRules, TitlesCountsAvatarsAndTheStatusLine) {
    EXPECT_EQ(HistoryPage::entryTitle(QStringLiteral("abcdefghijkl")), QStringLiteral("Session abcdefghijkl"));
    EXPECT_EQ(HistoryPage::entryTitle(QStringLiteral("abcdefghijklm")), QStringLiteral("Session abcdefghijkl..."));
    EXPECT_EQ(HistoryPage::playbackName(QStringLiteral("abcdefghijklm")), QStringLiteral("Session abcdefgh..."));
    EXPECT_EQ(HistoryPage::playerCountText(1), QStringLiteral("1 player"));
    EXPECT_EQ(HistoryPage::playerCountText(0), QStringLiteral("0 players"));
    PlaybackHistoryEntry four;
    // The path stays empty because avatars depend on names alone. The lower-case "ann" shows that
    // the initial is capitalised, and the empty name gives "?". The fourth player isn't shown but
    // counted as "+1".
    for (const char* n : {"ann", "Ben", "", "Dan"}) four.players.push_back(historyPlayer(QString::fromLatin1(n), {}, DateTime::utc(2026, 1, 1)));
    EXPECT_EQ(HistoryPage::avatarTexts(four), (QStringList{"A", "B", "?", "+1"}));
    four.players.resize(2);
    EXPECT_EQ(HistoryPage::avatarTexts(four), (QStringList{"A", "B"}));
    EXPECT_EQ(HistoryPage::statusText(5, 2, false), QStringLiteral("2 of 5 sessions"));
    EXPECT_EQ(HistoryPage::statusText(1, 1, false), QStringLiteral("1 session"));
    EXPECT_EQ(HistoryPage::statusText(5, 5, true), QStringLiteral("5 sessions • 1 selected"));
}

// Runs the page on stored preferences, real files in a temporary directory and a clock that stands
// still. The order is to seed first and then open(), because the page loads its entries on
// construction.
class PlaybackHistoryPageTest : public ::testing::Test, public test::PageHolder<HistoryPage> {
protected:
    void SetUp() override {
        ASSERT_TRUE(files.isValid());
        // Relative times such as "a day ago" are computed from this clock, so it has to stand
        // before a page is opened.
        Clock::setInstance(std::make_shared<FixedClock>(now));
        c = test::containerWithPreferences(prefs);
    }
    void TearDown() override {
        // The page goes first, while the fixed clock is still installed; the clock is global and
        // is reset so that other tests don't inherit it.
        closePage();
        Clock::setInstance(nullptr);
    }
    QString file(const QString& name, bool create = true) {
        const QString path = files.filePath(name);
        // With create false only the path is returned, which gives a session whose file is
        // missing. Otherwise one byte is enough, since the tests here need the file to exist and
        // not to be parsed.
        if (create) {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        return path;
    }
    // Stores the session's path (newest last) and its players' files.
    void seed(const QString& id, const QString& path, const std::vector<PlayerGPSFile>& players = {}) {
        test::runTask(GPSFileStorageService::storeFilePath(store, id, path));
        // Without players no list is stored at all, which is a different case from a stored list
        // that can't be read.
        if (players.empty()) return;
        Json list = Json::array();
        for (const PlayerGPSFile& p : players) list.push_back(p.toJson());
        test::runTask(store->setString(GPSFileStorageService::kPlayersPrefix + id, QString::fromStdString(list.dump())));
    }
    // Five sessions: one with four players (Ann newest), one whose file is gone, three plain.
    void seedFive() {
        // The order of these calls is the order of storing, and the list shows it reversed:
        // session 5 comes first, session 1 last.
        seed(historyId(1), file("one.csv"));
        seed(historyId(2), file("two.csv"), {historyPlayer("Anna Bell", file("anna.csv"), now.subtract(Duration::fromSeconds(100)))});
        seed(historyId(3), file("gone.csv", false));
        // The path is stored but no file is created, so this entry gets the missing-file line.
        seed(historyId(4), file("four.csv"),
             {historyPlayer("Ann Archer", file("ann.csv"), now.subtract(Duration::fromMinutes(50))),
              historyPlayer("Ben Baker", file("ben.csv"), now.subtract(Duration::fromHours(36))),
              historyPlayer("Cat Cole", file("cat.csv"), now.subtract(Duration::fromDays(400))),
              historyPlayer("Dan Dale", file("dan.csv"), now.subtract(Duration::fromSeconds(30)))});
        seed(historyId(5), file("five.csv"));
    }
    HistoryPage* open(int w = 1400, int h = 900) {
        // The constructor already starts the load, so the wait covers it, and the settling
        // afterwards lets the layout finish before rows are clicked by position.
        page = new HistoryPage(*c, nav);
        window = std::make_unique<test::PageWindow>(page, w, h);
        EXPECT_TRUE(test::waitUntil([&] { return !page->isLoading(); }));
        test::settle(2);
        return page;
    }
    // Gives the position among the shown rows, which changes with each search or removal, so it is
    // looked up again before each use. -1 means the session isn't shown.
    int rowOf(const QString& id) const {
        const auto& shown = page->shownEntries();
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i].sessionId == id) return int(i);
        return -1;
    }
    void clickRow(int row) {
        // The point 30,20 from the row's corner falls on the icon box, far from the trash at the
        // right end, so it counts as a click on the row.
        const QRect r = page->list()->visualRect(page->list()->model()->index(row, 0));
        QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, r.topLeft() + QPoint(30, 20));
    }
    KvDialog* clearDialog() const {
        OverlayRoute* r = topRoute();
        auto* d = r ? qobject_cast<KvDialog*>(r->content()) : nullptr;
        // Matches by object name, so another overlay on top, such as the player sheet, isn't taken
        // for the question.
        return d && d->objectName() == QStringLiteral("confirmClearPlaybackHistory") ? d : nullptr;
    }
    // A missing key reads as an empty string, so comparing with the expected text also shows that
    // the key was passed.
    QString text(const ExtraMap& m, const char* key) { return m.count(key) ? std::any_cast<QString>(m.at(key)) : QString(); }

    const DateTime now = DateTime::utc(2026, 6, 1, 12);
    QTemporaryDir files;
    // Shorter names for members of the base class. They are references, so what the page stores or
    // pushes later is seen through them.
    std::shared_ptr<InMemoryPreferencesStore>& store = prefs;
    std::vector<test::RecordingNavigator::Push>& pushed = nav.pushes;
};

// Follows one page through a whole use: search, open, no hits, missing file, player choice,
// removal and back. The steps build on each other, and the number of pushes carries over from one
// to the next.
TEST_F(PlaybackHistoryPageTest, ListsSearchesSelectsAndOpens) {
    seedFive();
    open();
    ASSERT_EQ(page->bodyKind(), QStringLiteral("list"));
    ASSERT_EQ(page->allEntries().size(), 5u);
    EXPECT_EQ(page->shownEntries().front().sessionId, historyId(5)); // most recent first
    EXPECT_EQ(page->statusCaption(), QStringLiteral("5 sessions"));
    const PlaybackHistoryEntry& four = page->shownEntries()[size_t(rowOf(historyId(4)))];
    EXPECT_EQ(four.playerCount, 4);
    // Dan's import, 30 seconds before the fixed time, is the newest of the four and gives the row
    // its time, although he is last in the list.
    EXPECT_EQ(four.latestImport, now.subtract(Duration::fromSeconds(30)));
    EXPECT_FALSE(page->shownEntries()[size_t(rowOf(historyId(3)))].fileExists);
    EXPECT_EQ(page->list()->model()->data(page->list()->model()->index(rowOf(historyId(4)), 0)).toString(),
              HistoryPage::entryTitle(historyId(4)) + QStringLiteral(", 4 players, a moment ago"));
    EXPECT_TRUE(page->list()->model()->data(page->list()->model()->index(rowOf(historyId(3)), 0)).toString().endsWith("File no longer available"));
    window->snapshots(QStringLiteral("playback_history_list_1400"));
    window->window->resize(1024, 768);
    test::settle(3);
    window->snapshots(QStringLiteral("playback_history_list_1024"));

    // Upper case still finds the players' names: Anna and Ann.
    QTest::keyClicks(page->searchField()->editor(), QStringLiteral("ANN"));
    // "ANN" leaves sessions 4 and 2 of the five. The filter keeps the stored order, so session 4,
    // stored later, is row 0.
    EXPECT_EQ(page->shownEntries().size(), 2u);
    EXPECT_EQ(page->statusCaption(), QStringLiteral("2 of 5 sessions"));
    EXPECT_EQ(page->shownEntries()[0].sessionId, historyId(4));
    clickRow(rowOf(historyId(2)));
    EXPECT_EQ(page->statusCaption(), QStringLiteral("2 of 5 sessions • 1 selected"));
    // Session 2 has one player: its own file opens directly under the session's short name.
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].location, QStringLiteral("/sessions/playback"));
    // One player with a file is below the two needed for a choice, so the session's two.csv is
    // opened and not the player's anna.csv.
    EXPECT_EQ(text(pushed[0].as<ExtraMap>(), "filePath"), files.filePath("two.csv"));
    EXPECT_EQ(text(pushed[0].as<ExtraMap>(), "sessionId"), historyId(2));
    EXPECT_EQ(text(pushed[0].as<ExtraMap>(), "sessionName"), QStringLiteral("Session 5e551011..."));
    // A new search text clears the selection.
    page->searchField()->editor()->clear();
    QTest::keyClicks(page->searchField()->editor(), QStringLiteral("zzz"));
    // The history still has five entries, and the search text makes this "noResults" and not
    // "empty".
    EXPECT_EQ(page->bodyKind(), QStringLiteral("noResults"));
    EXPECT_EQ(page->emptyTexts(), (QStringList{"No Results Found", "Try a different search term", "Clear Search"}));
    window->snapshots(QStringLiteral("playback_history_no_results_1024"));
    window->window->resize(1400, 900);
    test::settle(3);
    window->snapshots(QStringLiteral("playback_history_no_results_1400"));
    QTest::mouseClick(page->clearSearchButton(), Qt::LeftButton);
    EXPECT_EQ(page->shownEntries().size(), 5u);
    EXPECT_FALSE(page->selected());
    EXPECT_EQ(page->searchField()->text(), QString());

    // A missing file is selected, not opened.
    clickRow(rowOf(historyId(3)));
    EXPECT_EQ(page->selected(), rowOf(historyId(3)));
    // Still the one push from before: clicking a missing file adds none.
    EXPECT_EQ(pushed.size(), 1u);

    // Four players: the choice, each with the relative time of its import.
    clickRow(rowOf(historyId(4)));
    ASSERT_TRUE(test::waitUntil([&] { return sheetAction(QStringLiteral("Ben Baker")) != nullptr; }));
    EXPECT_NE(sheetAction(QStringLiteral("Cancel")), nullptr);
    // Collects the captions of all labels in the open sheet. The four expected times come from
    // imports 50 minutes, 36 hours, 400 days and 30 seconds before the fixed clock.
    const QStringList captions = [&] {
        QStringList out;
        for (auto* l : topRoute()->content()->findChildren<KvLabel*>()) out << l->text();
        return out;
    }();
    for (const char* t : {"about an hour ago", "a day ago", "about a year ago", "a moment ago"})
        EXPECT_TRUE(captions.contains(QString::fromLatin1(t))) << t;
    ASSERT_NE(qobject_cast<KvDialog*>(topRoute()->content()), nullptr);
    // The page asks with "Select Player"; the dialog shows it in capitals.
    EXPECT_EQ(qobject_cast<KvDialog*>(topRoute()->content())->shownTitle(), QStringLiteral("SELECT PLAYER"));
    QTest::mouseClick(sheetAction(QStringLiteral("Ben Baker")), Qt::LeftButton);
    // The push happens once the waiting coroutine resumes, not inside the click, hence the wait.
    ASSERT_TRUE(test::waitUntil([&] { return pushed.size() == 2; }));
    // Ben is the second action, so this also proves that the answered index is applied to the
    // right player.
    EXPECT_EQ(text(pushed[1].as<ExtraMap>(), "filePath"), files.filePath("ben.csv"));
    EXPECT_EQ(text(pushed[1].as<ExtraMap>(), "sessionName"), QStringLiteral("Session 5e551011..."));
    EXPECT_EQ(text(pushed[1].as<ExtraMap>(), "playerName"), QStringLiteral("Ben Baker"));
    EXPECT_EQ(text(pushed[1].as<ExtraMap>(), "sessionId"), historyId(4));

    // The trash forgets one entry; the file stays.
    const QRect del = page->deleteRect(rowOf(historyId(1)));
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, del.center());
    // Both conditions are needed: the entry must be gone from the page, and no load may be running
    // that could still replace the rows.
    ASSERT_TRUE(test::waitUntil([&] { return page->allEntries().size() == 4 && !page->isLoading(); }));
    EXPECT_EQ(rowOf(historyId(1)), -1);
    EXPECT_TRUE(QFile::exists(files.filePath("one.csv")));

    // Back pops the page.
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
}

// Opens the question twice, first to cancel and then to confirm, so it also shows that a cancelled
// question can be asked again.
TEST_F(PlaybackHistoryPageTest, ClearAllAsksAndCancelKeepsEveryEntry) {
    seedFive();
    open();
    ASSERT_EQ(page->allEntries().size(), 5u);
    QTest::mouseClick(page->clearAllButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return clearDialog() != nullptr; }));
    EXPECT_EQ(clearDialog()->primaryButton()->label(), QStringLiteral("Clear"));
    QTest::mouseClick(clearDialog()->secondaryButton(), Qt::LeftButton);
    test::settle(5);
    EXPECT_EQ(clearDialog(), nullptr);
    EXPECT_EQ(page->allEntries().size(), 5u);
    // Looks into the store too, because a page that merely failed to update would also still show
    // five entries.
    EXPECT_EQ(test::runTask(GPSFileStorageService::getRecentSessionIds(store)).size(), 5);

    QTest::mouseClick(page->clearAllButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return clearDialog() != nullptr; }));
    QTest::mouseClick(clearDialog()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return page->allEntries().empty() && !page->isLoading(); }));
    EXPECT_EQ(page->bodyKind(), QStringLiteral("empty"));
    EXPECT_EQ(page->emptyTexts(), (QStringList{"No Playback History", "Import GPS data from a session to see it here"}));
    // The button depends on the full history, so it disappears with the last entry.
    EXPECT_FALSE(page->clearAllButton()->isVisible());
    // Clearing forgets the stored references; the imported file itself is still on disk.
    EXPECT_TRUE(QFile::exists(files.filePath("four.csv")));
    window->snapshots(QStringLiteral("playback_history_empty_1400"));
    window->window->resize(1024, 768);
    test::settle(3);
    window->snapshots(QStringLiteral("playback_history_empty_1024"));
}

// Answers every destructive question itself and keeps the names of the questions asked.
class AnsweringDesktop : public KvDesktop {
public:
    // Answers without suspending on anything and ignores the widget it is asked for, so no overlay
    // is needed.
    QCoro::Task<bool> confirm(const QWidget*, KvConfirmQuestion question) override {
        asked << question.objectName;
        co_return true;
    }
    QStringList asked;
};

// The question before clearing goes to the container's desktop object: no dialog, and its yes clears.
TEST_F(PlaybackHistoryPageTest, ClearAllIsAnsweredByTheContainersDesktop) {
    auto desktop = std::make_shared<AnsweringDesktop>();
    // The provider hands out the very object the test holds, so the questions recorded in it can
    // be read afterwards. The override is set before the page opens.
    c->overrideWith(desktopProvider, Provider<std::shared_ptr<KvDesktop>>(
                                         [desktop](Ref&) -> std::shared_ptr<KvDesktop> { return desktop; }, Lifetime::keepAlive));
    seedFive();
    open();
    QTest::mouseClick(page->clearAllButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return page->allEntries().empty() && !page->isLoading(); }));
    EXPECT_EQ(desktop->asked, QStringList{"confirmClearPlaybackHistory"});
    EXPECT_EQ(topRoute(), nullptr);
}

// Damaged stored text must not cost the user the entry: the session is still listed, with zero
// players and no import time.
TEST_F(PlaybackHistoryPageTest, AnUnreadablePlayerListCountsAsNoPlayers) {
    seed(historyId(1), file("one.csv"));
    test::runTask(store->setString(GPSFileStorageService::kPlayersPrefix + historyId(1), QStringLiteral("not json")));
    open();
    ASSERT_EQ(page->allEntries().size(), 1u);
    EXPECT_EQ(page->allEntries()[0].playerCount, 0);
    EXPECT_FALSE(page->allEntries()[0].latestImport);
    EXPECT_EQ(page->statusCaption(), QStringLiteral("1 session"));
}

// Against the local backend: the row's name and players are the session's own, read anew on
// every load, and opening it names both the session and the file's player.
class PlaybackHistoryBackendTest : public test::BackendPageTest<HistoryPage> {
protected:
    void SetUp() override {
        BackendPageTest::SetUp();
        ASSERT_TRUE(files.isValid());
        useUtcAndPreferences();
        signIn();
    }
    HistoryPage* open() {
        page = new HistoryPage(*c, nav);
        window = std::make_unique<test::PageWindow>(page, 1400, 900);
        EXPECT_TRUE(test::waitUntil([&] { return !page->isLoading(); }));
        test::settle(2);
        return page;
    }
    // Starts a load by hand and waits for it, since a change made in the backend isn't expected on
    // the page before the next load.
    void reload() {
        page->refresh();
        ASSERT_TRUE(test::waitUntil([&] { return !page->isLoading(); }));
        test::settle(2);
    }
    QString rowText(int row) const { return page->list()->model()->data(page->list()->model()->index(row, 0)).toString(); }
    // Changes only the given columns of the one session and leaves the others. The tests use it
    // both to rename the session and to mark it deleted.
    void setSession(const Json& columns) {
        seed("mutation($id: uuid!, $s: sessions_set_input!) { update_sessions_by_pk(pk_columns: {id: $id}, _set: $s) { id } }",
             {{"id", devserver::test::sessionA}, {"s", columns}});
    }
    QString text(const ExtraMap& m, const char* key) { return m.count(key) ? std::any_cast<QString>(m.at(key)) : QString(); }

    QTemporaryDir files;
};

TEST_F(PlaybackHistoryBackendTest, TheRowReadsTheSessionsNameAndPlayersAndOpensNamingBoth) {
    using namespace devserver::test;
    insertRow("sessions", {{"id", sessionA}, {"name", "Tuesday Training"}, {"user_id", coachA}, {"date", "2026-06-01T09:00:00Z"}});
    const struct {
        const std::string& id;
        const char* first;
        const char* last;
        const char* file;
        const char* importedAt;
    } players[] = {{playerA1, "Anna", "Berg", "pod_7.csv", "2026-06-01T10:00:00Z"}, {playerA2, "Ben", "Cole", "pod_3.csv", "2026-06-01T10:05:00Z"}};
    for (const auto& p : players) {
        insertRow("players", {{"id", p.id}, {"first_name", p.first}, {"last_name", p.last}, {"coach_id", coachA}, {"is_managed", true}});
        // The source file name is what ties a player to the local file: Anna's row names
        // pod_7.csv, the same name as the path stored below, while Ben's names another.
        insertRow("session_data", {{"session_id", sessionA}, {"player_id", p.id}, {"source_filename", p.file}, {"total_distance_m", 4000},
                                   {"created_at", p.importedAt}});
    }
    const QString path = files.filePath(QStringLiteral("pod_7.csv"));
    {
        // The inner block closes the file, and so writes it out, before the page looks for it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const QString id = QString::fromStdString(sessionA);
    test::runTask(GPSFileStorageService::storeFilePath(prefs, id, path));

    open();
    ASSERT_EQ(page->allEntries().size(), 1u);
    // Only a path was stored locally, so the name and the two players in this text can only come
    // from the backend.
    EXPECT_TRUE(rowText(0).startsWith(QStringLiteral("Tuesday Training, 2 players"))) << rowText(0).toStdString();
    EXPECT_EQ(HistoryPage::avatarTexts(page->allEntries()[0]), (QStringList{"A", "B"}));

    // Renamed in the backend: the next load follows, and the search finds the new name.
    setSession({{"name", "Thursday Match"}});
    reload();
    EXPECT_TRUE(rowText(0).startsWith(QStringLiteral("Thursday Match, 2 players"))) << rowText(0).toStdString();
    QTest::keyClicks(page->searchField()->editor(), QStringLiteral("thursday"));
    ASSERT_EQ(page->shownEntries().size(), 1u);

    // The file is Anna's (her row came from it): playback gets the session's and her names.
    page->clickRow(0);
    // Two players, yet no sheet is answered here: the page offers a choice only among players with
    // a file path of their own, and otherwise opens the session's file.
    ASSERT_TRUE(test::waitUntil([&] { return nav.pushes.size() == 1; }));
    const ExtraMap extra = nav.pushes[0].as<ExtraMap>();
    EXPECT_EQ(nav.pushes[0].location, QStringLiteral("/sessions/playback"));
    EXPECT_EQ(text(extra, "filePath"), path);
    EXPECT_EQ(text(extra, "sessionName"), QStringLiteral("Thursday Match"));
    EXPECT_EQ(text(extra, "playerName"), QStringLiteral("Anna Berg"));

    // A session the backend no longer has keeps what is stored here.
    setSession({{"deleted_at", "2026-06-02T09:00:00Z"}});
    reload();
    ASSERT_EQ(page->allEntries().size(), 1u);
    // With the session marked deleted, the title falls back to the shortened id and the players to
    // the local list, which is empty. The row is there although "thursday" still stands in the
    // search field, because a finished load shows every entry again.
    EXPECT_TRUE(rowText(0).startsWith(HistoryPage::entryTitle(id) + QStringLiteral(", 0 players"))) << rowText(0).toStdString();
}

} // namespace
} // namespace kv
