// The edit-session dialog against the local backend: what it opens with, what SAVE CHANGES writes
// and refreshes, its validation, failures and keyboard.
#include "app/pages/sessions/desktop/components/macos_edit_session_dialog.h"

#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_form_field.h"
#include "app/pages/sessions/desktop/components/desktop_device_picker_dialog.h"
#include "app/pages/sessions/desktop/components/session_dialog_parts.h"
#include "app/pages/sessions/desktop/components/session_dialog_test_support.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/providers/sessions/session_list_providers.h"
#include "platform/base/task_guard.h"

#include <QLineEdit>

namespace kv {
namespace {

using namespace devserver::test;
using test::runTask;

QString editQ(const std::string& s) { return QString::fromStdString(s); }

// Each test runs the dialog as a coroutine: open() starts it and waits for its widget, the test
// drives that widget, and result() takes the answer once the dialog has closed. The two members
// carry that state between the helpers, so one dialog is followed at a time.
class EditSessionDialogTest : public test::SessionDialogTest {
protected:
    void SetUp() override {
        SessionDialogTest::SetUp();
        // The choices are expected back in this order, so a selected index of 0 means rugby, 1
        // soccer and 2 hockey. Three rows also explain the default count that open() waits for.
        for (const auto& [value, title] : {std::pair{"rugby", "Rugby"}, {"soccer", "Soccer"}, {"hockey", "Hockey"}})
            insertRow("sports_enum", {{"value", value}, {"title", title}});
    }
    // A test that stopped at a failed ASSERT can leave a task behind, so the pointer and the task
    // are dropped before the base fixture takes down what they ran on.
    void TearDown() override {
        dialog = nullptr;
        task.reset();
        SessionDialogTest::TearDown();
    }
    // Keys in extra replace the defaults and the rest stay: passing only a sport of "hockey" still
    // gives the Tuesday name and 60 minutes. Date, start time, activity and ball in play are not
    // in this row, though the first test finds them filled.
    void seedSession(Json extra = Json::object()) {
        Json row = {{"name", "Tuesday Training"},     {"sport", "Rugby"},
                    {"end_time", "2026-03-03T09:00:00Z"}, {"session_classification", "Attack"},
                    {"session_intensity", "AMBER"},       {"expected_duration_minutes", 60}};
        row.update(extra);
        insertDialogSession(row);
    }
    Json storedRow() {
        return adminRow("sessions", sessionA,
                        "name activity sport date start_time end_time session_classification session_intensity expected_duration_minutes "
                        "ball_in_play");
    }
    // Works only on a column that holds a readable timestamp: the parse result is dereferenced
    // unchecked, so check for null columns with is_null() instead.
    static DateTime stamp(const Json& v) { return *DateTime::tryParse(QString::fromStdString(v.get<std::string>())); }

    // The dialog open over the window, its sport options loaded.
    MacOSEditSessionDialog* open(const SessionModel& session, size_t sportChoices = 3) {
        // The task has to be kept, because it is what later yields the dialog's answer. Opening
        // again replaces the previous one, which result() has already emptied.
        task.emplace(MacOSEditSessionDialog::open(window.get(), session));
        // The condition also assigns the member, so the poll that succeeds leaves dialog pointing
        // at the widget just found.
        EXPECT_TRUE(test::waitUntil([&] { return (dialog = shown<MacOSEditSessionDialog>()) != nullptr; }));
        // EXPECT_TRUE does not leave the function, so this return keeps the next lines off a null
        // pointer. Callers turn the null into a stop with ASSERT_NE.
        if (!dialog) return nullptr;
        // The sport options arrive after the dialog shows, so the number of choices is the sign
        // that they have loaded. On a timeout the choices that did arrive are printed.
        EXPECT_TRUE(test::waitUntil([&] { return size_t(dialog->sportChoiceTexts().size()) == sportChoices; }, 10000))
            << dialog->sportChoiceTexts().join(",").toStdString();
        test::settle(5);
        return dialog;
    }
    // Gives true after a save and nullopt when the dialog closed without one. It moves the task
    // out, so it can be called once per open(), and only after something has been done that closes
    // the dialog.
    std::optional<bool> result() {
        std::optional<bool> r = runTask(std::move(*task));
        task.reset();
        return r;
    }
    bool isClosed() const { return !shown<MacOSEditSessionDialog>(); }

