// The session player list against the local backend: what it lists, its chips, search, sort and
// collapse, the row actions and what they write, and the loading and error states.
#include "app/components/kv_tile_button.h"
#include "app/utils/date_text.h"
#include "app/pages/sessions/desktop/components/macos_player_list_section.h"
#include "app/pages/sessions/desktop/components/player_list_item.h"
#include "app/pages/sessions/desktop/components/player_list_menu.h"
#include "app/pages/sessions/desktop/components/player_list_view.h"
#include "platform/testing/readability.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/components/kv_search_input.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/display_preferences.h"
#include "app/providers/preferences_provider.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/services/service_test_support.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/testing/test_output.h"
#include "app/components/kv_label_test_support.h"
#include "platform/testing/run_task.h"
#include "app/components/components_test_window.h"
#include "platform/testing/scoped_time_zone.h"
#include "platform/testing/widget_actions.h"

#include <optional>

#include <QApplication>
#include <QEnterEvent>
#include <QCoroTimer>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <ctime>

namespace kv {
namespace {

using namespace devserver::test;

// Fixed ids let a test find the same rows again after an action, as the row action test does with
// the two pod assignments.
const std::string kSectionCara = "2a000000-0000-4000-8000-0000000000c3";
const std::string kSectionDan = "2a000000-0000-4000-8000-0000000000d4";
const std::string kSectionDee = "2a000000-0000-4000-8000-0000000000e5";
const std::string kSectionPodB = "4a000000-0000-4000-8000-00000000000b";
const std::string kSectionAnnPod = "5a000000-0000-4000-8000-0000000000a1";
const std::string kSectionBenPod = "5a000000-0000-4000-8000-0000000000a2";

QString sectionQ(const std::string& s) { return QString::fromStdString(s); }

bool sectionWaitFor(const std::function<bool()>& condition, int ms = 8000) { return test::waitUntil(condition, ms); }

// Names come in the order of rows(), so one comparison checks filter and sort order together.
QStringList sectionRowNames(MacOSPlayerListSection* s) {
    QStringList out;
    for (const PlayerListItem& r : s->rows()) out << r.input().player.displayName;
    return out;
}

// A click in the middle of the player's row.
void sectionClickRow(MacOSPlayerListSection* s, const QString& name) {
    // A fatal assertion in a helper returns from the helper alone; the calling test records the
    // failure and runs on.
    ASSERT_NE(s->listView(), nullptr);
    // rowRect() is in viewport coordinates, so the click has to go to the viewport and not to the
    // view.
    QTest::mouseClick(s->listView()->viewport(), Qt::LeftButton, {}, s->rowRect(name).center());
}

// The texts the player's row paints.
QStringList sectionRowTexts(MacOSPlayerListSection* s, const QString& name) {
    QStringList out;
    if (!s->listView()) return out;
    const QRect row = s->rowRect(name);
    // The list paints its rows instead of holding a label for each, so the texts are taken from
    // the painting. A text belongs to the row that contains its centre, even if its box reaches a
    // little over the edge.
    for (const test::PaintedText& t : test::paintedTexts(s->listView()->viewport()))
        if (row.contains(t.rect.center().toPoint())) out << t.text;
    return out;
}

// The texts of a row as one string (figures may be set glyph by glyph).
QString sectionRowJoined(MacOSPlayerListSection* s, const QString& name) { return sectionRowTexts(s, name).join(QString()); }

QString sectionSnack(QWidget* window) {
    KvSnackBar* bar = SnackbarMessenger::of(window)->current();
    // An empty string stands for no notice, so a wait that compares texts just goes on until one
    // appears.
    return bar ? bar->message() : QString();
}

KvDialog* sectionDialog(QWidget* window, const QString& name) {
    for (auto* d : window->findChildren<KvDialog*>())
        if (d->isVisible() && d->objectName() == name) return d;
    return nullptr;
}

// Held data rows: the holder stays loading until released, then fails or answers.
struct SectionGate {
    // The coroutine polls this flag and reads fail once it has seen it set.
    bool open = false;
    bool fail = false;
};
// The provider takes a plain function that can capture nothing, so the test and the coroutine meet
// in this one static object. It outlives a test round and has to be reset before each use.
SectionGate& sectionGate() {
    static SectionGate gate;
    return gate;
}
// Sleeping between polls returns control to the event loop, so the window can paint its loading
// state meanwhile. The exception becomes the provider's error; the good answer is a single row,
// for Ann.
QCoro::Task<std::vector<SessionDataModel>> sectionGatedRows(Ref) {
    while (!sectionGate().open) co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    if (sectionGate().fail) throw std::runtime_error("rows unavailable");
    co_return std::vector<SessionDataModel>{SessionDataModel{.id = "r1", .player_id = QString::fromStdString(playerA1), .total_distance_m = 10}};
}

// Ann (starter, data, pod), Ben (sub, pod "Pod 7", no data), Cara (nothing yet), a player of
// another coach whose record the coach cannot read, and a metric row of Dan, who is not enrolled.
class PlayerListSectionTest : public test::ServiceBackendTest {
protected:
    // Seeds the backend before any window exists. The rows differ on purpose in lineup, position,
    // pod and data, so that each expected count or text can come from one combination only.
    void SetUp() override {
        ServiceBackendTest::SetUp();
        UnAuthClient::clearClient();
        zone.emplace("UTC"); // the session window is shown in local time
        store = std::make_shared<InMemoryPreferencesStore>();
        c = std::make_unique<ProviderContainer>();
        // The container gets the fixture's own store, and a container built later in a test can be
        // given the same one.
        c->overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>(
                                                      [s = store](Ref&) -> std::shared_ptr<PreferencesStore> { return s; },
                                                      Lifetime::keepAlive));
        insertRow("teams", {{"id", teamA}, {"name", "Hawks"}, {"coach_user_id", coachA}});
        // The extra columns are merged into the base row, so a player without a position simply
        // has none set.
        const auto player = [&](const std::string& id, const char* first, const char* last, const std::string& coach, Json extra = Json::object()) {
            Json row = {{"id", id}, {"first_name", first}, {"last_name", last}, {"coach_id", coach}, {"is_managed", true}};
            row.update(extra);
            insertRow("players", row);
        };
        player(playerA1, "Ann", "Archer", coachA, {{"position", "Wing"}});
        player(playerA2, "Ben", "Baker", coachA, {{"position", "Prop"}});
        player(kSectionCara, "Cara", "Cole", coachA);
        player(kSectionDan, "Dan", "Dole", coachA);
        player(kSectionDee, "Dee", "Dunn", coachA);
        player(playerB1, "Hidden", "Player", coachB);
        insertRow("pod", {{"id", podA}, {"name", "Pod 7"}, {"coach_user_id", coachA}});
        insertRow("pod", {{"id", kSectionPodB}, {"name", "Pod 9"}, {"coach_user_id", coachA}});
        // The start and end times give the expected "10:00 – 11:35 (1H 35M)". The date carries
        // another hour, 09:00, so a row that used it by mistake would show a different window.
        insertRow("sessions", {{"id", sessionA}, {"name", "Tuesday"}, {"user_id", coachA}, {"activity", "training"}, {"sport", "rugby"},
                               {"date", "2026-03-03T09:00:00Z"}, {"start_time", "2026-03-03T10:00:00Z"}, {"end_time", "2026-03-03T11:35:00Z"}});
        // This session has no enrolments, which makes it the empty case.
        insertRow("sessions", {{"id", sessionB}, {"name", "Empty"}, {"user_id", coachA}, {"activity", "training"}, {"date", "2026-03-04T09:00:00Z"}});
        // A call without is_starter leaves the lineup open, a third state beside starter and sub.
        const auto enrol = [&](const std::string& id, const char* at, Json extra = Json::object()) {
            Json row = {{"session_id", sessionA}, {"player_id", id}, {"invited_at", at}};
            row.update(extra);
            insertRow("session_players", row);
        };
        enrol(playerA1, "2026-03-01T08:00:00Z", {{"is_starter", true}});
        // The enrolment's position differs from Ben's own, Prop. The row shows Centre, while the
        // search looks at Prop.
        enrol(playerA2, "2026-03-01T08:01:00Z", {{"is_starter", false}, {"position", "Centre"}});
        enrol(kSectionCara, "2026-03-01T08:02:00Z");
        enrol(playerB1, "2026-03-01T08:03:00Z");
        // Ann is assigned to Pod 9 while her metric row carries the label "pod-3"; the row is
        // expected to show the assigned pod's name.
        insertRow("player_pod_assignments", {{"id", kSectionAnnPod}, {"session_id", sessionA}, {"player_id", playerA1}, {"pod_id", kSectionPodB}});
        insertRow("player_pod_assignments", {{"id", kSectionBenPod}, {"session_id", sessionA}, {"player_id", playerA2}, {"pod_id", podA}});
        // The values are chosen for their conversions: 8.5 m/s is 30.6 km/h, and 4523 m is 4.52
        // km. The intensity has a leading space and must still be recognised as medium.
        insertRow("session_data", {{"session_id", sessionA}, {"player_id", playerA1}, {"full_or_drill", "FULL"}, {"total_distance_m", 4523},
                                   {"max_speed_ms", 8.5}, {"sprint_efforts", 4}, {"player_load", 1234}, {"load_score", 50},
                                   {"session_intensity", " medium"}, {"pod_label", "pod-3"}, {"pod_id", kSectionPodB}});
        // Dan has the longest distance but no enrolment, so he must appear neither in the list nor
        // in the logged count.
        insertRow("session_data", {{"session_id", sessionA}, {"player_id", kSectionDan}, {"full_or_drill", "FULL"}, {"total_distance_m", 9000}});
    }
    void TearDown() override {
        // The window owns the section, and the section was built on a reference to the container,
        // so the window has to go before the container does.
        section = nullptr;
        window.reset();
        c.reset();
        UnAuthClient::clearClient();
        zone.reset();
        ServiceBackendTest::TearDown();
    }
    // The section of a session in a themed window; the host keeps its collapsed flag.
    void open(const std::string& session, int w = 1400, int h = 900) {
        // The assignment destroys an earlier window together with its section, so a test may open
        // a second session. The tapped ids and the collapsed flag carry over.
        window = std::make_unique<QWidget>();
        manager = new ThemeManager(window.get(), ThemeMode::dark);
        auto* v = new QVBoxLayout(window.get());
        v->setContentsMargins(24, 24, 24, 24);
        section = new MacOSPlayerListSection(*c, sectionQ(session), false, window.get());
        QObject::connect(section, &MacOSPlayerListSection::playerOpened, [this](const QString& id) { tapped << id; });
        // The section reports the toggle and waits for its host to hand the new state back;
        // without setCollapsed() here a click would change nothing.
        QObject::connect(section, &MacOSPlayerListSection::collapseToggled, [this] {
            collapsed = !collapsed;
            section->setCollapsed(collapsed);
        });
        v->addWidget(section);
        v->addStretch(1);
        window->resize(w, h);
        window->show();
        // Qt gives keyboard focus to widgets of the active window, which the focus checks depend
        // on.
        QApplication::setActiveWindow(window.get());
        test::settle(4);
    }
    bool loaded() {
        // Either the list or the empty notice counts as loaded. The error state does not, so a
        // failed load shows up as a timeout.
        return sectionWaitFor([&] { return section->findChild<QWidget*>(QStringLiteral("playerListPanel")) ||
                                           section->findChild<QWidget*>(QStringLiteral("playersEmpty")); });
    }
    // The window (or the open dialog alone: the page behind its barrier is not part of it).
    void snapshots(const QString& name, QWidget* only = nullptr) {
        // A notice left over from an earlier step would otherwise be in the picture.
        SnackbarMessenger::of(window.get())->hideCurrent();
        test::settle(2);
        test::snapshotBothThemes(manager, only ? only : window.get(), name, [] { test::settle(2); });
    }
    Json enrolment(const std::string& player) {
        Json rows = adminRows("session_players", "id is_starter position",
                              {{"session_id", {{"_eq", sessionA}}}, {"player_id", {{"_eq", player}}}});
        // A null value means that the player is not enrolled, which is how the tests recognise a
        // removal.
        return rows.empty() ? Json() : rows[0];
    }
    size_t dataRows(const std::string& player) {
        return adminRows("session_data", "id", {{"session_id", {{"_eq", sessionA}}}, {"player_id", {{"_eq", player}}}}).size();
    }
    // Picks an entry of a row's menu as a click would.
    void choose(const QString& name, const QString& key) {
        ASSERT_TRUE(section->rowOf(name).has_value()) << name.toStdString();
        PlayerListView* view = section->listView();
        const int row = section->playerModel()->rowOfName(name);
        // The menu opens at a global position, so the point 40 right and 20 down from the row's
        // corner is mapped from the viewport.
        PlayerListMenu* menu = view->showContextMenu(row, view->viewport()->mapToGlobal(section->rowRect(name).topLeft() + QPoint(40, 20)));
        PlayerMenuRow* entry = menu->rowFor(key);
        ASSERT_NE(entry, nullptr) << key.toStdString();
        // The click runs through the row's tapped signal into the menu's choose(), the same path
        // as a user's pick.
        test::click(entry);
    }

