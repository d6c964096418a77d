// The create and edit template dialog over a themed window, saving against the local backend.
#include "app/pages/sessions/desktop/components/create_template_sheet.h"

#include "app/components/brutalist_chip_group.h"
#include "app/components/kv_close_button.h"
#include "app/components/kv_button.h"
#include "app/components/brutalist_section_label.h"
#include "app/components/brutalist_segmented.h"
#include "app/components/brutalist_style.h"
#include "app/components/brutalist_text_field.h"
#include "app/components/brutalist_toggle_row.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_label.h"
#include "app/components/kv_label_test_support.h"
#include "app/components/text_controller.h"
#include "app/models/session_template_model.h"
#include "app/pages/sessions/desktop/components/template_sheet_test_support.h"
#include "app/providers/templates/template_provider.h"
#include "app/services/template_service.h"

#include <QLineEdit>
#include <functional>

namespace kv {
namespace {

using devserver::test::coachA;
using devserver::test::coachB;

// Ids reach the tests as std::string, from the coach constants and from JSON rows, while the
// models and the sheet use QString; this converts one to the other as UTF-8.
QString createSheetQ(const std::string& s) { return QString::fromStdString(s); }

// Holds one open dialog at a time. A test opens it through openCreate or openEdit, which park the
// pending coroutine in task, then closes it through the controls and takes the result with
// closedSheet, which empties task for the next opening.
class CreateTemplateSheetTest : public test::TemplateSheetTest<CreateTemplateSheet, std::optional<QString>> {
protected:
    CreateTemplateSheet* openCreate(const QString& activity, std::optional<QString> sport = std::nullopt) {
        // A message left from an earlier dialog is hidden first, so that a later check of snack()
        // or bar() sees what this dialog caused.
        SnackbarMessenger::of(window.get())->hideCurrent();
        // The coroutine completes when the dialog closes, so it is kept in the fixture instead of
        // being awaited here; waiting for it now would block before the test could touch the
        // sheet.
        task.emplace(CreateTemplateSheet::show(window.get(), activity, std::move(sport)));
        return waitForSheet();
    }
    CreateTemplateSheet* openEdit(const SessionTemplateModel& t) {
        SnackbarMessenger::of(window.get())->hideCurrent();
        task.emplace(CreateTemplateSheet::showEdit(window.get(), t));
        return waitForSheet();
    }
    // The dialog's result once it has closed.
    std::optional<QString> closedSheet() {
        // Nothing is also the valid result of a cancelled dialog, so a missing task is reported as
        // a failure here before the same value is returned.
        EXPECT_TRUE(task);
        if (!task) return std::nullopt;
        std::optional<QString> result = test::runTask(std::move(*task));
        // A moved-from task still leaves the optional engaged, so it is reset to make a second
        // call without a new opening fail the check above.
        task.reset();
        return result;
    }
    // Reads what the backend stored, independent of the sheet and the provider's list. The system
    // flag and the drills are included although the sheet has no input for them, so a create can
    // be checked for leaving them false and empty.
    Json templates() {
        return adminRows("session_templates", "id name description sport activity created_by_user_id is_public is_system_template"
                                              " expected_duration_minutes template_drills { id }");
    }
    // A template of coach A stored through the service.
    SessionTemplateModel seedTemplate(const QString& activity, const QString& sport) {
        // The creator is coach A, matching the account the tests start with. The public flag is
        // left at the model's default, which the edit test expects to appear as off.
        SessionTemplateModel t;
        t.name = QStringLiteral("Lineout Basics");
        t.description = QStringLiteral("Throws and lifts");
        t.sport = sport;
        t.activity = activity;
        t.createdByUserId = createSheetQ(coachA);
        t.expectedDurationMinutes = 60;
        TemplateService service(ClientSource(&svc::signedInClient));
        const QString id = run(service.createTemplate(t));
        // The stored template is read back by its new id, so callers get a model that carries the
        // id an edit needs.
        return run(service.getTemplateDetails(id));
    }
};

TEST_F(CreateTemplateSheetTest, CreateModePreselectsTheActivityAndSport) {
    struct Case {
        const char* what;
        QString activity;
        std::optional<QString> sport;
        QString shownActivity, shownSport;
    };
    // The activity is compared exactly: "match" stays, while "Match" and the empty string both
    // fall back to "training". A missing sport becomes "rugby", but a given sport is kept even if
    // no chip exists for it, as with "general".
    const std::vector<Case> cases = {
        {"match", "match", std::nullopt, "match", "rugby"},
        {"Match is not match", "Match", QStringLiteral("netball"), "training", "netball"},
        {"training", "training", QStringLiteral("soccer"), "training", "soccer"},
        {"empty", "", std::nullopt, "training", "rugby"},
        {"a sport without a chip", "training", QStringLiteral("general"), "training", "general"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CreateTemplateSheet* sheet = openCreate(c.activity, c.sport);
        ASSERT_NE(sheet, nullptr);
        EXPECT_FALSE(sheet->isEditing());
        EXPECT_EQ(sheet->activity(), c.shownActivity);
        EXPECT_EQ(sheet->activityControl()->selected(), c.shownActivity);
        EXPECT_EQ(sheet->sport(), c.shownSport);
        KvButtonBase* chip = sheet->sportChips()->chip(c.shownSport);
        // For "general" the sheet reports the sport although there is no chip to light, so the
        // sport value must not be derived from the chips.
        EXPECT_EQ(chip != nullptr, c.shownSport != "general");
        EXPECT_FALSE(sheet->activityControl()->isLocked());
        EXPECT_FALSE(sheet->sportChips()->isLocked());
        EXPECT_EQ(sheet->nameField()->text(), "");
        EXPECT_EQ(sheet->durationField()->text(), "");
        EXPECT_FALSE(sheet->isPublic());
        const QStringList texts = test::visibleLabelTexts(sheet);
        for (const char* fixed : {"CREATE TEMPLATE", "A reusable session structure", "TEMPLATE NAME", "DESCRIPTION", "(OPTIONAL)", "ACTIVITY",
                                  "SPORT", "EXPECTED DURATION", "(MIN)", "MAKE TEMPLATE PUBLIC",
                                  "Allow other coaches in your organization to use this template"})
            EXPECT_TRUE(texts.contains(QString::fromUtf8(fixed))) << fixed;
        // The locked marker belongs to edit mode; the edit test looks for the same text and
        // expects it.
        EXPECT_FALSE(texts.contains("(LOCKED)"));
        EXPECT_EQ(sheet->submitButton()->label(), "CREATE TEMPLATE");
        // Each pass closes its own sheet and consumes its task before the next one opens,
        // otherwise the next opening would replace a coroutine that is still pending.
        sheet->cancelButton()->activate();
        EXPECT_EQ(closedSheet(), std::nullopt);
    }
    EXPECT_TRUE(templates().empty());
}

TEST_F(CreateTemplateSheetTest, CreatesTheTemplateAndHandsBackItsId) {
    // The library watches the list.
    auto subscription = container->listen(templateProvider, [](const TemplateListState&) {});
    // The first load has to finish before the create. The list is then known to be loaded without
    // the new template, and the single entry found at the end must come from a reload.
    ASSERT_TRUE(test::waitUntil([&] { return container->read(templateProvider).valueOrNull() != nullptr; }));
    CreateTemplateSheet* sheet = openCreate(QStringLiteral("match"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->nameField()->editor()->hasFocus());
    snapshots(QStringLiteral("create_template_sheet"));
    const OverlayRoute* route = OverlayRoute::of(sheet);
    // The frame is limited to 560 wide and nine tenths of the window's height. The extra 1 allows
    // for rounding: with a window 805 high, 724.5 is cut to 724 and the frame may be 725.
    EXPECT_LE(route->frame()->width(), 560);
    EXPECT_LE(route->frame()->height(), int(0.9 * window->height()) + 1);

    // The name is trimmed before it is stored, and a description of spaces alone is stored as
    // null, not as an empty string.
    sheet->nameField()->controller()->setText(QStringLiteral("  Match-day warmup  "));
    sheet->descriptionField()->controller()->setText(QStringLiteral("   "));
    // The sheet was opened with "match", so finding "training" in the stored row proves that the
    // click reached the saved template and not just the control.
    test::click(sheet->activityControl()->segment("training"));
    EXPECT_EQ(sheet->activity(), "training");
    EXPECT_EQ(sheet->activityControl()->selected(), "training");
    test::click(sheet->sportChips()->chip("hockey"));
    EXPECT_EQ(sheet->sport(), "hockey");
    EXPECT_EQ(sheet->sportChips()->selected(), "hockey");
    // Zero is a real duration and is stored as 0. An empty field is stored as null, so the two
    // must not be treated alike.
    sheet->durationField()->controller()->setText(QStringLiteral("0"));
    test::click(sheet->publicToggle());
    EXPECT_TRUE(sheet->isPublic());
    EXPECT_TRUE(sheet->publicToggle()->value());

    test::click(sheet->submitButton());
    // Checked straight after the click with no wait between: the submitting state must be set
    // before the request is answered, which is what blocks a second submit and the cancel button.
    EXPECT_TRUE(sheet->isSubmitting());
    EXPECT_EQ(sheet->submitButton()->label(), "CREATING…");
    EXPECT_TRUE(sheet->submitButton()->isBusy());
    EXPECT_FALSE(sheet->submitButton()->isEnabled());
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    sheet->closeButton()->activate(); // does nothing while submitting
    EXPECT_EQ(shownSheet(), sheet);
    // Running the task to its end also waits for the save, since the dialog completes with the id
    // after the create has succeeded. The rows can therefore be read next without another wait.
    const std::optional<QString> id = closedSheet();
    EXPECT_EQ(shownSheet(), nullptr);

    const Json rows = templates();
    ASSERT_EQ(rows.size(), 1u);
    const Json& t = rows[0];
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, createSheetQ(t["id"].get<std::string>()));
    EXPECT_EQ(t["name"], "Match-day warmup");
    EXPECT_TRUE(t["description"].is_null());
    EXPECT_EQ(t["sport"], "hockey");
    EXPECT_EQ(t["activity"], "training");
    EXPECT_EQ(t["created_by_user_id"], coachA);
    EXPECT_EQ(t["is_public"], true);
    EXPECT_EQ(t["is_system_template"], false);
    EXPECT_EQ(t["expected_duration_minutes"], 0);
    EXPECT_TRUE(t["template_drills"].empty());

    // The message is waited for separately, because the dialog's result does not promise that the
    // bar is already up.
    ASSERT_TRUE(test::waitUntil([&] { return bar() != nullptr; }));
    EXPECT_EQ(snack(), "Template created: Match-day warmup");
    EXPECT_EQ(bar()->type(), SnackbarType::success);
    // The list was reloaded before the dialog closed.
    const TemplateListState list = container->read(templateProvider);
    ASSERT_NE(list.valueOrNull(), nullptr);
    ASSERT_EQ(list.valueOrNull()->size(), 1u);
    EXPECT_EQ(list.valueOrNull()->at(0).id, id);
}

TEST_F(CreateTemplateSheetTest, EmptyDurationAndASportWithoutAChipAreSavedAsGiven) {
    CreateTemplateSheet* sheet = openCreate(QStringLiteral("training"), QStringLiteral("general"));
    ASSERT_NE(sheet, nullptr);
    sheet->nameField()->controller()->setText(QStringLiteral("Open session"));
    sheet->descriptionField()->controller()->setText(QStringLiteral("  Free play  "));
    // Letters and a fifth digit cannot be typed.
    QTest::keyClicks(sheet->durationField()->editor(), QStringLiteral("9a0b123"));
    // The letters a and b are dropped, leaving 9, 0, 1, 2, 3; four digits fill the field, so the 3
    // is refused and 9012 remains.
    EXPECT_EQ(sheet->durationField()->text(), "9012");
    // Clearing the field again makes this the empty-duration case, which must end as null in the
    // row.
    sheet->durationField()->controller()->setText(QString());
    // Return in the name field submits the form, so no button is clicked in this test.
    QTest::keyClick(sheet->nameField()->editor(), Qt::Key_Return);
    const std::optional<QString> id = closedSheet();
    ASSERT_TRUE(id);
    const Json rows = templates();
    ASSERT_EQ(rows.size(), 1u);
    // The sport that no chip could show is stored unchanged, not replaced by the default "rugby".
    EXPECT_EQ(rows[0]["sport"], "general");
    EXPECT_EQ(rows[0]["description"], "Free play");
    EXPECT_TRUE(rows[0]["expected_duration_minutes"].is_null());
    EXPECT_EQ(rows[0]["is_public"], false);
}

TEST_F(CreateTemplateSheetTest, EditChangesOnlyTheEditableFields) {
    struct Case {
        const char* what;
        QString activity, sport;
        QString shownActivity;
        bool chip;
    };
    // Both cases have a stored value the controls cannot fully show: "Match" is displayed as
    // "training", and "general" has no chip. A save that read the controls back would corrupt the
    // first template.
    const std::vector<Case> cases = {
        {"Match is shown as training", "Match", "soccer", "training", true},
        {"match, a sport without a chip", "match", "general", "match", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every pass seeds its own template and later reads its row by id, so the template left by
        // the first pass does not disturb the second.
        const SessionTemplateModel original = seedTemplate(c.activity, c.sport);
        CreateTemplateSheet* sheet = openEdit(original);
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isEditing());
        EXPECT_EQ(sheet->nameField()->text(), "Lineout Basics");
        EXPECT_EQ(sheet->descriptionField()->text(), "Throws and lifts");
        EXPECT_EQ(sheet->durationField()->text(), "60");
        EXPECT_FALSE(sheet->isPublic());
        EXPECT_EQ(sheet->activityControl()->selected(), c.shownActivity);
        // The chip group reports the stored sport as selected even in the case where it has no
        // chip for it.
        EXPECT_EQ(sheet->sportChips()->selected(), c.sport);
        EXPECT_EQ(sheet->sportChips()->chip(c.sport) != nullptr, c.chip);
        EXPECT_TRUE(sheet->activityControl()->isLocked());
        EXPECT_TRUE(sheet->sportChips()->isLocked());
        const QStringList texts = test::visibleLabelTexts(sheet);
        for (const char* fixed : {"EDIT TEMPLATE", "Update template details", "(LOCKED)"})
            EXPECT_TRUE(texts.contains(QString::fromUtf8(fixed))) << fixed;
        EXPECT_EQ(sheet->submitButton()->label(), "SAVE CHANGES");
        if (c.chip) snapshots(QStringLiteral("edit_template_sheet"));

        // The locked controls take no taps.
        for (KvButtonBase* segment : sheet->activityControl()->segments()) {
            EXPECT_FALSE(segment->isEnabled());
            EXPECT_EQ(segment->cursor().shape(), Qt::ForbiddenCursor);
            // The click goes to every segment, including the one that is not selected, since a
            // click on the selected one could not reveal a change.
            test::click(segment);
        }
        for (KvButtonBase* chip : sheet->sportChips()->chips()) test::click(chip);
        EXPECT_EQ(sheet->activityControl()->selected(), c.shownActivity);
        EXPECT_EQ(sheet->sportChips()->selected(), c.sport);

        // All four editable values differ from the seeded ones. Blank description and empty
        // duration also show that an edit can clear a stored value to null, not just replace it.
        sheet->nameField()->controller()->setText(QStringLiteral(" Lineout Advanced "));
        sheet->descriptionField()->controller()->setText(QStringLiteral("  "));
        sheet->durationField()->controller()->setText(QString());
        test::click(sheet->publicToggle());
        test::click(sheet->submitButton());
        EXPECT_EQ(sheet->submitButton()->label(), "SAVING…");
        // An edit completes with the id of the template it was given, so a caller can treat create
        // and edit results alike.
        EXPECT_EQ(closedSheet(), original.id);

        const Json t = adminRow("session_templates", original.id->toStdString(),
                                "name description sport activity created_by_user_id is_public expected_duration_minutes");
        EXPECT_EQ(t["name"], "Lineout Advanced");
        EXPECT_TRUE(t["description"].is_null());
        EXPECT_TRUE(t["expected_duration_minutes"].is_null());
        EXPECT_EQ(t["is_public"], true);
        // Its own activity, sport and creator, whatever the controls showed.
        EXPECT_EQ(t["activity"], c.activity.toStdString());
        EXPECT_EQ(t["sport"], c.sport.toStdString());
        EXPECT_EQ(t["created_by_user_id"], coachA);
        ASSERT_TRUE(test::waitUntil([&] { return bar() != nullptr; }));
        EXPECT_EQ(snack(), "Template updated: Lineout Advanced");
        EXPECT_EQ(bar()->type(), SnackbarType::success);
    }
}

TEST_F(CreateTemplateSheetTest, RefusesABlankNameAndASignedOutCoachWithoutSending) {
    CreateTemplateSheet* sheet = openCreate(QStringLiteral("training"));
    ASSERT_NE(sheet, nullptr);
    // Nothing is checked while typing.
    sheet->nameField()->controller()->setText(QStringLiteral("   "));
    // A name of spaces is already invalid here, but the error appears on submit, not on input.
    EXPECT_FALSE(sheet->nameField()->errorText());
    test::click(sheet->submitButton());
    // The pause gives a wrongly started save time to show itself before the checks that nothing
    // was submitted and no message appeared.
    QTest::qWait(50);
    EXPECT_EQ(sheet->nameField()->errorText(), "Template name is required");
    EXPECT_TRUE(test::visibleLabelTexts(sheet).contains("Template name is required"));
    EXPECT_EQ(sheet->nameField()->borderColor(), BrutalistStyle::errorRed());
    EXPECT_FALSE(sheet->isSubmitting());
    // A blank name is reported at the field alone; the message bar is kept for failures that
    // belong to no field, such as the missing user below.
    EXPECT_EQ(snack(), "");
    snapshots(QStringLiteral("create_template_sheet_invalid"));

    // Two forms of a signed-out coach are tried: no user at all, and a user object without an id.
    // Both must be refused with the same message, so checking that a user exists is not enough.
    for (const std::optional<UserModel>& user : {std::optional<UserModel>(), std::optional<UserModel>(UserModel{})}) {
        SCOPED_TRACE(user ? "a user without an id" : "no user");
        if (user) container->notifier(userStateProvider).set(*user);
        else container->notifier(userStateProvider).clear();
        // Without this the second pass could end its wait at once on the first pass's identical
        // text and prove nothing.
        SnackbarMessenger::of(window.get())->hideCurrent();
        // A valid name gets the submit past the name check, so the refusal that follows is due to
        // the user. The old field error must be gone as well.
        sheet->nameField()->controller()->setText(QStringLiteral("Basics"));
        test::click(sheet->submitButton());
        ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }));
        EXPECT_EQ(snack(), "User not authenticated");
        EXPECT_EQ(bar()->type(), SnackbarType::error);
        EXPECT_FALSE(sheet->nameField()->errorText());
        EXPECT_FALSE(sheet->isSubmitting());
        EXPECT_EQ(shownSheet(), sheet);
    }
    // A request sent by mistake would need time to reach the backend, so the table is read after a
    // short wait.
    QTest::qWait(100);
    EXPECT_TRUE(templates().empty());
    sheet->closeButton()->activate();
    EXPECT_EQ(closedSheet(), std::nullopt);
}

