// The create-session page driven as a coach would, against the local backend: the steps and the
// sidebar, the first step's fields, templates and their preview, creating and its failures.
#include "app/pages/sessions/desktop/macos_create_session_page.h"

#include "app/components/page_window_shots.h"
#include "app/components/components_test_window.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_label_test_support.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/recording_navigator.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/sessions/desktop/components/create_session_team_picker.h"
#include "app/providers/auth_providers.h"
#include "app/providers/feature_flags.h"
#include "app/providers/sessions/session_selection_providers.h"
#include "app/services/service_test_support.h"
#include "app/theme/kv/theme_manager.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>

namespace kv {
namespace {

using namespace devserver::test;

// Fixture that runs the real page in a real window against the test backend. SetUp seeds two
// teams. A test adds its own rows and provider overrides, signs the holder in, and only then calls
// open, which builds the page and lets it settle. After that, clicks and keys drive the page, and
// the checks compare its accessors, the provider state, the navigator's trail and the rows left in
// the backend.
class CreateSessionPageTest : public test::ServiceBackendTest {
protected:
    // The base goes first because the inserts need its backend. Hawks carries a sport and Owls
    // does not, so picking Hawks can change the page's sport.
    void SetUp() override {
        ServiceBackendTest::SetUp();
        c = std::make_unique<ProviderContainer>();
        insertRow("teams", {{"id", teamA}, {"name", "Hawks"}, {"sport", "Soccer"}, {"coach_user_id", coachA}});
        insertRow("teams", {{"id", teamB}, {"name", "Owls"}, {"coach_user_id", coachA}});
    }
    // The window owns the page through its layout, so the raw pointer is only cleared. The window
    // must go before the container, since the page holds a reference to the container and
    // subscriptions on it.
    void TearDown() override {
        page = nullptr;
        window.reset();
        c.reset();
        ServiceBackendTest::TearDown();
    }
    // Fills only the page's view of who is signed in. Call it before open so the page finds a user
    // when it starts; signOut and signInAs are separate calls.
    void signInHolder() { c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}})); }
    // Inserts one template and returns its id. The counter is raised before use, so the first id
    // ends in 000000000001 and each call in a test gets a new one. The text has 36 characters,
    // which fits the buffer with its terminator.
    std::string addTemplate(const char* name, const char* sport, const char* activity, int drills = 0) {
        char id[40];
        std::snprintf(id, sizeof id, "7e000000-0000-4000-8000-%012d", ++templates);
        insertRow("session_templates", {{"id", id}, {"name", name}, {"sport", sport}, {"activity", activity},
                                        {"created_by_user_id", coachA}, {"expected_duration_minutes", 50},
                                        {"description", "Warm-up and skills"}});
        // Three drills get 10, 11 and 12 minutes, 33 in sum, which differs on purpose from the
        // template's own 50 so that a test can tell the two totals apart.
        for (int i = 0; i < drills; ++i)
            insertRow("template_drills", {{"template_id", id}, {"name", "Drill " + std::to_string(i + 1)},
                                          {"planned_duration_minutes", 10 + i}, {"order_index", i}});
        return id;
    }
    // The page is created without a parent and gets the window as one when the layout, already
    // installed there, takes it in. The window is shown and activated so that focus and key events
    // reach the page's fields.
    void open(std::optional<QString> teamId = {}, std::optional<QString> sport = {}, int w = 1400, int h = 900) {
        window = std::make_unique<QWidget>();
        manager = new ThemeManager(window.get(), ThemeMode::dark);
        c->attachTo(window.get());
        auto* v = new QVBoxLayout(window.get());
        v->setContentsMargins(0, 0, 0, 0);
        page = new MacOSCreateSessionPage(*c, nav, teamId, sport);
        v->addWidget(page);
        window->resize(w, h);
        window->show();
        QApplication::setActiveWindow(window.get());
        test::settle(10);
    }
    // Finds a button by object name, passing over those hidden inside the page, such as ones on
    // another step. Returns null when none is showing. Ask again after a click that may rebuild
    // the step instead of keeping the old pointer.
    KvButtonBase* control(const QString& name) const {
        for (auto* b : page->findChildren<KvButtonBase*>(name))
            if (b->isVisibleTo(page)) return b;
        return nullptr;
    }
    // A missing button fails the test, but the assertion only leaves this helper, so the calling
    // test runs on.
    void click(const QString& name) {
        KvButtonBase* b = control(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        test::settle(2);
    }
    // Enters name, activity and date but neither sport nor time. The caller supplies the sport
    // through open or by clicking a chip. The name is typed at the cursor, so text already in the
    // field would stay.
    void fillFirstStep(const QString& name = QStringLiteral("Morning")) {
        page->nameEdit()->setFocus();
        QTest::keyClicks(page->nameEdit(), name);
        click("Training");
        page->setDate(DateTime::local(2026, 8, 3));
    }
    Json sessions() { return seed("query { sessions(order_by: {created_at: asc}) { id name activity sport start_time date } }")["sessions"]; }
    QString snackbar() const { return test::shownSnack(window.get()); }
    void snapshots(const QString& name) { test::snapshotsBothSizes(manager, window.get(), name, 5, [] { test::settle(3); }); }

    std::unique_ptr<ProviderContainer> c;
    test::RecordingNavigator nav;
    std::unique_ptr<QWidget> window;
    ThemeManager* manager = nullptr;
    MacOSCreateSessionPage* page = nullptr;
    // Refers to the navigator's own list, so it must be declared after nav. Entries read like
    // "back" or "push /sessions/details/...".
    QStringList& log = nav.trail;
    int templates = 0;
};

