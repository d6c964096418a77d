// The duplicate-session dialog against the local backend: what it opens with, what each choice
// copies, the copy's details page, validation and failures.
#include "app/pages/sessions/desktop/components/macos_duplicate_session_dialog.h"

#include "app/components/kv_form_field.h"
#include "app/components/kv_label_test_support.h"
#include "app/pages/sessions/desktop/components/desktop_device_picker_dialog.h"
#include "app/pages/sessions/desktop/components/session_dialog_parts.h"
#include "app/pages/sessions/desktop/components/session_dialog_test_support.h"
#include "app/providers/sessions/session_list_providers.h"
#include "platform/base/task_guard.h"

#include <QLineEdit>

namespace kv {
namespace {

using namespace devserver::test;
using test::runTask;

// A second pod beside podA, so that the two players of seedContext() can have one apiece.
const std::string kDupPodB = "4a000000-0000-4000-8000-0000000000bb";

QString dupQ(const std::string& s) { return QString::fromStdString(s); }

// The fixture of these tests. open() starts show() and keeps it in task, with dialog pointing to
// what appeared; waitClosed() then runs that task to its end. Use them in pairs: a test that opens
// the dialog twice closes the first before opening the second.
class DuplicateSessionDialogTest : public test::SessionDialogTest {
protected:
    void TearDown() override {
        // The pointer and the task are dropped before the base class tears down, while the window
        // and container they depend on are still there.
        dialog = nullptr;
        task.reset();
        SessionDialogTest::TearDown();
    }
    // A session with a team, two players with pods, two drills and a period.
    void seedSession(Json extra = Json::object()) {
        Json row = {{"name", "Morning Training"},    {"sport", "rugby"},
                    {"session_classification", "Skills"}, {"session_intensity", "GREEN"},
                    {"expected_duration_minutes", 75}, {"session_status", "completed"}};
        // Keys in extra replace the defaults above or add to them. The row names no date or
        // activity, yet the tests count on 3 March 2026, 07:00 UTC, and on training, so look to
        // insertDialogSession() for those.
        row.update(extra);
        insertDialogSession(row);
    }
    // The rows point to sessionA, so the tests call seedSession() first.
    void seedContext() {
        insertRow("teams", {{"id", teamA}, {"name", "Hawks"}, {"coach_user_id", coachA}});
        insertRow("players", {{"id", playerA1}, {"first_name", "Ann"}, {"last_name", "Archer"}, {"coach_id", coachA},
                              {"is_managed", true}, {"position", "Wing"}});
        insertRow("players", {{"id", playerA2}, {"first_name", "Ben"}, {"last_name", "Baker"}, {"coach_id", coachA}, {"is_managed", true}});
        insertRow("pod", {{"id", podA}, {"name", "Pod 7"}, {"coach_user_id", coachA}});
        insertRow("pod", {{"id", kDupPodB}, {"name", "Pod 8"}, {"coach_user_id", coachA}});
        insertRow("session_teams", {{"session_id", sessionA}, {"team_id", teamA}});
        // Both values are chosen to differ from what a copy should hold: the status absent must
        // become confirmed, and Centre must give way to the player's own position, Wing. With
        // equal values the test could not tell a reset from a plain copy.
        insertRow("session_players", {{"session_id", sessionA}, {"player_id", playerA1}, {"status", "absent"}, {"position", "Centre"}});
        insertRow("session_players", {{"session_id", sessionA}, {"player_id", playerA2}});
        insertRow("player_pod_assignments", {{"session_id", sessionA}, {"player_id", playerA1}, {"pod_id", podA}});
        insertRow("player_pod_assignments", {{"session_id", sessionA}, {"player_id", playerA2}, {"pod_id", kDupPodB}});
        for (const auto& [name, order] : {std::pair{"Warm-up", 0}, {"Sprints", 1}})
            insertRow("session_drills", {{"session_id", sessionA}, {"name", name}, {"planned_duration_minutes", 10}, {"order_index", order}});
        insertRow("session_match_periods", {{"session_id", sessionA}, {"period_name", "First half"}, {"period_number", 1},
                                            {"planned_duration_minutes", 40}});
        // Recorded data that must stay with the source. Without these two rows the later checks
        // for zero copied rows would prove nothing.
        insertRow("session_events", {{"session_id", sessionA}, {"event_type", "injury"}, {"event_time_seconds", 30}});
        insertRow("session_data", {{"session_id", sessionA}, {"player_id", playerA1}, {"total_distance_m", 5000}});
    }
    // The id is separate from the session so that a test can show one session and name another as
    // the source. Returns null if no dialog appears in time, hence the ASSERT_NE around the calls.
    MacOSDuplicateSessionDialog* open(const SessionModel& session, const std::string& id = sessionA) {
        task.emplace(MacOSDuplicateSessionDialog::show(window.get(), session, dupQ(id)));
        // The condition also stores the dialog it finds, so the pointer is set as soon as the wait
        // succeeds.
        EXPECT_TRUE(test::waitUntil([&] { return (dialog = shown<MacOSDuplicateSessionDialog>()) != nullptr; }));
        test::settle(5);
        return dialog;
    }
    // Needs a dialog opened by open(), as the task is dereferenced unchecked. The test must
    // already have caused the closing. The dialog pointer is not cleared here, so do not use it
    // until the next open().
    void waitClosed() {
        runTask(std::move(*task));
        task.reset();
    }
    // The sessions other than the source.
    Json copies() {
        return adminRows("sessions", "id name date start_time activity sport session_classification session_intensity "
                                     "expected_duration_minutes ball_in_play session_status user_id",
                         {{"id", {{"_neq", sessionA}}}});
    }
    // Counts a table's rows for one session; reading as admin keeps the count independent of what
    // the signed-in user may see.
    size_t rowsOf(const std::string& table, const std::string& sessionId) {
        return adminRows(table, "session_id", {{"session_id", {{"_eq", sessionId}}}}).size();
    }
    // Types through the line edit as a user would, so the dialog's edit callback runs. The old
    // text is selected and deleted first, because the field opens with a suggested name.
    void setName(const QString& text) {
        auto* line = qobject_cast<QLineEdit*>(dialog->nameField()->editor());
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Delete);
        QTest::keyClicks(line, text);
    }

