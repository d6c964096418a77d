// The save-as-template sheet over a themed window, saving against the local backend.
#include "app/pages/sessions/desktop/components/save_template_sheet.h"

#include "app/components/brutalist_checkbox.h"
#include "app/components/kv_close_button.h"
#include "app/components/kv_button.h"
#include "app/components/brutalist_text_field.h"
#include "app/components/brutalist_toggle_row.h"
#include "app/components/kv_label.h"
#include "app/components/kv_label_test_support.h"
#include "app/components/text_controller.h"
#include "app/design_system/recording_navigator.h"
#include "app/models/session_model.h"
#include "app/models/session_template_model.h"
#include "app/pages/sessions/desktop/components/template_sheet_test_support.h"
#include "app/services/template_service.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVariantAnimation>
#include <functional>
#include <set>

namespace kv {
namespace {

using devserver::test::coachA;
using devserver::test::coachB;

// Row ids and the coach ids come as std::string, while the services and models take QString.
QString templateSheetQ(const std::string& s) { return QString::fromStdString(s); }

// The minutes come before the order, both as plain integers, so a swapped call would still
// compile.
SessionDrillModel templateSheetDrill(const QString& name, int64_t minutes, int64_t order) {
    SessionDrillModel d;
    d.name = name;
    d.plannedDurationMinutes = minutes;
    d.orderIndex = order;
    return d;
}

// The number comes before the minutes; a period is a match period unless isBreak is given.
SessionMatchPeriodModel templateSheetPeriod(const QString& name, int64_t number, int64_t minutes, bool isBreak = false) {
    SessionMatchPeriodModel p;
    p.periodName = name;
    p.periodNumber = number;
    p.plannedDurationMinutes = minutes;
    p.isBreak = isBreak;
    return p;
}

// A rugby match with two drills (listed against their order indexes), two periods and every
// optional field that a template keeps.
SessionModel templateSheetFullSession() {
    SessionModel s;
    s.id = QStringLiteral("3a000000-0000-4000-8000-00000000000a");
    s.name = QStringLiteral("Saturday Derby");
    s.sport = QStringLiteral("rugby");
    s.activity = QStringLiteral("match");
    s.session_classification = QStringLiteral("competitive");
    s.session_intensity = QStringLiteral("HIGH");
    s.expected_duration_minutes = 95;
    // Index 2 stands before index 1, so a template that sorted the drills would differ from one
    // that keeps the list order.
    s.session_drills = std::vector<SessionDrillModel>{templateSheetDrill(QStringLiteral("Lineouts"), 20, 2),
                                                      templateSheetDrill(QStringLiteral("Warm-up"), 15, 1)};
    s.session_match_periods = std::vector<SessionMatchPeriodModel>{templateSheetPeriod(QStringLiteral("First half"), 1, 40),
                                                                   templateSheetPeriod(QStringLiteral("Half time"), 2, 10, true)};
    return s;
}

// A training session with one drill and three periods, nothing else.
SessionModel templateSheetTrainingSession() {
    // The sport stays unset, so the source card's line has to begin with the activity.
    SessionModel s = SessionModel().copyWith({.activity = QStringLiteral("training"), .name = QStringLiteral("Tuesday Skills")});
    s.session_drills.emplace({templateSheetDrill(QStringLiteral("Rondo"), 10, 0)});
    // Three periods against one drill put the plural and the singular into the same text.
    s.session_match_periods.emplace({templateSheetPeriod(QStringLiteral("P1"), 1, 20), templateSheetPeriod(QStringLiteral("P2"), 2, 20),
                                     templateSheetPeriod(QStringLiteral("P3"), 3, 20)});
    return s;
}

// A blank name, a sport and an empty drill list.
SessionModel templateSheetBlankNamedSession() {
    // The name is present but holds only blanks, so it must fall back like a missing one.
    SessionModel s = SessionModel().copyWith({.name = QStringLiteral("   "), .sport = QStringLiteral("netball")});
    // Makes the list present but empty, which differs from the missing list of a plain session;
    // both must leave the drill count out of the texts.
    s.session_drills.emplace();
    return s;
}

// Adds to the shared template sheet fixture a navigator that records pushes, a way to open this
// sheet, and a reader for the stored rows. A test opens the sheet, drives it, and ends it with
// closedSheet before opening another.
class SaveTemplateSheetTest : public test::TemplateSheetTest<SaveTemplateSheet, void> {
protected:
    // The sheet open over the window, its entrance done.
    SaveTemplateSheet* open(const SessionModel& session) {
        // A message left from an earlier step could satisfy the next wait for a snackbar, so it is
        // hidden, and earlier pushes are forgotten too.
        SnackbarMessenger::of(window.get())->hideCurrent();
        pushed.clear();
        // The running task stays in the fixture, since it ends only when the sheet closes;
        // closedSheet then waits for it.
        task.emplace(SaveTemplateSheet::show(window.get(), session, nav));
        return waitForSheet();
    }
    // Waits until the sheet's task has ended (the sheet closed).
    void closedSheet() {
        // Fails when no sheet was opened before; the assertion leaves only this helper, not the
        // calling test.
        ASSERT_TRUE(task);
        test::runTask(std::move(*task));
        task.reset();
    }
    // Sets the text through the controller, replacing the suggested name in one step without key
    // events.
    void typeName(SaveTemplateSheet* sheet, const QString& text) { sheet->nameField()->controller()->setText(text); }
    // Reads the stored rows themselves, not through the template service. Drills come in the order
    // they were created, which lets a test see the order they were sent in; periods come in no
    // stated order, so they must be compared without one.
    Json templates() { return adminRows("session_templates", "id name description sport activity created_by_user_id is_public is_system_template"
                                                             " expected_duration_minutes session_classification session_intensity"
                                                             " template_drills(order_by: {created_at: asc}) { name planned_duration_minutes order_index }"
                                                             " match_template_periods { period_name period_number planned_duration_minutes is_break }"); }