TEST_F(CreateTemplateSheetTest, AFailedSaveKeepsTheEnteredValuesForAnotherAttempt) {
    const SessionTemplateModel existing = seedTemplate(QStringLiteral("training"), QStringLiteral("rugby"));
    struct Case {
        const char* what;
        bool edit;
        std::function<void()> arrange;
        QString prefix;
    };
    // Remembered because the last case overwrites the endpoint, and it has to be put back from
    // here.
    const QString graphql = server->graphqlUrl();
    // The first two cases change different halves of the sign-in. The create case calls signInUser
    // for coach B and leaves signInAs at coach A, so creator and account disagree; the update case
    // does the reverse, so the account is not the template's owner.
    const std::vector<Case> cases = {
        // The backend refuses a template made in another coach's name.
        {"create refused", false, [this] { signInUser(coachB); }, "Failed to create template: "},
        // Another coach cannot change it.
        {"update refused", true, [this] { signInAs(coachB); }, "Failed to update template: "},
        {"no connection", false,
         [] {
             // The endpoint is set before the client is cleared. In the other order a client could
             // be built again with the old endpoint and the request would succeed.
             F::setConfiguration(Json{{"dev", {{"graphqlEndpoint", "http://127.0.0.1:9/v1/graphql"}}}});
             Graph::clearClient();
         },
         "Failed to create template: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous pass may have changed the user, the account or the endpoint, so all three
        // are restored before a sheet is opened.
        signInUser(coachA);
        signInAs(coachA);
        F::setConfiguration(Json{{"dev", {{"graphqlEndpoint", graphql.toStdString()}}}});
        Graph::clearClient();
        CreateTemplateSheet* sheet = c.edit ? openEdit(existing) : openCreate(QStringLiteral("match"));
        ASSERT_NE(sheet, nullptr);
        // The fault is introduced after the sheet has opened, so opening works normally and the
        // submit is the step that fails.
        c.arrange();
        sheet->nameField()->controller()->setText(QStringLiteral("Scrum day"));
        sheet->descriptionField()->controller()->setText(QStringLiteral("Binding drills"));
        sheet->durationField()->controller()->setText(QStringLiteral("45"));
        // In edit mode the sport is locked, so a chip is clicked for creates alone. The sport
        // expected below is therefore "rugby" for the edit and "cricket" for the creates.
        if (!c.edit) test::click(sheet->sportChips()->chip("cricket"));
        test::click(sheet->publicToggle());
        test::click(sheet->submitButton());
        // The wait is long because a failed connection can take much longer to report than a
        // refusal from the backend.
        ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }, 20000));
        EXPECT_EQ(bar()->type(), SnackbarType::error);
        EXPECT_TRUE(snack().startsWith(c.prefix)) << snack().toStdString();
        // The text must be longer than its prefix, so the message has to carry some detail of the
        // error.
        EXPECT_GT(snack().size(), c.prefix.size());
        EXPECT_EQ(shownSheet(), sheet);
        EXPECT_FALSE(sheet->isSubmitting());
        // The button must be usable again and back to its mode's label, otherwise the values that
        // were kept could not be sent a second time.
        EXPECT_TRUE(sheet->submitButton()->isEnabled());
        EXPECT_EQ(sheet->submitButton()->label(), c.edit ? "SAVE CHANGES" : "CREATE TEMPLATE");
        EXPECT_TRUE(sheet->cancelButton()->isEnabled());
        EXPECT_EQ(sheet->nameField()->text(), "Scrum day");
        EXPECT_EQ(sheet->descriptionField()->text(), "Binding drills");
        EXPECT_EQ(sheet->durationField()->text(), "45");
        EXPECT_EQ(sheet->activity(), c.edit ? "training" : "match");
        EXPECT_EQ(sheet->sport(), c.edit ? "rugby" : "cricket");
        EXPECT_TRUE(sheet->isPublic());
        test::click(sheet->cancelButton());
        EXPECT_EQ(closedSheet(), std::nullopt);
    }
    // The last case left an unreachable endpoint and a cleared client behind, so the working setup
    // is restored before the final check.
    signInAs(coachA);
    F::setConfiguration(Json{{"dev", {{"graphqlEndpoint", graphql.toStdString()}}}});
    Graph::clearClient();
    const Json rows = templates();
    // One row with its old name shows both outcomes: neither failed create added a template, and
    // the refused update did not rename the seeded one.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["name"], "Lineout Basics");
}