    MacOSDuplicateSessionDialog* dialog = nullptr;
    std::optional<QCoro::Task<void>> task;
};

// The full path with both options left on: the opening state, the busy state, then the rows of the
// copy in each table.
TEST_F(DuplicateSessionDialogTest, CopiesTeamsPlayersPodsAndStructureAndOpensTheCopy) {
    seedSession();
    seedContext();
    ASSERT_NE(open(loadSession()), nullptr);
    EXPECT_EQ(dialog->newName(), "Morning Training (Copy)");
    EXPECT_EQ(dialog->newDate().toUtc(), DateTime::utc(2026, 3, 10, 7, 0, 0)); // a week on, same time of day
    EXPECT_EQ(dialog->dateSelector()->text(), "Tuesday, March 10, 2026");
    EXPECT_TRUE(dialog->includeTeamsAndPlayers());
    EXPECT_TRUE(dialog->includeStructure());
    EXPECT_EQ(dialog->teamsOption()->accessibleDescription(), "on");
    const QStringList texts = test::visibleLabelTexts(dialog);
    for (const char* t : {"DUPLICATING FROM:", "Morning Training", "Tuesday, March 3, 2026", "NEW SESSION DETAILS", "DUPLICATION OPTIONS",
                          "INCLUDE TEAMS AND PLAYERS", "Copy team assignments and player enrollments (status reset to confirmed)",
                          "INCLUDE SESSION STRUCTURE", "Copy drills, periods, and session configuration",
                          "GPS DATA, EVENTS, AND ATTENDANCE HISTORY WILL NOT BE DUPLICATED"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
    EXPECT_EQ(MacOSDuplicateSessionDialog::badgeTexts(loadSession()), QStringList({"RUGBY", "TRAINING"}));
    EXPECT_EQ(dialog->width(), 504);
    // The name field has the focus on opening, so Enter works without a click first.
    EXPECT_EQ(QApplication::focusWidget(), dialog->nameField()->editor());
    snapshots(window.get(), QStringLiteral("duplicate_session_dialog"));

    // Enter in the name field is DUPLICATE.
    QTest::keyClick(dialog->nameField()->editor(), Qt::Key_Return);
    // No wait is needed: the key press runs the dialog's task up to its first suspension, and busy
    // is set before that.
    EXPECT_TRUE(dialog->isBusy());
    EXPECT_FALSE(dialog->duplicateButton()->isActive());
    EXPECT_TRUE(dialog->duplicateButton()->isBusy());
    EXPECT_FALSE(dialog->cancelButton()->isActive());
    // Closing stays possible during the copy, although cancelling does not.
    EXPECT_TRUE(dialog->closeButton()->isActive());
    waitClosed();
    const Json rows = copies();
    // Exactly one row besides the source also shows that the key press started a single copy.
    ASSERT_EQ(rows.size(), 1u);
    const Json copy = rows[0];
    const std::string id = copy["id"].get<std::string>();
    // The page must be pushed over the current one and not replace it, so went stays empty.
    EXPECT_EQ(navigator.pushed, QStringList{dupQ("/sessions/details/" + id)});
    EXPECT_TRUE(navigator.went.isEmpty());
    EXPECT_EQ(snack(), "Session duplicated: Morning Training (Copy)");
    EXPECT_EQ(snackType(), SnackbarType::success);
    EXPECT_EQ(copy["name"], "Morning Training (Copy)");
    // The source was seeded as completed; a copy starts over as planned.
    EXPECT_EQ(copy["session_status"], "planned");
    EXPECT_EQ(copy["user_id"], coachA);
    // Compared with the stored source row and not with literals, so the check holds whatever the
    // seed contains.
    for (const char* field : {"activity", "sport", "session_classification", "session_intensity", "expected_duration_minutes", "ball_in_play"})
        EXPECT_EQ(copy[field], adminRow("sessions", sessionA, field)[field]) << field;
    EXPECT_EQ(DateTime::parse(QString::fromStdString(copy["date"].get<std::string>())).toUtc(), DateTime::utc(2026, 3, 10, 7, 0, 0));
    // The start time keeps its old day, 3 March at 07:30 UTC, while the date moves on a week to 10
    // March.
    EXPECT_EQ(DateTime::parse(QString::fromStdString(copy["start_time"].get<std::string>())).toUtc(), DateTime::utc(2026, 3, 3, 7, 30, 0));
    EXPECT_EQ(rowsOf("session_drills", id), 2u);
    EXPECT_EQ(rowsOf("session_match_periods", id), 1u);
    EXPECT_EQ(rowsOf("session_teams", id), 1u);
    const Json players = adminRows("session_players", "player_id status position", {{"session_id", {{"_eq", id}}}});
    ASSERT_EQ(players.size(), 2u);
    // Ann was absent and Ben was seeded without a status; both must come out confirmed.
    for (const Json& p : players) {
        EXPECT_EQ(p["status"], "confirmed");
        if (p["player_id"] == playerA1) {
            EXPECT_EQ(p["position"], "Wing"); // the player's usual position
        }
    }
    EXPECT_EQ(rowsOf("player_pod_assignments", id), 2u);
    // Never the recorded data.
    EXPECT_EQ(rowsOf("session_events", id), 0u);
    EXPECT_EQ(rowsOf("session_data", id), 0u);
}

TEST_F(DuplicateSessionDialogTest, EachOptionCopiesItsPartOnly) {
    seedSession();
    seedContext();
    const SessionModel session = loadSession();
    // The two choices, followed by the row counts expected in the copy. The seed has two drills,
    // one period, one team, two players and two pod assignments, so a part that is switched on
    // gives those counts and one switched off gives zero.
    struct Case {
        bool teams, structure;
        size_t drills, periods, sessionTeams, players, pods;
    };
    int n = 0;
    // Both options on is left to the test above. For example, teams off and structure on expects 2
    // drills and 1 period, and no teams, players or pods.
    for (const Case& c : {Case{false, false, 0, 0, 0, 0, 0}, Case{false, true, 2, 1, 0, 0, 0}, Case{true, false, 0, 0, 1, 2, 2}}) {
        ASSERT_NE(open(session), nullptr);
        // The copies of earlier rounds stay in the table, so a name of its own, "Copy 1" to "Copy
        // 3", tells each one apart.
        const QString name = QStringLiteral("Copy %1").arg(++n);
        setName(name);
        // A click on the row or a key on it flips an option.
        if (!c.teams) click(dialog->teamsOption());
        // A new dialog starts with both options on, so a row is pressed just where the case wants
        // it off. One option goes by mouse and the other by keyboard, which covers both ways.
        if (!c.structure) {
            dialog->structureOption()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(dialog->structureOption(), Qt::Key_Space);
        }
        EXPECT_EQ(dialog->includeTeamsAndPlayers(), c.teams);
        EXPECT_EQ(dialog->includeStructure(), c.structure);
        // The spoken state must follow the flag, since the check mark is merely painted.
        EXPECT_EQ(dialog->structureOption()->accessibleDescription(), c.structure ? "on" : "off");
        if (n == 1) snapshots(window.get(), QStringLiteral("duplicate_session_dialog_options_off"));
        click(dialog->duplicateButton());
        waitClosed();
        std::string id;
        for (const Json& r : copies())
            if (r["name"] == name.toStdString()) id = r["id"].get<std::string>();
        // Without an id the counts below would be taken for no session, and the zero cases would
        // pass for the wrong reason.
        ASSERT_FALSE(id.empty()) << n;
        EXPECT_EQ(rowsOf("session_drills", id), c.drills) << n;
        EXPECT_EQ(rowsOf("session_match_periods", id), c.periods) << n;
        EXPECT_EQ(rowsOf("session_teams", id), c.sessionTeams) << n;
        EXPECT_EQ(rowsOf("session_players", id), c.players) << n;
        EXPECT_EQ(rowsOf("player_pod_assignments", id), c.pods) << n;
    }
    // One page per round, so the page opens whichever options were chosen.
    EXPECT_EQ(navigator.pushed.size(), 3);
}

TEST_F(DuplicateSessionDialogTest, TheNameMustNotBeBlankAndIsSentTrimmed) {
    seedSession();
    ASSERT_NE(open(loadSession()), nullptr);
    // Three spaces are not an empty text; they are refused because the dialog trims before it
    // tests.
    setName(QStringLiteral("   "));
    click(dialog->duplicateButton());
    // The first check reads the dialog's state, the second what the error line displays.
    EXPECT_EQ(dialog->nameError(), "Session name is required");
    EXPECT_EQ(dialog->shownNameError(), "Session name is required");
    EXPECT_FALSE(dialog->isBusy());
    // Gives a request sent by mistake time to arrive before the table is found empty.
    test::settle(5);
    EXPECT_TRUE(copies().empty());
    snapshots(window.get(), QStringLiteral("duplicate_session_dialog_name_error"));
    // One typed character is enough to clear the error; the name is not tested again until the
    // next attempt.
    QTest::keyClicks(dialog->nameField()->editor(), QStringLiteral("x"));
    EXPECT_EQ(dialog->shownNameError(), "");

    // The spaces at the ends are dropped from the stored name and from the message alike.
    setName(QStringLiteral("  Friday Copy  "));
    click(dialog->duplicateButton());
    waitClosed();
    ASSERT_EQ(copies().size(), 1u);
    EXPECT_EQ(copies()[0]["name"], "Friday Copy");
    EXPECT_EQ(snack(), "Session duplicated: Friday Copy");
}

TEST_F(DuplicateSessionDialogTest, ASessionWithoutNameOrDateAndItsBadges) {
    // What the dialog opens with for a session without name or date, by the clock.
    SessionModel bare;
    EXPECT_EQ(MacOSDuplicateSessionDialog::initialName(bare), "Untitled Session (Copy)");
    // With no date in the session, the week is added to the given time: 20 May 14:45 becomes 27
    // May 14:45.
    EXPECT_EQ(MacOSDuplicateSessionDialog::initialDate(bare, DateTime::local(2026, 5, 20, 14, 45)), DateTime::local(2026, 5, 27, 14, 45));
    struct Case {
        std::optional<QString> sport, activity;
        QStringList badges;
    };
    // The second case pins the exact comparison: "Training" with a capital is not "training", so
    // it reads MATCH. The others cover sport alone, both values and neither.
    for (const Case& c : {Case{"rugby", "match", {"RUGBY", "MATCH"}}, Case{std::nullopt, "Training", {"MATCH"}},
                          Case{"Hockey", "training", {"HOCKEY", "TRAINING"}}, Case{"soccer", std::nullopt, {"SOCCER"}},
                          Case{std::nullopt, std::nullopt, {}}}) {
        SessionModel s;
        s.sport = c.sport;
        s.activity = c.activity;
        EXPECT_EQ(MacOSDuplicateSessionDialog::badgeTexts(s), c.badges) << c.badges.join(",").toStdString();
    }

    // Inserted directly and not through seedSession(), which would give the session a name.
    insertRow("sessions", {{"id", sessionA}, {"user_id", coachA}});
    ASSERT_NE(open(loadSession()), nullptr);
    EXPECT_EQ(dialog->newName(), "Untitled Session (Copy)");
    // The dialog reads the clock itself here, and the fixture's clock stands at 20 May 2026, 14:45
    // local time.
    EXPECT_EQ(dialog->newDate(), DateTime::local(2026, 5, 27, 14, 45));
    const QStringList texts = test::visibleLabelTexts(dialog);
    EXPECT_TRUE(texts.contains("Untitled Session"));
    snapshots(window.get(), QStringLiteral("duplicate_session_dialog_untitled"));

    // The picker offers a year from today and starts on the new date; a picked day is sent.
    click(dialog->dateSelector());
    QDate first, last, initial;
    // Answers the open picker and hands back the limits and starting day it was given, for the
    // checks below.
    ASSERT_TRUE(answerDatePicker(QDate(2026, 6, 2), &first, &last, &initial));
    EXPECT_EQ(first, QDate(2026, 5, 20));
    EXPECT_EQ(last, QDate(2027, 5, 20));
    EXPECT_EQ(initial, QDate(2026, 5, 27));
    EXPECT_EQ(dialog->dateSelector()->text(), "Tuesday, June 2, 2026");
    // Dismissing the picker changes nothing.
    click(dialog->dateSelector());
    ASSERT_TRUE(answerDatePicker(std::nullopt));
    // Still the day picked before, at midnight: the 14:45 of the suggested date went when a day
    // was picked.
    EXPECT_EQ(dialog->newDate(), DateTime::local(2026, 6, 2));
    click(dialog->duplicateButton());
    waitClosed();
    ASSERT_EQ(copies().size(), 1u);
    // Midnight on 2 June in the test's local zone, two hours ahead of UTC, is 22:00 UTC on 1 June.
    EXPECT_EQ(DateTime::parse(QString::fromStdString(copies()[0]["date"].get<std::string>())).toUtc(), DateTime::utc(2026, 6, 1, 22, 0, 0));
    // The source had no start time, and the copy must not be given one.
    EXPECT_TRUE(copies()[0]["start_time"].is_null());
}

TEST_F(DuplicateSessionDialogTest, FailuresLeaveTheDialogOpenWithItsEntries) {
    seedSession();
    // Loaded while the user is still signed in, since the next step clears the user and the same
    // session serves both parts.
    const SessionModel session = loadSession();
    // Without a signed-in user nothing is sent.
    container->notifier(userStateProvider).clear();
    ASSERT_NE(open(session), nullptr);
    click(dialog->duplicateButton());
    EXPECT_EQ(snack(), "User not authenticated");
    EXPECT_EQ(snackType(), SnackbarType::error);
    // The missing user is noticed before the copy starts, so the dialog does not become busy and
    // Cancel still works.
    EXPECT_FALSE(dialog->isBusy());
    click(dialog->cancelButton());
    waitClosed();

    // A source that is gone.
    container->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}}));
    // The dialog shows sessionA but is told to copy sessionB, which was not inserted, so the
    // failure comes from the copying itself.
    ASSERT_NE(open(session, sessionB), nullptr);
    setName(QStringLiteral("Lost copy"));
    // A value other than the default, so the check below can tell that the choice was kept and not
    // reset.
    dialog->setIncludeStructure(false);
    click(dialog->duplicateButton());
    // The message can be read as soon as this wait ends, because the dialog clears its busy state
    // and reports the failure without suspending in between.
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->isBusy(); }, 10000));
    EXPECT_EQ(snack(), dupQ("Failed to duplicate session: Session not found: " + sessionB));
    EXPECT_EQ(snackType(), SnackbarType::error);
    // It must be the same dialog as before, not one opened again with fresh values.
    EXPECT_TRUE(shown<MacOSDuplicateSessionDialog>() == dialog);
    EXPECT_EQ(dialog->newName(), "Lost copy");
    EXPECT_FALSE(dialog->includeStructure());
    EXPECT_TRUE(dialog->duplicateButton()->isActive());
    EXPECT_TRUE(dialog->cancelButton()->isActive());
    EXPECT_TRUE(copies().empty());
    EXPECT_TRUE(navigator.pushed.isEmpty());
    click(dialog->closeButton());
    waitClosed();
}

