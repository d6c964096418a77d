/*
 * Exercises the pod assignment sheet at two levels: one test calls its rules directly on a sheet
 * that is not shown, the others work a shown sheet by clicks and calls. Those seed rows through
 * the fixture, let open() wait until the sheet has loaded and come to rest, change the pairs, and
 * then save. Results are read from the widgets, from the current snack bar message and from the
 * rows in player_pod_assignments. Saving and dialogs run as spawned tasks, so a test has to wait
 * for the top overlay route to change before it checks what they did.
 */
#include "app/pages/sessions/sheets/assign_pods_sheet.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_button.h"
#include "app/components/kv_label.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/player_model.h"
#include "app/providers/auth_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/services/session_data_test_support.h"
#include "platform/base/clock.h"
#include "platform/base/task_guard.h"

#include <gtest/gtest.h>

#include <QVariantAnimation>

#include <QResizeEvent>
#include <QTest>

namespace kv {
namespace {

QString assignPodsTestText(const std::string& s) { return QString::fromStdString(s); }

// The id doubles as the name, so expected pairs can be written with readable ids. A null battery
// stands for an unknown charge, which is not the same as 0.
PodModel assignPodsTestPod(const QString& id, std::optional<int64_t> battery, const QString& status = QStringLiteral("active")) {
    PodModel p;
    p.id = id;
    p.name = id;
    p.batteryPercentage = battery;
    p.status = status;
    return p;
}

// The id is set both on the session entry and on the player record, because the sheet reads both:
// a card finds its player by player_id, while the list of players without pods goes by the
// record's own id.
SessionPlayerModel assignPodsTestPlayer(const QString& id) {
    SessionPlayerModel sp;
    sp.player_id = id;
    auto player = std::make_shared<PlayerModel>();
    player->id = id;
    sp.player = player;
    return sp;
}

class AssignPodsSheetTest : public test::SessionBackendTest {
protected:
    void SetUp() override {
        // The base fixture comes first, since seed() and the coach id used below belong to it.
        SessionBackendTest::SetUp();
        // Time stands at 16:00 UTC, one hour after the last_battery_update that pod() writes, so
        // the age of a reading is the same on every run.
        Clock::setInstance(std::make_shared<FixedClock>(DateTime::utc(2024, 5, 18, 16)));
        // The empty where matches every row, so all players the fixture created become managed
        // before a sheet reads them.
        seed("mutation { update_players(where: {}, _set: {is_managed: true}) { affected_rows } }");
        UserModel u;
        u.id = assignPodsTestText(coach);
        // The signed-in user is the same coach that pod() writes as coach_user_id, so the seeded
        // pods are this user's own.
        container.notifier(userStateProvider).set(u);
        window = std::make_unique<test::Window>(1400, 900);
    }
    void TearDown() override {
        // The window goes first, while the fixed clock and the backend that its widgets work with
        // are still in place.
        window.reset();
        Clock::setInstance(nullptr);
        SessionBackendTest::TearDown();
    }
    // Returns what insert() gives back, which the tests use as the pod's id. Without a battery
    // value the key is left out of the insert altogether.
    std::string pod(const std::string& name, std::optional<int> battery, const std::string& status = "active") {
        Json o = {{"name", name}, {"status", status}, {"coach_user_id", coach}, {"last_battery_update", "2024-05-18T15:00:00Z"}};
        if (battery) o["battery_percentage"] = *battery;
        return insert("pod", o);
    }
    // The sheet shown as the player list shows it, once its data are there.
    AssignPodsSheet* open(std::optional<std::set<QString>> preselected = std::nullopt, QString hint = {}) {
        auto* sheet = new AssignPodsSheet(container, assignPodsTestText(session), std::move(preselected), std::move(hint));
        // Spawned and not awaited, because the test has to go on working while the sheet is up.
        spawn(AssignPodsSheet::showModal(window->get(), sheet), "test.showModal");
        // The strip exists only when the body was built from a loaded session and loaded pods. The
        // loading and error views leave it null, so a sheet that failed to load does not pass this
        // wait.
        EXPECT_TRUE(test::waitUntil([&] { return sheet->toolStrip() != nullptr && !sheet->isLoading(); }));
        // Snapshots show the sheet where it rests, not on its way in.
        EXPECT_TRUE(test::waitUntil([&] {
            const OverlayRoute* route = OverlayRoute::of(sheet);
            // A missing route or a missing animation counts as not yet at rest, so the wait goes
            // on instead of passing too early.
            const auto* enter = route ? route->findChild<QVariantAnimation*>() : nullptr;
            return enter && enter->state() == QAbstractAnimation::Stopped;
        }));
        return sheet;
    }
    // Gives an empty string when no snack bar is up, so a comparison with an expected text fails
    // cleanly.
    QString message() const {
        KvSnackBar* bar = SnackbarMessenger::of(window->get())->current();
        return bar ? bar->message() : QString();
    }
    OverlayRoute* topRoute() const {
        // The list is walked from its end to find the topmost route. Null entries and routes that
        // are already closed but still listed are passed over, so a null result means nothing is
        // open any more, which the tests take as the end of a save.
        const QList<OverlayRoute*> r = OverlayHost::of(window->get())->routes();
        for (auto it = r.rbegin(); it != r.rend(); ++it)
            if (*it && !(*it)->isClosed()) return *it;
        return nullptr;
    }
    // A missing label and an empty one both give an empty string. Where absence itself matters,
    // the tests ask findChild directly.
    static QString labelText(QWidget* root, const QString& name) {
        auto* l = root->findChild<KvLabel*>(name);
        return l ? l->text() : QString();
    }
    // Looked up afresh for each use, because every rebuild of the sheet replaces the action row
    // and with it this button.
    static KvButton* saveButton(QWidget* sheet) { return sheet->findChild<KvButton*>(QStringLiteral("saveAssignments")); }
    // Ended assignments keep their row and get an unassigned_at, so only rows where it is null
    // count as current.
    int64_t activeAssignments() {
        return count("player_pod_assignments", {{"session_id", {{"_eq", session}}}, {"unassigned_at", {{"_is_null", true}}}});
    }

