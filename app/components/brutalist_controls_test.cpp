// The brutalist controls of the template sheets: taps, states, input filters and validation.
#include "app/components/brutalist_checkbox.h"
#include "app/components/brutalist_chip_group.h"
#include "app/components/kv_close_button.h"
#include "app/components/kv_button.h"
#include "app/components/brutalist_section_label.h"
#include "app/components/brutalist_segmented.h"
#include "app/components/brutalist_style.h"
#include "app/components/brutalist_text_field.h"
#include "app/components/brutalist_toggle_row.h"
#include "app/components/components_test_window.h"
#include "app/components/kv_label_test_support.h"
#include "app/components/text_controller.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_spinner.h"
#include "app/theme/kv/kv_theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace kv {
namespace {

// Clicks the centre unless a point is given. A null QPoint is (0, 0), so passing exactly that
// corner also clicks the centre.
void brutalistClick(QWidget* w, QPoint at = {}) { QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at); }

// Surface-coloured column, as the sheets draw them.
class BrutalistControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<test::Window>(560, 900);
        QPalette p = window->widget->palette();
        p.setColor(QPalette::Window, KvTokens::of(window->get()).surface);
        window->widget->setPalette(p);
        // Qt gives keyboard focus to widgets of the active window, so the focus checks below
        // depend on this.
        QApplication::setActiveWindow(window->get());
    }
    std::unique_ptr<test::Window> window;
};

// A tap on the row, a tap on the box inside it and the Space key must each count once. If a box
// tap were reported by both the box and the row, the counter would jump by two.
TEST_F(BrutalistControlsTest, TheToggleRowTogglesOnceForEachTapKeyOrBoxTap) {
    auto* row = window->add(new BrutalistToggleRow(QStringLiteral("MAKE TEMPLATE PUBLIC"), QStringLiteral("Allow others to use it")));
    row->setMinimumWidth(400);
    window->finish();
    int changes = 0;
    QObject::connect(row, &BrutalistToggleRow::changed, row, [&](bool v) {
        ++changes;
        // The handler plays the owner and writes the reported value back; the next change is then
        // expected to report the opposite value.
        row->setValue(v);
    });
    brutalistClick(row, QPoint(row->width() - 20, row->height() / 2));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(row->value());
    // The row must pass its value on to the box it contains.
    EXPECT_TRUE(row->checkbox()->value());
    brutalistClick(row->checkbox());
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(row->value());
    row->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row, Qt::Key_Space);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(row->value());
    EXPECT_EQ(test::visibleLabelTexts(row), QStringList({"MAKE TEMPLATE PUBLIC", "Allow others to use it"}));
    // The box takes no focus of its own: the row is the one stop.
    EXPECT_EQ(row->checkbox()->focusPolicy(), Qt::NoFocus);
}

// Follows the same buttons through active, busy and active again. The spies keep counting across
// the phases, so an unchanged count proves that a click was ignored.
TEST_F(BrutalistControlsTest, ButtonsTapOnlyWhileActiveAndShowTheirStates) {
    auto* primary = window->add(KvButton::brutalistPrimary(QStringLiteral("SAVE TEMPLATE"), DesktopIcons::bookmark()));
    auto* secondary = window->add(KvButton::brutalistSecondary(QStringLiteral("CANCEL")));
    auto* close = window->add(new KvCloseButton(KvCloseButton::Look::brutalist));
    primary->setMinimumWidth(300);
    window->finish();
    QSignalSpy primaryTaps(primary, &KvButtonBase::tapped), secondaryTaps(secondary, &KvButtonBase::tapped),
        closeTaps(close, &KvButtonBase::tapped);
    brutalistClick(primary);
    brutalistClick(secondary);
    brutalistClick(close);
    EXPECT_EQ(primaryTaps.size(), 1);
    EXPECT_EQ(secondaryTaps.size(), 1);
    EXPECT_EQ(closeTaps.size(), 1);
    EXPECT_EQ(close->size(), QSize(28, 28));
    // These colours are for the resting state, with the buttons still active.
    EXPECT_EQ(primary->fillColor(), BrutalistStyle::accent());
    EXPECT_EQ(secondary->contentColor(), KvTokens::of(secondary).ink);

    // Busy and inactive are set separately: the first brings up the spinner, the second blocks
    // taps and fades the colours.
    primary->setBusy(true);
    primary->setLabel(QStringLiteral("SAVING…"));
    primary->setActive(false);
    secondary->setActive(false);
    QApplication::processEvents();
    auto* spinner = primary->findChild<KvSpinner*>();
    // Asserted rather than expected, since the pointer is used on the next line.
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_EQ(primary->label(), "SAVING…");
    // The small tolerance allows for rounding when a colour stores its alpha.
    EXPECT_NEAR(primary->fillColor().alphaF(), 0.4, 0.01);
    EXPECT_NEAR(secondary->borderColor().alphaF(), 0.4, 0.01);
    EXPECT_NEAR(secondary->contentColor().alphaF(), 0.5, 0.01);
    brutalistClick(primary);
    brutalistClick(secondary);
    // Both counts stay at 1: the clicks on the inactive buttons were dropped.
    EXPECT_EQ(primaryTaps.size(), 1);
    EXPECT_EQ(secondaryTaps.size(), 1);
    // The snapshot has to come before the buttons are reset, or it would not show the busy look.
    test::snapshotBothThemes(window->manager, window->get(), QStringLiteral("brutalist_buttons_busy"));
    primary->setBusy(false);
    primary->setActive(true);
    QApplication::processEvents();
    EXPECT_FALSE(spinner->isVisible());
    primary->setFocus(Qt::TabFocusReason);
    QTest::keyClick(primary, Qt::Key_Return);
    // The second tap comes from Return, which shows that the key works like a click once the
    // button is active again.
    EXPECT_EQ(primaryTaps.size(), 2);
}

