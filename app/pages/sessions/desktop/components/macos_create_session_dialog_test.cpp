// The new-session dialog driven as a coach would, against the local backend: the two forms, the
// checks, plain and template sessions, team linking, failures and the keyboard.
#include "app/pages/sessions/desktop/components/macos_create_session_dialog.h"

#include "app/components/page_window_shots.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_form_field.h"
#include "app/components/components_test_window.h"
#include "app/components/kv_label_test_support.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/recording_navigator.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/sessions/desktop/components/create_session_team_picker.h"
#include "app/providers/auth/onboarding_providers.h"
#include "app/providers/preferred_sports_provider.h"
#include "app/providers/auth_providers.h"
#include "app/providers/feature_flags.h"
#include "app/services/service_test_support.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/testing/test_output.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVariantAnimation>
#include <cstdio>

namespace kv {
namespace {

using namespace devserver::test;
using test::runTask;

// Drives one dialog at a time against rows put in the backend. A test seeds its rows, signs the
// holder in and calls open, which starts show() as a held task and finds the form inside the
// window. It then acts through simulated clicks and keys, or a setter where no control is driven,
// and result() waits for the task and takes its value. What the dialog did is read afterwards from
// the backend rows, the paths recorded by the navigator and the snackbar.
class CreateSessionDialogTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        // A container per test, so overrides and loaded provider values from one test do not reach
        // the next.
        container = std::make_unique<ProviderContainer>();
        // With this single sport the form chooses for the coach; tests that need an open choice
        // add a second one. The value is lower case and the title is not, which matters because
        // teams store the title.
        insertRow("sports_enum", {{"value", "rugby"}, {"title", "Rugby"}});
        insertRow("teams", {{"id", teamA}, {"name", "Hawks"}, {"sport", "Rugby"}, {"coach_user_id", coachA}});
    }
    void TearDown() override {
        // A test may end with the dialog still open, so it is popped while its window exists. Then
        // the task goes, then the window with the form in it, and the container last, because the
        // form keeps a reference to it.
        if (window) OverlayHost::of(window.get())->maybePop();
        task.reset();
        window.reset();
        container.reset();
        ServiceBackendTest::TearDown();
    }
    // Puts the user straight into the state provider. This is separate from the backend sign-in,
    // so a test can lose the backend session while the form still sees a user.
    void signInHolder() { container->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}})); }
    void addSport(const char* value, const char* title) { insertRow("sports_enum", {{"value", value}, {"title", title}}); }
    std::string addTemplate(const std::string& name, const char* sport, const char* activity, std::optional<int> minutes = {}) {
        char id[40];
        // The counter keeps ids distinct: the first call ends in 000000000001, the second in
        // 000000000002. The text is 36 characters, so it fits the buffer with its terminator.
        std::snprintf(id, sizeof id, "7e000000-0000-4000-8000-%012d", ++templates);
        Json row = {{"id", id}, {"name", name}, {"sport", sport}, {"activity", activity}, {"created_by_user_id", coachA}};
        // Left out of the row when not given, rather than sent as a null.
        if (minutes) row["expected_duration_minutes"] = *minutes;
        return insertRow("session_templates", row);
    }
    void addPlayer(const std::string& id, const char* first, const char* joined) {
        insertRow("players", {{"id", id}, {"first_name", first}, {"coach_id", coachA}, {"position", "Wing"}});
        // The membership names the player inserted just above and always the same team, teamA.
        insertRow("team_players", {{"team_id", teamA}, {"player_id", id}, {"joined_at", joined}});
    }

    // The dialog open over a themed window of that size, its first turns done.
    void open(int w = 1400, int h = 900, CreateSessionDialogOptions options = {}) {
        // Replaces the window of an earlier open, so a test that opens several times has to take
        // result() first.
        window = std::make_unique<QWidget>();
        manager = new ThemeManager(window.get(), ThemeMode::dark);
        // show() receives only a widget and no container, so the container is attached to the
        // window before the call.
        container->attachTo(window.get());
        window->resize(w, h);
        window->show();
        // Focus is only given inside an active window; without this the focus and Tab checks would
        // fail.
        QApplication::setActiveWindow(window.get());
        task.emplace(MacOSCreateSessionDialog::show(window.get(), nav, options));
        // show() is a coroutine and the form need not exist when it returns its task, so the event
        // loop is turned until the form is found. The pointer is stored by the same condition.
        ASSERT_TRUE(test::waitUntil([&] { return (form = window->findChild<MacOSCreateSessionDialog*>()) != nullptr; }));
        test::settle(10);
    }
    // Also false when there is no task: before open and after result() has taken it.
    bool closed() const { return task && task->isReady(); }
    // Usable once for each open, since the task is moved out and cleared. It waits up to 15
    // seconds, and uses EXPECT because an ASSERT cannot return from a function that has a value to
    // return.
    std::optional<bool> result() {
        EXPECT_TRUE(test::waitUntil([&] { return closed(); }, 15000));
        std::optional<bool> r = runTask(std::move(*task));
        task.reset();
        return r;
    }
    KvDialog* frame() const { return form->frame(); }
    // Selecting everything first makes the typed text replace the old. Real key events are sent,
    // so the form reacts as it does to a user's edit.
    void typeName(const QString& text) {
        auto* line = qobject_cast<QLineEdit*>(form->nameField()->editor());
        line->setFocus();
        line->selectAll();
        QTest::keyClicks(line, text);
    }
    void clickCreate() { QTest::mouseClick(frame()->primaryButton(), Qt::LeftButton); }
    // Finds a button by object name, skipping hidden ones of the same name; null when none is
    // visible.
    KvButtonBase* control(const QString& name) const {
        for (auto* b : form->findChildren<KvButtonBase*>(name))
            if (b->isVisibleTo(form)) return b;
        return nullptr;
    }
    // Needs a form with a team picker, so it is not for dialogs opened with a given team.
    KvFilterChip* teamChip(const QString& label) const {
        for (auto* c : form->teamPicker()->findChildren<KvFilterChip*>())
            if (c->accessibleName() == label && c->isVisibleTo(form)) return c;
        return nullptr;
    }
    QString snackbar() const { return test::shownSnack(window.get()); }
    // Oldest first, so rows[0] is the first session created.
    Json sessions() { return seed("query { sessions(order_by: {created_at: asc}) { id name activity sport template_id user_id } }")["sessions"]; }
    void snapshots(const QString& name) { test::snapshotsBothSizes(manager, window.get(), name, 5, [] { test::settle(3); }); }

    std::unique_ptr<ProviderContainer> container;
    test::RecordingNavigator nav;
    std::unique_ptr<QWidget> window;
    ThemeManager* manager = nullptr;
    // Not owned here: it lives in the window's widget tree and is set anew by each open. The tests
    // do not read it once result() has returned.
    MacOSCreateSessionDialog* form = nullptr;
    // Holds the running show() between open and result().
    std::optional<QCoro::Task<std::optional<bool>>> task;
    // Refers to the list inside nav, so it stays declared after nav.
    QStringList& pushed = nav.pushed;
    int templates = 0;
};