    // Borrowed, not owned. The tests stop using it once result() has returned and go through
    // open() or a new search before touching it again.
    MacOSEditSessionDialog* dialog = nullptr;
    std::optional<QCoro::Task<std::optional<bool>>> task;
};

TEST_F(EditSessionDialogTest, OpensWithTheSessionAndSavesEveryChangedField) {
    seedSession();
    const SessionModel session = loadSession();
    // The session's details stay watched, as the details page does.
    int contextBuilds = 0;
    // The bool is added as 0 or 1, so loading and error states leave the counter alone and it
    // counts delivered values only. The subscription lasts as long as this local variable.
    ProviderSubscription details = container->listen(sessionContextProvider(editQ(sessionA)),
                                                      [&](const AsyncValue<SessionModel>& v) { contextBuilds += v.hasValue(); });
    // The first load has to be over before the dialog opens; otherwise its late arrival could pass
    // for the reload expected after the save.
    ASSERT_TRUE(test::waitUntil([&] { return container->read(sessionContextProvider(editQ(sessionA))).hasValue(); }, 10000));
    ASSERT_NE(open(session), nullptr);

    EXPECT_EQ(dialog->name(), "Tuesday Training");
    EXPECT_EQ(dialog->activity(), "training");
    EXPECT_EQ(dialog->activityOption("training")->accessibleDescription(), "selected");
    EXPECT_EQ(dialog->activityOption("match")->accessibleDescription(), "");
    EXPECT_EQ(dialog->sport(), "rugby"); // held in lower case
    EXPECT_EQ(dialog->sportChoiceTexts(), QStringList({"RUGBY", "SOCCER", "HOCKEY"}));
    EXPECT_EQ(dialog->selectedSportChoice(), 0);
    EXPECT_EQ(dialog->dateSelector()->text(), "MAR 3, 2026");
    EXPECT_EQ(dialog->startTime(), QTime(9, 30));
    // The expected text comes from the dialog's own formatter and the desktop's clock setting, so
    // the check holds on both 12-hour and 24-hour machines.
    EXPECT_EQ(dialog->timeSelector()->text(), MacOSEditSessionDialog::timeText(QTime(9, 30), MacOSEditSessionDialog::desktopUses24HourTime()));
    EXPECT_EQ(dialog->classificationField()->shownText(), "ATTACK");
    // The field shows a label while the model holds the bare value: AMBER is stored, MEDIUM
    // (AMBER) is drawn.
    EXPECT_EQ(dialog->intensityField()->shownText(), "MEDIUM (AMBER)");
    EXPECT_EQ(dialog->expectedDurationText(), "60");
    EXPECT_EQ(dialog->durationField()->suffixLabel()->text(), "MIN");
    EXPECT_TRUE(dialog->ballInPlay());
    EXPECT_EQ(dialog->ballInPlaySwitch()->accessibleDescription(), "on");
    EXPECT_EQ(dialog->width(), 564); // 560 and the shadow
    EXPECT_EQ(QApplication::focusWidget(), dialog->nameField()->editor());
    snapshots(window.get(), QStringLiteral("edit_session_dialog"));

    // The coach changes every field.
    auto* line = qobject_cast<QLineEdit*>(dialog->nameField()->editor());
    // Selecting the old name first makes the typed keys replace it. The spaces around the new name
    // are deliberate: the stored row is later compared with the trimmed text.
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("  Wednesday Session  "));
    click(dialog->activityOption("match"));
    EXPECT_EQ(dialog->activity(), "match");
    EXPECT_EQ(dialog->activityOption("training")->accessibleDescription(), "");
    dialog->setSport(QStringLiteral("Soccer"));
    EXPECT_EQ(dialog->sport(), "soccer");
    EXPECT_EQ(dialog->selectedSportChoice(), 1);
    // The class menu from the keyboard: NONE, ATTACK, DEFENCE, KICKING.
    dialog->classificationField()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dialog->classificationField()->box(), Qt::Key_Down);
    ASSERT_TRUE(dialog->classificationField()->isPopupOpen());
    // Two steps down from ATTACK pass DEFENCE and land on KICKING.
    for (int i = 0; i < 2; ++i) QTest::keyClick(dialog->classificationField()->popup(), Qt::Key_Down); // from ATTACK
    QTest::keyClick(dialog->classificationField()->popup(), Qt::Key_Return);
    // The value keeps its mixed case for the backend; only the text drawn in the field is upper
    // case.
    EXPECT_EQ(dialog->classification(), "Kicking");
    EXPECT_EQ(dialog->classificationField()->shownText(), "KICKING");
    dialog->chooseIntensity(0); // NONE changes nothing
    EXPECT_EQ(dialog->intensity(), "AMBER");
    dialog->chooseIntensity(1);
    EXPECT_EQ(dialog->intensityField()->shownText(), "HIGH (RED)");
    auto* minutes = qobject_cast<QLineEdit*>(dialog->durationField()->editor());
    minutes->selectAll();
    QTest::keyClicks(minutes, QStringLiteral("90"));
    dialog->ballInPlaySwitch()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dialog->ballInPlaySwitch(), Qt::Key_Space);
    EXPECT_FALSE(dialog->ballInPlay());

    // Another day keeps the start time's hour and minute; the picker starts on the session's day.
    click(dialog->dateSelector());
    QDate first, last, initial;
    // The helper reports the range and starting day the picker was opened with, then answers it
    // with 10 March.
    ASSERT_TRUE(answerDatePicker(QDate(2026, 3, 10), &first, &last, &initial));
    EXPECT_EQ(first, QDate(2020, 1, 1));
    EXPECT_EQ(last, QDate(2100, 1, 1));
    EXPECT_EQ(initial, QDate(2026, 3, 3));
    EXPECT_EQ(dialog->dateSelector()->text(), "MAR 10, 2026");
    click(dialog->timeSelector());
    QTime shownTime;
    ASSERT_TRUE(answerTimePicker(QTime(18, 5), &shownTime));
    // The time picker opening at 9:30 shows that choosing another day did not reset the time.
    EXPECT_EQ(shownTime, QTime(9, 30));
    EXPECT_EQ(dialog->startTime(), QTime(18, 5));
    ASSERT_FALSE(isClosed());

    // Taken just before the click, so the wait at the end needs a value delivered after the save
    // and cannot be satisfied by an earlier one.
    const int buildsBefore = contextBuilds;
    click(dialog->saveButton());
    EXPECT_EQ(result(), true);
    EXPECT_TRUE(isClosed());
    EXPECT_EQ(snack(), "Session updated successfully");
    EXPECT_EQ(snackType(), SnackbarType::success);
    const Json row = storedRow();
    EXPECT_EQ(row["name"], "Wednesday Session");
    EXPECT_EQ(row["activity"], "match");
    EXPECT_EQ(row["sport"], "soccer");
    // Local time here is two hours ahead of UTC, so midnight on 10 March is 22:00 UTC on the 9th,
    // and the 18:05 start below is 16:05 UTC.
    EXPECT_EQ(stamp(row["date"]).toUtc(), DateTime::utc(2026, 3, 9, 22, 0, 0)); // local midnight
    EXPECT_EQ(stamp(row["start_time"]).toUtc(), DateTime::utc(2026, 3, 10, 16, 5, 0));
    EXPECT_EQ(stamp(row["end_time"]).toUtc(), DateTime::utc(2026, 3, 3, 9, 0, 0)); // untouched
    EXPECT_EQ(row["session_classification"], "Kicking");
    EXPECT_EQ(row["session_intensity"], "RED");
    EXPECT_EQ(row["expected_duration_minutes"], 90);
    EXPECT_EQ(row["ball_in_play"], false);
    // The details reloaded with the change.
    ASSERT_TRUE(test::waitUntil([&] {
        const AsyncValue<SessionModel>& v = container->read(sessionContextProvider(editQ(sessionA)));
        return contextBuilds > buildsBefore && v.hasValue() && v.valueOrNull()->name == "Wednesday Session";
    }, 10000));
}

