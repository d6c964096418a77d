/*
 * Drives the pod picker dialog with simulated keys and mouse clicks, then checks its feedback
 * text, its main button and the value it closes with. PodPickerRun starts the dialog's coroutine
 * over a test window and looks up the dialog widget; a test then types, confirms or cancels, and
 * takes the outcome through result(). The label fallback for pods is checked on its own, without a
 * window.
 */
#include "app/components/pod_picker_dialog.h"
#include "app/components/pod_picker_result.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_button.h"
#include "platform/testing/run_task.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <tuple>

namespace kv {
namespace {

using test::Window;

// Arguments left as nullopt stay absent in the pod, so a test can build one without an id or with
// only a serial.
PodModel podPickerPod(std::optional<QString> id, std::optional<QString> name, std::optional<QString> serial = std::nullopt) {
    PodModel p;
    std::tie(p.id, p.name, p.deviceSerial) = std::tie(id, name, serial);
    return p;
}

// The dialog shown over a window, its field focused.
struct PodPickerRun {
    PodPickerRun(std::vector<PodModel> pods, std::optional<QString> hint, ThemeMode mode = ThemeMode::dark, QSize size = {1400, 900})
        : window(size.width(), size.height(), mode), task(PodPickerDialog::show(window.get(), std::move(pods), std::move(hint))) {
        QApplication::setActiveWindow(window.get());
        // Lets the event loop run before the lookup. findChild gives null when no dialog is there,
        // which the first test asserts against.
        QTest::qWait(200);
        dialog = window.get()->findChild<PodPickerDialog*>();
    }
    QLineEdit* line() const { return qobject_cast<QLineEdit*>(dialog->field()->editor()); }
    void type(const QString& text) {
        // Selecting all and pressing Backspace empties the field, so each call replaces the
        // earlier text. Key events, unlike setText, also emit textEdited.
        line()->selectAll();
        QTest::keyClick(line(), Qt::Key_Backspace);
        QTest::keyClicks(line(), text);
        QTest::qWait(250); // the buttons' colour change
    }
    // Moves the task out, so it can be called once per run, and task.isReady() has to be asked
    // before it.
    std::optional<PodPickerResult> result() { return test::runTask(std::move(task)); }