TEST_F(CreateSessionDialogTest, ADialogFrom600WideASheetBelowAndHowEachCloses) {
    signInHolder();
    struct Case {
        int width;
        bool sheet;
    };
    // The two sides of kDialogMinWindowWidth: 600 is still a dialog, 599 is already a sheet.
    for (const Case c : {Case{600, false}, Case{599, true}}) {
        open(c.width, 800);
        EXPECT_EQ(form->asBottomSheet(), c.sheet) << c.width;
        EXPECT_EQ(frame()->shownTitle(), "NEW SESSION");
        EXPECT_EQ(frame()->options().sheet, c.sheet);
        // A click beside the form: the dialog stays, the sheet goes (none).
        QTest::mouseClick(window->findChild<OverlayRoute*>(), Qt::LeftButton, {}, QPoint(2, 2));
        test::settle(5);
        if (c.sheet) {
            // Dismissal gives no value at all, which callers can tell from the false of CANCEL.
            EXPECT_EQ(result(), std::nullopt);
            continue;
        }
        EXPECT_FALSE(closed());
        // Escape is CANCEL.
        QTest::keyClick(frame()->primaryButton(), Qt::Key_Escape);
        EXPECT_EQ(result(), std::optional<bool>(false));
    }
    open();
    QTest::mouseClick(frame()->secondaryButton(), Qt::LeftButton);
    EXPECT_EQ(result(), std::optional<bool>(false));
    // None of the three ways of closing inserted a session.
    EXPECT_TRUE(sessions().empty());
}