    std::shared_ptr<InMemoryPreferencesStore> store;
    // Declared before window, so even without TearDown the members' reverse destruction would
    // remove the widgets first.
    std::unique_ptr<ProviderContainer> c;
    std::unique_ptr<QWidget> window;
    ThemeManager* manager = nullptr;
    MacOSPlayerListSection* section = nullptr;
    // Ids from playerOpened, in click order and never cleared, so expectations list everything
    // opened so far.
    QStringList tapped;
    bool collapsed = false;
    // Optional, so that the zone starts in SetUp and ends in TearDown instead of lasting as long
    // as the fixture object.
    std::optional<test::ScopedTimeZone> zone;
};

// One section goes through all steps in turn, so each step starts from the chip, search text and
// sort order left by the one before.
TEST_F(PlayerListSectionTest, ListsFiltersSearchesSortsAndCollapses) {
    // The expected times are written in the 24-hour clock, which this locale uses.
    const ScopedDisplayLocale clock24(QLocale(QLocale::English, QLocale::UnitedKingdom));
    c->notifier(distanceUnitProvider).set(DistanceUnit::meters);
    open(sessionA);
    ASSERT_TRUE(loaded());
    // Four players are enrolled, but the one of the other coach cannot be read and drops out,
    // leaving three. Of these only Ann has data.
    EXPECT_EQ(section->toggle()->countText(), "1 / 3 LOGGED");
    EXPECT_EQ(section->toggle()->countColor(), KvColor::ink);
    EXPECT_EQ(sectionRowNames(section), QStringList({"Ann Archer", "Ben Baker", "Cara Cole"}));

    const QStringList annTexts = sectionRowTexts(section, "Ann Archer");
    const QString annJoined = annTexts.join(QString());
    // Figures are set glyph by glyph (tabular): those are looked for in the row's whole text.
    for (const char* t : {"WING", "10:00 – 11:35 (1H 35M)", "DIST", "m", "TOP", "km/h", "SPRINTS", "PLAYER LOAD", "AU", "INTENSITY", "POD", "POD 9"})
        EXPECT_TRUE(annTexts.contains(QString::fromUtf8(t))) << t << " in " << annTexts.join("|").toStdString();
    for (const char* t : {"4523m", "30.6km/h", "SPRINTS4", "1234.0AU"}) EXPECT_TRUE(annJoined.contains(QString::fromUtf8(t))) << t;
    EXPECT_TRUE(annTexts.contains("AMBER")); // the intensity's pill
    // Ben has no data, so his badge can come from the pod assignment alone.
    EXPECT_EQ(section->rowOf("Ben Baker")->badge()->text, "POD 7");
    EXPECT_TRUE(sectionRowTexts(section, "Ben Baker").contains("CENTRE"));
    EXPECT_EQ(section->rowOf("Cara Cole")->badge()->text, "NO POD");
    snapshots("player_list_section_1400x900");
    window->resize(1024, 768);
    test::settle(4);
    snapshots("player_list_section_1024x768");

    // A change of unit rebuilds the rows.
    c->notifier(distanceUnitProvider).set(DistanceUnit::kilometers);
    test::settle(4);
    // 4523 / 1000 = 4.523, shown with two decimals.
    EXPECT_TRUE(sectionRowJoined(section, "Ann Archer").contains("4.52km"));

    // Clicks: data and a pod open the analytics.
    sectionClickRow(section, "Ann Archer");
    sectionClickRow(section, "Ben Baker");
    EXPECT_EQ(tapped, QStringList({sectionQ(playerA1), sectionQ(playerA2)}));

    // Lineup chips.
    const auto chip = [&](int i) { test::click(section->segments()[i]); };
    // Segment 1 holds the starters, 2 the subs and 0 everyone. Cara has no lineup and so appears
    // under 0 alone.
    chip(1);
    EXPECT_EQ(sectionRowNames(section), QStringList({"Ann Archer"}));
    EXPECT_TRUE(section->segments()[1]->isSelected());
    chip(2);
    EXPECT_EQ(sectionRowNames(section), QStringList({"Ben Baker"}));
    chip(0);
    EXPECT_EQ(sectionRowNames(section).size(), 3);

    // Search by own position only, then no match.
    QTest::keyClicks(section->searchField()->editor(), "wING");
    EXPECT_EQ(sectionRowNames(section), QStringList({"Ann Archer"}));
    section->searchField()->editor()->clear();
    // Ben's row shows Centre, his position in this session, but his own position is Prop, so
    // nobody matches.
    QTest::keyClicks(section->searchField()->editor(), "centre");
    EXPECT_TRUE(section->rows().isEmpty());
    EXPECT_TRUE(test::visibleLabelTexts(section).contains("NO MATCHING PLAYERS"));
    EXPECT_TRUE(test::visibleLabelTexts(section).contains("Try adjusting your search"));
    // With the old text selected, typing replaces it. The letter occurs in all three names, so the
    // full list returns while the search stays filled.
    section->searchField()->editor()->selectAll();
    QTest::keyClicks(section->searchField()->editor(), "a");
    EXPECT_EQ(sectionRowNames(section).size(), 3);

    // The sort menu by keyboard: Down to DISTANCE, Enter.
    PlayerListMenu* menu = section->openSortMenu();
    EXPECT_EQ(menu->keys(), QStringList({"name", "distance", "speed", "load"}));
    EXPECT_TRUE(menu->rowFor("name")->entry().current);
    EXPECT_FALSE(menu->rowFor("load")->entry().current);
    // No row is highlighted at first, so the first Down lands on "name" and the second on
    // "distance".
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(section->sortBy(), "distance");
    EXPECT_EQ(section->sortButton()->title(), "DISTANCE");

    // Collapsing keeps the header and its chips; expanding shows the same search and sort.
    test::click(section->toggle());
    EXPECT_TRUE(section->isCollapsed());
    // A collapsed section reports no rows, although its count still comes from the loaded data.
    EXPECT_TRUE(section->rows().isEmpty());
    EXPECT_FALSE(section->searchField()->isVisible());
    EXPECT_EQ(section->toggle()->countText(), "1 / 3 LOGGED");
    // The chip is changed while collapsed; the rows after expanding must reflect it.
    chip(2);
    EXPECT_TRUE(section->segments()[2]->isSelected());
    section->toggle()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(section->toggle(), Qt::Key_Return);
    EXPECT_FALSE(section->isCollapsed());
    EXPECT_EQ(section->searchField()->text(), "a");
    EXPECT_EQ(section->sortBy(), "distance");
    // Ben is the one sub, and his name also contains the "a" still in the search field.
    EXPECT_EQ(sectionRowNames(section), QStringList({"Ben Baker"}));
    // A chip that leaves nobody with an empty search says there are no players.
    section->searchField()->editor()->clear();
    QTest::keyClick(section->searchField()->editor(), Qt::Key_Backspace);
    c->notifier(distanceUnitProvider).set(DistanceUnit::meters);
    chip(1);
    // Cara is no starter, so under this chip her name finds nobody; emptying the query brings Ann
    // back.
    section->setSearchQuery("Cara");
    EXPECT_TRUE(test::visibleLabelTexts(section).contains("NO MATCHING PLAYERS"));
    section->setSearchQuery("");
    EXPECT_EQ(sectionRowNames(section), QStringList({"Ann Archer"}));
}

// Follows the focus from the search field over the sort button into the list, then checks that it
// survives a rebuild, that Return opens a player and that hovering offers the row menu.
TEST_F(PlayerListSectionTest, KeyboardReachesTheRowsAndTheirFocusOutlivesARebuild) {
    open(sessionA);
    ASSERT_TRUE(loaded());
    section->searchField()->editor()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), section->sortButton());
    QTest::keyClick(section->sortButton(), Qt::Key_Space);
    // The menu is a child of the widget that opened it, which makes it findable from the button.
    auto* menu = section->sortButton()->findChild<PlayerListMenu*>();
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_Escape);
    // Closing deletes the menu later, through the event loop, so the pointer can still be read
    // here.
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(section->sortBy(), "name");
    QApplication::setActiveWindow(window.get()); // the popup took the activation on this platform
    section->sortButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(section->sortButton(), Qt::Key_Tab);
    // Tab enters the list on its first row, Down moves to the next one.
    PlayerListView* list = section->listView();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), list);
    ASSERT_EQ(list->currentRow(), section->playerModel()->rowOfName("Ann Archer"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(list->currentRow(), section->playerModel()->rowOfName("Ben Baker"));

    // A rebuild (here a change of unit) keeps the focus on the same player's row.
    c->notifier(speedUnitProvider).set(SpeedUnit::ms);
    test::settle(4);
    EXPECT_TRUE(sectionRowTexts(section, "Ann Archer").contains("m/s"));
    // This asks the window for its own focus child, which does not depend on which window is
    // active.
    auto* ben = qobject_cast<PlayerListView*>(window->focusWidget());
    ASSERT_NE(ben, nullptr);
    EXPECT_EQ(ben, section->listView());
    EXPECT_EQ(ben->currentRow(), section->playerModel()->rowOfName("Ben Baker"));
    // Having the focus is not enough: a keyboard user must also still see the ring after the
    // rebuild.
    EXPECT_TRUE(ben->focusRingFlag());
    QTest::keyClick(ben, Qt::Key_Return);
    EXPECT_EQ(tapped, QStringList({sectionQ(playerA2)}));
    // Tab leaves the list.
    QTest::keyClick(ben, Qt::Key_Tab);
    // Arrows move between rows, so Tab is free to leave the list instead of going to the next row.
    EXPECT_NE(QApplication::focusWidget(), ben);

    // The quick-actions button shows while the pointer is over the row and opens the menu.
    const int benRow = section->playerModel()->rowOfName("Ben Baker");
    EXPECT_FALSE(ben->showsQuickActions(benRow));
    QTest::mouseMove(ben->viewport(), section->rowRect("Ben Baker").topLeft() + QPoint(20, 20));
    EXPECT_TRUE(ben->showsQuickActions(benRow));
    EXPECT_EQ(ben->quickActionsToolTip(), "Actions");
    // The pointer moves onto the button first, since the button shows only for the hovered row.
    QTest::mouseMove(ben->viewport(), ben->quickActionsRect(benRow).center());
    QTest::mouseClick(ben->viewport(), Qt::LeftButton, {}, ben->quickActionsRect(benRow).center());
    auto* rowMenu = ben->findChild<PlayerListMenu*>();
    ASSERT_NE(rowMenu, nullptr);
    EXPECT_TRUE(rowMenu->isVisible());
    EXPECT_EQ(rowMenu->keys().first(), "resync");
    rowMenu->close();
}

TEST_F(PlayerListSectionTest, AnEmptySessionSaysSoAndAMissingOneFails) {
    open(sessionB, 1024, 768);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(section->toggle()->countText(), "0 / 0 LOGGED");
    EXPECT_EQ(section->toggle()->countColor(), KvColor::inkMuted);
    EXPECT_TRUE(test::visibleLabelTexts(section).contains("NO PLAYERS"));
    EXPECT_TRUE(test::visibleLabelTexts(section).contains("Add players to track performance"));
    snapshots("player_list_section_empty_1024x768");

    // This is a pod's id and no session has it, so loading ends in the error state instead of an
    // empty list.
    open(podA);
    ASSERT_TRUE(sectionWaitFor([&] { return section->findChild<QWidget*>("playersError") != nullptr; }));
    EXPECT_NE(section->findChild<QWidget*>("playersErrorLine"), nullptr); // "UNABLE TO LOAD PLAYER DATA"
    EXPECT_FALSE(section->searchField()->isVisible());
    EXPECT_EQ(section->toggle()->countText(), "0 / 0 LOGGED");
}

// Runs twice, once with an answer and once with a failure, holding the data rows back each time so
// that the loading state can be checked without a race.
TEST_F(PlayerListSectionTest, HeldRowsShowTheEnrolmentCountThenTheListOrTheError) {
    for (const bool fail : {false, true}) {
        // The first round leaves the static gate open; without the reset the second would never be
        // held.
        sectionGate() = SectionGate{};
        section = nullptr;
        // The window goes before the container it refers to. A fresh container makes the provider
        // run again instead of handing out the first round's result.
        window.reset();
        c = std::make_unique<ProviderContainer>();
        c->overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>(
                                                      [s = store](Ref&) -> std::shared_ptr<PreferencesStore> { return s; },
                                                      Lifetime::keepAlive));
        // Only the data rows are held; the enrolments still come from the backend, which lets the
        // count appear early.
        c->overrideWith(sessionDataProvider(sectionQ(sessionA)), FutureProvider<std::vector<SessionDataModel>>(&sectionGatedRows));
        open(sessionA);
        // Every enrolment counts while the rows load, also the one without a readable player.
        ASSERT_TRUE(sectionWaitFor([&] { return section->toggle()->countText() == "0 / 4 LOGGED"; })) << section->toggle()->countText().toStdString();
        EXPECT_NE(section->findChild<QWidget*>("playersLoading"), nullptr);
        EXPECT_FALSE(section->searchField()->isVisible());
        // Both flags are set before the event loop runs again, so the coroutine cannot see the
        // gate open with an outdated fail.
        sectionGate().open = true;
        sectionGate().fail = fail;
        if (fail) {
            ASSERT_TRUE(sectionWaitFor([&] { return section->findChild<QWidget*>("playersError") != nullptr; }));
            // After a failure the count stays at the number of enrolments, since no player list
            // has replaced it.
            EXPECT_EQ(section->toggle()->countText(), "0 / 4 LOGGED");
            snapshots("player_list_section_error_1400x900");
        } else {
            ASSERT_TRUE(loaded());
            EXPECT_EQ(section->toggle()->countText(), "1 / 3 LOGGED");
        }
    }
}