TEST_F(CreateTemplateSheetTest, EveryClosingPathGivesNothing) {
    struct Case {
        const char* what;
        std::function<void(CreateTemplateSheet*)> close;
    };
    // The barrier case clicks the topmost route at (4, 4), close to its corner and away from the
    // dialog's frame, so the click lands beside the sheet.
    const std::vector<Case> cases = {
        {"close button", [](CreateTemplateSheet* s) { test::click(s->closeButton()); }},
        {"CANCEL", [](CreateTemplateSheet* s) { test::click(s->cancelButton()); }},
        {"Escape", [](CreateTemplateSheet* s) { QTest::keyClick(s->nameField()->editor(), Qt::Key_Escape); }},
        {"barrier", [this](CreateTemplateSheet*) { QTest::mouseClick(OverlayHost::of(window.get())->routes().last(), Qt::LeftButton, {}, QPoint(4, 4)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CreateTemplateSheet* sheet = openCreate(QStringLiteral("training"));
        ASSERT_NE(sheet, nullptr);
        // Entered text must not hold the dialog open: each path closes it at once, and the value
        // is dropped.
        sheet->nameField()->controller()->setText(QStringLiteral("Not kept"));
        c.close(sheet);
        EXPECT_EQ(closedSheet(), std::nullopt);
        EXPECT_EQ(shownSheet(), nullptr);
    }
    EXPECT_TRUE(templates().empty());
    EXPECT_EQ(snack(), "");
}

TEST_F(CreateTemplateSheetTest, ASaveEndingAfterTheDialogClosedIsStoredAndShowsNothing) {
    CreateTemplateSheet* sheet = openCreate(QStringLiteral("match"));
    ASSERT_NE(sheet, nullptr);
    sheet->nameField()->controller()->setText(QStringLiteral("Late one"));
    test::click(sheet->submitButton());
    // The dialog has to be dismissed while the save is running. If the request had already ended
    // here, the test would no longer cover a late answer.
    ASSERT_TRUE(sheet->isSubmitting());
    // The barrier still dismisses the dialog.
    ASSERT_TRUE(OverlayHost::of(window.get())->maybePop());
    // Closing completes the task with nothing even though the save later succeeds, so an empty
    // result does not prove that no template was stored.
    EXPECT_EQ(closedSheet(), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return templates().size() == 1; }, 10000));
    // The row can exist before the sheet's coroutine has handled the answer. Settling lets that
    // handling run, since a check made too early would find no bar in either case.
    test::settle(20);
    EXPECT_EQ(bar(), nullptr);
    EXPECT_EQ(templates()[0]["name"], "Late one");
}

TEST_F(CreateTemplateSheetTest, KeyboardWalksTheFormAndPicksWithArrows) {
    CreateTemplateSheet* sheet = openCreate(QStringLiteral("training"), QStringLiteral("soccer"));
    ASSERT_NE(sheet, nullptr);
    QWidget* name = sheet->nameField()->editor();
    ASSERT_TRUE(name->hasFocus());
    // Tab: name, description, the selected activity, the selected sport, duration, public toggle,
    // CANCEL, CREATE TEMPLATE, then round by the close button.
    const QList<QWidget*> order = {sheet->descriptionField()->editor(), sheet->activityControl()->segment("training"),
                                   sheet->sportChips()->chip("soccer"), sheet->durationField()->editor(), sheet->publicToggle(),
                                   sheet->cancelButton(), sheet->submitButton(), sheet->closeButton(), name};
    // Nine Tabs lead from the name field back to it. Each group counts as one stop, at its
    // selected entry, so "match" and the other sports are not visited.
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    }
    // From the name field Backtab wraps to the close button, the reverse of the last Tab step, so
    // focus does not leave the sheet in this direction either.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), sheet->closeButton());

    // Arrows move the choice within a group; Space picks the focused entry.
    sheet->activityControl()->segment("training")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    // An arrow moves the focus and the choice together; no Space is needed to confirm.
    EXPECT_EQ(sheet->activity(), "match");
    EXPECT_EQ(QApplication::focusWidget(), sheet->activityControl()->segment("match"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right); // the last stays
    EXPECT_EQ(sheet->activity(), "match");
    sheet->sportChips()->chip("soccer")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(sheet->sport(), "hockey");
    // Right went from soccer to hockey, so two steps left pass soccer and end on rugby.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(sheet->sport(), "rugby");
    // Netball gets the focus directly instead of by arrows, which leaves the pick to Space.
    sheet->sportChips()->chip("netball")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(sheet->sport(), "netball");
    sheet->publicToggle()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sheet->publicToggle(), Qt::Key_Space);
    EXPECT_TRUE(sheet->isPublic());

    // Enter in the duration field submits.
    sheet->nameField()->controller()->setText(QStringLiteral("Keys"));
    sheet->durationField()->controller()->setText(QStringLiteral("75"));
    QTest::keyClick(sheet->durationField()->editor(), Qt::Key_Return);
    // A result with an id means the form was submitted and saved; a dialog that merely closed
    // would give nothing. The row then confirms that the choices made by keyboard are the ones
    // stored.
    ASSERT_TRUE(closedSheet());
    const Json rows = templates();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["activity"], "match");
    EXPECT_EQ(rows[0]["sport"], "netball");
    EXPECT_EQ(rows[0]["expected_duration_minutes"], 75);
    EXPECT_EQ(rows[0]["is_public"], true);
}

} // namespace
} // namespace kv