TEST_F(CreateSessionPageTest, WithoutArgumentsTheFirstStepGatesContinueAndTheSidebar) {
    signInHolder();
    open();
    // The teams arrive asynchronously, and the chip clicks further down rely on them being there.
    ASSERT_TRUE(test::waitUntil([&] { return page->teamPicker()->state() == "teams"; }, 15000));
    test::settle(5);
    EXPECT_EQ(page->stepText(), "Step 1 of 3");
    EXPECT_TRUE(page->showsSportChips());
    EXPECT_TRUE(page->sport().isEmpty());
    EXPECT_FALSE(page->date().has_value());
    EXPECT_FALSE(page->continueButton()->isActive());
    EXPECT_FALSE(page->backButton()->isVisible());
    EXPECT_TRUE(test::visibleLabelTexts(page).contains("Required"));
    snapshots("create_session_page_start");

    // Review cannot be tapped yet.
    QTest::mouseClick(page->stepItem(2), Qt::LeftButton);
    // The click is handled synchronously, so the step can be read at once. The first step is still
    // incomplete, so the tap changes nothing.
    EXPECT_EQ(page->step(), 0);

    // A name of blanks counts as entered.
    page->nameEdit()->setFocus();
    QTest::keyClicks(page->nameEdit(), "  ");
    EXPECT_FALSE(test::visibleLabelTexts(page).contains("Required"));
    click("Match");
    click("Netball");
    EXPECT_EQ(page->sport(), "netball");
    EXPECT_FALSE(page->continueButton()->isActive()); // no date yet
    // A time before a date sets no start time; the date afterwards sets it from both.
    page->setTime(QTime(18, 30));
    EXPECT_FALSE(c->read(createSessionStateProvider).start_time.has_value());
    page->setDate(DateTime::local(2026, 8, 3, 9, 15));
    EXPECT_EQ(page->dateText(), "Monday, August 3, 2026");
    ASSERT_TRUE(c->read(createSessionStateProvider).start_time.has_value());
    // The date's own 09:15 is dropped: August 3 with 09:15 and a chosen time of 18:30 gives August
    // 3 at 18:30.
    EXPECT_EQ(*c->read(createSessionStateProvider).start_time, DateTime::local(2026, 8, 3, 18, 30));
    // The close icon of the time clears the start.
    auto* time = page->timeSelector();
    // A click without a position would hit the middle of the selector. This one lands 16 pixels
    // from the right edge, on the close icon.
    QTest::mouseClick(time, Qt::LeftButton, {}, QPoint(time->width() - 16, time->height() / 2));
    EXPECT_FALSE(page->time().has_value());
    EXPECT_FALSE(c->read(createSessionStateProvider).start_time.has_value());
    EXPECT_EQ(page->timeText(), "Select time");
    // Continue is active although the time was just cleared, so a time is optional while the date
    // is not.
    EXPECT_TRUE(page->continueButton()->isActive());

    // Continue, the sidebar and Back.
    QTest::mouseClick(page->continueButton(), Qt::LeftButton);
    EXPECT_EQ(page->step(), 1);
    EXPECT_EQ(page->stepText(), "Step 2 of 3");
    EXPECT_TRUE(page->continueButton()->isActive());
    QTest::mouseClick(page->stepItem(2), Qt::LeftButton);
    EXPECT_EQ(page->step(), 2);
    EXPECT_FALSE(page->continueButton()->isVisible());
    const QList<QPair<QString, QString>> review = page->reviewRows();
    // The cleared time leaves no row behind. The name appears with its blanks untouched, and
    // activity and sport appear in their stored lower case.
    ASSERT_EQ(review.size(), 4);
    EXPECT_EQ(review[0], qMakePair(QStringLiteral("Name"), QStringLiteral("  ")));
    EXPECT_EQ(review[1], qMakePair(QStringLiteral("Activity"), QStringLiteral("match")));
    EXPECT_EQ(review[2], qMakePair(QStringLiteral("Sport"), QStringLiteral("netball")));
    EXPECT_EQ(review[3], qMakePair(QStringLiteral("Date"), QStringLiteral("Monday, August 3, 2026")));
    snapshots("create_session_page_review");
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    EXPECT_EQ(page->step(), 1);
    QTest::mouseClick(page->stepItem(0), Qt::LeftButton);
    EXPECT_EQ(page->step(), 0);

    // Teams: one with a sport sets it and hides the chips; "No team" brings them back.
    QTest::mouseClick(page->teamPicker()->findChildren<KvFilterChip*>()[1], Qt::LeftButton);
    // Chip 0 is "No team" and chip 1 is Hawks, whose "Soccer" replaces the netball chosen earlier,
    // in lower case.
    test::settle(3);
    EXPECT_EQ(page->pickedTeamId(), QString::fromStdString(teamA));
    EXPECT_EQ(page->sport(), "soccer");
    EXPECT_FALSE(page->showsSportChips());
    QTest::mouseClick(page->teamPicker()->findChildren<KvFilterChip*>()[0], Qt::LeftButton);
    test::settle(3);
    EXPECT_TRUE(page->showsSportChips());
    // Dropping the team keeps the sport it brought; the earlier netball does not return.
    EXPECT_EQ(page->sport(), "soccer");

    // Escape is Cancel: the router's back.
    QTest::keyClick(page->nameEdit(), Qt::Key_Escape);
    EXPECT_EQ(log, QStringList({"back"}));
}

