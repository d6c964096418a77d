/*
 * Drives the shared widgets as a user would, with real clicks and key presses, and checks the
 * signals, colours, sizes and texts that result. Most tests put widgets into a Window, call
 * finish() so that layout is done, act, and end with a snapshot in both themes. Dialogs and
 * pickers return a task: the test opens one, acts on it, and then runs the task to read its
 * result. Tests that replace the global navigator or URL launcher with a local recorder put
 * nullptr back at the end, because the global holds a plain pointer to it.
 */
#include "app/components/adaptive_app_bar.h"
#include "app/components/brutalist_text_field.h"
#include "app/components/kv_button.h"
#include "app/components/kv_chip.h"
#include "app/components/kv_chip_row.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_divider.h"
#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_search_input.h"
#include "platform/testing/readability.h"
#include "app/components/text_controller.h"
#include "app/components/kv_mobile_tab.h"
#include "app/components/kv_nav_item.h"
#include "app/components/kv_nav_slot.h"
#include "app/components/kv_sidebar.h"
#include "app/components/kv_action_tile.h"
#include "app/components/kv_back_link.h"
#include "app/components/kv_info_row.h"
#include "app/components/kv_metric_grid.h"
#include "app/components/kv_metric_tile.h"
#include "app/components/kv_option_row.h"
#include "app/components/kv_pagination_bar.h"
#include "app/components/kv_panel.h"
#include "app/components/kv_section.h"
#include "app/components/kv_status_view.h"
#include "app/components/kv_two_column.h"
#include "app/components/legal_consent_label.h"
#include "app/components/legal_link.h"
#include "app/components/phone_country_picker.h"
#include "app/design_system/recording_navigator.h"
#include "app/design_system/standard_snackbar.h"
#include "app/theme/kv/theme_manager.h"
#include "app/utils/form_validators.h"
#include "platform/system/url_launcher.h"
#include "platform/testing/run_task.h"
#include "platform/testing/test_output.h"
#include "app/components/components_test_window.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QVariantAnimation>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kv;
using kv::test::Window;

namespace {

// Sends the enter event directly, so hover does not depend on where the real cursor is. No leave
// event follows, so the widget stays hovered for the rest of the test.
void hover(QWidget* w) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(w, &enter);
}

} // namespace