TEST_F(EditSessionDialogTest, ASessionWithoutDetailsOpensWithDefaultsAndNeedsAName) {
    // Only the two ids are given, so every field the dialog shows below comes from its own
    // defaults.
    insertRow("sessions", {{"id", sessionA}, {"user_id", coachA}});
    ASSERT_NE(open(loadSession()), nullptr);
    EXPECT_EQ(dialog->name(), "");
    EXPECT_EQ(dialog->activity(), "training");
    EXPECT_EQ(dialog->activityOption("training")->accessibleDescription(), "selected");
    EXPECT_FALSE(dialog->sport().has_value());
    EXPECT_FALSE(dialog->selectedSportChoice().has_value());
    EXPECT_EQ(dialog->dateSelector()->text(), "MAY 20, 2026"); // the clock's today
    EXPECT_EQ(dialog->startTime(), QTime(14, 45));
    EXPECT_EQ(dialog->classificationField()->shownText(), "SELECT...");
    EXPECT_TRUE(dialog->classificationField()->showsHint());
    EXPECT_EQ(dialog->expectedDurationText(), "");
    EXPECT_FALSE(dialog->ballInPlay());

    // A blank name sends nothing: Enter in the field is SAVE CHANGES.
    QTest::keyClicks(dialog->nameField()->editor(), QStringLiteral("   "));
    QTest::keyClick(dialog->nameField()->editor(), Qt::Key_Return);
    EXPECT_EQ(dialog->nameError(), "SESSION NAME IS REQUIRED");
    EXPECT_EQ(dialog->shownNameError(), "SESSION NAME IS REQUIRED");
    // The name is checked within the key press itself: by the time it returns the error is set and
    // no save is under way.
    EXPECT_FALSE(dialog->isSaving());
    // Gives a request sent by mistake time to reach the backend before the row is read, so the
    // null name means something.
    test::settle(5);
    EXPECT_TRUE(storedRow()["name"].is_null());
    snapshots(window.get(), QStringLiteral("edit_session_dialog_name_error"));
    // The letter follows the three blanks already typed, making "   M". Typing clears the error at
    // once, and the row saved below holds just "M".
    QTest::keyClicks(dialog->nameField()->editor(), QStringLiteral("M"));
    EXPECT_FALSE(dialog->nameError().has_value());
    EXPECT_EQ(dialog->shownNameError(), "");

    // Saved as it stands: the session gets a start time on its day.
    click(dialog->saveButton());
    EXPECT_EQ(result(), true);
    const Json row = storedRow();
    EXPECT_EQ(row["name"], "M");
    EXPECT_EQ(row["activity"], "training");
    // The day was not picked here, so the date carries the clock's 14:45 local time, the same
    // instant as the start time. A picked day is stored as midnight instead, as the first test
    // shows.
    EXPECT_EQ(stamp(row["date"]).toUtc(), DateTime::utc(2026, 5, 20, 12, 45, 0));
    EXPECT_EQ(stamp(row["start_time"]).toUtc(), DateTime::utc(2026, 5, 20, 12, 45, 0));
    EXPECT_TRUE(row["sport"].is_null());
    // An empty duration with no stored minutes to fall back on stays null and does not become 0.
    EXPECT_TRUE(row["expected_duration_minutes"].is_null());
    EXPECT_EQ(row["ball_in_play"], false);
}