TEST_F(CreateSessionDialogTest, ChecksTheNameAndTheSportBeforeSendingAnything) {
    addSport("soccer", "Soccer"); // two options: none is chosen for the coach
    signInHolder();
    open(1024, 768);
    // The options load asynchronously; the two are the fixture's Rugby and the Soccer added above.
    ASSERT_TRUE(test::waitUntil([&] { return form->sportChipLabels().size() == 2; }, 15000));
    EXPECT_EQ(form->sportChipLabels(), QStringList({"RUGBY", "SOCCER"}));
    EXPECT_FALSE(form->sport().has_value());
    // Focus may rest on the field or on the line edit inside it; either lets the coach type at
    // once.
    EXPECT_TRUE(form->nameField()->isFocused() || form->nameField()->editor()->hasFocus());

    // Both missing: both errors after one CREATE.
    clickCreate();
    test::settle(3);
    // nameError() is the form's state and shownError() what the field displays, so both are
    // checked.
    EXPECT_EQ(form->nameError(), QStringLiteral("Session name is required"));
    EXPECT_EQ(form->nameField()->shownError(), QStringLiteral("Session name is required"));
    EXPECT_EQ(form->sportError(), QStringLiteral("Please select a sport"));
    snapshots("create_session_dialog_errors");

    // Editing clears the name error; blanks only bring it back; a chip clears the sport error.
    typeName("   ");
    // Any edit clears the error, even one that leaves the name blank; the name is judged again
    // only at CREATE.
    EXPECT_FALSE(form->nameError().has_value());
    QTest::keyClick(form->nameField()->editor(), Qt::Key_Return); // Enter is CREATE
    test::settle(3);
    EXPECT_EQ(form->nameError(), QStringLiteral("Session name is required"));
    // Buttons are found by their upper-case label, while the form keeps the option's value,
    // soccer.
    QTest::mouseClick(control("SOCCER"), Qt::LeftButton);
    EXPECT_EQ(form->sport(), QStringLiteral("soccer"));
    EXPECT_FALSE(form->sportError().has_value());
    // The sport is now valid but the name is still blank, and one failed check is enough to stop
    // the creation.
    clickCreate();
    test::settle(3);
    EXPECT_TRUE(form->nameError().has_value());
    EXPECT_FALSE(form->isCreating());
    EXPECT_TRUE(sessions().empty());
    QTest::mouseClick(frame()->secondaryButton(), Qt::LeftButton);
    EXPECT_EQ(result(), std::optional<bool>(false));
}