// The actions build on each other in one open section: Ann changes lineup, Ben and Dee are
// removed, Ann loses her data, and the last write fails after signing out.
TEST_F(PlayerListSectionTest, RowActionsWriteTheBackendAndReport) {
    insertRow("session_players", {{"session_id", sessionA}, {"player_id", kSectionDee}, {"invited_at", "2026-03-01T08:04:00Z"}});
    // Dee is a second player with data, so removal with data can be tested while Ann's rows are
    // kept for the clearing step.
    insertRow("session_data", {{"session_id", sessionA}, {"player_id", kSectionDee}, {"full_or_drill", "FULL"}, {"total_distance_m", 100}});
    open(sessionA);
    ASSERT_TRUE(loaded());
    ASSERT_EQ(sectionRowNames(section).size(), 4);

    // Lineup.
    choose("Ann Archer", "set_sub");
    ASSERT_TRUE(sectionWaitFor([&] { return sectionSnack(window.get()) == "Marked Ann Archer as sub"; }));
    // The backend is read directly, so the check does not depend on what the list shows.
    EXPECT_EQ(enrolment(playerA1)["is_starter"], false);
    // The row follows after a reload of its own, so it is waited for separately; it may be missing
    // meanwhile, hence the check before the access.
    ASSERT_TRUE(sectionWaitFor([&] { return section->rowOf("Ann Archer") && section->rowOf("Ann Archer")->input().player.isStarter == false; }));
    EXPECT_EQ(section->rowOf("Ann Archer")->menuEntries().size(), 8); // starter, clear lineup, clear data, the rule
    choose("Ann Archer", "clear_lineup");
    ASSERT_TRUE(sectionWaitFor([&] { return sectionSnack(window.get()) == "Cleared Ann Archer’s lineup"; }));
    // Clearing writes null, not false, which would mean sub.
    EXPECT_TRUE(enrolment(playerA1)["is_starter"].is_null());

    // Removal asks first; Cancel keeps the player.
    choose("Ben Baker", "remove");
    KvDialog* dialog = nullptr;
    // The condition also stores the dialog it finds, so the pointer is ready once the wait
    // succeeds.
    ASSERT_TRUE(sectionWaitFor([&] { return (dialog = sectionDialog(window.get(), "confirmRemovePlayer")) != nullptr; }));
    EXPECT_EQ(dialog->shownTitle(), "REMOVE PLAYER?");
    EXPECT_TRUE(test::visibleLabelTexts(dialog).contains("This will remove Ben Baker from the session."));
    test::click(dialog->secondaryButton());
    test::settle(4);
    // Closing the dialog proves little by itself; the enrolment must still be in the backend.
    EXPECT_FALSE(enrolment(playerA2).is_null());
    choose("Ben Baker", "remove");
    ASSERT_TRUE(sectionWaitFor([&] { return (dialog = sectionDialog(window.get(), "confirmRemovePlayer")) != nullptr; }));
    snapshots("player_list_remove_dialog", dialog);
    test::click(dialog->primaryButton());
    ASSERT_TRUE(sectionWaitFor([&] { return sectionSnack(window.get()) == "Ben Baker removed from session"; }));
    EXPECT_TRUE(enrolment(playerA2).is_null());
    // Removing a player without data leaves the pod assignment active, unlike clearing data
    // further down.
    EXPECT_TRUE(adminRow("player_pod_assignments", kSectionBenPod, "unassigned_at")["unassigned_at"].is_null()); // the pod stays
    ASSERT_TRUE(sectionWaitFor([&] { return !section->rowOf("Ben Baker"); }));

    // A player with data: the text warns, the rows go first.
    choose("Dee Dunn", "remove");
    ASSERT_TRUE(sectionWaitFor([&] { return (dialog = sectionDialog(window.get(), "confirmRemovePlayer")) != nullptr; }));
    EXPECT_TRUE(test::visibleLabelTexts(dialog).contains(
        "This will remove Dee Dunn from the session and permanently delete their session data. This cannot be undone."));
    test::click(dialog->primaryButton());
    ASSERT_TRUE(sectionWaitFor([&] { return sectionSnack(window.get()) == "Dee Dunn removed from session"; }));
    EXPECT_EQ(dataRows(kSectionDee), 0u);
    EXPECT_TRUE(enrolment(kSectionDee).is_null());

    // Clearing data: rows deleted, the pod assignment ended, the player stays.
    choose("Ann Archer", "clear_data");
    ASSERT_TRUE(sectionWaitFor([&] { return (dialog = sectionDialog(window.get(), "confirmClearData")) != nullptr; }));
    EXPECT_EQ(dialog->shownTitle(), "CLEAR PLAYER DATA?");
    EXPECT_EQ(dialog->primaryButton()->label(), "Clear Data");
    // The confirmation goes by keyboard here, where the removals above used a click.
    QTest::keyClick(dialog->primaryButton(), Qt::Key_Return);
    ASSERT_TRUE(sectionWaitFor([&] { return sectionSnack(window.get()) == "Data cleared for Ann Archer"; }));
    EXPECT_EQ(dataRows(playerA1), 0u);
    // The assignment row remains and gets an end time, so it is looked up by id and not expected
    // to be gone.
    EXPECT_FALSE(adminRow("player_pod_assignments", kSectionAnnPod, "unassigned_at")["unassigned_at"].is_null());
    EXPECT_FALSE(enrolment(playerA1).is_null());
    // The badge follows once the pod list has reloaded, which may be after the notice.
    sectionWaitFor([&] {
        const auto row = section->rowOf("Ann Archer");
        return row && row->badge() && row->badge()->text == "NO POD";
    });
    ASSERT_TRUE(section->rowOf("Ann Archer") && section->rowOf("Ann Archer")->badge());
    EXPECT_EQ(section->rowOf("Ann Archer")->badge()->text, "NO POD");
    // Ben and Dee are gone, so Ann and Cara remain, and neither has data any more.
    EXPECT_EQ(section->toggle()->countText(), "0 / 2 LOGGED");

    // A failing write is reported with its text and changes nothing.
    signOut();
    choose("Cara Cole", "set_starter");
    ASSERT_TRUE(sectionWaitFor([&] { return sectionSnack(window.get()).startsWith("Failed to update lineup: "); }));
    EXPECT_EQ(SnackbarMessenger::of(window.get())->current()->type(), SnackbarType::error);
    // Cara never had a lineup, so a null here shows that the refused write left no trace.
    EXPECT_TRUE(enrolment(kSectionCara)["is_starter"].is_null());
}

} // namespace
} // namespace kv