    // Must stay declared before task: members are built in declaration order, and show() needs the
    // window.
    Window window;
    QCoro::Task<std::optional<PodPickerResult>> task;
    PodPickerDialog* dialog = nullptr;
};

TEST(PodPickerDialog, TypedNumbersMatchOnePodOrSeveralOrNone) {
    const PodModel pod3 = podPickerPod(QStringLiteral("p3"), QStringLiteral("Pod 03"));
    const PodModel pod12 = podPickerPod(QStringLiteral("p12"), QStringLiteral("Pod 12"));
    const PodModel serial12 = podPickerPod(QStringLiteral("s12"), std::nullopt, QStringLiteral("SN-0012"));
    PodPickerRun run({pod3, pod12, serial12}, QStringLiteral("POD 7"));
    ASSERT_NE(run.dialog, nullptr);
    EXPECT_TRUE(run.line()->hasFocus());

    struct Case {
        QString typed;
        QString feedback;
        QString button;
        bool enabled;
    };
    // Case, separators and leading zeros do not count: "3", "POD-03" and "pod 3  " all find Pod
    // 03. "12" finds both the name Pod 12 and the serial SN-0012, which blocks the button. A text
    // that matches nothing may go on, but blanks may not.
    const std::vector<Case> cases = {
        {QStringLiteral("3"), QStringLiteral("Matched: Pod 03"), QStringLiteral("Use this pod"), true},
        {QStringLiteral("POD-03"), QStringLiteral("Matched: Pod 03"), QStringLiteral("Use this pod"), true},
        {QStringLiteral("pod 3  "), QStringLiteral("Matched: Pod 03"), QStringLiteral("Use this pod"), true},
        {QStringLiteral("12"), QStringLiteral("Multiple pods match: Pod 12, SN-0012. Be more specific."), QStringLiteral("Continue"), false},
        {QStringLiteral("Spare"), QStringLiteral("No existing pod matches — the file will import without a pod linked."),
         QStringLiteral("Continue"), true},
        {QStringLiteral("   "), QString(), QStringLiteral("Continue"), false},
    };
    // All cases run in the same dialog, so each one also checks that the feedback and button state
    // of the one before are replaced.
    for (const Case& c : cases) {
        run.type(c.typed);
        EXPECT_EQ(run.dialog->feedbackText(), c.feedback) << c.typed.toStdString();
        EXPECT_EQ(run.dialog->primaryButton()->label(), c.button) << c.typed.toStdString();
        EXPECT_EQ(run.dialog->primaryButton()->isActive(), c.enabled) << c.typed.toStdString();
    }

    // Enter does nothing while the input is blank or ambiguous.
    QTest::keyClick(run.line(), Qt::Key_Return);
    // The table ends on blanks, so the Enter above met a blank field; the next one meets an
    // ambiguous text.
    run.type(QStringLiteral("12"));
    QTest::keyClick(run.line(), Qt::Key_Return);
    EXPECT_FALSE(run.task.isReady());

    // A 33rd character cannot be typed.
    run.type(QString(40, QLatin1Char('9')));
    EXPECT_EQ(run.line()->text().size(), PodPickerDialog::kMaxInputLength);

    // A text with a single match replaces the long number, so the key that was ignored twice now
    // closes the dialog.
    run.type(QStringLiteral("pod 3"));
    run.window.snapshotBothSizes(QStringLiteral("pod_picker_matched"));
    QTest::keyClick(run.line(), Qt::Key_Return);
    const std::optional<PodPickerResult> r = run.result();
    ASSERT_TRUE(r && r->pod);
    EXPECT_EQ(r->pod->id, "p3");
    EXPECT_FALSE(r->typedLabel);
}

// Each block opens its own dialog, since a result can be taken only once per run. Confirming gives
// the typed text without its outer blanks; Cancel and Escape give nullopt.
TEST(PodPickerDialog, ContinueGivesTheTypedTextAndCancelGivesNothing) {
    {
        PodPickerRun run({}, std::nullopt, ThemeMode::light);
        run.type(QStringLiteral("  Spare pod  "));
        run.window.snapshotBothThemes(run.window.get(), QStringLiteral("pod_picker_no_match"));
        QTest::mouseClick(run.dialog->primaryButton(), Qt::LeftButton);
        const std::optional<PodPickerResult> r = run.result();
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->pod);
        EXPECT_EQ(r->typedLabel, "Spare pod");
    }
    {
        // A pod without an id is no pod to link: the text goes on.
        PodPickerRun run({podPickerPod(std::nullopt, QStringLiteral("Pod 4"))}, QStringLiteral("D:"));
        run.type(QStringLiteral("4"));
        // The pod's name does carry the number 4, so a match would show "Use this pod" here.
        EXPECT_EQ(run.dialog->primaryButton()->label(), "Continue");
        QTest::keyClick(run.line(), Qt::Key_Return);
        const std::optional<PodPickerResult> r = run.result();
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->pod);
        EXPECT_EQ(r->typedLabel, "4");
    }
    {
        // Tab leads from the field to Cancel; Enter there closes with nothing.
        PodPickerRun run({}, std::nullopt);
        // With a text in the field that could go on, the empty result below shows that Enter acted
        // on the focused Cancel button and not on the main one.
        run.type(QStringLiteral("5"));
        QTest::keyClick(run.line(), Qt::Key_Tab);
        EXPECT_TRUE(run.dialog->cancelButton()->hasFocus());
        QTest::keyClick(run.dialog->cancelButton(), Qt::Key_Return);
        EXPECT_FALSE(run.result());
    }
    {
        PodPickerRun run({}, std::nullopt);
        // Escape is sent to the field, so it has to close the dialog while the field is being
        // edited.
        QTest::keyClick(run.line(), Qt::Key_Escape);
        EXPECT_FALSE(run.result());
    }
}

// Each line takes away the value preferred before it. With none left the label is the fixed word
// "pod", so such a pod can still be listed.
TEST(PodPickerDialog, PodLabelFallsBackFromNameToSerialToId) {
    EXPECT_EQ(PodPickerDialog::podLabel(podPickerPod(QStringLiteral("i"), QStringLiteral("Pod 1"), QStringLiteral("S"))), "Pod 1");
    EXPECT_EQ(PodPickerDialog::podLabel(podPickerPod(QStringLiteral("i"), std::nullopt, QStringLiteral("S"))), "S");
    EXPECT_EQ(PodPickerDialog::podLabel(podPickerPod(QStringLiteral("i"), std::nullopt)), "i");
    EXPECT_EQ(PodPickerDialog::podLabel(podPickerPod(std::nullopt, std::nullopt)), "pod");
}

} // namespace
} // namespace kv