TEST_F(CreateSessionDialogTest, CreatesAPlainSessionWithThePickedTeamAndOpensIt) {
    addPlayer(playerA1, "Ann", "2026-01-01T10:00:00Z");
    addPlayer(playerA2, "Bea", "2026-02-01T10:00:00Z");
    // Covers both gaps at once: the empty name must appear as "Team", and the missing sport must
    // leave the form's sport alone.
    insertRow("teams", {{"id", teamB}, {"name", ""}, {"coach_user_id", coachA}}); // no name, no sport
    signInHolder();
    open();
    // The one sport option is chosen for the coach.
    ASSERT_TRUE(test::waitUntil([&] { return form->sport() == QStringLiteral("rugby"); }, 15000));
    ASSERT_TRUE(test::waitUntil([&] { return form->teamPicker()->state() == "teams"; }, 15000));
    test::settle(5);
    QStringList labels = form->teamPicker()->chipLabels();
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels.takeFirst(), "No team");
    // Only the place of "No team" is fixed here; the order of the teams themselves is not tested,
    // so they are sorted.
    labels.sort();
    EXPECT_EQ(labels, QStringList({"Hawks", "Team"}));
    EXPECT_TRUE(form->showsSportChips());
    // A later change of the options chooses nothing again.
    addSport("soccer", "Soccer");
    // Makes the provider load again so that the new row reaches the open form.
    container->invalidate(sportOptionStateProvider);
    ASSERT_TRUE(test::waitUntil([&] { return form->sportChipLabels().size() == 2; }, 15000));
    test::settle(5);
    // The automatic choice is made once; a reload must not undo or repeat it.
    EXPECT_EQ(form->sport(), QStringLiteral("rugby"));
    QTest::mouseClick(control("SOCCER"), Qt::LeftButton);
    EXPECT_EQ(form->sport(), QStringLiteral("soccer"));
    // The outer and double spaces are deliberate: they must survive into the stored row, although
    // a name of blanks alone is refused.
    typeName("  Morning  run ");
    snapshots("create_session_dialog");

    // Keyboard: from the name field Tab reaches TRAINING, then MATCH.
    form->nameField()->editor()->setFocus();
    QTest::keyClick(form->nameField()->editor(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), control("TRAINING"));
    // Sent to whichever widget has the focus, so the chain itself is tested rather than a known
    // button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), control("MATCH"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(form->activity(), "match");
    QTest::mouseClick(control("TRAINING"), Qt::LeftButton);
    EXPECT_EQ(form->activity(), "training");

    // A team without a sport keeps the sport; the team's sport replaces it and hides the chips.
    QTest::mouseClick(teamChip("Team"), Qt::LeftButton);
    test::settle(3);
    EXPECT_EQ(form->pickedTeamId(), QString::fromStdString(teamB));
    EXPECT_EQ(form->sport(), QStringLiteral("soccer"));
    QTest::mouseClick(teamChip("No team"), Qt::LeftButton);
    test::settle(3);
    EXPECT_FALSE(form->pickedTeamId().has_value());
    EXPECT_EQ(form->sport(), QStringLiteral("soccer"));
    EXPECT_TRUE(form->showsSportChips());
    QTest::mouseClick(teamChip("Hawks"), Qt::LeftButton);
    test::settle(3);
    EXPECT_EQ(form->pickedTeamId(), QString::fromStdString(teamA));
    // The team row holds the title "Rugby", while the form must end with the option's value
    // "rugby", replacing the soccer picked by hand.
    EXPECT_EQ(form->sport(), QStringLiteral("rugby"));
    EXPECT_FALSE(form->showsSportChips());

    clickCreate();
    const std::optional<bool> done = result();
    // An ASSERT, since the row read below would not exist after a failed creation.
    ASSERT_EQ(done, std::optional<bool>(true));
    const Json rows = sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["name"], "  Morning  run "); // stored as typed
    EXPECT_EQ(rows[0]["activity"], "training");
    EXPECT_EQ(rows[0]["sport"], "rugby");
    const std::string id = rows[0]["id"].get<std::string>();
    // The path must carry the id of the inserted row, and nothing else may have been pushed.
    EXPECT_EQ(pushed, QStringList({"/sessions/details/" + QString::fromStdString(id)}));
    EXPECT_EQ(snackbar(), "Session created successfully");
    EXPECT_EQ(adminRows("session_teams", "team_id", {{"session_id", {{"_eq", id}}}}).size(), 1u);
    // Both players of Hawks, Ann and Bea, are enrolled through the team link.
    EXPECT_EQ(adminRows("session_players", "status", {{"session_id", {{"_eq", id}}}}).size(), 2u);
}