TEST_F(DuplicateSessionDialogTest, ClosingDuringADuplicationLetsItFinishQuietly) {
    seedSession();
    // The list is watched (as on the session list page) and reloads with the copy.
    ProviderSubscription list = container->listen(sessionProvider, [](const AsyncValue<PaginatedSessions>&) {});
    // The first load has to be complete, with the source as its one session, or the later count of
    // two could not be put down to a reload. The subscription lives to the end of the test and
    // keeps the list watched.
    ASSERT_TRUE(test::waitUntil([&] { return container->read(sessionProvider).hasValue(); }, 10000));
    EXPECT_EQ(container->read(sessionProvider).valueOrNull()->sessions.size(), 1u);
    ASSERT_NE(open(loadSession()), nullptr);
    // Clears what may still be displayed, so that an empty message at the end means the closed
    // dialog reported nothing.
    SnackbarMessenger::of(window.get())->hideCurrent();
    click(dialog->duplicateButton());
    // Makes sure the copy is under way, so that the dialog is closed in the middle of it and not
    // before.
    ASSERT_TRUE(dialog->isBusy());
    click(dialog->closeButton());
    waitClosed();
    // The copy is finished although the dialog that started it has gone.
    ASSERT_TRUE(test::waitUntil([&] { return copies().size() == 1; }, 10000));
    ASSERT_TRUE(test::waitUntil([&] {
        const AsyncValue<PaginatedSessions>& v = container->read(sessionProvider);
        // A list that is reloading may still hold its old value, so the wait asks for a finished
        // load as well as for two sessions.
        return !v.isLoading() && v.valueOrNull() && v.valueOrNull()->sessions.size() == 2;
    }, 10000));
    // Leaves time for a late message or page to appear before their absence is checked.
    test::settle(10);
    EXPECT_EQ(snack(), "");
    EXPECT_TRUE(navigator.pushed.isEmpty());
}