TEST_F(CreateSessionPageTest, WithoutTheFeatureTwoStepsAndContinueOpensTheReview) {
    // The override has to be in place before open, because the page reads the flag while it is
    // being built.
    c->overrideWith(templatesEnabledProvider, Provider<bool>([](Ref&) { return false; }));
    signInHolder();
    open(QString::fromStdString(teamA), QStringLiteral("Rugby"), 1024, 768);
    test::settle(5);
    // With a team given by the route there is nothing to pick, so no picker exists and callers
    // must expect null.
    EXPECT_EQ(page->teamPicker(), nullptr);
    EXPECT_FALSE(page->showsSportChips());
    EXPECT_EQ(page->sport(), "rugby");
    EXPECT_EQ(c->read(createSessionStateProvider).sport, QStringLiteral("Rugby")); // as the route gave it
    EXPECT_TRUE(page->date().has_value()); // filled for a team
    EXPECT_EQ(page->stepText(), "Step 1 of 2");
    EXPECT_EQ(page->stepItem(1), nullptr);
    page->nameEdit()->setFocus();
    QTest::keyClicks(page->nameEdit(), "Skills");
    click("Training");
    QTest::mouseClick(page->continueButton(), Qt::LeftButton);
    // Step indexes stay fixed when templates are off: Review is still 2, and index 1 is skipped in
    // both directions. Only the text counts what is shown, hence "Step 2 of 2" at index 2.
    EXPECT_EQ(page->step(), 2);
    EXPECT_EQ(page->stepText(), "Step 2 of 2");
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    EXPECT_EQ(page->step(), 0);
}