TEST_F(CreateSessionDialogTest, ForAGivenTeamFromATemplateTheDialogLinksTheTeamItself) {
    addSport("netball", "Netball");
    addPlayer(playerA1, "Ann", "2026-01-01T10:00:00Z");
    // Seven is one more than kMaxTemplateCards, so the limit shows. Only the first has a duration,
    // which covers cards with and without one.
    for (int i = 0; i < 7; ++i) addTemplate("Netball drill " + std::to_string(i + 1), "netball", "training", i == 0 ? std::optional<int>(45) : std::nullopt);
    addTemplate("Rugby drill", "rugby", "training");
    signInHolder();
    // The sport is given by its title and differs from the Rugby in the team's own row; the form
    // must follow the option and end with "netball".
    open(1400, 900, {.sport = QStringLiteral("Netball"), .teamId = QString::fromStdString(teamA)});
    EXPECT_EQ(form->teamPicker(), nullptr);
    EXPECT_FALSE(form->showsSportChips());
    EXPECT_EQ(form->sport(), QStringLiteral("netball"));
    ASSERT_TRUE(form->showsTemplateSection());
    EXPECT_EQ(form->templateGridState(), ""); // off

    QTest::mouseClick(form->templateToggle(), Qt::LeftButton);
    EXPECT_TRUE(form->useTemplate());
    ASSERT_TRUE(test::waitUntil([&] { return form->templateGridState() == "cards"; }, 15000));
    test::settle(5);
    // Seven of the sport match: six cards; the other sport's template is left out.
    ASSERT_EQ(form->templateCardNames().size(), 6u);
    EXPECT_EQ(form->templateCardNames().front(), "Netball drill 1");
    QList<KvButtonBase*> cards = form->findChildren<KvButtonBase*>(QStringLiteral("templateCard"));
    QTest::mouseClick(cards.front(), Qt::LeftButton);
    ASSERT_TRUE(form->chosenTemplate().has_value());
    EXPECT_EQ(form->chosenTemplate()->name, "Netball drill 1");
    snapshots("create_session_dialog_templates");

    // MATCH: nothing matches the training list, and the choice is gone; TRAINING again.
    QTest::mouseClick(control("MATCH"), Qt::LeftButton);
    EXPECT_FALSE(form->chosenTemplate().has_value());
    // Checked without waiting, so the grid has to follow the activity within the click itself.
    EXPECT_EQ(form->templateGridState(), "empty");
    QTest::mouseClick(control("TRAINING"), Qt::LeftButton);
    // A second tap clears the choice; turning the toggle off clears it too.
    cards = form->findChildren<KvButtonBase*>(QStringLiteral("templateCard"));
    QTest::mouseClick(cards.front(), Qt::LeftButton);
    // The cards are looked up again after each change because the grid may have been rebuilt,
    // leaving the earlier pointers stale.
    cards = form->findChildren<KvButtonBase*>(QStringLiteral("templateCard"));
    QTest::mouseClick(cards.front(), Qt::LeftButton);
    EXPECT_FALSE(form->chosenTemplate().has_value());
    cards = form->findChildren<KvButtonBase*>(QStringLiteral("templateCard"));
    QTest::mouseClick(cards.front(), Qt::LeftButton);
    form->setUseTemplate(false);
    EXPECT_FALSE(form->chosenTemplate().has_value());
    // Turning the toggle on again brings the cards back but not the earlier choice, so a card is
    // tapped once more before CREATE.
    form->setUseTemplate(true);
    test::settle(3);
    cards = form->findChildren<KvButtonBase*>(QStringLiteral("templateCard"));
    QTest::mouseClick(cards.front(), Qt::LeftButton);

    // With a template chosen the typed name is not used; the stored name checked below comes from
    // the template and the date.
    typeName("Ignored name");
    form->setDate(DateTime::local(2026, 7, 4));
    // The form shows the day as "Jul 4, 2026", while the session name carries the same day as
    // 2026-07-04.
    EXPECT_EQ(form->dateText(), "Jul 4, 2026");
    clickCreate();
    ASSERT_EQ(result(), std::optional<bool>(true));
    const Json rows = sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["name"], "Netball drill 1 - 2026-07-04"); // named after the template
    EXPECT_FALSE(rows[0]["template_id"].is_null());
    const std::string id = rows[0]["id"].get<std::string>();
    // One link, made by the dialog; the team's player enrolled.
    EXPECT_EQ(adminRows("session_teams", "team_id", {{"session_id", {{"_eq", id}}}}).size(), 1u);
    // Only Ann was added to the team in this test, hence one row.
    EXPECT_EQ(adminRows("session_players", "status", {{"session_id", {{"_eq", id}}}}).size(), 1u);
    EXPECT_EQ(pushed.size(), 1);
}