// Covers filtering while typing, validation on request, the border in each state and the link
// between controller and editor in both directions.
TEST_F(BrutalistControlsTest, TextFieldsFilterTheirInputAndValidateOnlyWhenAsked) {
    auto* label = window->add(new BrutalistSectionLabel(QStringLiteral("Expected duration"), QStringLiteral("(MIN)")));
    // The label text is upper-cased while the suffix is kept as given.
    EXPECT_EQ(label->text(), "EXPECTED DURATION");
    EXPECT_EQ(label->suffix(), "(MIN)");
    TextController name, minutes, notes;
    BrutalistTextField::Options nameOptions;
    nameOptions.hint = QStringLiteral("ENTER TEMPLATE NAME");
    nameOptions.validator = [](const std::optional<QString>& v) -> std::optional<QString> {
        // Blank input counts as missing too, because the text is trimmed before the check.
        if (!v || v->trimmed().isEmpty()) return QStringLiteral("Template name is required");
        return std::nullopt;
    };
    nameOptions.errorColor = BrutalistStyle::errorRed();
    auto* nameField = window->add(new BrutalistTextField(&name, nameOptions), Qt::Alignment());
    BrutalistTextField::Options minuteOptions;
    minuteOptions.keyboardType = KeyboardType::number;
    minuteOptions.digitsOnly = true;
    minuteOptions.maxLength = 4;
    auto* minuteField = window->add(new BrutalistTextField(&minutes, minuteOptions), Qt::Alignment());
    BrutalistTextField::Options noteOptions;
    // Three lines select the multi-line editor, which must obey the same filters as the
    // single-line one.
    noteOptions.lines = 3;
    noteOptions.maxLength = 5;
    noteOptions.digitsOnly = true;
    auto* noteField = window->add(new BrutalistTextField(&notes, noteOptions), Qt::Alignment());
    window->finish();

    // Letters and a fifth digit cannot be typed.
    QTest::keyClicks(minuteField->editor(), QStringLiteral("9a0x12"));
    // Typed key by key: 9 is kept, a is refused, 0 is kept, x is refused, then 1 and 2 are kept,
    // which gives 9012.
    EXPECT_EQ(minutes.text(), "9012");
    QTest::keyClicks(noteField->editor(), QStringLiteral("1b2345678"));
    // The b is refused, 1 to 5 fill the limit of five, and 6, 7 and 8 are refused. The editor is
    // checked as well as the controller, so the two cannot drift apart unnoticed.
    EXPECT_EQ(notes.text(), "12345");
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(noteField->editor())->toPlainText(), "12345");

    // Typing does not validate; validate() does, and its message stays until the next one.
    const KvTokens& t = KvTokens::of(nameField);
    // The field is empty and thus already invalid, but it shows the plain border because nothing
    // has validated it yet.
    EXPECT_EQ(nameField->borderColor(), KorvaneTheme::getBorderColor(nameField));
    EXPECT_FALSE(nameField->validate());
    EXPECT_EQ(nameField->errorText(), "Template name is required");
    EXPECT_TRUE(test::visibleLabelTexts(nameField).contains("Template name is required"));
    EXPECT_EQ(nameField->borderColor(), BrutalistStyle::errorRed());
    // An error changes the colour and not the width; the width goes to 2 with focus, as checked
    // below.
    EXPECT_EQ(nameField->borderWidth(), 1);
    nameField->editor()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(nameField->borderWidth(), 2);
    QSignalSpy submitted(nameField, &BrutalistTextField::submitted);
    QTest::keyClicks(nameField->editor(), QStringLiteral("Basics"));
    EXPECT_EQ(name.text(), "Basics");
    // The name is valid by now, but the old message stays because typing does not validate.
    EXPECT_EQ(nameField->errorText(), "Template name is required");
    test::snapshotBothThemes(window->manager, window->get(), QStringLiteral("brutalist_text_fields"));
    QTest::keyClick(nameField->editor(), Qt::Key_Return);
    EXPECT_EQ(submitted.size(), 1);
    EXPECT_TRUE(nameField->validate());
    EXPECT_FALSE(nameField->errorText());
    // With the error gone, the field still has focus and so shows the accent.
    EXPECT_EQ(nameField->borderColor(), BrutalistStyle::accent());
    // The controller drives the editor too.
    name.setText(QStringLiteral("Set by code"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(nameField->editor())->text(), "Set by code");
    minuteField->editor()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // Moving focus to another field takes the accent away again.
    EXPECT_EQ(nameField->borderColor(), KorvaneTheme::getBorderColor(nameField));
    (void)t;
}