    // Members are destroyed in reverse order, so the container outlives the window and the widgets
    // that read from it.
    ProviderContainer container;
    std::unique_ptr<test::Window> window;
};

// Smart Assign takes only connected pods with at least 30 % battery, best score first, pods with
// unknown battery after every known one, for the players without a pod in session order.
TEST_F(AssignPodsSheetTest, SmartAssignRules) {
    // Pods and players are handed to smartAssign as arguments, so nothing has to be loaded or
    // awaited here.
    AssignPodsSheet sheet(container, assignPodsTestText(session), std::nullopt, {});
    const auto players = std::vector<SessionPlayerModel>{assignPodsTestPlayer("p1"), assignPodsTestPlayer("p2"),
                                                         assignPodsTestPlayer("p3")};
    struct Case {
        const char* name;
        std::vector<PodModel> pods;
        AssignPodsPairs expected; // player -> pod
    };
    // The first case lists its pods worst first, so p1 getting b90 proves sorting and not input
    // order. In the second, b30 is the only pod left for three players, and p2 and p3 stay without
    // one.
    const Case cases[] = {
        {"by battery, unknown last",
         {assignPodsTestPod("unknown", std::nullopt), assignPodsTestPod("b50", 50), assignPodsTestPod("b90", 90)},
         {{"p1", "b90"}, {"p2", "b50"}, {"p3", "unknown"}}},
        {"30 % taken, 29 % and stale or inactive pods not",
         {assignPodsTestPod("b29", 29), assignPodsTestPod("b30", 30), assignPodsTestPod("off", 95, QStringLiteral("inactive"))},
         {{"p1", "b30"}}},
        {"no pods", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One sheet serves all cases. Without clearing, the three pairs of the first case would
        // leave no free player for the second.
        sheet.clearAllAssignments();
        sheet.smartAssign(c.pods, players);
        EXPECT_EQ(sheet.playerToPod(), c.expected);
    }
    // Everyone has a pod already: nothing changes.
    sheet.smartAssign(cases[0].pods, players);
    // The loop ended with an empty sheet, so the call before this one gives all three players a
    // pod. b80 would beat b50, yet existing pairs are not improved.
    sheet.smartAssign({assignPodsTestPod("b80", 80)}, players);
    EXPECT_EQ(sheet.playerToPod(), cases[0].expected);
    // With 40 % the score is 40 above that of an unknown battery: 190 against 150. At 10 % it
    // drops to 60, so a nearly flat pod ranks behind one whose charge is unknown.
    EXPECT_EQ(AssignPodsSheet::calculatePodScore(assignPodsTestPod("x", 40)), 190);
    EXPECT_EQ(AssignPodsSheet::calculatePodScore(assignPodsTestPod("x", std::nullopt)), 150);
    EXPECT_EQ(AssignPodsSheet::calculatePodScore(assignPodsTestPod("x", 10)), 60);
}

// In the shown sheet: Smart Assign fills both players, the counts follow, a second run finds
// nothing, Save writes both pairs in one go and closes with the count.
TEST_F(AssignPodsSheetTest, SmartAssignThenSaveWritesThePairs) {
    const std::string p90 = pod("POD 90", 90), p50 = pod("POD 50", 50);
    pod("POD 20", 20);
    // Preselecting playerB does not narrow the list or change the order: both players are counted
    // below, and playerA still gets the stronger pod.
    AssignPodsSheet* sheet = open(std::set<QString>{assignPodsTestText(playerB)}, QStringLiteral("Multiple players have jersey #4 — pick one"));
    ASSERT_TRUE(test::waitUntil([&] { return sheet->podCard(assignPodsTestText(p90)) != nullptr; }));
    EXPECT_EQ(labelText(sheet, QStringLiteral("assignedCountText")), QStringLiteral("0 / 2 assigned"));
    EXPECT_EQ(labelText(sheet, QStringLiteral("hintText")), QStringLiteral("Multiple players have jersey #4 — pick one"));
    EXPECT_EQ(labelText(sheet, QStringLiteral("playersWithoutPodsTitle")), QStringLiteral("Players without pods (2)"));
    EXPECT_EQ(saveButton(sheet)->label(), QStringLiteral("Save (0 assigned)"));
    window->snapshotBothSizes(QStringLiteral("assign_pods_sheet_empty"));

    // Smart Assign changes only the pairs held by the sheet, so its result can be checked right
    // after the click without waiting.
    QTest::mouseClick(sheet->findChild<KvButton*>(QStringLiteral("smartAssign")), Qt::LeftButton);
    EXPECT_EQ(message(), QStringLiteral("Assigned 2 pods automatically"));
    const AssignPodsPairs expected = {{assignPodsTestText(playerA), assignPodsTestText(p90)},
                                      {assignPodsTestText(playerB), assignPodsTestText(p50)}};
    EXPECT_EQ(sheet->playerToPod(), expected);
    EXPECT_EQ(labelText(sheet, QStringLiteral("assignedCountText")), QStringLiteral("2 / 2 assigned"));
    // The section is not built when nobody is left without a pod. The old one is detached during
    // the rebuild, so findChild cannot find it even before it is deleted.
    EXPECT_EQ(sheet->findChild<KvLabel*>(QStringLiteral("playersWithoutPodsTitle")), nullptr);
    EXPECT_EQ(labelText(sheet->podCard(assignPodsTestText(p90)), QStringLiteral("cardPlayer")), QStringLiteral("Ann"));
    // Taken down so that it does not appear in the snapshot.
    SnackbarMessenger::of(window->get())->hideCurrent();
    window->snapshotBothSizes(QStringLiteral("assign_pods_sheet_assigned"));
    QTest::mouseClick(sheet->findChild<KvButton*>(QStringLiteral("smartAssign")), Qt::LeftButton);
    EXPECT_EQ(message(), QStringLiteral("No pods available to assign"));

    // Narrow strips put the count above the buttons; from 380 they share one row.
    QWidget* strip = sheet->toolStrip();
    auto* chip = strip->findChild<QWidget*>(QStringLiteral("assignedCount"));
    auto* smart = strip->findChild<QWidget*>(QStringLiteral("smartAssign"));
    for (const int width : {379, 380}) {
        strip->resize(width, strip->heightForWidth(width));
        // resize() sends no event when the size stays the same, so one is sent by hand to make the
        // strip place its children before they are compared.
        QResizeEvent placed(strip->size(), strip->size());
        QCoreApplication::sendEvent(strip, &placed);
        EXPECT_EQ(chip->geometry().bottom() < smart->geometry().top(), width < 380) << width;
    }
    window->widget->resize(window->widget->size()); // the layout takes the strip back
    QCoreApplication::processEvents();

    QTest::mouseClick(saveButton(sheet), Qt::LeftButton);
    // The closed sheet is the sign that the spawned save has ended; only then are the rows
    // counted.
    ASSERT_TRUE(test::waitUntil([&] { return topRoute() == nullptr; }));
    EXPECT_EQ(message(), QStringLiteral("Assigned 2 pods to players"));
    EXPECT_EQ(activeAssignments(), 2);
}

// By hand: the stored pair is read, a pod given to another player frees the first one, pods in a
// bad state are confirmed before saving (declining writes nothing), and saving an empty sheet
// ends every stored assignment.
TEST_F(AssignPodsSheetTest, ManualPairsIssuesAndClearing) {
    // This pod is both nearly flat and inactive, so it alone yields the two issues expected below,
    // battery first.
    const std::string weak = pod("POD 10", 10, "inactive"), good = pod("POD 80", 80);
    insert("player_pod_assignments", {{"session_id", session}, {"player_id", playerA}, {"pod_id", weak}});
    AssignPodsSheet* sheet = open();
    const QString weakId = assignPodsTestText(weak), goodId = assignPodsTestText(good);
    const QString ann = assignPodsTestText(playerA), ben = assignPodsTestText(playerB);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->podCard(weakId) != nullptr; }));
    EXPECT_EQ(sheet->podToPlayer(), (AssignPodsPairs{{weakId, ann}}));
    EXPECT_EQ(labelText(sheet, QStringLiteral("issuesText")), QStringLiteral("2 pods have issues"));
    EXPECT_EQ(sheet->getCriticalIssues(sheet->currentPods()),
              (std::vector<QString>{QStringLiteral("POD 10 has critical battery (10%)"), QStringLiteral("POD 10 is disconnected")}));
    // An assigned pod that is absent from the given list is reported too. Without its record there
    // is no name, so the text falls back to "Pod".
    EXPECT_EQ(sheet->getCriticalIssues({}), std::vector<QString>{QStringLiteral("Pod is disconnected")});