TEST_F(EditSessionDialogTest, StoredValuesOutsideTheOptionsAreShownAndKept) {
    // A capital activity selects neither option, a sport missing from the options selects no
    // choice, a lower-case intensity shows as itself; all are kept, the sport in lower case.
    seedSession({{"activity", "Training"}, {"sport", "Netball"}, {"session_intensity", "red"}, {"session_classification", "Scrum"}});
    ASSERT_NE(open(loadSession()), nullptr);
    EXPECT_EQ(dialog->activityOption("training")->accessibleDescription(), "");
    EXPECT_EQ(dialog->activityOption("match")->accessibleDescription(), "");
    EXPECT_FALSE(dialog->selectedSportChoice().has_value());
    // No option equals the lower-case value, so its own text is shown in capitals and not the HIGH
    // (RED) label of the matching colour.
    EXPECT_EQ(dialog->intensityField()->shownText(), "RED");
    EXPECT_EQ(dialog->classificationField()->shownText(), "SCRUM");
    EXPECT_FALSE(dialog->intensityField()->value().has_value()); // no menu entry is marked
    EXPECT_FALSE(dialog->intensityField()->showsHint());          // drawn as a value, not dimmed
    snapshots(window.get(), QStringLiteral("edit_session_dialog_stored_values"));
    click(dialog->saveButton());
    EXPECT_EQ(result(), true);
    const Json row = storedRow();
    EXPECT_EQ(row["activity"], "Training");
    EXPECT_EQ(row["sport"], "netball");
    EXPECT_EQ(row["session_intensity"], "red");
    EXPECT_EQ(row["session_classification"], "Scrum");
}