    test::RecordingNavigator nav;
    // Refers to the navigator's own list, so nav has to be declared before it.
    QStringList& pushed = nav.pushed;
};

// Checks each text twice, once from the static functions and once as shown in the opened sheet, so
// the two cannot drift apart.
TEST_F(SaveTemplateSheetTest, CardAndSummaryTextsFollowTheSession) {
    struct Case {
        const char* what;
        SessionModel session;
        QString name, meta, summary;
    };
    // The expected name is the one on the card; the suggested template name is the same text with
    // " Template" added. An empty expected meta means the line must be hidden.
    const std::vector<Case> cases = {
        {"no name, sport, activity or lists", SessionModel(), "Untitled Session", "", "Session structure (type)"},
        {"one drill, three periods", templateSheetTrainingSession(), "Tuesday Skills", "TRAINING  //  1 DRILL  //  3 PERIODS",
         "Session structure (training), 1 drill, 3 periods"},
        {"a blank name, a sport, an empty drill list", templateSheetBlankNamedSession(), "Untitled Session", "NETBALL", "Session structure (type)"},
        {"everything", templateSheetFullSession(), "Saturday Derby", "RUGBY  //  MATCH  //  2 DRILLS  //  2 PERIODS",
         "Session structure (match), 2 drills, 2 periods, classification, intensity, expected duration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SaveTemplateSheet::sessionMeta(c.session), c.meta);
        EXPECT_EQ(SaveTemplateSheet::whatWillBeSavedText(c.session), c.summary);
        EXPECT_EQ(SaveTemplateSheet::initialName(c.session), c.name + " Template");
        SaveTemplateSheet* sheet = open(c.session);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->nameField()->text(), c.name + " Template");
        EXPECT_EQ(sheet->descriptionField()->text(), "");
        const QStringList texts = test::visibleLabelTexts(sheet);
        EXPECT_TRUE(texts.contains(c.name)) << texts.join("|").toStdString();
        // For a session without details this demands that no empty label is visible, which proves
        // the line is hidden and not just blank.
        EXPECT_EQ(texts.contains(c.meta), !c.meta.isEmpty());
        EXPECT_TRUE(texts.contains(c.summary));
        for (const char* fixed : {"SAVE AS TEMPLATE", "Reuse this session’s structure later", "SOURCE SESSION", "TEMPLATE NAME",
                                  "DESCRIPTION", "(OPTIONAL)", "MAKE TEMPLATE PUBLIC", "WILL BE SAVED", "NOT SAVED",
                                  "Teams, players, pods, GPS data, attendance"})
            EXPECT_TRUE(texts.contains(QString::fromUtf8(fixed))) << fixed;
        // Each round has to end its own sheet, since the fixture holds one task at a time.
        sheet->cancelButton()->activate();
        closedSheet();
    }
    // Opening and cancelling four sheets must leave nothing stored.
    EXPECT_TRUE(templates().empty());
}

// Follows one save from end to end: the busy state, the closing, the message, the stored rows, the
// same template read through the service, and the way to the library.
TEST_F(SaveTemplateSheetTest, SavesTheTemplateWithItsDrillsAndPeriodsAndOffersTheLibrary) {
    SaveTemplateSheet* sheet = open(templateSheetFullSession());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->nameField()->editor()->hasFocus());
    snapshots(QStringLiteral("save_template_sheet"));
    // The blanks around the name must be trimmed, and the blank description below must be stored
    // as null.
    typeName(sheet, QStringLiteral("  Derby day  "));
    sheet->descriptionField()->controller()->setText(QStringLiteral("   "));
    test::click(sheet->publicToggle());
    EXPECT_TRUE(sheet->isPublic());
    test::click(sheet->saveButton());
    // The click runs the save up to its request before returning, so the busy state can be checked
    // at once, without a wait that might let the save finish.
    EXPECT_TRUE(sheet->isSaving());
    EXPECT_EQ(sheet->saveButton()->label(), "SAVING…");
    EXPECT_TRUE(sheet->saveButton()->isBusy());
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    // While saving the close button does nothing.
    sheet->closeButton()->activate();
    // The activation above came during the save, so the sheet must still be there.
    EXPECT_NE(shownSheet(), nullptr);
    // Nothing here closes the sheet; the wait ends because the successful save does.
    closedSheet();
    EXPECT_EQ(shownSheet(), nullptr);