    // The weak pod's selector: Ann holds it, Ben is offered; picking Ben moves it.
    QTest::mouseClick(sheet->podCard(weakId), Qt::LeftButton);
    // The selector is a route of its own above the sheet, so its arrival shows as a new top route.
    ASSERT_TRUE(test::waitUntil([&] { return topRoute() && topRoute()->content()->objectName() == QStringLiteral("playerSelector"); }));
    QWidget* selector = topRoute()->content();
    ASSERT_NE(selector->findChild<QWidget*>(QStringLiteral("player-") + ann), nullptr);
    window->snapshotBothThemes(selector, QStringLiteral("assign_pods_sheet_selector"));
    QTest::mouseClick(selector->findChild<QWidget*>(QStringLiteral("player-") + ben), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return topRoute() && topRoute()->content() == sheet; }));
    EXPECT_EQ(sheet->playerToPod(), (AssignPodsPairs{{ben, weakId}}));
    EXPECT_EQ(labelText(sheet, QStringLiteral("playersWithoutPodsTitle")), QStringLiteral("Players without pods (1)"));
    // Ben holds the weak pod at this point. A player has at most one pod, so giving him the good
    // one drops the weak pair.
    sheet->assignPodToPlayer(goodId, ben);
    EXPECT_EQ(sheet->podToPlayer(), (AssignPodsPairs{{goodId, ben}}));
    // Puts the weak pod back into use; without it there would be no issue to confirm and no
    // dialog.
    sheet->assignPodToPlayer(weakId, ann);

    // Save asks first; Cancel writes nothing.
    QTest::mouseClick(saveButton(sheet), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return topRoute() && topRoute()->content()->objectName() == QStringLiteral("podIssuesDialog"); }));
    QWidget* dialog = topRoute()->content();
    EXPECT_EQ(dialog->findChildren<KvLabel*>(QStringLiteral("issueLine")).size(), 2);
    window->snapshotBothThemes(dialog, QStringLiteral("assign_pods_sheet_issues"));
    for (KvButton* b : dialog->findChildren<KvButton*>())
        if (b->shownLabel() == QStringLiteral("CANCEL")) QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return topRoute() && topRoute()->content() == sheet; }));
    // Ben's pair has existed only in the sheet. Counting all his rows, ended ones included, shows
    // that declining wrote nothing at all.
    EXPECT_EQ(count("player_pod_assignments", {{"player_id", {{"_eq", playerB}}}}), 0);

    // Clearing and saving ends the stored pair.
    QTest::mouseClick(sheet->findChild<KvButton*>(QStringLiteral("clearAssignments")), Qt::LeftButton);
    EXPECT_EQ(message(), QStringLiteral("All assignments cleared"));
    EXPECT_TRUE(sheet->playerToPod().empty());
    // Clearing works on the sheet alone: the stored pair stays current until Save.
    EXPECT_EQ(activeAssignments(), 1);
    QTest::mouseClick(saveButton(sheet), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return topRoute() == nullptr; }));
    EXPECT_EQ(message(), QStringLiteral("All pod assignments cleared"));
    EXPECT_EQ(activeAssignments(), 0);
}