TEST(Buttons, PrimaryRunsItsActionAndIgnoresTapsWhileLoading) {
    Window w(600, 300);
    auto* save = w.add(KvButton::primary(QStringLiteral("SAVE SESSION"), KvIcon::material(MaterialIcons::check)));
    // The third argument means loading for primary(), while for secondary() below it means
    // compact.
    auto* busy = w.add(KvButton::primary(QStringLiteral("SAVING"), {}, true));
    auto* none = w.add(KvButton::primary(QStringLiteral("DISABLED")));
    none->setActive(false);
    auto* secondary = w.add(KvButton::secondary(QStringLiteral("CANCEL")));
    auto* compact = w.add(KvButton::secondary(QStringLiteral("PREV"), {}, true));
    compact->setActive(false);
    // The spies exist before any input, so their counts cover the whole test.
    QSignalSpy saveTaps(save, &KvButtonBase::tapped), busyTaps(busy, &KvButtonBase::tapped), noneTaps(none, &KvButtonBase::tapped),
        secondaryTaps(secondary, &KvButtonBase::tapped);
    auto* ghost = w.add(new KvButton(QStringLiteral("Later"), KvButtonVariant::ghost));
    auto* danger = w.add(new KvButton(QStringLiteral("Delete"), KvButtonVariant::danger, KvIcon::text(QStringLiteral("\u2715"))));
    w.finish();
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(saveTaps.count(), 1);
    QTest::mouseClick(busy, Qt::LeftButton);
    QTest::mouseClick(none, Qt::LeftButton);
    // A loading button and a switched-off one look alike, both filled with lineStrong, and neither
    // reports a tap.
    EXPECT_EQ(busyTaps.count(), 0);
    EXPECT_EQ(noneTaps.count(), 0);
    EXPECT_EQ(busy->fillColor(), KvTokens::dark().lineStrong);
    EXPECT_EQ(none->fillColor(), KvTokens::dark().lineStrong);
    EXPECT_EQ(none->contentColor(), KvTokens::dark().inkSubtle);
    EXPECT_EQ(none->cursor().shape(), Qt::ForbiddenCursor);
    EXPECT_EQ(save->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(secondary, Qt::LeftButton);
    EXPECT_EQ(secondaryTaps.count(), 1);
    // Key presses need focus. Together with the click above, Space and Return bring the count to
    // 3.
    save->setFocus(Qt::TabFocusReason);
    QTest::keyClick(save, Qt::Key_Space);
    QTest::keyClick(save, Qt::Key_Return);
    EXPECT_EQ(saveTaps.count(), 3);
    // The compact button is inactive, so hovering must leave its fill and border as they were. The
    // active secondary turns its border to the accent, which shows that the hover event itself
    // works.
    hover(compact);
    EXPECT_EQ(compact->fillColor(), KvTokens::dark().background);
    EXPECT_EQ(compact->borderColor(), KvTokens::dark().line);
    hover(secondary);
    EXPECT_EQ(secondary->borderColor(), KvTokens::dark().accent);
    // Capitals are applied for display, so the caller may pass "Later".
    EXPECT_EQ(ghost->shownLabel(), QStringLiteral("LATER"));
    EXPECT_EQ(save->label(), QStringLiteral("SAVE SESSION"));
    // The border is the red token at 40% opacity, so colour and alpha are compared apart. The
    // tolerance covers rounding to an 8-bit alpha, where steps are about 0.004 apart.
    EXPECT_EQ(danger->borderColor().rgb(), KvTokens::dark().red.rgb());
    EXPECT_NEAR(danger->borderColor().alphaF(), 0.4, 0.003);
    // Padding 14 × 9 around an 11-pixel line: 29 high; compact secondary 10 + 2 × 5.
    EXPECT_EQ(busy->sizeHint(), QSize(14 + 28, 14 + 18));
    EXPECT_EQ(compact->sizeHint().height(), 20);
    w.snapshotBothThemes(w.get(), QStringLiteral("buttons"));
}

// The buttons are QAbstractButtons: a button's accessible role, its shortcut, Space and Enter each
// press it once; a disabled one takes none of them.
TEST(Buttons, QtButtonBehaviour) {
    Window w(600, 300);
    auto* save = w.add(KvButton::primary(QStringLiteral("SAVE SESSION")));
    auto* off = w.add(new KvButton(QStringLiteral("Later"), KvButtonVariant::ghost));
    w.finish();
    // Screen readers take the role and name from this interface, so both are read through it and
    // not from the widget.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(save);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("SAVE SESSION"));
    save->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
    off->setShortcut(QKeySequence(Qt::ALT | Qt::Key_L));
    // The shortcut is set first and the button switched off afterwards, so this shows that
    // switching off also silences a shortcut that is already registered.
    off->setActive(false);
    QSignalSpy taps(save, &KvButtonBase::tapped), clicks(save, &QAbstractButton::clicked), offTaps(off, &KvButtonBase::tapped);
    QApplication::setActiveWindow(w.get());
    // Qt matches shortcuts only in the active window. If it does not become active, the counts
    // below mean nothing, so the test stops here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));

    // The disabled one takes no shortcut, key, click or activate().
    EXPECT_FALSE(off->isEnabled());
    EXPECT_EQ(off->focusPolicy(), Qt::NoFocus);
    // The shortcut key goes to the window, as when focus is elsewhere; the keys and the click
    // after it go to the button itself.
    QTest::keyClick(w.get(), Qt::Key_L, Qt::AltModifier);
    QTest::keyClick(off, Qt::Key_Space);
    QTest::keyClick(off, Qt::Key_Return);
    QTest::mouseClick(off, Qt::LeftButton);
    off->activate();

    // A shortcut clicks once (after its short pressed look; the disabled one's would be due too).
    QTest::keyClick(w.get(), Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(taps.count(), 1);
    EXPECT_EQ(offTaps.count(), 0);
    save->setFocus(Qt::TabFocusReason);
    QTest::keyClick(save, Qt::Key_Space);
    EXPECT_EQ(taps.count(), 2);
    QTest::keyClick(save, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(taps.count(), 3);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(taps.count(), 4);
    // Shortcut, Space, keypad Enter and mouse make four presses. Equal counts show that tapped
    // follows clicked once for each, with no way of pressing that emits it twice.
    EXPECT_EQ(clicks.count(), 4);
    EXPECT_FALSE(save->isDown());
    // An arrow key is left to the parent (lists and bars move focus themselves).
    QTest::keyClick(save, Qt::Key_Right);
    EXPECT_TRUE(save->hasFocus());
    EXPECT_EQ(offTaps.count(), 0);
}

TEST(KvDialog, OpensAwaitsAndCloses) {
    Window w(1000, 700);
    KvDialog* dialog = nullptr;
    auto* content = new QLabel(QStringLiteral("Delete this session? This cannot be undone."));
    dialog = new KvDialog(QStringLiteral("Delete session"), KvDialog::body(content),
                          {.width = 420,
                           .primary = KvDialogAction{.label = QStringLiteral("DELETE"), .destructive = true},
                           .secondary = KvDialogAction{.label = QStringLiteral("CANCEL")}});
    // The handlers close the dialog's route, and what they hand to closeRouteOf() becomes the
    // result of the task: "deleted" for the primary button, nothing for the secondary. The type
    // has to match the one given to show().
    QObject::connect(dialog, &KvDialog::primaryPressed, dialog, [&] { closeRouteOf(dialog, QStringLiteral("deleted")); });
    QObject::connect(dialog, &KvDialog::secondaryPressed, dialog, [&] { closeRouteOf(dialog); });
    auto task = dialog->show<QString>(w.get());
    // Gives the opening time to play out, so that width and snapshot show the dialog at rest.
    QTest::qWait(200);
    EXPECT_EQ(dialog->shownTitle(), QStringLiteral("DELETE SESSION"));
    EXPECT_EQ(dialog->width(), 420);
    // A destructive action turns the primary button red.
    EXPECT_EQ(dialog->primaryButton()->fillColor(), KvTokens::dark().red);
    w.snapshotBothThemes(w.get(), QStringLiteral("kv_dialog_destructive"));
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
    // The click has already closed the route; running the task now collects the result. The task
    // is moved in, so it can be run only once.
    EXPECT_EQ(kv::test::runTask(std::move(task)), QStringLiteral("deleted"));
}

TEST(KvDialog, BusyKeepsTheCloseButtonWorking) {
    Window w(1000, 700);
    // Both actions have labels and are enabled, so busy alone is what silences them.
    auto* dialog = new KvDialog(QStringLiteral("Sign out"), KvDialog::body(new QLabel(QStringLiteral("Sure?"))),
                                {.primary = KvDialogAction{.label = QStringLiteral("SIGN OUT")},
                                 .secondary = KvDialogAction{.label = QStringLiteral("CANCEL")}, .busy = true});
    QSignalSpy primary(dialog, &KvDialog::primaryPressed), secondary(dialog, &KvDialog::secondaryPressed);
    auto task = dialog->show<bool>(w.get());
    QCoreApplication::processEvents();
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
    QTest::mouseClick(dialog->secondaryButton(), Qt::LeftButton);
    // Counts cannot be negative, so a sum of 0 means that neither button reported a press.
    EXPECT_EQ(primary.count() + secondary.count(), 0);
    EXPECT_EQ(dialog->primaryButton()->fillColor(), KvTokens::dark().lineStrong);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    // The close button must keep working while busy, or a stalled action would trap the user in
    // the dialog. Closing this way gives no result, which a caller can tell apart from a false
    // answer.
    EXPECT_EQ(kv::test::runTask(std::move(task)), std::nullopt);
}

TEST(KvDialog, FooterAndSheetForms) {
    // These dialogs are never shown and have no parent, so the test deletes them itself. The
    // footer exists only when there is an action, and a missing secondary action gives a null
    // button, so callers must check before using it.
    auto* one = new KvDialog(QStringLiteral("Info"), new QLabel(QStringLiteral("x")), {.primary = KvDialogAction{.label = QStringLiteral("OK")}});
    EXPECT_TRUE(one->hasFooter());
    EXPECT_EQ(one->secondaryButton(), nullptr);
    auto* none = new KvDialog(QStringLiteral("Info"), new QLabel(QStringLiteral("x")), {});
    EXPECT_FALSE(none->hasFooter());
    auto* disabled = new KvDialog(QStringLiteral("Info"), new QLabel(QStringLiteral("x")), {.primary = KvDialogAction{.label = QStringLiteral("OK"), .enabled = false}});
    EXPECT_FALSE(disabled->primaryButton()->isActive());
    delete one;
    delete none;
    delete disabled;
    // Arguments are the available height, the keyboard height and whether the sheet wants full
    // height. The maximum is 900 of 1000. The keyboard's 300 comes off the minimum alone, giving
    // 600 to 900. Without a keyboard the minimum equals the maximum, and a sheet not asking for
    // full height may shrink to 0.
    const auto withKeyboard = KvDialog::sheetBounds(1000, 300, true);
    EXPECT_EQ(withKeyboard.min, 600);
    EXPECT_EQ(withKeyboard.max, 900);
    EXPECT_EQ(KvDialog::sheetBounds(1000, 0, true).min, 900);
    EXPECT_EQ(KvDialog::sheetBounds(1000, 0, false).min, 0);

    Window w(800, 1000, ThemeMode::light);
    auto* sheet = new KvDialog(QStringLiteral("Invite member"), KvDialog::body(new QLabel(QStringLiteral("Body"))),
                               {.width = 520, .primary = KvDialogAction{.label = QStringLiteral("SEND")}, .sheet = true, .fullHeight = true});
    auto task = sheet->show<bool>(w.get());
    QTest::qWait(300);
    // Nine tenths of the 1000 px window, the same bound as computed above.
    EXPECT_EQ(sheet->height(), 900);
    EXPECT_EQ(sheet->width(), 800); // the sheet spans the window
    w.snapshotBothThemes(w.get(), QStringLiteral("kv_dialog_sheet"));
    // Popping the overlay closes the sheet without a choice, so the task ends with no result.
    OverlayHost::of(w.get())->maybePop();
    EXPECT_EQ(kv::test::runTask(std::move(task)), std::nullopt);
}

TEST(KvDivider, OneRuleForDialogsAndPanels) {
    Window w(600, 400, ThemeMode::light);
    // Built under the window but not shown: the dividers are made in the constructors, and
    // findChildren() finds them at any depth.
    auto* dialog = new KvDialog(QStringLiteral("Info"), new QLabel(QStringLiteral("x")), {.primary = KvDialogAction{.label = QStringLiteral("OK")}}, w.get());
    auto* section = new KvSection(QStringLiteral("Account"), new QLabel(QStringLiteral("y")), nullptr, w.get());
    EXPECT_EQ(dialog->findChildren<KvDivider*>().size(), 2); // under the title strip and above the footer
    EXPECT_EQ(section->findChildren<KvDivider*>().size(), 1);
    // These live on the stack with the window as parent. They are declared after it and so
    // destroyed before it, and take themselves off its child list; in the other order the window
    // would try to delete them.
    KvDivider across(w.get()), down(Qt::Vertical, w.get());
    EXPECT_EQ(across.maximumHeight(), 1);
    EXPECT_EQ(down.maximumWidth(), 1);
    EXPECT_EQ(across.color(), KvTokens::light().line);
    delete dialog;
    delete section;
}

TEST(KvFormField, ValidatesWhileTypingAndShowsTheCallersError) {
    Window w(500, 400);
    auto* field = w.add(new KvFormField(QStringLiteral("Email"), {.validator = FormValidators::emailValidator,
                                                                   .hint = QStringLiteral("you@club.com")}));
    QSignalSpy changes(field, &KvFormField::changed);
    field->setMinimumWidth(400);
    w.finish();
    // The editor takes focus only in an active window, and the focus colour checked below depends
    // on it.
    w->activateWindow();
    field->editor()->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClicks(field->editor(), QStringLiteral("a"));
    // The error appears after the first character, without waiting for the field to lose focus.
    EXPECT_EQ(field->shownError(), QStringLiteral("Please enter a valid email address"));
    EXPECT_EQ(field->box()->borderColor(), KvTokens::dark().red);
    QTest::keyClicks(field->editor(), QStringLiteral("@club.com"));
    EXPECT_FALSE(field->shownError().has_value());
    // The signal carries the whole text, not the typed character.
    EXPECT_EQ(changes.last().at(0).toString(), QStringLiteral("a@club.com"));
    // One for "a" and nine for "@club.com": each keystroke reports once.
    EXPECT_EQ(changes.size(), 10);
    // Focused without an error: the focus colour, not the red-like accent.
    EXPECT_EQ(field->box()->borderColor(), KvTokens::dark().focus);
    // The text is valid, so this error can come only from the caller. It is shown even though the
    // validator has nothing to report, for example when a server refuses the address.
    field->setErrorText(QStringLiteral("Email already registered"));
    EXPECT_EQ(field->messageText(), QStringLiteral("Email already registered"));
    w.snapshotBothThemes(w.get(), QStringLiteral("form_field_error"));
    QTest::keyClick(field->editor(), Qt::Key_Backspace);
    field->setErrorText(std::nullopt);
    EXPECT_FALSE(field->shownError().has_value());
    field->editor()->clearFocus();
    QCoreApplication::processEvents();
    // Validation covers the fields found under the given widget and is true when none of them
    // fails.
    EXPECT_EQ(KvForm::validate(w.get()), true);
}

TEST(KvFormField, DisabledMultiLineSupportingAndController) {
    Window w(500, 500, ThemeMode::light);
    // Declared after the window and so destroyed before it at the end of the test. The fields
    // would then outlive the controller they were given, which is why the window is torn down by
    // hand below.
    TextController controller(QStringLiteral("Notes"));
    {
        auto* notes = new KvFormField(QStringLiteral("Notes"), {.controller = &controller, .supportingText = QStringLiteral("Optional"), .maxLines = 3});
        w.add(notes);
        EXPECT_EQ(notes->messageText(), QStringLiteral("Optional"));
        // A field of several lines has 8 px above its text, a single-line one 10.
        EXPECT_EQ(notes->box()->layout()->contentsMargins().top(), 8);
        // Text set on the controller must reach the field without any typing.
        controller.setText(QStringLiteral("Changed by the caller"));
        EXPECT_EQ(notes->text(), QStringLiteral("Changed by the caller"));
        auto* off = w.add(new KvFormField(QStringLiteral("Team"), {.initialValue = QStringLiteral("U12"), .enabled = false}));
        EXPECT_EQ(off->box()->fillColor(), KvTokens::light().raised);
        EXPECT_EQ(off->box()->layout()->contentsMargins().top(), 10);
        // The disabled text colour is read from the palette's Disabled group, the one Qt uses for
        // a disabled editor. Setting only the normal colour would leave Qt's own grey.
        EXPECT_EQ(off->editor()->palette().color(QPalette::Disabled, QPalette::Text), KvTokens::light().inkMuted);
        // Starts empty without showing an error; the error appears only when the form is validated
        // below.
        auto* required = w.add(new KvFormField(QStringLiteral("Name"), {.validator = FormValidators::nameValidator}));
        // A suffix sits inside the box after the text.
        auto* minutes = w.add(new KvFormField(QStringLiteral("Duration"), {.hint = QStringLiteral("e.g., 90"),
                                                                           .keyboardType = KeyboardType::number,
                                                                           .suffix = QStringLiteral("MIN")}));
        minutes->setMinimumWidth(300);
        w.finish();
        ASSERT_NE(minutes->suffixLabel(), nullptr);
        EXPECT_EQ(minutes->suffixLabel()->text(), QStringLiteral("MIN"));
        // The suffix is a child of the box, so it lies within the border and not beside the field.
        EXPECT_EQ(minutes->suffixLabel()->parentWidget(), minutes->box());
        // The suffix starts at or after the editor's right edge, so typed text cannot run under
        // it.
        EXPECT_GT(minutes->suffixLabel()->x(), minutes->editor()->x() + minutes->editor()->width() - 1);
        EXPECT_EQ(required->suffixLabel(), nullptr);
        // Validating also makes untouched fields show their errors, so the user can see why the
        // form was refused.
        EXPECT_FALSE(KvForm::validate(w.get()));
        EXPECT_EQ(required->shownError(), QStringLiteral("Name is required."));
        w.snapshotBothThemes(w.get(), QStringLiteral("form_fields"));
    }
    // Destroys the fields while the controller is still alive. The controller belongs to the
    // caller, so it must keep its text after the field that used it is gone.
    w.widget.reset();
    EXPECT_EQ(controller.text(), QStringLiteral("Changed by the caller"));
}

TEST(KvSearchInput, FollowsValueAndReportsEveryEdit) {
    Window w(500, 200);
    QStringList seen;
    auto* search = w.add(new KvSearchInput(QString(), QStringLiteral("Search sessions"), 320.0, KvSearchVariant::comfortable));
    QObject::connect(search, &KvSearchInput::changed, search, [&](const QString& t) { seen << t; });
    auto* compact = w.add(new KvSearchInput(QStringLiteral("u1"), QStringLiteral("Filter"), {}, KvSearchVariant::compact));
    QSignalSpy compactEdits(compact, &KvSearchInput::changed);
    w.finish();
    QTest::keyClicks(search->editor(), QStringLiteral("abc"));
    // There is one report for each keystroke, each with the whole text so far.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc")}));
    EXPECT_EQ(search->width(), 320);
    search->editor()->setCursorPosition(1);
    // Setting the text that is already there must do nothing. A caller that feeds each edit back
    // as the value would otherwise send the cursor to the end while the user types in the middle.
    search->setValue(QStringLiteral("abc"));
    EXPECT_EQ(search->editor()->cursorPosition(), 1);
    search->setValue(QString());
    EXPECT_EQ(search->text(), QString());
    compact->setValue(QStringLiteral("u12 boys"));
    EXPECT_EQ(compactEdits.count(), 0); // the caller's value is no edit
    // A value that really changes puts the cursor at its end, after the eight characters of "u12
    // boys".
    EXPECT_EQ(compact->editor()->cursorPosition(), 8);
    // The two variants differ in fill: compact takes the background colour and comfortable the
    // surface colour.
    EXPECT_EQ(compact->box()->fillColor(), KvTokens::dark().background);
    EXPECT_EQ(search->box()->fillColor(), KvTokens::dark().surface);
    w.snapshotBothThemes(w.get(), QStringLiteral("search_inputs"));
}

TEST(FieldHints, EveryFieldShowsItsHintInTheSharedHintColour) {
    // A hint must not pass for a typed value: the lightest muted ink that still reads on the
    // field's fill, the same for every kind of field, in both themes.
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        Window w(600, 400, mode);
        const KvTokens& t = KvTokens::of(w.get());
        TextController controller;
        auto* form = w.add(new KvFormField(QStringLiteral("Name"), {.hint = QStringLiteral("Dana Whitlow")}));
        auto* search = w.add(new KvSearchInput(QString(), QStringLiteral("Search"), 320.0, KvSearchVariant::comfortable));
        auto* brutal = w.add(new BrutalistTextField(&controller, {.hint = QStringLiteral("coach@club.com")}));
        w.finish();
        // Pairs each editor with the fill behind its text, since the right hint colour depends on
        // that fill.
        const struct {
            QWidget* editor;
            QColor fill;
        } fields[] = {{form->editor(), form->box()->fillColor()}, {search->editor(), search->box()->fillColor()},
                      {brutal->editor(), t.surface}};
        for (const auto& f : fields) {
            const QColor hint = f.editor->palette().color(QPalette::PlaceholderText);
            // Alpha is left out of the comparison. The class name in the message tells which of
            // the three fields failed.
            EXPECT_EQ(hint.rgb(), t.hint(f.fill).rgb()) << f.editor->metaObject()->className();
            // 4.5 to 1 is the WCAG AA minimum for text of normal size.
            EXPECT_GE(test::contrastRatio(hint, f.fill), 4.5);
            // Lighter than every ink a value or a label is written in.
            EXPECT_LT(test::contrastRatio(hint, f.fill), test::contrastRatio(t.inkSubtle, f.fill));
        }
        // The window's own palette carries the hint colour for its background, so an editor that
        // sets none still inherits a suitable one.
        EXPECT_EQ(w.get()->palette().color(QPalette::PlaceholderText).rgb(), t.hint(t.background).rgb());
        // The name tells the two passes apart, as each of them takes snapshots in both themes.
        w.snapshotBothThemes(w.get(), mode == ThemeMode::dark ? QStringLiteral("field_hints_from_dark") : QStringLiteral("field_hints_from_light"));
    }
}

TEST(KvDropdownField, ShowsHintOrItemAndReportsChoices) {
    Window w(500, 300);
    // Comparing with == lets the field find the current value in the list, and toString() gives
    // the text when the caller passes no title function.
    struct Sport { QString value; QString title; bool operator==(const Sport&) const = default; QString toString() const { return value; } };
    const QList<Sport> sports{{QStringLiteral("rugby"), QStringLiteral("Rugby")}, {QStringLiteral("soccer"), QStringLiteral("Soccer")}};
    std::optional<Sport> chosen;
    auto* titled = w.add(makeDropdownField<Sport>(QStringLiteral("Sport"), std::nullopt, sports,
                                                  [](const Sport& s) { return s.title; }, [&](const Sport& s) { chosen = s; },
                                                  QStringLiteral("Pick a sport")));
    // Without a title function the entry shows "soccer", the value, and not its title "Soccer".
    // The empty callback is also allowed, as choose() below shows.
    auto* plain = w.add(makeDropdownField<Sport>(QStringLiteral("Sport"), sports[1], sports, {}, {}));
    titled->setMinimumWidth(300);
    w.finish();
    EXPECT_TRUE(titled->showsHint());
    EXPECT_EQ(titled->shownText(), QStringLiteral("Pick a sport"));
    EXPECT_EQ(plain->shownText(), QStringLiteral("soccer"));
    QTest::mouseClick(titled->box(), Qt::LeftButton);
    EXPECT_TRUE(titled->isPopupOpen());
    // The highlight starts at the first entry, so one Down reaches the second, soccer, and Return
    // picks it.
    QTest::keyClick(titled->popup(), Qt::Key_Down);
    QTest::keyClick(titled->popup(), Qt::Key_Return);
    ASSERT_TRUE(chosen.has_value());
    QSignalSpy plainChanges(plain, &KvDropdownField::changed);
    plain->choose(0);
    ASSERT_EQ(plainChanges.count(), 1);
    // The signal carries the index in the list, not the item.
    EXPECT_EQ(plainChanges.at(0).at(0).toInt(), 0);
    EXPECT_EQ(chosen->value, QStringLiteral("soccer"));
    EXPECT_TRUE(titled->showsHint()); // the caller owns the value
    // A value the list does not offer shows as itself until an entry is the value.
    titled->setFallbackText(QStringLiteral("Netball"));
    EXPECT_EQ(titled->shownText(), QStringLiteral("Netball"));
    EXPECT_FALSE(titled->showsHint());
    // A real value takes precedence over the fallback text, which is still set at this point.
    titled->setValue(0);
    EXPECT_EQ(titled->shownText(), QStringLiteral("Rugby"));
    // Both have to be cleared before the hint returns; the fallback text alone would still be
    // shown.
    titled->setValue(std::nullopt);
    titled->setFallbackText(std::nullopt);
    EXPECT_TRUE(titled->showsHint());
    titled->setErrorText(QStringLiteral("Sport is required"));
    // The error colours the border here too, as in the form fields.
    EXPECT_EQ(titled->box()->borderColor(), KvTokens::dark().red);
    w.snapshotBothThemes(w.get(), QStringLiteral("dropdown_fields"));
}

TEST(Chips, TonesSelectionAndRows) {
    Window w(700, 300);
    auto* filled = w.add(new KvChip(QStringLiteral("draft"), KvChipTone::defaultTone, true));
    auto* green = w.add(new KvChip(QStringLiteral("synced"), KvChipTone::green));
    bool selected = false;
    KvFilterChip* chip = nullptr;
    chip = new KvFilterChip(QStringLiteral("Training"), 12, false);
    // A tap only reports itself. The chip looks selected because this handler calls setSelected(),
    // so the caller decides whether a tap changes anything.
    QObject::connect(chip, &KvFilterChip::tapped, chip, [&] { selected = !selected; chip->setSelected(selected); });
    QList<QWidget*> chips{chip, new KvFilterChip(QStringLiteral("Match"), 3), new KvFilterChip(QStringLiteral("All"))};
    auto* row = w.add(new KvChipRow(chips, {.label = QStringLiteral("Type"), .padding = QMargins(12, 8, 12, 8), .bottomBorder = true}),
                      Qt::Alignment());
    w.finish();
    EXPECT_EQ(filled->shownLabel(), QStringLiteral("DRAFT"));
    EXPECT_EQ(filled->fillColor(), KvTokens::dark().inkMuted);
    // The text colour is worked out from the fill, so that it stays readable on whatever tone is
    // used.
    EXPECT_EQ(filled->textColor(), KvTokens::dark().onFill(KvTokens::dark().inkMuted));
    EXPECT_EQ(green->textColor(), KvTokens::dark().green);
    // The border is the tone at 35% opacity, with the same allowance for alpha rounding as for the
    // buttons.
    EXPECT_NEAR(green->borderColor().alphaF(), 0.35, 0.003);
    QTest::mouseClick(chip, Qt::LeftButton);
    // False to begin with, turned over by one tap; accent fill and matching label colour follow
    // from it.
    EXPECT_TRUE(chip->isSelected());
    EXPECT_EQ(chip->fillColor(), KvTokens::dark().accent);
    EXPECT_EQ(chip->labelColor(), KvTokens::dark().onAccent());
    EXPECT_GT(row->height(), 20);
    w.snapshotBothThemes(w.get(), QStringLiteral("chips"));
}

TEST(Panels, PanelInsetsTwoColumnAndRows) {
    // The inset steps from 16 to 28 between window widths 599 and 600.
    Window narrow(599, 800);
    auto* panel = new KvPanel(QStringLiteral("Account"), QString(), {}, narrow.get());
    EXPECT_EQ(panel->sideInset(), 16);
    Window wide(600, 800);
    auto* panel2 = new KvPanel(QStringLiteral("Account"), {}, {}, wide.get());
    // The panel is shrunk to 300 but keeps the wide inset, since the window's width decides and
    // not the panel's own.
    panel2->resize(300, 400);
    EXPECT_EQ(panel2->sideInset(), 28);

    KvTwoColumnLayout layout(nullptr, 800, 16);
    // The limit itself counts as wide: 800 puts the columns side by side and 799.9 stacks them.
    EXPECT_TRUE(layout.sideBySide(800));
    EXPECT_FALSE(layout.sideBySide(799.9));

    KvInfoRow empty(QStringLiteral("Phone"), QString());
    // An empty value shows a dash, but a single space is kept as given: the text is not trimmed
    // first.
    EXPECT_EQ(empty.shownValue(), QStringLiteral("\u2014"));
    KvInfoRow blank(QStringLiteral("Phone"), QStringLiteral(" "));
    EXPECT_EQ(blank.shownValue(), QStringLiteral(" "));

    QList<QWidget*> tiles;
    for (int i = 0; i < 5; ++i) tiles << new KvMetricTile(QStringLiteral("Distance"), QString::number(i));
    KvMetricGrid grid(2, tiles, 10);
    // Five tiles in two columns fill two rows and start a third.
    EXPECT_EQ(grid.rowCount(), 3);

    // The colour follows the sign at the start of the text: minus is red, plus is green. The field
    // takes no meaning into account, so a falling load is red as well.
    KvMetricTile minus(QStringLiteral("Load"), QStringLiteral("412"), {.delta = QStringLiteral("-4%")});
    KvMetricTile plus(QStringLiteral("Load"), QStringLiteral("412"), {.delta = QStringLiteral("+4%"), .note = QStringLiteral("vs last week")});
    EXPECT_EQ(minus.deltaLabel()->resolvedColor(), KvTokens::dark().red);
    EXPECT_EQ(plus.deltaLabel()->resolvedColor(), KvTokens::dark().green);

    // Pages count from 0 in code and from 1 on screen. The noun is singular for exactly 1 and
    // plural for 0.
    EXPECT_EQ(KvPaginationBar::labelText(0, 3, 1, QStringLiteral("ACCOUNT")), QStringLiteral("PAGE 1 OF 3 \u00B7 1 ACCOUNT"));
    EXPECT_EQ(KvPaginationBar::labelText(2, 3, 0, QStringLiteral("ACCOUNT")), QStringLiteral("PAGE 3 OF 3 \u00B7 0 ACCOUNTS"));
    // The first of two pages: there is nothing before it, so the previous button is off.
    KvPaginationBar bar(0, 2, 30, QStringLiteral("USER"));
    EXPECT_FALSE(bar.previousButton()->isActive());
    EXPECT_TRUE(bar.nextButton()->isActive());
    QSignalSpy next(&bar, &KvPaginationBar::nextPressed);
    bar.nextButton()->activate();
    // Activating the inactive button does no harm, and the count of next presses stays at 1.
    bar.previousButton()->activate();
    EXPECT_EQ(next.count(), 1);
    KvPaginationBar last(1, 2, 30, QStringLiteral("USER"));
    EXPECT_TRUE(last.previousButton()->isActive());
    EXPECT_FALSE(last.nextButton()->isActive());

    // All three states are asked for at once. Loading wins: the spinner shows and no retry button
    // is made, as there is nothing to retry yet.
    KvStatusView::Options both = KvStatusView::loadingOptions();
    both.error = true;
    both.retry = true;
    KvStatusView loading(both);
    EXPECT_TRUE(loading.showsSpinner());
    EXPECT_EQ(loading.retryButton(), nullptr);
    // An action button appears only when a label is given; retry needs none and has its own button
    // and signal.
    KvStatusView noLabel({.message = QStringLiteral("Pod not found"), .retry = true});
    EXPECT_EQ(noLabel.actionButton(), nullptr);
    QSignalSpy retries(&noLabel, &KvStatusView::retryPressed);
    ASSERT_NE(noLabel.retryButton(), nullptr);
    noLabel.retryButton()->activate();
    EXPECT_EQ(retries.count(), 1);

    KvOptionRow current(QStringLiteral("Dark"), QStringLiteral("Easy on the eyes"), true);
    QSignalSpy taps(&current, &KvOptionRow::tapped);
    // No layout places this row, so it is given a size and shown by hand; the click lands at its
    // centre.
    current.resize(300, 50);
    current.show();
    QTest::mouseClick(&current, Qt::LeftButton);
    // Choosing the option that is already current is still reported; the caller decides whether to
    // ignore it.
    EXPECT_EQ(taps.count(), 1);
    EXPECT_TRUE(current.hasCurrentChip());
}

TEST(Panels, ProfilePanelSnapshot) {
    Window w(1100, 900);
    w.column->setContentsMargins(0, 0, 0, 0);
    test::RecordingNavigator nav;
    // The back link navigates through the global navigator. The recorder notes the path and opens
    // nothing.
    KvNavigator::setGlobal(&nav);
    auto* info = new QWidget;
    auto* il = new QVBoxLayout(info);
    il->setContentsMargins(0, 0, 0, 0);
    il->addWidget(new KvInfoRow(QStringLiteral("Email"), QStringLiteral("coach@club.co.za")));
    // Left empty on purpose, so that the snapshot includes the dash for a missing value.
    il->addWidget(new KvInfoRow(QStringLiteral("Phone"), QString()));
    auto* grid = new KvMetricGrid(3, {new KvMetricTile(QStringLiteral("Distance"), QStringLiteral("8,412"), {.unit = QStringLiteral("m"), .delta = QStringLiteral("+6%"), .note = QStringLiteral("vs avg")}),
                                      new KvMetricTile(QStringLiteral("Top speed"), QStringLiteral("31.4"), {.unit = QStringLiteral("km/h"), .accent = true}),
                                      new KvMetricTile(QStringLiteral("Sprints"), QStringLiteral("14"), {.delta = QStringLiteral("-2")})}, 12);
    auto* tiles = new QWidget;
    auto* tl = new QHBoxLayout(tiles);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(new KvActionTile(QStringLiteral("Export"), KvIcon::material(0xe2c4)));
    tl->addWidget(new KvActionTile(QStringLiteral("Share"), KvIcon::material(0xe80d)));
    tl->addStretch(1);
    auto* options = new QWidget;
    auto* ol = new QVBoxLayout(options);
    ol->setContentsMargins(0, 0, 0, 0);
    ol->setSpacing(0);
    ol->addWidget(new KvOptionRow(QStringLiteral("Dark"), QStringLiteral("Dark surfaces everywhere"), true));
    ol->addWidget(new KvOptionRow(QStringLiteral("Light"), {}, false));
    auto* back = KvBackLink::dashboard();
    auto* panel = w.add(new KvPanel(QStringLiteral("Profile"), QStringLiteral("Your account and preferences"),
                                    {back, new KvTwoColumn(new KvSection(QStringLiteral("Account"), info, new KvChip(QStringLiteral("coach"), KvChipTone::accent)),
                                                           new KvSection(QStringLiteral("Appearance"), options)),
                                     new KvSection(QStringLiteral("This week"), grid), tiles,
                                     new KvPaginationBar(0, 4, 31, QStringLiteral("SESSION"))}),
                        Qt::Alignment());
    // finish() is not used here: the stretch gives the panel the full height of the column, and
    // processEvents() applies the layout before the click.
    w.column->setStretch(0, 1);
    QCoreApplication::processEvents();
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(nav.went, QStringList{QStringLiteral("/home")});
    EXPECT_EQ(back->accessibleName(), QStringLiteral("Back to dashboard"));
    w.snapshotBothThemes(w.get(), QStringLiteral("panel_profile"));
    // The recorder is a local and is about to go out of scope, so the global must stop pointing to
    // it.
    KvNavigator::setGlobal(nullptr);
    (void)panel;
}

TEST(Navigation, SidebarBadgesSelectionAndTaps) {
    // Above 9 the badge reads "9+", and counts of 0 or less give an empty text, which means no
    // badge.
    EXPECT_EQ(KvNavSlot::badgeTextFor(9), QStringLiteral("9"));
    EXPECT_EQ(KvNavSlot::badgeTextFor(10), QStringLiteral("9+"));
    EXPECT_EQ(KvNavSlot::badgeTextFor(0), QString());
    EXPECT_EQ(KvNavSlot::badgeTextFor(-3), QString());
    Window w(900, 700);
    w.column->setContentsMargins(0, 0, 0, 0);
    QList<KvNavId> tapped;
    const KvNavItem alerts{KvNavId::alerts, QStringLiteral("!"), {}, QStringLiteral("Alerts"), QStringLiteral("/alerts")};
    auto items = kvAdminNavItems();
    // Alerts is put into both groups, to show that the count of 12 appears in the second group
    // alone.
    auto* rail = w.add(new KvSidebar(KvNavId::adminUsers, items + QList<KvNavItem>{alerts}, {alerts}, 12, QStringLiteral("kv")));
    QObject::connect(rail, &KvSidebar::selected, rail, [&](const KvNavItem& i) { tapped << i.id; });
    rail->setFixedHeight(700);
    w.finish();
    const auto navSlots = rail->slotWidgets();
    // Eight admin items, alerts after them in the first group, and alerts once more in the second,
    // so indices 8 and 9 are the two alerts slots. The test stops on a different count, because it
    // indexes the slots below.
    ASSERT_EQ(navSlots.size(), 10);
    int selected = 0;
    // Adds 1 for each selected slot; the sum must be 1, so selection cannot show in two places.
    for (auto* s : navSlots) selected += s->isSelected();
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(navSlots[8]->badgeText(), QString()); // alerts in the primary group
    EXPECT_EQ(navSlots[9]->badgeText(), QStringLiteral("9+"));
    QTest::mouseClick(navSlots[1], Qt::LeftButton);
    QTest::mouseClick(navSlots[1], Qt::LeftButton);
    // The clicked slot is already the selected one, and both clicks are reported all the same.
    EXPECT_EQ(tapped, (QList<KvNavId>{KvNavId::adminUsers, KvNavId::adminUsers}));
    EXPECT_EQ(rail->width(), 64);
    EXPECT_EQ(navSlots[0]->size(), QSize(48, 48));
    w.snapshotBothThemes(rail, QStringLiteral("sidebar"));

    // The selected id is not among the items, so no slot may be marked in its place.
    KvSidebar none(KvNavId::alerts, items, {}, 0, QStringLiteral("KV"));
    int marked = 0;
    for (auto* s : none.slotWidgets()) marked += s->isSelected();
    EXPECT_EQ(marked, 0);
}

TEST(Navigation, MobileTabs) {
    Window w(400, 700, ThemeMode::light);
    QList<KvNavId> tapped;
    auto* tabs = new KvMobileTab(KvNavId::adminSettings, kvAdminTabItems(), w.get());
    QObject::connect(tabs, &KvMobileTab::selected, tabs, [&](const KvNavItem& i) { tapped << i.id; });
    // The bar is placed by hand at the bottom of the 700 px window: 643 + 57. Its slots are 56
    // high and leave one pixel.
    tabs->setGeometry(0, 643, 400, 57);
    tabs->show();
    EXPECT_EQ(kvAdminTabItems().size(), 5);
    // The tabs are areas of one widget and not child widgets, so the position of the click decides
    // which is chosen.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->slotRect(1).center());
    EXPECT_EQ(tapped, QList<KvNavId>{KvNavId::adminUsers});
    EXPECT_EQ(tabs->slotRect(0).height(), 56);
    w.snapshotBothThemes(tabs, QStringLiteral("mobile_tabs"));
}

TEST(AdaptiveAppBar, LeadingSlotAndHeight) {
    Window w(800, 400);
    test::RecordingNavigator nav;
    KvNavigator::setGlobal(&nav);
    auto* tabs = new QWidget;
    tabs->setFixedHeight(48);
    AdaptiveAppBar withTabs({.title = new KvLabel(QStringLiteral("Sessions"), KvTheme::sans(16, 700), KvColor::ink), .bottom = tabs});
    // The 56 px bar plus the 48 px of tabs below it.
    EXPECT_EQ(withTabs.preferredHeight(), 104);
    AdaptiveAppBar firstPage({.title = new QLabel(QStringLiteral("Home"))}, w.get());
    // With no page to go back to, there is no back control, but the leading slot keeps its default
    // width.
    EXPECT_EQ(firstPage.leadingControl(), nullptr);
    EXPECT_EQ(firstPage.leadingSlotWidth(), AdaptiveAppBar::kDefaultLeadingWidth);
    // Must be set before the next bar is built, so that it finds a page to return to and gets its
    // back control.
    nav.poppable = true;
    auto* bar = w.add(new AdaptiveAppBar({.title = new KvLabel(QStringLiteral("Session details"), KvTheme::sans(16, 700, {}, {}, 0.5), KvColor::ink)}),
                      Qt::Alignment());
    w.finish();
    ASSERT_NE(bar->leadingControl(), nullptr);
    EXPECT_EQ(bar->leadingSlotWidth(), 64);
    // The click is aimed at a fixed point inside the 64 px slot, and one click pops one page.
    QTest::mouseClick(bar->leadingControl(), Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(nav.pops, 1);
    auto* custom = new QLabel(QStringLiteral("L"));
    // The caller's own leading widget is used although the back button is switched off, and it
    // gets the same 64 px slot.
    AdaptiveAppBar leading({.leading = custom, .showBackButton = false});
    EXPECT_EQ(leading.leadingControl(), custom);
    EXPECT_EQ(leading.leadingSlotWidth(), 64);
    w.snapshotBothThemes(bar, QStringLiteral("app_bar_back"));
    KvNavigator::setGlobal(nullptr);
}

TEST(CountryPicker, Placement) {
    using CountryDropdownNavigator::place;
    const QSizeF overlay(1000, 800);
    auto at = [&](double below, double above) {
        // A 40-high button whose space below and above is as given.
        const double top = above + 12;
        // Placement keeps 12 px free at either end in this setup, so the helper adds 12 to both
        // sides. The numbers passed to at() are then exactly the usable space.
        return place(QRectF(100, top, 120, 40), QSizeF(1000, top + 40 + below + 12));
    };
    // The roomier side above is taken, and the height is capped at 360 although 500 is free.
    auto up = at(200, 500);
    EXPECT_TRUE(up.upwards);
    EXPECT_EQ(up.height, 360);
    // Neither side has room for the full height, so the larger one, below, is used to its end:
    // 200.
    auto down = at(200, 150);
    EXPECT_FALSE(down.upwards);
    EXPECT_EQ(down.height, 200);
    // Both sides are too small. The list keeps a minimum height of 160 and so overruns the 120 px
    // above, which puts its top outside the overlay.
    auto tight = at(100, 120);
    EXPECT_TRUE(tight.upwards);
    EXPECT_EQ(tight.height, 160);
    EXPECT_LT(tight.top, 0);
    // The list is 320 wide and stays 8 px from the edges: at the right it starts at 1000 - 320 - 8
    // = 672, at the left no nearer than 8.
    EXPECT_EQ(place(QRectF(980, 100, 20, 40), overlay).left, 672);
    EXPECT_EQ(place(QRectF(2, 100, 20, 40), overlay).left, 8);
}

TEST(CountryPicker, ChoosingACountryClosesWithIt) {
    Window w(1000, 800);
    auto* button = w.add(new QLabel(QStringLiteral("+27")));
    w.finish();
    auto task = CountryDropdownNavigator::show(button);
    QTest::qWait(200);
    // value(0) gives a null pointer when no route is open, so a picker that failed to open is
    // caught by the next check.
    OverlayRoute* route = OverlayHost::of(w.get())->routes().value(0);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->contentRect().width(), 320);
    w.snapshotBothThemes(w.get(), QStringLiteral("country_picker"));
    auto* list = route->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->item(0)->text().contains(QStringLiteral("South Africa")));
    // Emits the list's own signal and so skips finding the row's place on screen; it is the same
    // signal that a click on an item sends.
    emit list->itemClicked(list->item(0));
    // The choice closes the picker, and the task returns the country. Without a choice there would
    // be no value to read below.
    auto chosen = kv::test::runTask(std::move(task));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->isoCode, QStringLiteral("ZA"));
}