    // The message is shown only after the sheet has been told to close, so it gets its own wait.
    ASSERT_TRUE(test::waitUntil([&] { return bar() != nullptr; }));
    EXPECT_EQ(snack(), "Template saved: Derby day");
    EXPECT_EQ(bar()->type(), SnackbarType::success);
    EXPECT_TRUE(bar()->isPersistent());
    EXPECT_EQ(bar()->actionLabel(), "View Templates");

    const Json rows = templates();
    // Asserted, since the next line takes the first row.
    ASSERT_EQ(rows.size(), 1u);
    const Json& t = rows[0];
    EXPECT_EQ(t["name"], "Derby day");
    EXPECT_TRUE(t["description"].is_null());
    EXPECT_EQ(t["sport"], "rugby");
    EXPECT_EQ(t["activity"], "match");
    EXPECT_EQ(t["created_by_user_id"], coachA);
    // One click from the initial false.
    EXPECT_EQ(t["is_public"], true);
    EXPECT_EQ(t["is_system_template"], false);
    EXPECT_EQ(t["expected_duration_minutes"], 95);
    EXPECT_EQ(t["session_classification"], "competitive");
    EXPECT_EQ(t["session_intensity"], "HIGH");
    // The session's list order, each drill with its own order index.
    ASSERT_EQ(t["template_drills"].size(), 2u);
    EXPECT_EQ(t["template_drills"][0]["name"], "Lineouts");
    EXPECT_EQ(t["template_drills"][0]["order_index"], 2);
    EXPECT_EQ(t["template_drills"][0]["planned_duration_minutes"], 20);
    EXPECT_EQ(t["template_drills"][1]["name"], "Warm-up");
    EXPECT_EQ(t["template_drills"][1]["order_index"], 1);
    ASSERT_EQ(t["match_template_periods"].size(), 2u);
    // Each period is folded into one text, such as "Half time/2/10/break", and gathered in a set,
    // because the query gives the periods no order.
    std::set<std::string> periods;
    for (const Json& p : t["match_template_periods"])
        periods.insert(p["period_name"].get<std::string>() + "/" + std::to_string(p["period_number"].get<int>()) + "/" +
                       std::to_string(p["planned_duration_minutes"].get<int>()) + (p["is_break"].get<bool>() ? "/break" : ""));
    EXPECT_EQ(periods, (std::set<std::string>{"First half/1/40", "Half time/2/10/break"}));
    // The service reads it back the same way.
    TemplateService service(ClientSource(&svc::signedInClient));
    // Reads the row back into a model, which checks the field names in the other direction. Unlike
    // the raw rows, the periods are expected in order here, with the break second.
    SessionTemplateModel read = run(service.getTemplateDetails(templateSheetQ(t["id"].get<std::string>())));
    EXPECT_EQ(read.sessionClassification, "competitive");
    EXPECT_EQ(read.sessionIntensity, "HIGH");
    ASSERT_TRUE(read.matchTemplatePeriods);
    ASSERT_EQ(read.matchTemplatePeriods->size(), 2u);
    EXPECT_EQ(read.matchTemplatePeriods->at(1).periodName, "Half time");
    EXPECT_TRUE(read.matchTemplatePeriods->at(1).isBreak);

