// The session position dialog and the pod reassignment of one player, against the local backend.
#include "app/pages/sessions/desktop/components/player_list_menu.h"
#include "app/pages/sessions/desktop/components/reassign_pod_flow.h"
#include "app/pages/sessions/desktop/components/session_position_dialog.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_label.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/auth_providers.h"
#include "app/services/service_test_support.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/base/task_guard.h"
#include "platform/testing/test_output.h"
#include "app/components/components_test_window.h"
#include "platform/testing/widget_actions.h"

#include <QApplication>
#include <QTest>
#include <QVariantAnimation>

namespace kv {
namespace {

using namespace devserver::test;

const std::string kPositionAnnRow = "6a000000-0000-4000-8000-0000000000a1";
const std::string kPositionAnnPod = "5b000000-0000-4000-8000-0000000000a1";
const std::string kPositionPodB = "4a000000-0000-4000-8000-0000000000b9";

QString positionQ(const std::string& s) { return QString::fromStdString(s); }

// Seeds a coach's rugby match with two enrolled players before each test and shows an empty window
// for the dialogs to open in. Ann has a pod assignment and a metric row; Ben has neither, so he
// covers the case of a first assignment.
class SessionPositionFlowTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        c = std::make_unique<ProviderContainer>();
        // The tests replace these shared sources, so the originals are kept here and put back in
        // TearDown; otherwise the replacements would leak into later tests.
        savedSources = ReassignPodSources::current();
        insertRow("players", {{"id", playerA1}, {"first_name", "Ann"}, {"last_name", "Archer"}, {"coach_id", coachA}, {"is_managed", true},
                              {"position", "Wing"}});
        insertRow("players", {{"id", playerA2}, {"first_name", "Ben"}, {"last_name", "Baker"}, {"coach_id", coachA}, {"is_managed", true}});
        insertRow("pod", {{"id", podA}, {"name", "Pod 7"}, {"coach_user_id", coachA}});
        // This pod has a serial number and no name, so the messages have to call it "SN-9".
        insertRow("pod", {{"id", kPositionPodB}, {"device_serial", "SN-9"}, {"coach_user_id", coachA}});
        insertRow("sessions", {{"id", sessionA}, {"name", "Tuesday"}, {"user_id", coachA}, {"activity", "match"}, {"sport", "rugby"},
                               {"date", "2026-03-03T09:00:00Z"}});
        insertRow("session_players", {{"session_id", sessionA}, {"player_id", playerA1}});
        insertRow("session_players", {{"session_id", sessionA}, {"player_id", playerA2}});
        insertRow("player_pod_assignments", {{"id", kPositionAnnPod}, {"session_id", sessionA}, {"player_id", playerA1}, {"pod_id", podA}});
        insertRow("session_data", {{"id", kPositionAnnRow}, {"session_id", sessionA}, {"player_id", playerA1}, {"pod_id", podA}, {"total_distance_m", 10}});
        // Of these four rows a rugby session offers two, Prop and Wing: Keeper belongs to another
        // sport and the last has an empty position.
        for (const auto& [position, sport] : {std::pair{"Wing", "rugby"}, {"Prop", "rugby"}, {"Keeper", "soccer"}, {"", "rugby"}}) {
            Json row = {{"position", position}, {"sport", sport}};
            insertRow("sport_positions", row);
        }
        window = std::make_unique<QWidget>();
        manager = new ThemeManager(window.get(), ThemeMode::dark);
        window->resize(1024, 768);
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    void TearDown() override {
        ReassignPodSources::current() = savedSources;
        // The window goes before the container, because an open dialog inside it holds a reference
        // to the container and a subscription to its state.
        window.reset();
        c.reset();
        ServiceBackendTest::TearDown();
    }
    // The message shown now, or an empty string without a snack bar.
    QString snack() {
        KvSnackBar* bar = SnackbarMessenger::of(window.get())->current();
        return bar ? bar->message() : QString();
    }
    // Starts the whole flow and returns the dialog body once it is visible, or null when the wait
    // runs out.
    SessionPositionDialog* openDialog(std::optional<QString> current, std::optional<QString> sport = QStringLiteral("rugby")) {
        // Takes away the message of an earlier step, which a later wait could otherwise mistake
        // for its own.
        SnackbarMessenger::of(window.get())->hideCurrent();
        // Spawned and not awaited: the flow stays suspended until the dialog is answered, and it
        // is the test that answers it.
        spawn(showSessionPositionDialog(window.get(), current, positionQ(playerA1), "Ann Archer", c.get(), positionQ(sessionA), sport), "test");
        SessionPositionDialog* body = nullptr;
        test::waitUntil([&] {
            body = nullptr;
            for (auto* b : window->findChildren<SessionPositionDialog*>())
                if (b->isVisible()) body = b;
            return body != nullptr;
        });
        return body;
    }
    KvDialog* openFrame() {
        for (auto* d : window->findChildren<KvDialog*>("sessionPositionDialogFrame"))
            if (d->isVisible()) return d;
        return nullptr;
    }
    // Null when no visible row has the label. Look the row up again after the positions change,
    // since the dialog then builds new rows.
    PlayerMenuRow* rowNamed(QWidget* body, const QString& label) {
        for (auto* r : body->findChildren<PlayerMenuRow*>())
            if (r->entry().label == label && r->isVisible()) return r;
        return nullptr;
    }
    Json enrolment(const std::string& player) {
        // Takes the first match, so the player must be enrolled in the session.
        return adminRows("session_players", "position", {{"session_id", {{"_eq", sessionA}}}, {"player_id", {{"_eq", player}}}})[0];
    }