TEST_F(CreateSessionPageTest, FromATemplateForATeamThePlayersAreEnrolledAndThePageReplaced) {
    insertRow("players", {{"id", playerA1}, {"first_name", "Ann"}, {"coach_id", coachA}});
    insertRow("team_players", {{"team_id", teamA}, {"player_id", playerA1}});
    addTemplate("Passing", "soccer", "training", 3);
    addTemplate("Set plays", "soccer", "Match");
    addTemplate("Scrums", "rugby", "training");
    signInHolder();
    open(QString::fromStdString(teamA), QStringLiteral("Soccer"));
    fillFirstStep();
    QTest::mouseClick(page->continueButton(), Qt::LeftButton);
    ASSERT_EQ(page->step(), 1);
    // The switch turns the list on.
    auto* row = control("useTemplateRow");
    ASSERT_NE(row, nullptr);
    // Thirty pixels from the right edge hits the switch itself. The later clicks at 40 pixels from
    // the left hit the row, which behaves differently.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 30, row->height() / 2));
    EXPECT_TRUE(page->useTemplate());
    ASSERT_TRUE(test::waitUntil([&] { return page->templateListState() == "cards"; }, 15000));
    // Only Passing matches both the sport and the activity. Set plays is for a match and Scrums is
    // for rugby.
    EXPECT_EQ(page->templateCardNames(), QStringList({"Passing"}));
    // Choosing a card shows its preview.
    QTest::mouseClick(page->findChildren<KvButtonBase*>("pageTemplateCard").front(), Qt::LeftButton);
    ASSERT_TRUE(page->chosenTemplate().has_value());
    EXPECT_TRUE(page->showsPreview());
    test::settle(5);
    // The total is the template's expected 50 minutes, not the 33 its three drills add up to.
    EXPECT_TRUE(test::visibleLabelTexts(page).contains("Total: 50 min"));
    snapshots("create_session_page_template");

    // Tapping the row beside the switch turns the flag off but keeps the template.
    row = control("useTemplateRow");
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
    EXPECT_FALSE(page->useTemplate());
    EXPECT_TRUE(page->chosenTemplate().has_value());
    // The preview follows the chosen template, not the flag, so it stays while the flag is off.
    EXPECT_TRUE(page->showsPreview());
    row = control("useTemplateRow");
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
    EXPECT_TRUE(page->useTemplate());

    QTest::mouseClick(page->createButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !log.isEmpty(); }, 15000));
    const Json rows = sessions();
    ASSERT_EQ(rows.size(), 1u);
    // The name is built from the template's name and the session date, so the typed "Morning" is
    // not used.
    EXPECT_EQ(rows[0]["name"], "Passing - 2026-08-03");
    const std::string id = rows[0]["id"].get<std::string>();
    // Replacing the page shows up as two navigator calls in this order: back first, then the push
    // of the new session's details.
    EXPECT_EQ(log, QStringList({"back", "push /sessions/details/" + QString::fromStdString(id)}));
    EXPECT_EQ(snackbar(), "Session created successfully");
    EXPECT_EQ(adminRows("session_teams", "team_id", {{"session_id", {{"_eq", id}}}}).size(), 1u);
    // Ann is the only player on the team, so exactly one enrolment is expected beside the single
    // team link.
    EXPECT_EQ(adminRows("session_players", "status", {{"session_id", {{"_eq", id}}}}).size(), 1u);
}

TEST_F(CreateSessionPageTest, PlainCreationFailuresAndTheSwitchOff) {
    addTemplate("Passing", "soccer", "training");
    signInHolder();
    open();
    fillFirstStep(QStringLiteral("Evening"));
    click("Soccer");
    page->goToStep(1);
    page->setTemplateSwitch(true);
    ASSERT_TRUE(test::waitUntil([&] { return page->templateListState() == "cards"; }, 15000));
    QTest::mouseClick(page->findChildren<KvButtonBase*>("pageTemplateCard").front(), Qt::LeftButton);
    // The switch off clears the template and the preview.
    page->setTemplateSwitch(false);
    EXPECT_FALSE(page->chosenTemplate().has_value());
    EXPECT_FALSE(page->showsPreview());

    // Escape while the date picker is open closes the picker, not the page.
    QTest::mouseClick(page->dateSelector(), Qt::LeftButton);
    test::settle(5);
    ASSERT_EQ(OverlayHost::of(window.get())->routes().size(), 1);
    // The focus widget can be null, in which case the key goes to the window.
    QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    QTest::keyClick(focused, Qt::Key_Escape);
    test::settle(5);
    EXPECT_TRUE(OverlayHost::of(window.get())->routes().isEmpty());
    // An empty trail shows that Escape was used up by the picker and did not also cancel the page.
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(page->dateText(), "Monday, August 3, 2026");

    // A refused request: the error message, the page stays with its input, Create again.
    signOut();
    QTest::mouseClick(page->createButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return snackbar() == "Error creating session"; }, 15000));
    test::settle(3);
    EXPECT_FALSE(page->isBusy());
    EXPECT_TRUE(page->createButton()->isActive());
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(page->nameEdit()->text(), "Evening");
    signInAs(coachA);
    QTest::mouseClick(page->createButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !log.isEmpty(); }, 15000));
    const Json rows = sessions();
    // One row after two attempts shows that the refused one stored nothing and that the retry
    // needed no new input.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["name"], "Evening");
    EXPECT_EQ(rows[0]["activity"], "training");
    EXPECT_EQ(rows[0]["sport"], "soccer");
    // No time was chosen, so the start stays null even though a date is set.
    EXPECT_TRUE(rows[0]["start_time"].is_null());
}

} // namespace
} // namespace kv