    QTest::qWait(300); // the bar's entrance
    // The click goes to the bar itself at the middle of its action area, so it tests the position
    // as well as the callback.
    QTest::mouseClick(bar(), Qt::LeftButton, {}, bar()->actionRect().center());
    EXPECT_EQ(pushed, QStringList({"/templates"}));
    // The bar may be deleted or merely hidden after its action; either counts as gone.
    EXPECT_TRUE(test::waitUntil([&] { return bar() == nullptr || !bar()->isVisible(); }));
}

TEST_F(SaveTemplateSheetTest, ATemplateOfASessionWithoutSportIsGeneralAndListedUnderItsTab) {
    // The activity has a capital and the sport is missing, so both the lowering and the fallback
    // of templateFor are needed for the library to find the template.
    SaveTemplateSheet* sheet = open(SessionModel().copyWith({.activity = QStringLiteral("Training"), .name = QStringLiteral("Imported")}));
    ASSERT_NE(sheet, nullptr);
    test::click(sheet->saveButton());
    // The name was left as suggested, so the message shows "Imported" with " Template" added.
    // Waiting for the exact text also waits for the save to succeed.
    ASSERT_TRUE(test::waitUntil([&] { return snack() == "Template saved: Imported Template"; }));
    const Json rows = templates();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["sport"], "General");
    EXPECT_EQ(rows[0]["activity"], "training");
    // The library's list holds it, with every sport and with its own.
    TemplateService service(ClientSource(&svc::signedInClient));
    // First without a sport filter, then with "general" in lower case although "General" is
    // stored, so the filter must not depend on case.
    for (const std::optional<QString>& sport : {std::optional<QString>(), std::optional<QString>(QStringLiteral("general"))}) {
        const auto listed = run(service.getTemplates(QStringLiteral("training"), sport, templateSheetQ(coachA)));
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].name, "Imported Template");
    }
}

// Walks three refusals in one open sheet: a blank name, no user, and a user without an id. Each
// must leave the sheet open and ready.
TEST_F(SaveTemplateSheetTest, RefusesABlankNameAndASignedOutCoachWithoutSending) {
    SessionModel bare;
    SaveTemplateSheet* sheet = open(bare);
    ASSERT_NE(sheet, nullptr);
    typeName(sheet, QStringLiteral("   "));
    test::click(sheet->saveButton());
    // A refused save gives no event to wait for, so a short pause lets a wrong message or state
    // appear before the checks.
    QTest::qWait(50);
    EXPECT_EQ(sheet->nameField()->errorText(), "Template name is required");
    EXPECT_TRUE(test::visibleLabelTexts(sheet).contains("Template name is required"));
    EXPECT_EQ(sheet->nameField()->borderColor(), KvTokens::of(sheet).red);
    EXPECT_FALSE(sheet->isSaving());
    // The blank name is reported at its field alone, not in a snackbar.
    EXPECT_EQ(snack(), "");
    snapshots(QStringLiteral("save_template_sheet_invalid"));

    // A valid name clears the message at the next save; without a user nothing is sent.
    container->notifier(userStateProvider).clear();
    // With a valid name the save passes the field check and reaches the user check.
    typeName(sheet, QStringLiteral("Basics"));
    test::click(sheet->saveButton());
    ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "User not authenticated");
    EXPECT_EQ(bar()->type(), SnackbarType::error);
    // The name was validated first and passed, so its old message is gone although the save was
    // then refused.
    EXPECT_FALSE(sheet->nameField()->errorText());
    EXPECT_FALSE(sheet->isSaving());
    EXPECT_EQ(shownSheet(), sheet);
    // A user without an id is no user either.
    container->notifier(userStateProvider).set(UserModel{});
    // The next refusal has the same text, so the old message must go first; otherwise the wait
    // below would succeed at once without a new one.
    SnackbarMessenger::of(window.get())->hideCurrent();
    test::click(sheet->saveButton());
    ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "User not authenticated");
    // Leaves time for a request sent by mistake to reach the backend before the rows are counted.
    QTest::qWait(100);
    EXPECT_TRUE(templates().empty());
    sheet->closeButton()->activate();
    closedSheet();
}