TEST_F(DuplicateSessionDialogTest, TheBarrierDoesNotCloseItEscapeDoes) {
    seedSession();
    ASSERT_NE(open(loadSession()), nullptr);
    OverlayRoute* route = OverlayRoute::of(dialog);
    ASSERT_NE(route, nullptr);
    // A point in the corner of the route lies outside the dialog, so this press lands on the
    // barrier.
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
    test::settle(3);
    EXPECT_EQ(shown<MacOSDuplicateSessionDialog>(), dialog);
    // Tab from the name reaches the date, then the options.
    dialog->nameField()->editor()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dialog->nameField()->editor(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog->dateSelector());
    QTest::keyClick(dialog->dateSelector(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog->teamsOption());
    // The arrow keys move between the option rows without flipping them; this goes through the key
    // handler set in duplicateOptionRow().
    QTest::keyClick(dialog->teamsOption(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), dialog->structureOption());
    QTest::keyClick(dialog->structureOption(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), dialog->teamsOption());
    // Escape is pressed with an option row focused, so it has to get past that row's own key
    // handler to close the dialog.
    QTest::keyClick(dialog->teamsOption(), Qt::Key_Escape);
    waitClosed();
    EXPECT_EQ(shown<MacOSDuplicateSessionDialog>(), nullptr);
    // Neither the arrow keys nor Escape may start a copy.
    EXPECT_TRUE(copies().empty());
}

} // namespace
} // namespace kv
