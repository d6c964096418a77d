// The player list's rules on their own: merge, sort, filter, the row's texts, its click and its
// menu, and the effective session position.
#include "app/pages/sessions/desktop/components/macos_player_list_section.h"
#include "app/pages/sessions/desktop/components/player_list_item.h"
#include "app/pages/sessions/desktop/components/player_list_view.h"
#include "app/pages/sessions/desktop/components/session_position_dialog.h"
#include "app/utils/date_text.h"
#include "app/utils/session_position.h"

#include "app/models/player_model.h"
#include "app/models/pod_model.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/testing/test_output.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace kv {
namespace {

std::shared_ptr<const PlayerModel> itemPlayer(const QString& id, const QString& first, const QString& last,
                                              std::optional<QString> position = std::nullopt) {
    Json row = {{"id", id.toStdString()}, {"first_name", first.toStdString()}, {"last_name", last.toStdString()}, {"is_managed", true}};
    // The key is left out when no position is given, so the model sees a missing position and not
    // an empty one.
    if (position) row["position"] = position->toStdString();
    return std::make_shared<const PlayerModel>(PlayerModel::fromMap(row));
}

SessionPlayerModel itemEnrolment(const QString& id, std::shared_ptr<const PlayerModel> player, std::optional<bool> starter = std::nullopt,
                                 std::optional<QString> position = std::nullopt) {
    SessionPlayerModel sp;
    sp.id = id;
    sp.player = std::move(player);
    // An enrolment without a player gets an empty player id. The merge test uses such a one to
    // show that it produces no row.
    sp.player_id = sp.player ? sp.player->id.value_or(QString()) : QString();
    sp.is_starter = starter;
    sp.position = std::move(position);
    return sp;
}

SessionDataModel itemRow(const QString& playerId, double distance, double speed = 0, double loadScore = 0) {
    // Metres and metres per second, the units in which the texts take their values.
    return SessionDataModel{.id = QStringLiteral("row-") + playerId, .player_id = playerId, .total_distance_m = distance,
                            .max_speed_ms = speed, .load_score = loadScore};
}

QStringList itemNames(const std::vector<MergedPlayer>& players) {
    // Keeps the order of the players, so one comparison checks who is listed and in which
    // sequence.
    QStringList out;
    for (const MergedPlayer& p : players) out << p.displayName;
    return out;
}

TEST(PlayerListMerge, JoinsRowsAndPodsAndSortsByEachKey) {
    auto adam = itemPlayer("p1", "adam", "");
    auto zoe = itemPlayer("p2", "Zoe", "");
    auto bea = itemPlayer("p3", "Bea", "");
    const std::vector<SessionPlayerModel> enrolled = {itemEnrolment("sp1", adam), itemEnrolment("sp2", zoe), itemEnrolment("sp3", bea),
                                                      itemEnrolment("sp4", nullptr)};
    // Zoe runs further but Bea carries the higher load score; a stranger's row adds nothing.
    const std::vector<SessionDataModel> rows = {itemRow("p2", 5000, 7, 10), itemRow("p3", 3000, 8, 90), itemRow("stranger", 9000, 9, 99),
                                                SessionDataModel{.total_distance_m = 1}};
    // Two assignments for the same player, handed over oldest first; the merge has to settle on
    // one of them.
    PlayerPodAssignmentModel first, second;
    first.id = "a1", first.player_id = "p1", first.pod_id = "podOld";
    second.id = "a2", second.player_id = "p1", second.pod_id = "podNew";
    // By name, "adam" comes last because capitals sort before small letters. The figures sort from
    // high to low: distance puts Zoe's 5000 before Bea's 3000, speed Bea's 8 before Zoe's 7, load
    // Bea's 90 before Zoe's 10. Adam has no data row and ends last in each. An unknown key is
    // expected to give the name order.
    const struct {
        QString sortBy;
        QStringList order;
    } cases[] = {
        {"name", {"Bea", "Zoe", "adam"}},
        {"distance", {"Zoe", "Bea", "adam"}},
        {"speed", {"Bea", "Zoe", "adam"}},
        {"load", {"Bea", "Zoe", "adam"}},
        {"other", {"Bea", "Zoe", "adam"}},
    };
    for (const auto& c : cases) {
        const auto merged = MacOSPlayerListSection::mergePlayers(enrolled, rows, c.sortBy, {first, second});
        EXPECT_EQ(itemNames(merged), c.order) << c.sortBy.toStdString();
    }
    const auto merged = MacOSPlayerListSection::mergePlayers(enrolled, rows, "name", {first, second});
    // Four enrolments give three rows, as sp4 has no player. This asserts instead of expecting
    // because the lines below index into the list, where 0 is Bea and 2 is adam.
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[2].podAssignment->pod_id, "podNew"); // the assignment made last wins
    EXPECT_EQ(merged[2].sessionPlayerId, "sp1");
    EXPECT_FALSE(merged[2].hasData());
    EXPECT_TRUE(merged[0].hasData());
}