    std::unique_ptr<ProviderContainer> c;
    std::unique_ptr<QWidget> window;
    ThemeManager* manager = nullptr;
    ReassignPodSources savedSources;
};

TEST_F(SessionPositionFlowTest, SetsAndClearsThePositionOnTheEnrolmentAndEveryRow) {
    SessionPositionDialog* body = openDialog(QStringLiteral("Wing"));
    ASSERT_NE(body, nullptr);
    // The rows appear when the positions have loaded; until then the body shows a spinner and the
    // list is empty.
    ASSERT_TRUE(test::waitUntil([&] { return body->rowTexts().size() == 3; })) << body->rowTexts().join(",").toStdString();
    EXPECT_EQ(body->rowTexts(), QStringList({"Prop", "Wing", "Clear position"}));
    PlayerMenuRow* wing = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (wing = rowNamed(body, "Wing")) != nullptr; }));
    EXPECT_TRUE(wing->entry().current);
    KvDialog* frame = openFrame();
    ASSERT_NE(frame, nullptr);
    // The frame shows its title in capitals, though the flow passes it in mixed case.
    EXPECT_EQ(frame->shownTitle(), "SESSION POSITION — ANN ARCHER");
    test::snapshotBothThemes(manager, frame, QStringLiteral("session_position_dialog"));
    test::click(rowNamed(body, "Prop"));
    // The message comes after the write has finished, so once it is shown the stored rows can be
    // read without a further wait.
    ASSERT_TRUE(test::waitUntil([&] { return snack() == "Set Ann Archer’s position to Prop"; }));
    EXPECT_EQ(enrolment(playerA1)["position"], "Prop");
    // The metric row must follow the enrolment, as one choice writes both.
    EXPECT_EQ(adminRow("session_data", kPositionAnnRow, "position")["position"], "Prop");

    // Cancel writes nothing.
    body = openDialog(QStringLiteral("Prop"));
    ASSERT_TRUE(test::waitUntil([&] { return rowNamed(body, "Clear position") != nullptr; }));
    frame = openFrame();
    ASSERT_NE(frame, nullptr);
    test::click(frame->secondaryButton());
    // A cancelled flow gives no message to wait for, so a short fixed time is left in which an
    // unwanted write could show up.
    QTest::qWait(50);
    EXPECT_EQ(enrolment(playerA1)["position"], "Prop");

    body = openDialog(QStringLiteral("Prop"));
    ASSERT_TRUE(test::waitUntil([&] { return rowNamed(body, "Clear position") != nullptr; }));
    // Answers with the keyboard this time; Return on a row has to work like a click.
    QTest::keyClick(rowNamed(body, "Clear position"), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return snack() == "Cleared Ann Archer’s position"; }));
    // Clearing stores null, not an empty text.
    EXPECT_TRUE(enrolment(playerA1)["position"].is_null());
    EXPECT_TRUE(adminRow("session_data", kPositionAnnRow, "position")["position"].is_null());

    // Without a current position there is nothing to clear; a sport without positions says so.
    body = openDialog(std::nullopt, QStringLiteral("hockey"));
    // The labels are searched afresh on each try, because the spinner content is replaced by the
    // message once the positions load.
    ASSERT_TRUE(test::waitUntil([&] {
        for (auto* l : body->findChildren<KvLabel*>())
            if (l->text() == "No positions are configured for this sport.") return true;
        return false;
    }));
    // The "Clear position" row must be absent as well, since no current position was passed.
    EXPECT_TRUE(body->rowTexts().isEmpty());
}