// The stored assignments follow the sheet: a pair removed there is ended, a pod moved to another
// player leaves only the new pair current, and saving the same pairs again adds no row.
TEST_F(AssignPodsSheetTest, SavesEndRemovedAndMovedPairsAndRepeatNothing) {
    const std::string a = pod("POD A", 90), b = pod("POD B", 80);
    const QString aId = assignPodsTestText(a), bId = assignPodsTestText(b);
    const QString ann = assignPodsTestText(playerA);
    insert("player_pod_assignments", {{"session_id", session}, {"player_id", playerA}, {"pod_id", a}});
    insert("player_pod_assignments", {{"session_id", session}, {"player_id", playerB}, {"pod_id", b}});
    // Returns each current pod of a player, so comparing with a one-element list also rules out a
    // second current row.
    const auto current = [&](const std::string& player) {
        std::vector<std::string> pods;
        for (const Json& r : adminRows("player_pod_assignments", "pod_id",
                                       {{"session_id", {{"_eq", session}}}, {"player_id", {{"_eq", player}}},
                                        {"unassigned_at", {{"_is_null", true}}}}))
            pods.push_back(r["pod_id"].get<std::string>());
        return pods;
    };
    // Both pods here are active and well charged, so no issue dialog comes between the click and
    // the closing.
    const auto save = [&](AssignPodsSheet* sheet) {
        QTest::mouseClick(saveButton(sheet), Qt::LeftButton);
        EXPECT_TRUE(test::waitUntil([&] { return topRoute() == nullptr; }));
    };

    // Ben's pair removed: ended, and the count says what stays.
    AssignPodsSheet* sheet = open();
    ASSERT_EQ(sheet->playerToPod().size(), 2u);
    // Only the pair in the sheet goes; the stored row is ended by the save. The message then
    // counts the one pair that stays, not the one removed.
    sheet->unassignPod(bId);
    save(sheet);
    EXPECT_EQ(message(), QStringLiteral("Assigned 1 pod to players"));
    EXPECT_EQ(current(playerA), std::vector<std::string>{a});
    EXPECT_TRUE(current(playerB).empty());

    // Ann moved from A to B: only B is hers; saved twice, still one current row per pod.
    for (int round = 0; round < 2; ++round) {
        // Each save closes the sheet, so each round opens a new one. Round 0 moves Ann from A to
        // B; round 1 finds that pair already stored and sets it again, which must not add a row.
        sheet = open();
        ASSERT_TRUE(test::waitUntil([&] { return sheet->podCard(bId) != nullptr; }));
        sheet->assignPodToPlayer(bId, ann);
        save(sheet);
        EXPECT_EQ(current(playerA), std::vector<std::string>{b}) << round;
    }
    // Counted over the whole session, so a leftover row for pod A or for Ben would show here.
    EXPECT_EQ(activeAssignments(), 1);
    EXPECT_EQ(count("player_pod_assignments", {{"session_id", {{"_eq", session}}}, {"pod_id", {{"_eq", b}}},
                                              {"unassigned_at", {{"_is_null", true}}}}),
              1);
}

} // namespace
} // namespace kv