TEST_F(EditSessionDialogTest, TheExpectedDurationIsAWholeNumberOrKeepsTheStoredOne) {
    seedSession();
    ASSERT_NE(open(loadSession()), nullptr);
    struct Case {
        const char* typed;
        std::optional<int64_t> sent;
    };
    // The stored value is 60, so a result of 60 means the typed text was rejected. Surrounding
    // blanks are ignored, and zero and negative whole numbers go through as typed.
    for (const Case& c : {Case{"90", 90}, Case{"", 60}, Case{"90.5", 60}, Case{"ninety", 60}, Case{" 45 ", 45}, Case{"0", 0},
                          Case{"-5", -5}}) {
        auto* line = qobject_cast<QLineEdit*>(dialog->durationField()->editor());
        line->selectAll();
        // Needed for the empty case: typing an empty string presses no key, so without the delete
        // the 90 from the case before would still be there.
        QTest::keyClick(line, Qt::Key_Delete);
        QTest::keyClicks(line, QString::fromLatin1(c.typed));
        // Reads the session the dialog would send without sending it, which lets one open dialog
        // serve all the cases.
        EXPECT_EQ(dialog->updatedSession().expected_duration_minutes, c.sent) << c.typed;
        EXPECT_FALSE(dialog->durationField()->shownError().has_value()) << c.typed;
    }
    // One of them through the backend: an unreadable text keeps the stored minutes.
    auto* line = qobject_cast<QLineEdit*>(dialog->durationField()->editor());
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("90.5"));
    click(dialog->saveButton());
    EXPECT_EQ(result(), true);
    EXPECT_EQ(storedRow()["expected_duration_minutes"], 60);
}