// Each case breaks the save after the sheet is open, then checks that the values, the buttons and
// the label are as they were before the attempt.
TEST_F(SaveTemplateSheetTest, AFailedSaveKeepsTheEnteredValuesForAnotherAttempt) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<void(const QString&)> check;
    };
    // Kept because one case points the configuration elsewhere; every round and the end of the
    // test put it back.
    const QString graphql = server->graphqlUrl();
    const std::vector<Case> cases = {
        // The backend refuses a template made in another coach's name.
        {"refused by the backend", [this] { signInUser(coachB); },
         [](const QString& message) { EXPECT_EQ(message, "Failed to save template. Please try again."); }},
        {"no connection",
         [] {
             F::setConfiguration(Json{{"dev", {{"graphqlEndpoint", "http://127.0.0.1:9/v1/graphql"}}}});
             // Cleared after the change, so that no client made for the earlier endpoint is used
             // for the save.
             Graph::clearClient();
         },
         [](const QString& message) { EXPECT_EQ(message, "Cannot reach the server at http://127.0.0.1:9."); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every round starts from the same user and a working endpoint, whatever the round before
        // has changed.
        signInUser(coachA);
        F::setConfiguration(Json{{"dev", {{"graphqlEndpoint", graphql.toStdString()}}}});
        Graph::clearClient();
        SaveTemplateSheet* sheet = open(templateSheetFullSession());
        ASSERT_NE(sheet, nullptr);
        // Arranged only now, so the sheet opens under normal conditions and just the save meets
        // the failure.
        c.arrange();
        typeName(sheet, QStringLiteral("Derby day"));
        sheet->descriptionField()->controller()->setText(QStringLiteral("Kick-off routine"));
        test::click(sheet->publicToggle());
        test::click(sheet->saveButton());
        // Waits up to 20 seconds, since a failing connection may take a while to be reported.
        ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }, 20000));
        EXPECT_EQ(bar()->type(), SnackbarType::error);
        // A refusal gives the sheet's general text, while a lost connection gives a text that
        // names the server.
        c.check(snack());
        EXPECT_EQ(shownSheet(), sheet);
        EXPECT_FALSE(sheet->isSaving());
        EXPECT_TRUE(sheet->saveButton()->isEnabled());
        // The label had changed to "SAVING…" during the attempt, so this shows that the busy state
        // was taken back.
        EXPECT_EQ(sheet->saveButton()->label(), "SAVE TEMPLATE");
        EXPECT_TRUE(sheet->cancelButton()->isEnabled());
        EXPECT_EQ(sheet->nameField()->text(), "Derby day");
        EXPECT_EQ(sheet->descriptionField()->text(), "Kick-off routine");
        EXPECT_TRUE(sheet->isPublic());
        EXPECT_TRUE(sheet->publicToggle()->value());
        // Cancel is ignored while saving, so closing by it also proves that the flag was cleared.
        test::click(sheet->cancelButton());
        closedSheet();
    }
    // The endpoint must work again before the rows are read, and for whatever runs next.
    F::setConfiguration(Json{{"dev", {{"graphqlEndpoint", graphql.toStdString()}}}});
    Graph::clearClient();
    EXPECT_TRUE(templates().empty());
}

// The request is not cancelled when its sheet goes: the row is still written, and the save ends
// without a message.
TEST_F(SaveTemplateSheetTest, ASaveEndingAfterTheSheetClosedIsStoredAndShowsNothing) {
    SaveTemplateSheet* sheet = open(templateSheetFullSession());
    ASSERT_NE(sheet, nullptr);
    test::click(sheet->saveButton());
    ASSERT_TRUE(sheet->isSaving());
    // The barrier still dismisses the sheet.
    ASSERT_TRUE(OverlayHost::of(window.get())->maybePop());
    // The sheet was popped through its host and not by its own buttons, so the saving flag did not
    // hold it back.
    closedSheet();
    // With the sheet gone no message tells of the save's end, so the backend is polled until the
    // row appears.
    ASSERT_TRUE(test::waitUntil([&] { return templates().size() == 1; }, 10000));
    // The row can be visible before the coroutine resumes; settling gives it the chance to show a
    // bar, which would then fail the next check.
    test::settle(20);
    EXPECT_EQ(bar(), nullptr);
    EXPECT_EQ(templates()[0]["name"], "Saturday Derby Template");
}