TEST_F(CreateSessionDialogTest, ForATeamWithoutASportTheChipsStay) {
    addSport("soccer", "Soccer");
    signInHolder();
    // Only the id is given. The team's row does have a sport, but the form goes by the options it
    // was opened with, so the coach must still choose; with two sports nothing is chosen
    // automatically.
    open(1400, 900, {.teamId = QString::fromStdString(teamA)});
    ASSERT_TRUE(test::waitUntil([&] { return form->sportChipLabels().size() == 2; }, 15000));
    typeName("Skills");
    clickCreate();
    test::settle(3);
    EXPECT_EQ(form->sportError(), QStringLiteral("Please select a sport"));
    QTest::mouseClick(control("SOCCER"), Qt::LeftButton);
    // Picking a chip does not hide the chips; a sport that comes from the team does.
    EXPECT_TRUE(form->showsSportChips());
    clickCreate();
    ASSERT_EQ(result(), std::optional<bool>(true));
    EXPECT_EQ(sessions()[0]["sport"], "soccer");
}

TEST_F(CreateSessionDialogTest, AFailedCreationKeepsTheDialogOpenAndUsable) {
    signInHolder();
    open();
    // The single sport has been chosen by now, so with a name typed the checks pass and only the
    // backend can refuse.
    ASSERT_TRUE(test::waitUntil([&] { return form->sport().has_value(); }, 15000));
    typeName("Recovery");
    signOut(); // the backend refuses every request now
    clickCreate();
    ASSERT_TRUE(test::waitUntil([&] { return snackbar() == "Error creating session"; }, 15000));
    test::settle(3);
    EXPECT_FALSE(closed());
    // Both the form's flag and the frame's busy state must be released, or the coach could not try
    // again.
    EXPECT_FALSE(form->isCreating());
    EXPECT_FALSE(frame()->isBusy());
    EXPECT_EQ(form->nameText(), "Recovery");
    EXPECT_TRUE(pushed.isEmpty());
    // Signed in again, the same input creates the session.
    signInAs(coachA);
    clickCreate();
    EXPECT_EQ(result(), std::optional<bool>(true));
    // One row, so the refused attempt left nothing behind.
    EXPECT_EQ(sessions().size(), 1u);
}

TEST_F(CreateSessionDialogTest, WithoutTheFeatureNoTemplatesAndWithoutOptionsANote) {
    // Set before open, so the form is built with the feature off.
    container->overrideWith(templatesEnabledProvider, Provider<bool>([](Ref&) { return false; }));
    // An empty condition matches every row, so the fixture's Rugby goes too.
    seed("mutation { delete_sports_enum(where: {}) { affected_rows } }");
    signInHolder();
    open(1024, 768);
    // The teams load even though there are no sports.
    ASSERT_TRUE(test::waitUntil([&] { return form->teamPicker()->state() == "teams"; }, 15000));
    test::settle(5);
    EXPECT_FALSE(form->showsTemplateSection());
    // The toggle is not merely hidden: it is never made.
    EXPECT_EQ(form->templateToggle(), nullptr);
    EXPECT_TRUE(form->sportChipLabels().isEmpty());
    EXPECT_TRUE(test::visibleLabelTexts(form).contains("No preferred sports set. Update your profile."));
    snapshots("create_session_dialog_no_sports");
    // The date field opens the picker; cancelling it keeps the date.
    const QString before = form->dateText();
    QTest::mouseClick(form->dateField(), Qt::LeftButton);
    test::settle(5);
    // The dialog and the date picker above it.
    ASSERT_EQ(OverlayHost::of(window.get())->routes().size(), 2);
    // Pops only the topmost route, the picker; the dialog below stays open and is closed by
    // TearDown.
    OverlayHost::of(window.get())->maybePop();
    test::settle(5);
    EXPECT_EQ(form->dateText(), before);
    EXPECT_FALSE(closed());
}

} // namespace
} // namespace kv