TEST_F(EditSessionDialogTest, SportChoicesFollowThePreferredSports) {
    seedSession({{"sport", "hockey"}});
    // Hockey is inserted before rugby on purpose: the choices still come out as RUGBY, HOCKEY, so
    // the order in which preferences were added does not matter.
    insertRow("user_preferred_sports", {{"user_id", coachA}, {"sport_value", "hockey"}});
    insertRow("user_preferred_sports", {{"user_id", coachA}, {"sport_value", "rugby"}});
    ASSERT_NE(open(loadSession(), 2), nullptr);
    EXPECT_EQ(dialog->sportChoiceTexts(), QStringList({"RUGBY", "HOCKEY"})); // the options' order
    EXPECT_EQ(dialog->selectedSportChoice(), 1);
    EXPECT_FALSE(dialog->showsNoSportsNote());
    KvButtonBase* rugby = nullptr;
    // findChildren also returns hidden widgets, so the visible button is picked by the name a
    // screen reader would get.
    for (KvButtonBase* b : dialog->findChildren<KvButtonBase*>())
        if (b->isVisible() && b->accessibleName() == "RUGBY") rugby = b;
    ASSERT_NE(rugby, nullptr);
    click(rugby);
    EXPECT_EQ(dialog->sport(), "rugby");
    EXPECT_EQ(dialog->selectedSportChoice(), 0);
    closeRouteOf(dialog);
    EXPECT_EQ(result(), std::nullopt);
}

TEST_F(EditSessionDialogTest, WithoutSportOptionsAWarningShowsAndTheSportIsKept) {
    // Runs after SetUp has filled the table, so this test alone starts with no options at all.
    server->execute("mutation { delete_sports_enum(where: {}) { affected_rows } }");
    seedSession({{"sport", "Rugby"}});
    ASSERT_NE(open(loadSession(), 0), nullptr);
    // A count of zero is already true while the options are still loading, so open() may return
    // early. The note is what tells that the load has ended with nothing.
    ASSERT_TRUE(test::waitUntil([&] { return dialog->showsNoSportsNote(); }, 10000));
    test::settle(5);
    snapshots(window.get(), QStringLiteral("edit_session_dialog_no_sports"));
    click(dialog->saveButton());
    EXPECT_EQ(result(), true);
    EXPECT_EQ(storedRow()["sport"], "rugby");
}

TEST_F(EditSessionDialogTest, AFailedSaveKeepsTheDialogOpenWithItsInput) {
    seedSession();
    ASSERT_NE(open(loadSession()), nullptr);
    auto* line = qobject_cast<QLineEdit*>(dialog->nameField()->editor());
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("Offline edit"));
    // The dialog stays open while the session behind it is signed out, so the request that follows
    // is refused.
    signOut();
    click(dialog->saveButton());
    ASSERT_TRUE(test::waitUntil([&] { return snack().startsWith("Failed to update session: "); }, 10000)) << snack().toStdString();
    EXPECT_EQ(snackType(), SnackbarType::error);
    EXPECT_FALSE(isClosed());
    // A failure has to undo the saving state, or neither button could be used for another try.
    EXPECT_FALSE(dialog->isSaving());
    EXPECT_TRUE(dialog->saveButton()->isActive());
    EXPECT_TRUE(dialog->cancelButton()->isActive());
    EXPECT_EQ(dialog->name(), "Offline edit");
    // The row is read with admin rights, so the check works while the coach is signed out.
    EXPECT_EQ(storedRow()["name"], "Tuesday Training");

    // And it can save again.
    signInAs(coachA);
    click(dialog->saveButton());
    // The first attempt did not complete the task, so the same open dialog still delivers its
    // answer after the second click.
    EXPECT_EQ(result(), true);
    EXPECT_EQ(storedRow()["name"], "Offline edit");
}