// Runs both choice controls side by side on the same options, as they share the rule that the
// owner sets the selection.
TEST_F(BrutalistControlsTest, ChoiceGroupsReportTapsAndArrowsAndIgnoreThemWhenLocked) {
    const QList<BrutalistOption> options = {{"a", "ALPHA"}, {"b", "BRAVO"}, {"c", "CHARLIE"}};
    auto* segmented = window->add(new BrutalistSegmented(options, "a"));
    // No option has the value "none", so the chips start with nothing selected.
    auto* chips = window->add(new BrutalistChipGroup(options, "none"));
    segmented->setMinimumWidth(400);
    window->finish();
    QSignalSpy segmentChanges(segmented, &BrutalistSegmented::changed);
    QSignalSpy chipChanges(chips, &BrutalistChipGroup::changed);
    // The owner sets the selection; a tap only reports.
    brutalistClick(segmented->segment("c"));
    ASSERT_EQ(segmentChanges.size(), 1);
    EXPECT_EQ(segmentChanges[0][0].toString(), "c");
    // Nothing is connected to write the value back, so the selection must still be the first one.
    EXPECT_EQ(segmented->selected(), "a");
    // Equal widths.
    EXPECT_EQ(segmented->segment("a")->width(), segmented->segment("c")->width());
    // A value without a chip selects none; arrows move from the focused chip.
    EXPECT_EQ(chips->chip("none"), nullptr);
    chips->chip("b")->setFocus(Qt::TabFocusReason);
    // From index 1, Left leads to index 0: the signal carries "a" and the focus follows.
    QTest::keyClick(chips->chip("b"), Qt::Key_Left);
    ASSERT_EQ(chipChanges.size(), 1);
    EXPECT_EQ(chipChanges[0][0].toString(), "a");
    EXPECT_EQ(QApplication::focusWidget(), chips->chip("a"));
    QTest::keyClick(chips->chip("a"), Qt::Key_Left); // nothing before the first
    // The count stays at 1, so an arrow at the edge neither wraps around nor repeats the signal.
    EXPECT_EQ(chipChanges.size(), 1);
    // Locked: no taps, no keys, the forbidden cursor.
    segmented->setLocked(true);
    chips->setLocked(true);
    for (KvButtonBase* b : segmented->segments() + chips->chips()) {
        brutalistClick(b);
        EXPECT_FALSE(b->isEnabled());
        EXPECT_EQ(b->cursor().shape(), Qt::ForbiddenCursor);
    }
    // Both counts are the same as before locking, so none of the clicks in the loop was reported.
    EXPECT_EQ(segmentChanges.size(), 1);
    EXPECT_EQ(chipChanges.size(), 1);
    // Unlocking must bring the normal cursor back as well.
    segmented->setLocked(false);
    EXPECT_EQ(segmented->segment("b")->cursor().shape(), Qt::PointingHandCursor);
}

} // namespace
} // namespace kv