TEST(LegalLinks, FailureShowsTheErrorSnackbar) {
    Window w(800, 600);
    RecordingUrlLauncher launcher;
    UrlLauncher::setInstance(&launcher);
    const QString address = QStringLiteral("https://korvane.com/terms");
    kv::test::runTask(legal_links::openLegalPage(w.get(), address));
    EXPECT_EQ(launcher.launched, QList<QUrl>{QUrl(address)});
    // A page that opened needs no message.
    EXPECT_EQ(SnackbarMessenger::of(w.get())->current(), nullptr);
    // The launcher now reports that nothing opened. The message includes the address, so the user
    // can still reach the page by hand.
    launcher.result = false;
    kv::test::runTask(legal_links::openLegalPage(w.get(), address));
    ASSERT_NE(SnackbarMessenger::of(w.get())->current(), nullptr);
    EXPECT_EQ(SnackbarMessenger::of(w.get())->current()->message(),
              QStringLiteral("Couldn't open the page. Go to https://korvane.com/terms in your browser."));
    EXPECT_EQ(SnackbarMessenger::of(w.get())->current()->type(), SnackbarType::error);
    // Takes away the snackbar from the case before, so that the last check can pass only with a
    // new one.
    SnackbarMessenger::of(w.get())->hideCurrent();
    launcher.result = true;
    // An exception counts as a failure even though the result is set to true, and it must not
    // escape from openLegalPage().
    launcher.error = std::make_exception_ptr(std::runtime_error("no handler"));
    kv::test::runTask(legal_links::openLegalPage(w.get(), address));
    EXPECT_NE(SnackbarMessenger::of(w.get())->current(), nullptr);
    auto* consent = w.add(new LegalConsentLabel(10), Qt::Alignment());
    w.finish();
    auto links = consent->findChildren<LegalLink*>();
    ASSERT_EQ(links.size(), 2);
    EXPECT_TRUE(links[0]->address().endsWith(QStringLiteral("/terms")));
    // The links keep a touch target of at least 48 px, however small the text.
    EXPECT_GE(links[0]->height(), 48);
    UrlLauncher::setInstance(nullptr);
}