TEST_F(EditSessionDialogTest, ClosingDuringASaveLetsItFinishQuietly) {
    seedSession();
    int contextBuilds = 0;
    ProviderSubscription details = container->listen(sessionContextProvider(editQ(sessionA)),
                                                      [&](const AsyncValue<SessionModel>& v) { contextBuilds += v.hasValue(); });
    ASSERT_TRUE(test::waitUntil([&] { return container->read(sessionContextProvider(editQ(sessionA))).hasValue(); }, 10000));
    ASSERT_NE(open(loadSession()), nullptr);
    auto* line = qobject_cast<QLineEdit*>(dialog->nameField()->editor());
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("Renamed"));
    // Clears any message already showing, so the empty text expected at the end can only be
    // spoiled by this save.
    SnackbarMessenger::of(window.get())->hideCurrent();
    click(dialog->saveButton());
    // These checks run straight after the click, before the event loop is handed back to the save,
    // so the dialog is seen with its request still pending.
    EXPECT_TRUE(dialog->isSaving());
    EXPECT_FALSE(dialog->saveButton()->isActive());
    EXPECT_FALSE(dialog->cancelButton()->isActive());
    EXPECT_TRUE(dialog->saveButton()->isBusy());
    EXPECT_TRUE(dialog->closeButton()->isActive()); // stays usable
    const int buildsBefore = contextBuilds;
    click(dialog->closeButton());
    // The answer is nullopt although the write will succeed, because the dialog closed before the
    // save was done.
    EXPECT_EQ(result(), std::nullopt);
    // The save still lands and the details reload; no message follows.
    ASSERT_TRUE(test::waitUntil([&] {
        const AsyncValue<SessionModel>& v = container->read(sessionContextProvider(editQ(sessionA)));
        // A provider that is reloading may still hold a value, so the wait also asks for loading
        // to have ended.
        return contextBuilds > buildsBefore && !v.isLoading() && v.valueOrNull() && v.valueOrNull()->name == "Renamed";
    }, 10000));
    EXPECT_EQ(storedRow()["name"], "Renamed");
    // The message would come after the reload if there were one, so a few more turns pass before
    // its absence is checked.
    test::settle(10);
    EXPECT_EQ(snack(), "");
}

TEST_F(EditSessionDialogTest, OnlyCancelTheCloseButtonAndEscapeCloseIt) {
    seedSession();
    const SessionModel session = loadSession();
    ASSERT_NE(open(session), nullptr);
    // A click on the barrier does nothing.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(5, 5));
    OverlayRoute* route = OverlayRoute::of(dialog);
    ASSERT_NE(route, nullptr);
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
    test::settle(3);
    EXPECT_FALSE(isClosed());
    // Tab walks the form in order from the name.
    QWidget* order[] = {dialog->nameField()->editor(), dialog->activityOption("training"), dialog->activityOption("match")};
    // Three widgets give two Tab steps. Focus is set again before each, so one wrong step does not
    // carry over into the next.
    for (int i = 0; i + 1 < 3; ++i) {
        order[i]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(order[i], Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i + 1]) << i;
    }
    QTest::keyClick(dialog->activityOption("match"), Qt::Key_Return);
    EXPECT_EQ(dialog->activity(), "match");
    // Arrows walk the activity options as a radio group.
    QTest::keyClick(dialog->activityOption("match"), Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), dialog->activityOption("training"));
    EXPECT_EQ(dialog->activity(), "training");
    QTest::keyClick(dialog->activityOption("training"), Qt::Key_Right);
    EXPECT_EQ(dialog->activity(), "match");
    QTest::keyClick(dialog->activityOption("match"), Qt::Key_Right); // the last one stays
    EXPECT_EQ(QApplication::focusWidget(), dialog->activityOption("match"));
    click(dialog->cancelButton());
    EXPECT_EQ(result(), std::nullopt);
    // The dialog held "match" when it was cancelled, so the stored "training" shows that edits
    // stay in the dialog until saved.
    EXPECT_EQ(storedRow()["activity"], "training");

    // The model loaded at the start can be reused for each opening, since nothing in this test is
    // saved.
    ASSERT_NE(open(session), nullptr);
    QTest::keyClick(dialog->nameField()->editor(), Qt::Key_Escape);
    EXPECT_EQ(result(), std::nullopt);
    ASSERT_NE(open(session), nullptr);
    click(dialog->closeButton());
    EXPECT_EQ(result(), std::nullopt);

    // The toolbar's entry point completes when the dialog closes.
    auto shownTask = MacOSEditSessionDialog::show(window.get(), session);
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = shown<MacOSEditSessionDialog>()) != nullptr; }));
    click(dialog->cancelButton());
    runTask(std::move(shownTask));
}

} // namespace
} // namespace kv