// The same sheet is opened twice at different window sizes, and the kind of route is read from the
// overlay each time.
TEST_F(SaveTemplateSheetTest, DesktopWindowsShowADialogNarrowOnesABottomSheet) {
    SaveTemplateSheet* sheet = open(templateSheetFullSession());
    ASSERT_NE(sheet, nullptr);
    const OverlayRoute* route = OverlayRoute::of(sheet);
    EXPECT_EQ(route->style().kind, RouteStyle::Kind::dialog);
    // At most, not exactly: the frame may be smaller when the content or the window asks for less.
    EXPECT_LE(route->frame()->width(), 500);
    EXPECT_LE(route->frame()->height(), 600);
    sheet->cancelButton()->activate();
    closedSheet();

    // Resized between the two openings, so the second one is laid out for a narrow window from the
    // start.
    window->resize(720, 640);
    QTest::qWait(30);
    sheet = open(templateSheetFullSession());
    ASSERT_NE(sheet, nullptr);
    route = OverlayRoute::of(sheet);
    EXPECT_EQ(route->style().kind, RouteStyle::Kind::sheet);
    // Slid up to the window's bottom edge.
    EXPECT_TRUE(test::waitUntil([&] { return route->frame()->geometry().bottom() == window->height() - 1; }));
    // Taken only once the sheet has stopped sliding, so both themes show it in place. QRect's
    // bottom is the last row inside it, hence 639 and not 640 in the wait above.
    test::snapshotBothThemes(manager, window.get(), QStringLiteral("save_template_sheet_bottom_720x640"), [] { QTest::qWait(30); });
    sheet->cancelButton()->activate();
    closedSheet();
}

// Covers the whole keyboard route: the Tab ring, Space on the toggle, Escape to leave and Enter to
// save.
TEST_F(SaveTemplateSheetTest, KeyboardWalksTheFormTogglesAndSavesOrCloses) {
    SaveTemplateSheet* sheet = open(templateSheetFullSession());
    ASSERT_NE(sheet, nullptr);
    QWidget* name = sheet->nameField()->editor();
    ASSERT_TRUE(name->hasFocus());
    // Tab: name, description, public toggle, CANCEL, SAVE TEMPLATE, then round to the close button.
    const QList<QWidget*> order = {sheet->descriptionField()->editor(), sheet->publicToggle(), sheet->cancelButton(),
                                   sheet->saveButton(), sheet->closeButton(), name};
    // Each key goes to the widget that has the focus at that moment, as in real use. Six steps end
    // at the name field again, which proves that the ring closes and does not leave the sheet.
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    }
    // Space on the row, and a click on its box, each toggle once.
    sheet->publicToggle()->setFocus(Qt::TabFocusReason);
    // The flag starts as false, so one toggle must make it true.
    QTest::keyClick(sheet->publicToggle(), Qt::Key_Space);
    EXPECT_TRUE(sheet->isPublic());
    // The box lies inside the row, so a click handled by both would toggle twice and leave the
    // flag true.
    test::click(sheet->publicToggle()->checkbox());
    EXPECT_FALSE(sheet->isPublic());
    // The box must follow the sheet's flag and not keep a state of its own.
    EXPECT_FALSE(sheet->publicToggle()->checkbox()->value());
    // Escape closes the sheet without saving.
    QTest::keyClick(name, Qt::Key_Escape);
    // Ends the first sheet's task; the empty result below shows that Escape did not save.
    closedSheet();
    EXPECT_TRUE(templates().empty());

    // Enter in the name field saves.
    sheet = open(templateSheetFullSession());
    ASSERT_NE(sheet, nullptr);
    // Reaches save through the callback given to the text fields in the constructor.
    QTest::keyClick(sheet->nameField()->editor(), Qt::Key_Return);
    // Ends only when the save has succeeded, because a failed one would keep the sheet open.
    closedSheet();
    ASSERT_TRUE(test::waitUntil([&] { return bar() != nullptr; }));
    EXPECT_EQ(snack(), "Template saved: Saturday Derby Template");
    // One row in all: the sheet left by Escape added none, and Enter saved once.
    EXPECT_EQ(templates().size(), 1u);
}

} // namespace
} // namespace kv