// Runs the flow once per outcome with the pod list and the picker replaced by fixed answers, so no
// picker has to be operated. The steps build on each other: later ones rely on where earlier ones
// moved the pod.
TEST_F(SessionPositionFlowTest, ReassignsAssignsOrRefusesThePod) {
    PodModel pod7, pod9;
    pod7.id = positionQ(podA);
    pod7.name = "Pod 7";
    pod9.id = positionQ(kPositionPodB);
    pod9.deviceSerial = "SN-9";
    // Static, so that the lambdas below can read them without a capture; each step changes them to
    // set up its case.
    static std::vector<PodModel> pods;
    static std::optional<ReassignPodPick> answer;
    pods = {pod7, pod9};
    ReassignPodSources::current().pods = [](ProviderContainer*) -> QCoro::Task<std::vector<PodModel>> {
        // Hands out a copy, so the list is still filled for the next run.
        std::vector<PodModel> given = pods;
        co_return given;
    };
    ReassignPodSources::current().pick = [](const QWidget*, std::vector<PodModel>) -> QCoro::Task<std::optional<ReassignPodPick>> {
        std::optional<ReassignPodPick> given = answer; // the task's result is moved out
        co_return given;
    };
    PlayerPodAssignmentModel current;
    current.id = positionQ(kPositionAnnPod);
    current.player_id = positionQ(playerA1);
    current.pod_id = positionQ(podA);
    // Runs the flow to its end and returns what it reported. The old message is hidden first, so
    // an empty result means that this run said nothing.
    const auto run = [&](std::optional<PlayerPodAssignmentModel> a, const std::string& player, const QString& name) {
        SnackbarMessenger::of(window.get())->hideCurrent();
        test::runTask(showReassignPodFlow(window.get(), a, positionQ(player), name, c.get(), positionQ(sessionA)));
        return snack();
    };

    // No answer stands for a picker closed without a choice: the flow ends silently.
    answer.reset();
    EXPECT_EQ(run(current, playerA1, "Ann Archer"), "");
    // A typed number without a matching pod is quoted back, and no pod is created for it.
    answer = ReassignPodPick{std::nullopt, QStringLiteral("12")};
    EXPECT_EQ(run(current, playerA1, "Ann Archer"), "No existing pod matched \"12\". Add the pod first, then reassign.");
    // The picked pod equals the pod_id of the assignment passed in, so there is nothing to move.
    answer = ReassignPodPick{pod7, std::nullopt};
    EXPECT_EQ(run(current, playerA1, "Ann Archer"), "Ann Archer is already assigned to Pod 7.");
    answer = ReassignPodPick{pod9, std::nullopt};
    EXPECT_EQ(run(current, playerA1, "Ann Archer"), "Reassigned Ann Archer to SN-9.");
    // The existing assignment row is changed in place, under the same id, and the metric row moves
    // to the new pod with it.
    EXPECT_EQ(adminRow("player_pod_assignments", kPositionAnnPod, "pod_id")["pod_id"], kPositionPodB);
    EXPECT_EQ(adminRow("session_data", kPositionAnnRow, "pod_id")["pod_id"], kPositionPodB);
    // Ben has no pod in the session: a new assignment.
    EXPECT_EQ(run(std::nullopt, playerA2, "Ben Baker"), "Reassigned Ben Baker to SN-9.");
    const Json bens = adminRows("player_pod_assignments", "pod_id", {{"player_id", {{"_eq", playerA2}}}});
    // Exactly one row: the flow created the assignment that Ben did not have.
    ASSERT_EQ(bens.size(), 1u);
    EXPECT_EQ(bens[0]["pod_id"], kPositionPodB);

    // The answer still names a pod, yet an empty list must lead to the message about adding one.
    pods.clear();
    EXPECT_EQ(run(current, playerA1, "Ann Archer"), "No pods available. Add a pod first.");

    // The application's pod list: loaded on demand for the signed-in coach.
    ReassignPodSources::current().pods = savedSources.pods;
    UserModel coach;
    coach.id = positionQ(coachA);
    c->notifier(userStateProvider).set(coach);
    current.pod_id = positionQ(kPositionPodB); // where the earlier step moved it
    // Pod 7 was left in an earlier step, so picking it is a real move again and not the refused
    // case.
    answer = ReassignPodPick{pod7, std::nullopt};
    EXPECT_EQ(run(current, playerA1, "Ann Archer"), "Reassigned Ann Archer to Pod 7.");
    EXPECT_EQ(adminRow("player_pod_assignments", kPositionAnnPod, "pod_id")["pod_id"], podA);
    // With nobody signed in the application's own list comes out empty and gives the same message
    // as the emptied list above.
    c->notifier(userStateProvider).clear();
    c->flushDisposals();
    EXPECT_EQ(run(current, playerA1, "Ann Archer"), "No pods available. Add a pod first.");
}

} // namespace
} // namespace kv