TEST(PlayerListMerge, FiltersByLineupAndSearch) {
    // One starter, one sub and one player without a lineup. Ben's own position is Prop while his
    // position in this session is Wing, which lets the search cases tell the two apart.
    const std::vector<SessionPlayerModel> enrolled = {
        itemEnrolment("sp1", itemPlayer("p1", "Ann", "Archer", "Wing"), true),
        itemEnrolment("sp2", itemPlayer("p2", "Ben", "Baker", "Prop"), false, QStringLiteral("Wing")),
        itemEnrolment("sp3", itemPlayer("p3", "Cara", "Cole")),
    };
    const auto players = MacOSPlayerListSection::mergePlayers(enrolled, {}, "name", {});
    // Cara has no lineup, so she appears under all but in neither of the other two filters. The
    // query ignores case and matches inside a name: "ar" finds Archer and also Cara. Query and
    // lineup must both match, which is why "ben" among the starters finds nobody.
    const struct {
        QString query;
        LineupFilter lineup;
        QStringList shown;
    } cases[] = {
        {"", LineupFilter::all, {"Ann Archer", "Ben Baker", "Cara Cole"}},
        {"", LineupFilter::starters, {"Ann Archer"}},
        {"", LineupFilter::subs, {"Ben Baker"}},
        {"WING", LineupFilter::all, {"Ann Archer"}}, // Ben is a wing in this session only
        {"prop", LineupFilter::all, {"Ben Baker"}},
        {"ar", LineupFilter::all, {"Ann Archer", "Cara Cole"}},
        {" ann", LineupFilter::all, {}}, // not trimmed
        {"ben", LineupFilter::starters, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(itemNames(MacOSPlayerListSection::filterPlayers(players, c.query, c.lineup)), c.shown)
            << c.query.toStdString() << " " << toString(c.lineup).toStdString();
    EXPECT_EQ(MacOSPlayerListSection::sortLabel("load"), "Load score");
    // A key without a label of its own falls back to a general word.
    EXPECT_EQ(MacOSPlayerListSection::sortLabel("pace"), "Sort");
}

TEST(PlayerListItemTexts, FormatsCellsInitialsAndTheWindow) {
    using namespace PlayerListItemText;
    EXPECT_EQ(initials("Ann"), "A");
    // Three parts give two letters; the third part is not looked at.
    EXPECT_EQ(initials("ann marie archer"), "AM");
    EXPECT_EQ(initials("Ann  Archer"), "A"); // the second part is empty
    // 4523 m is 4.523 km, cut to two decimals by rounding.
    EXPECT_EQ(distance(4523, DistanceUnit::kilometers), "4.52");
    EXPECT_EQ(distance(4523, DistanceUnit::meters), "4523");
    EXPECT_EQ(distance(0, DistanceUnit::meters), std::nullopt);
    // 8.5 m/s times 3.6 is 30.6 km/h.
    EXPECT_EQ(speed(8.5, SpeedUnit::kmh), "30.6");
    EXPECT_EQ(speed(8.5, SpeedUnit::ms), "8.5");
    // Zero sprints leave the cell empty instead of showing a 0, as with the distance above.
    EXPECT_EQ(sprints(0), std::nullopt);
    EXPECT_EQ(sprints(4), "4");
    // Load has one decimal, rounded: 950.44 goes down to 950.4 and 12.66 up to 12.7. Large values
    // get no thousands separator.
    EXPECT_EQ(load(950.44), "950.4");
    EXPECT_EQ(load(12.66), "12.7");
    EXPECT_EQ(load(12345), "12345.0");
    EXPECT_EQ(load(std::nullopt), std::nullopt);
    EXPECT_EQ(intensity(QStringLiteral("  medium ")), "AMBER");
    EXPECT_EQ(intensity(QStringLiteral("High")), "RED");
    EXPECT_EQ(intensity(QStringLiteral("low")), "GREEN");
    EXPECT_EQ(intensity(QStringLiteral("orange")), std::nullopt);

    // The clock texts follow the display locale, so the test sets one with a 24-hour clock;
    // otherwise the expected strings would depend on the machine.
    const ScopedDisplayLocale clock24(QLocale(QLocale::English, QLocale::UnitedKingdom));
    SessionModel s;
    s.start_time = DateTime::local(2026, 3, 3, 10, 0, 0);
    s.end_time = s.start_time->add(Duration::fromMinutes(95));
    EXPECT_EQ(timeRange(s), QStringLiteral("10:00 – 11:35 (1H 35M)"));
    // With 100 minutes, one percent of the session is one minute, which makes the segment cases
    // easy to follow.
    s.end_time = s.start_time->add(Duration::fromMinutes(100));
    SegmentModel a, b;
    a.start = 10, a.end = 40;
    b.start = 30, b.end = 60;
    s.session_segments = std::vector<SegmentModel>{a, b};
    // The segments overlap and are joined into 10 to 60 percent: ten past ten until eleven, 50
    // minutes.
    EXPECT_EQ(timeRange(s), QStringLiteral("10:10 – 11:00 (50M)"));

    // A player's own recording gives his window; another player's segments say nothing of it.
    const auto row = [](const char* start, const char* end) {
        // Builds a data row that carries nothing but a recorded start and end in its metrics.
        return SessionDataModel{.id = "r", .detailed_metrics = Json{{"provider", "korvane"}, {"start_time", start}, {"end_time", end}}};
    };
    const SessionDataModel twoMinutes = row("2026-03-03T10:20:00.000", "2026-03-03T10:22:00.000");
    // The segments are still set here, yet the recording wins over them.
    EXPECT_EQ(timeRange(s, &twoMinutes, QStringLiteral("p1")), QStringLiteral("10:20 – 10:22 (2M)"));
    // Its length in minutes rounded to the nearest, as everywhere else.
    const SessionDataModel shortFile = row("2026-03-03T17:10:00.000", "2026-03-03T17:11:59.000");
    // 119 seconds round to two minutes, while the end time itself is cut to 17:11.
    EXPECT_EQ(timeRange(s, &shortFile, QStringLiteral("p1")), QStringLiteral("17:10 – 17:11 (2M)"));
    const SessionDataModel tenMinutes = row("2026-03-03T17:00:00.000", "2026-03-03T17:09:59.900");
    // The same at the next step: 9 minutes 59.9 seconds read as ten minutes beside an end of
    // 17:09.
    EXPECT_EQ(timeRange(s, &tenMinutes, QStringLiteral("p1")), QStringLiteral("17:00 – 17:09 (10M)"));
    // Two rows without a usable window: this one spans half a second, the next one has a duration
    // but no start or end. Both must fall back to the session's segments.
    const SessionDataModel noWindow = row("2026-03-03T10:20:00.000", "2026-03-03T10:20:00.500");
    const SessionDataModel imported{.id = "r", .detailed_metrics = Json{{"provider", "statsports"}, {"duration_seconds", 4200}}};
    EXPECT_EQ(timeRange(s, &noWindow, QStringLiteral("p1")), QStringLiteral("10:10 – 11:00 (50M)"));
    EXPECT_EQ(timeRange(s, &imported, QStringLiteral("p1")), QStringLiteral("10:10 – 11:00 (50M)"));
    s.session_segments->at(0).player_id = QStringLiteral("p2");
    // The first segment now belongs to p2, so p1 is left with 30 to 60 percent.
    EXPECT_EQ(timeRange(s, &imported, QStringLiteral("p1")), QStringLiteral("10:30 – 11:00 (30M)"));
    s.session_segments->at(1).player_id = QStringLiteral("p2");
    // No segment counts for p1 any more, so the whole session is shown: 10:00 plus 100 minutes.
    EXPECT_EQ(timeRange(s, &imported, QStringLiteral("p1")), QStringLiteral("10:00 – 11:40 (1H 40M)"));
    // For p2 both segments are his own and the joined window is back.
    EXPECT_EQ(timeRange(s, &imported, QStringLiteral("p2")), QStringLiteral("10:10 – 11:00 (50M)"));
    // One millisecond below the shortest session that still gives a window.
    s.end_time = s.start_time->add(Duration::fromMilliseconds(999));
    EXPECT_EQ(timeRange(s), std::nullopt);
    s.end_time.reset();
    // A session still without an end has no length to take percentages of.
    EXPECT_EQ(timeRange(s), std::nullopt);
}

TEST(PlayerListItemTexts, EffectivePositionPrefersTheRowThenTheEnrolment) {
    const std::optional<QString> none;
    // The columns follow the argument order of the function: row, own, enrolment. The second case
    // shows the ranking, where Centre from the enrolment beats the player's own Prop. In the last
    // case an empty own position comes back as empty and not as none, so callers have to test for
    // text as well.
    const struct {
        std::optional<QString> row, own, enrolment, expected;
    } cases[] = {
        {"Wing", "Prop", "Centre", "Wing"}, {"", "Prop", "Centre", "Centre"}, {"", "Prop", "", "Prop"},
        {none, none, none, none},           {none, "", none, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(effectiveSessionPosition(c.row, c.own, c.enrolment), c.expected);

    auto pos = [](const char* position, std::optional<QString> sport) {
        SportPositionModel p;
        p.position = QString::fromUtf8(position);
        p.sportName = std::move(sport);
        return p;
    };
    // The list holds a position without a sport, one without a name and Prop twice for the same
    // sport.
    const std::vector<SportPositionModel> all = {pos("wing", "rugby"), pos("Prop", "rugby"), pos("Keeper", "soccer"), pos("Captain", none),
                                                 pos("", "rugby"), pos("Prop", "rugby")};
    // Captain has no sport and is offered for any of them. The nameless entry is dropped, the
    // repeated one is listed once and the result is sorted.
    EXPECT_EQ(offeredSessionPositions(all, QStringLiteral("rugby")), QStringList({"Captain", "Prop", "wing"}));
    // The sport is compared with its case: "Rugby" does not match "rugby", which leaves the
    // position without a sport.
    EXPECT_EQ(offeredSessionPositions(all, QStringLiteral("Rugby")), QStringList({"Captain"}));
    // Without a sport nothing is filtered out, so Keeper joins the list.
    EXPECT_EQ(offeredSessionPositions(all, none), QStringList({"Captain", "Keeper", "Prop", "wing"}));
}

// A list of rows with the given states, in a themed window.
struct ItemRowHost {
    // The manager, the model and the view are children of the window and are destroyed with it;
    // the plain pointers below are valid as long as the host lives.
    explicit ItemRowHost(std::vector<PlayerListItemInput> rows, int width = 1000) : window(std::make_unique<QWidget>()) {
        manager = new ThemeManager(window.get(), ThemeMode::dark);
        model = new PlayerListModel(window.get());
        model->setRows(std::move(rows));
        view = new PlayerListView(window.get());
        view->setPlayerModel(model);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(view);
        column->addStretch(1);
        // The height follows the rows but never falls below 64, which keeps the tests' click
        // points at y 30 inside the window.
        window->resize(width, std::max(64, view->sizeHint().height()));
        window->show();
        // Key handling depends on focus, and focus on an active window. The events are then
        // processed so that showing and layout are done before a test clicks.
        QApplication::setActiveWindow(window.get());
        QCoreApplication::processEvents();
    }
    explicit ItemRowHost(PlayerListItemInput in) : ItemRowHost(std::vector<PlayerListItemInput>{std::move(in)}) {}
    // Refers into the model, so take it again after a call that replaces the row.
    const PlayerListItem& row() const { return model->item(0); }
    // Qt delivers the mouse events of a scrolling view to its viewport, so clicks and the cursor
    // are tested there and not on the view.
    QWidget* surface() const { return view->viewport(); }
    std::unique_ptr<QWidget> window;
    ThemeManager* manager;
    PlayerListModel* model;
    PlayerListView* view;
};

// The ids are the same for each call. Tests that look up rows by player have to set their own, as
// the sync step test does.
MergedPlayer itemMerged(bool data, bool pod, std::optional<bool> starter = std::nullopt) {
    MergedPlayer m{.playerId = "p1", .sessionPlayerId = "sp1", .displayName = "Ann Archer", .isStarter = starter};
    if (data) m.sessionData = itemRow("p1", 4523);
    if (pod) {
        // The assignment gets a pod id but no pod record, the case in which the badge reads
        // ASSIGNED.
        PlayerPodAssignmentModel a;
        a.id = "a1", a.player_id = "p1", a.pod_id = "pod1";
        m.podAssignment = a;
    }
    return m;
}

TEST(PlayerListItemRow, ClickAndBadgeFollowTheState) {
    const SyncProgress running{.stage = SyncStage::processing, .progress = 0.4};
    const SyncProgress done{.stage = SyncStage::complete, .progress = 1};
    const SyncProgress failed{.stage = SyncStage::error, .error = "boom"};
    using A = PlayerListItem::PrimaryAction;
    // Each case names one state and the three things that follow from it. "failed" has no pod, so
    // its click syncs again; with a pod it would be a tap. "synced" has finished without data and
    // waits under LOADING... . The apply cases have data, which proves that their badge goes
    // before the metrics, and "applied" shows that a completed apply leaves none.
    const struct {
        const char* name;
        bool data, pod, syncing, synced;
        std::optional<SyncProgress> progress;
        std::optional<SegmentApplyStatus> apply;
        A action;
        QString badge; // "" for none
        bool progressShown;
    } cases[] = {
        {"fresh", false, false, false, false, std::nullopt, std::nullopt, A::sync, "NO POD", false},
        {"pod", false, true, false, false, std::nullopt, std::nullopt, A::tap, "ASSIGNED", false},
        {"data", true, false, false, false, std::nullopt, std::nullopt, A::tap, "", false},
        {"syncing", false, false, true, false, running, std::nullopt, A::none, "", true},
        {"synced", false, false, false, true, done, std::nullopt, A::tap, "LOADING...", false},
        {"failed", false, false, false, false, failed, std::nullopt, A::sync, "SYNC FAILED", false},
        {"applying", true, false, false, false, std::nullopt, SegmentApplyStatus::processing, A::tap, "APPLYING...", false},
        {"applyFailed", true, false, false, false, std::nullopt, SegmentApplyStatus::error, A::tap, "APPLY FAILED", false},
        {"applied", true, false, false, false, std::nullopt, SegmentApplyStatus::completed, A::tap, "", false},
    };
    for (const auto& c : cases) {
        PlayerListItemInput in{.player = itemMerged(c.data, c.pod), .syncProgress = c.progress, .isSyncing = c.syncing, .isSynced = c.synced};
        if (c.apply) in.segmentApplyState = PlayerSegmentApplyState{.status = *c.apply};
        // A new window for each case, so no cursor or signal is carried over from the one before.
        ItemRowHost host(in);
        const PlayerListItem& row = host.row();
        EXPECT_EQ(row.primaryAction(), c.action) << c.name;
        EXPECT_EQ(row.badge() ? row.badge()->text : QString(), c.badge) << c.name;
        EXPECT_EQ(row.showsSyncProgress(), c.progressShown) << c.name;
        // Metrics are what remains when there is neither a badge nor progress.
        EXPECT_EQ(row.showsMetrics(), c.badge.isEmpty() && !c.progressShown) << c.name;
        QSignalSpy taps(host.view, &PlayerListView::tapped), syncs(host.view, &PlayerListView::syncRequested);
        // The point lies in the body of the single row. At most one of the two signals may fire,
        // and neither while syncing.
        QTest::mouseClick(host.surface(), Qt::LeftButton, {}, QPoint(200, 30));
        EXPECT_EQ(taps.size(), c.action == A::tap ? 1 : 0) << c.name;
        EXPECT_EQ(syncs.size(), c.action == A::sync ? 1 : 0) << c.name;
        // The cursor has to agree with the click: a hand where it does something, an arrow where
        // it does not.
        EXPECT_EQ(host.surface()->cursor().shape(), c.action == A::none ? Qt::ArrowCursor : Qt::PointingHandCursor) << c.name;
    }
    // A named pod shows its name.
    MergedPlayer named = itemMerged(false, true);
    PodModel pod;
    pod.name = "Pod 7";
    // The assignment holds its pod as a shared constant record, so the name must be set before it
    // is wrapped.
    named.podAssignment->pod = std::make_shared<const PodModel>(pod);
    ItemRowHost host(PlayerListItemInput{.player = named});
    EXPECT_EQ(host.row().badge()->text, "POD 7");
    EXPECT_EQ(host.row().badge()->tone, KvColor::blue);
}

TEST(PlayerListItemRow, MenuFollowsLineupAndDataAndMapsEachKey) {
    // A set lineup offers the opposite role and its removal. An unset one offers both roles and
    // nothing to clear. Clear Data appears in the third case, the one with data.
    const struct {
        std::optional<bool> starter;
        bool data;
        QStringList keys;
    } cases[] = {
        {true, false, {"resync", "reassign", "set_position", "set_sub", "clear_lineup", "remove"}},
        {false, false, {"resync", "reassign", "set_position", "set_starter", "clear_lineup", "remove"}},
        {std::nullopt, true, {"resync", "reassign", "set_position", "set_starter", "set_sub", "clear_data", "remove"}},
    };
    for (const auto& c : cases) {
        ItemRowHost host(PlayerListItemInput{.player = itemMerged(c.data, false, c.starter), .isSyncing = true, .canClearData = c.data});
        // A secondary click opens the menu also while syncing.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(100, 30), host.surface()->mapToGlobal(QPoint(100, 30)));
        // sendEvent returns after the event has been handled, so the menu already exists when it
        // is looked up on the next line.
        QCoreApplication::sendEvent(host.surface(), &event);
        auto* menu = host.window->findChild<PlayerListMenu*>();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->keys(), c.keys);
        // The divider has no key and does not count as a row, so both numbers agree.
        EXPECT_EQ(menu->rows().size(), c.keys.size());
        if (c.data) {
            const KvTokens& t = KvTokens::of(host.view);
            // The label is not the plain red but the shade that the tokens derive for reading on
            // the menu's surface.
            EXPECT_EQ(menu->rowFor("clear_data")->labelColor(), t.readable(t.red, t.surface));
        }
        // A guarded pointer turns null when the menu is deleted, which the check below relies on.
        QPointer<PlayerListMenu> open(menu);
        QSignalSpy lineup(host.view, &PlayerListView::setLineupRequested);
        QTest::keyClick(menu, Qt::Key_Escape);
        // A deferred deletion normally waits for the event loop to take over again. The test never
        // returns to it here, so the deletion is carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Closing the menu without a choice must not ask for a lineup change.
        EXPECT_TRUE(lineup.isEmpty());
        EXPECT_TRUE(open.isNull()); // Escape closed it
    }
    ItemRowHost host(PlayerListItemInput{.player = itemMerged(true, false), .canClearData = true});
    PlayerListView* row = host.view;
    QSignalSpy sync(row, &PlayerListView::syncRequested), reassign(row, &PlayerListView::reassignPodRequested),
        position(row, &PlayerListView::setPositionRequested), lineup(row, &PlayerListView::setLineupRequested),
        clear(row, &PlayerListView::clearDataRequested), remove(row, &PlayerListView::removeRequested);
    // The keys go straight to the view, including clear_lineup, which this row's own menu would
    // not offer. The unknown key at the end must raise none of the signals, as the counts below
    // confirm.
    for (const char* key : {"resync", "reassign", "set_position", "set_starter", "set_sub", "clear_lineup", "clear_data", "remove", "other"})
        row->handleMenuAction(0, QString::fromLatin1(key));
    EXPECT_EQ(sync.size(), 1);
    EXPECT_EQ(reassign.size(), 1);
    EXPECT_EQ(position.size(), 1);
    EXPECT_EQ(clear.size(), 1);
    EXPECT_EQ(remove.size(), 1);
    // The three lineup keys share one signal and arrive in the order of the loop. Its second
    // argument tells them apart: true for starter, false for sub, none for clearing.
    ASSERT_EQ(lineup.size(), 3);
    EXPECT_EQ(lineup[0][1].value<std::optional<bool>>(), std::optional<bool>(true));
    EXPECT_EQ(lineup[1][1].value<std::optional<bool>>(), std::optional<bool>(false));
    EXPECT_EQ(lineup[2][1].value<std::optional<bool>>(), std::nullopt);

    // Keyboard: the menu key opens the menu, Down and Enter choose its first entry.
    row->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row, Qt::Key_Menu);
    auto* menu = host.window->findChild<PlayerListMenu*>();
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    // The first entry is Resync, so the count goes from one to two.
    EXPECT_EQ(sync.size(), 2);
    // Enter on the row runs its primary action.
    QSignalSpy taps(row, &PlayerListView::tapped);
    QTest::keyClick(row, Qt::Key_Return);
    // The row has data, so its primary action is a tap and not a sync.
    EXPECT_EQ(taps.size(), 1);
}

// A sync's progress repaints the player's row alone; arrows and Enter open a player.
TEST(PlayerListItemRow, ASyncStepChangesOneRowAndTheArrowsReachEveryRow) {
    // Ben has neither data nor a pod. That matters below: such a row can compare equal to its
    // replacement, while a row with data is reported as changed each time.
    MergedPlayer ben = itemMerged(false, false);
    ben.playerId = "p2", ben.displayName = "Ben Baker";
    MergedPlayer cara = itemMerged(true, false);
    cara.playerId = "p3", cara.displayName = "Cara Cole";
    ItemRowHost host({{.player = itemMerged(true, false)}, {.player = ben}, {.player = cara}});
    // The spies start after the host has filled the model, so the first filling is not counted.
    QSignalSpy changed(host.model, &QAbstractItemModel::dataChanged), reset(host.model, &QAbstractItemModel::modelReset),
        layout(host.model, &QAbstractItemModel::layoutChanged);
    // Kept to show that the steps on Ben's row do not move the row beneath it.
    const QRect caraBefore = host.view->rowRect(2);
    host.model->setSyncState("p2", SyncProgress{.stage = SyncStage::uploading, .progress = 0.3}, true, false);
    host.model->setSyncState("p2", SyncProgress{.stage = SyncStage::uploading, .progress = 0.6}, true, false);
    host.model->setSyncState("p2", SyncProgress{.stage = SyncStage::uploading, .progress = 0.6}, true, false); // no change
    // Three calls give two signals, because the third repeats the second: same stage, same 0.6.
    ASSERT_EQ(changed.size(), 2);
    for (const auto& signal : changed) {
        // The first and last index of the changed range are both Ben's row, so its neighbours are
        // not repainted.
        EXPECT_EQ(signal[0].toModelIndex().row(), 1);
        EXPECT_EQ(signal[1].toModelIndex().row(), 1);
    }
    // A sync step must not be reported as a reset or a new layout, as either would concern the
    // whole list.
    EXPECT_TRUE(reset.isEmpty());
    EXPECT_TRUE(layout.isEmpty());
    EXPECT_TRUE(host.model->item(1).showsSyncProgress());
    EXPECT_EQ(host.model->data(host.model->index(1), PlayerListModel::syncProgressRole).toDouble(), 0.6);
    EXPECT_EQ(host.view->rowRect(2), caraBefore);
    // The same players again: their rows change, the list is not reset.
    host.model->setRows({{.player = itemMerged(true, false)}, {.player = ben}, {.player = cara, .distanceUnit = DistanceUnit::kilometers}});
    // Same ids in the same order, so the rows are updated in place even though Cara's unit
    // differs.
    EXPECT_TRUE(reset.isEmpty());

    QSignalSpy taps(host.view, &PlayerListView::tapped), syncs(host.view, &PlayerListView::syncRequested);
    host.view->setFocus(Qt::TabFocusReason);
    QFocusEvent tabIn(QEvent::FocusIn, Qt::TabFocusReason); // as Tab brings it, whether the window is active or not
    QCoreApplication::sendEvent(host.view, &tabIn);
    EXPECT_EQ(host.view->currentRow(), 0); // Tab enters on the first row
    EXPECT_TRUE(host.view->focusRingFlag()); // the keyboard brought the focus: the ring shows
    QTest::keyClick(host.view, Qt::Key_Down);
    QTest::keyClick(host.view, Qt::Key_Down);
    EXPECT_EQ(host.view->currentRow(), 2);
    QTest::keyClick(host.view, Qt::Key_Down); // stays on the last row
    QTest::keyClick(host.view, Qt::Key_Return);
    // Two steps down reach row 2 and the third has no effect. The signal's first argument is the
    // row number.
    ASSERT_EQ(taps.size(), 1);
    EXPECT_EQ(taps[0][0].toInt(), 2);
    QTest::keyClick(host.view, Qt::Key_Up);
    // The list set above gave Ben an input without progress, so he is no longer syncing. With
    // neither data nor pod his primary action is a sync. This is the keypad's Enter; the line
    // before last used Return.
    QTest::keyClick(host.view, Qt::Key_Enter); // Ben's own row starts his sync
    EXPECT_EQ(syncs.size(), 1);
    // The row asked for is still the current one, which proves that the sync was requested for
    // Ben.
    EXPECT_EQ(host.model->data(host.model->index(host.view->currentRow()), PlayerListModel::nameRole).toString(), "Ben Baker");
}

TEST(PlayerListItemRow, EveryDisplayOfTheStatusColumnReadsInBothThemes) {
    // Has an intensity in small letters and a distance of exactly 0, so filled and empty metric
    // cells stand side by side in one row.
    MergedPlayer sparse = itemMerged(true, false);
    sparse.sessionData->session_intensity = "red";
    sparse.sessionData->hsr_distance_m = 0;
    // One row for each display: progress with a fraction, progress without one, failed sync,
    // waiting for data, applying, failed apply, assigned pod and metrics. They share one player
    // id, which is fine here because no row is looked up by player.
    ItemRowHost host({{.player = itemMerged(false, false), .syncProgress = SyncProgress{.stage = SyncStage::uploading, .progress = 0.6}, .isSyncing = true},
                      {.player = itemMerged(false, false), .syncProgress = SyncProgress{.stage = SyncStage::loading}, .isSyncing = true},
                      {.player = itemMerged(false, false), .syncProgress = SyncProgress{.stage = SyncStage::error, .error = "x"}},
                      {.player = itemMerged(false, false), .syncProgress = SyncProgress{.stage = SyncStage::complete, .progress = 1}, .isSynced = true},
                      {.player = itemMerged(true, false), .segmentApplyState = PlayerSegmentApplyState{.status = SegmentApplyStatus::processing}},
                      {.player = itemMerged(true, false), .segmentApplyState = PlayerSegmentApplyState{.status = SegmentApplyStatus::error}},
                      {.player = itemMerged(false, true)},
                      {.player = sparse, .distanceUnit = DistanceUnit::kilometers}},
                     1024);
    // Replaces the height that the host took from its rows, so that the picture has a fixed size.
    host.window->resize(1024, 768);
    QCoreApplication::processEvents();
    for (const QString& theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
        host.manager->setMode(theme == QStringLiteral("dark") ? ThemeMode::dark : ThemeMode::light);
        // Moves the theme change to its end. Without this the picture would catch colours halfway
        // between the two themes.
        host.manager->animation()->setCurrentTime(ThemeManager::kAnimationMs);
        QCoreApplication::processEvents();
        // The theme is part of the name, so the light picture does not replace the dark one.
        test::saveSnapshot(host.window.get(), QStringLiteral("player_list_rows_1024x768_") + theme);
    }
}

} // namespace
} // namespace kv
