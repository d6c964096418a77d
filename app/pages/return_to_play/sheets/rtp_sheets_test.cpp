// The six return-to-play sheets over a themed window: input checks, the hand-over to the
// callback, the busy state, failures and closing, and how they are presented.
#include "app/pages/return_to_play/sheets/rtp_clearance_sheet.h"
#include "app/pages/return_to_play/sheets/rtp_load_sheet.h"
#include "app/pages/return_to_play/sheets/rtp_note_sheet.h"
#include "app/pages/return_to_play/sheets/rtp_progress_sheet.h"
#include "app/pages/return_to_play/sheets/rtp_regress_sheet.h"
#include "app/pages/return_to_play/sheets/rtp_start_sheet.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_label.h"
#include "app/components/kv_label_test_support.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/utils/mutation_failure.h"
#include "platform/base/clock.h"
#include "platform/testing/run_task.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCoroTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <limits>

namespace kv {
namespace {

// Goes through create() first and then copyWith(), so that a test can place the plan at a chosen
// stage without walking it there. With the default arguments the plan is medically cleared and has
// no baseline distance, and without a baseline the load sheet has no target to compare a distance
// with.
ReturnToPlayProgression sheetPlan(RTPStage stage, bool cleared = true, std::optional<double> baseline = std::nullopt) {
    ReturnToPlayProgression p = ReturnToPlayProgression::create({.playerId = QStringLiteral("p1"), .playerName = QStringLiteral("Sam Reid"),
                                                                 .injuryType = QStringLiteral("ACL Tear"),
                                                                 .injuryDescription = QStringLiteral("Left knee")});
    // The percentage is derived from the same stage, so the plan handed to a sheet agrees with
    // itself.
    return p.copyWith({.baselineDistanceM = baseline, .currentStage = stage, .medicalClearance = cleared,
                       .progressPercent = rtpStageProgressPercent(stage)});
}

// What the sheets hand over, and how the callback answers.
struct Calls {
    // One entry per call, in call order, so the size also tells how often a sheet called back.
    QStringList values;
    // While true, answer() stays suspended after recording its value, which keeps the sheet in its
    // busy state until the test clears the flag.
    bool hold = false;
    std::optional<QString> failWith; // a mutation failure's message; "" for a plain error
};

// Both parameters are taken by value because the coroutine can outlive the call that started it:
// its frame then owns the text and a share of the Calls while it waits.
QCoro::Task<void> answer(std::shared_ptr<Calls> calls, QString value) {
    // Recorded before the wait and before a throw, so a test can check the value while the sheet
    // is still busy, and failed attempts are counted too.
    calls->values << value;
    while (calls->hold) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    // Read only after the hold ends. Unset means success; set but empty throws a plain exception,
    // for which the sheet shows its generic text; other text travels in a MutationFailure and is
    // shown as it is.
    if (calls->failWith) {
        if (calls->failWith->isEmpty()) throw std::runtime_error("backend down");
        throw MutationFailure(*calls->failWith);
    }
}

// Holds one window and at most one presentation at a time. The order is open(), then input and
// press(), then a close by the sheet itself or by closeRouteOf(), then closed(), which must come
// before the next open(). A test may end with its sheet still open, as TearDown() finishes it.
class RtpSheetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        manager = new ThemeManager(window.get(), ThemeMode::dark);
        window->resize(1400, 900);
        window->show();
        // Qt gives a widget keyboard focus only inside the active window, so the hasFocus() and
        // focusWidget() checks depend on this.
        QApplication::setActiveWindow(window.get());
        calls = std::make_shared<Calls>();
    }
    void TearDown() override {
        // The clock instance is shared by the whole process; a fixed clock set by one test must
        // not carry over into the next.
        Clock::setInstance(nullptr);
        // The task completes only when its sheet closes. An open sheet is therefore closed first,
        // and the task is then run to its end; in the other order the wait would be for a sheet
        // that nobody closes.
        if (task) {
            if (RtpSheetFrame* s = shown()) closeRouteOf(s);
            test::runTask(std::move(*task));
        }
        // Last, because the sheets live below this window and the steps above still search it.
        window.reset();
    }
    // The callback holds its own share of the Calls instead of the fixture pointer, so it stays
    // valid for as long as a sheet keeps it.
    RtpTextConfirm textConfirm() {
        return [c = calls](QString text) { return answer(c, std::move(text)); };
    }
    // Takes the task of a show() call that has already started, waits until a sheet of type S is
    // up and returns it. On a timeout the result is null and the test goes on, as EXPECT does not
    // stop it, so callers that need the sheet check the pointer with ASSERT.
    template <typename S>
    S* open(QCoro::Task<void> shownTask) {
        // Removes a message left by an earlier sheet, which snack() could otherwise report as
        // belonging to this one.
        SnackbarMessenger::of(window.get())->hideCurrent();
        // Kept in the fixture so that closed() or TearDown() can run it to the end. It replaces
        // the task held before, which is why that one has to be finished first.
        task.emplace(std::move(shownTask));
        S* sheet = nullptr;
        // A sheet of another type gives a null cast and counts as not yet shown, so the wait goes
        // on.
        EXPECT_TRUE(test::waitUntil([&] { return (sheet = qobject_cast<S*>(shown())) != nullptr; }));
        QTest::qWait(280); // the entrance
        return sheet;
    }
    // Finds the open sheet by searching the window, not by remembering a pointer, so it is correct
    // after a sheet has closed itself. Null when none is open.
    RtpSheetFrame* shown() const {
        for (auto* s : window->findChildren<RtpSheetFrame*>()) {
            const OverlayRoute* r = OverlayRoute::of(s);
            // A sheet whose route is already closed may still be visible during its exit; checking
            // the route keeps it from being taken for the open one.
            if (s->isVisible() && r && !r->isClosed()) return s;
        }
        return nullptr;
    }
    // Waits up to two seconds for the sheet to go, then finishes its presentation. Needs a task
    // from open(), since the optional is read without a check.
    bool closed() {
        // On a timeout the task is kept, so TearDown() can still close the sheet and finish it.
        if (!test::waitUntil([&] { return shown() == nullptr; }, 2000)) return false;
        test::runTask(std::move(*task));
        // Emptied so that TearDown() does not run a finished task a second time.
        task.reset();
        return true;
    }
    QString snack() const {
        KvSnackBar* bar = SnackbarMessenger::of(window.get())->current();
        // No bar gives an empty string, so a comparison with an expected message fails instead of
        // reading through a null pointer.
        return bar ? bar->message() : QString();
    }
    // Sends a real mouse click, so the button's own handling of its inactive state is part of what
    // is tested. Tests that also call activate() cover the way in that bypasses the mouse.
    void press(RtpSheetFrame* sheet) {
        QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton, {}, sheet->confirmButton()->rect().center());
        // Lets work queued by the click run before the caller looks at the snackbar or the sheet.
        QCoreApplication::processEvents();
    }
    // Each size in both themes: dialogs at 1400 x 900 and 1024 x 768, a bottom sheet at 800 x 900.
    void snapshots(const QString& name, const std::function<QCoro::Task<void>()>& reopen) {
        // The presentation is picked when a sheet opens, so each round closes the old sheet,
        // resizes the empty window and opens a new one. That is why the caller passes a function
        // that starts a show() and not a single task, which could complete only once.
        for (const QSize size : {QSize(1400, 900), QSize(1024, 768), QSize(800, 900)}) {
            // Also clears away the sheet that a previous snapshots() call left open, since the
            // last round does not close its own.
            if (RtpSheetFrame* s = shown()) closeRouteOf(s);
            if (task) test::runTask(std::move(*task));
            task.reset();
            window->resize(size);
            QTest::qWait(20);
            RtpSheetFrame* sheet = open<RtpSheetFrame>(reopen());
            ASSERT_NE(sheet, nullptr);
            const OverlayRoute* route = OverlayRoute::of(sheet);
            if (size.width() >= 1024) {
                EXPECT_EQ(route->style().kind, RouteStyle::Kind::dialog);
                EXPECT_LE(route->frame()->width(), 500);
                EXPECT_LE(route->frame()->height(), 600);
            } else {
                EXPECT_EQ(route->style().kind, RouteStyle::Kind::sheet);
                // Two pixels of slack allow for rounding the share to whole pixels: a factor of
                // 0.75 at 900 high would expect 675 and accept 673 to 677.
                EXPECT_NEAR(route->frame()->height(), sheet->heightFactor() * size.height(), 2);
            }
            // The size becomes part of the name, as in rtp_note_sheet_800x900, so the rounds do
            // not share a picture name.
            test::snapshotBothThemes(manager, window.get(), name + QStringLiteral("_%1x%2").arg(size.width()).arg(size.height()),
                                     [] { QTest::qWait(30); });
        }
        window->resize(1400, 900);
    }

    std::unique_ptr<QWidget> window;
    ThemeManager* manager = nullptr;
    // Shared with the callbacks given to the sheets; the test changes hold and failWith here and a
    // waiting answer() sees it.
    std::shared_ptr<Calls> calls;
    // The presentation of the current sheet. Empty before the first open() and after a successful
    // closed().
    std::optional<QCoro::Task<void>> task;
};

// The four sheets that hand over one text.
struct TextSheet {
    const char* name;
    std::function<QCoro::Task<void>(QWidget*, RtpTextConfirm)> show;
    // Casts to the concrete sheet without a check, so it must be given only a sheet opened by the
    // show function of the same row.
    std::function<RtpTextField*(RtpSheetFrame*)> field;
    const char* emptyMessage;
    const char* busyLabel;
};

// The progress row uses a cleared plan because that sheet's button is inactive without clearance
// and the confirm flow could not be run. The clearance row uses an uncleared plan, the state in
// which clearance is still to be granted.
std::vector<TextSheet> textSheets() {
    return {
        {"progress", [](QWidget* w, RtpTextConfirm c) { return RTPProgressSheet::show(w, sheetPlan(RTPStage::rest), std::move(c)); },
         [](RtpSheetFrame* s) { return static_cast<RTPProgressSheet*>(s)->notesField(); }, "Please add progression notes", "Progressing..."},
        {"regress", [](QWidget* w, RtpTextConfirm c) { return RTPRegressSheet::show(w, sheetPlan(RTPStage::rest), std::move(c)); },
         [](RtpSheetFrame* s) { return static_cast<RTPRegressSheet*>(s)->reasonField(); }, "Please document the reason for regression",
         "Regressing..."},
        {"clearance", [](QWidget* w, RtpTextConfirm c) { return RTPClearanceSheet::show(w, sheetPlan(RTPStage::rest, false), std::move(c)); },
         [](RtpSheetFrame* s) { return static_cast<RTPClearanceSheet*>(s)->notesField(); }, "Please add medical clearance notes",
         "Granting Clearance..."},
        {"note", [](QWidget* w, RtpTextConfirm c) { return RTPNoteSheet::show(w, sheetPlan(RTPStage::rest), QStringLiteral("Ada Moss"), std::move(c)); },
         [](RtpSheetFrame* s) { return static_cast<RTPNoteSheet*>(s)->noteField(); }, "Please add a note", "Adding Note..."},
    };
}

// Runs the four sheets through one contract: blank input is refused, a failure keeps the sheet and
// its text, and a success hands over the trimmed text once and closes the sheet.
TEST_F(RtpSheetsTest, TextSheetsConfirm) {
    for (const TextSheet& s : textSheets()) {
        SCOPED_TRACE(s.name);
        // Blank text: the sheet's message, no call.
        for (const char* blank : {"", "  \n\t "}) {
            RtpSheetFrame* sheet = open<RtpSheetFrame>(s.show(window.get(), textConfirm()));
            ASSERT_NE(sheet, nullptr);
            EXPECT_TRUE(s.field(sheet)->editor()->hasFocus());
            s.field(sheet)->setText(QString::fromUtf8(blank));
            press(sheet);
            EXPECT_EQ(snack(), s.emptyMessage);
            EXPECT_TRUE(calls->values.isEmpty());
            EXPECT_EQ(shown(), sheet);
            closeRouteOf(sheet);
            ASSERT_TRUE(closed());
        }
        // A failing callback keeps the sheet and its text, with the friendly text.
        for (const auto& [failure, shownText] : std::vector<std::pair<QString, QString>>{
                 {QString(), QStringLiteral("Something went wrong. Please try again.")},
                 {QStringLiteral("Plan was changed elsewhere"), QStringLiteral("Plan was changed elsewhere")}}) {
            // A null QString still sets the optional, so the first pair selects the plain
            // exception and not success.
            calls->failWith = failure;
            RtpSheetFrame* sheet = open<RtpSheetFrame>(s.show(window.get(), textConfirm()));
            s.field(sheet)->setText(QStringLiteral("Some words"));
            press(sheet);
            // The failure may arrive during the press or later in the event loop; waiting for the
            // busy state to end covers both.
            ASSERT_TRUE(test::waitUntil([&] { return !sheet->isSubmitting(); }));
            EXPECT_EQ(snack(), shownText);
            EXPECT_EQ(shown(), sheet);
            EXPECT_EQ(s.field(sheet)->text(), "Some words");
            EXPECT_TRUE(sheet->confirmButton()->isActive());
            closeRouteOf(sheet);
            ASSERT_TRUE(closed());
        }
        // The two failed attempts were recorded as well, so the list is emptied before the
        // successful call is counted.
        calls->failWith.reset();
        calls->values.clear();
        // The trimmed text once; a second press while busy does nothing; closed after success.
        calls->hold = true;
        RtpSheetFrame* sheet = open<RtpSheetFrame>(s.show(window.get(), textConfirm()));
        // Only the outer blanks and line breaks may go: the line break between the two lines has
        // to survive the trimming.
        s.field(sheet)->setText(QStringLiteral("  \n First line\nsecond line \n"));
        press(sheet);
        EXPECT_TRUE(sheet->isSubmitting());
        EXPECT_FALSE(sheet->confirmButton()->isActive());
        EXPECT_EQ(sheet->confirmButton()->label(), s.busyLabel);
        EXPECT_TRUE(sheet->confirmButton()->spinner()->isVisible());
        // Tries both ways into the button while the first call is held, the mouse and activate().
        // The list must still have one entry.
        press(sheet);
        sheet->confirmButton()->activate();
        EXPECT_EQ(calls->values, QStringList{QStringLiteral("First line\nsecond line")});
        // answer() notices this at its next 5 ms check and returns, after which the sheet closes
        // without further input.
        calls->hold = false;
        EXPECT_TRUE(closed());
        EXPECT_EQ(calls->values.size(), 1);
        calls->values.clear();
    }
}

// The expected chips name the current stage and then the one after it. Monitoring is the last
// stage, so there the same name stands on both chips.
TEST_F(RtpSheetsTest, ProgressSheetStages) {
    const struct {
        RTPStage stage;
        bool cleared;
        const char* current;
        const char* next;
        const char* duration;
        const char* target;
    } cases[] = {
        {RTPStage::partialTraining, false, "Partial Training", "Full Training", "7-14 days", "80% of normal"},
        {RTPStage::returnToPlay, true, "Return to Play", "Post-Return Monitoring", "28 days", "100% of normal"},
        {RTPStage::monitoring, true, "Post-Return Monitoring", "Post-Return Monitoring", "28 days", "100% of normal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        auto* sheet = open<RTPProgressSheet>(RTPProgressSheet::show(window.get(), sheetPlan(c.stage, c.cleared), textConfirm()));
        ASSERT_NE(sheet, nullptr);
        QStringList chips;
        // The labels are found by object name in child order, which puts the current stage before
        // the next one.
        for (auto* l : sheet->findChildren<KvLabel*>(QStringLiteral("rtpStageChipName"))) chips << l->text();
        EXPECT_EQ(chips, (QStringList{c.current, c.next}));
        QStringList values;
        for (auto* l : sheet->findChildren<KvLabel*>(QStringLiteral("rtpInfoValue"))) values << l->text();
        // Stops the test here on a wrong count, as the lines below index into the list.
        ASSERT_EQ(values.size(), 3);
        EXPECT_EQ(values[0], c.duration);
        EXPECT_EQ(values[1], c.target);
        EXPECT_EQ(sheet->clearanceWarning() != nullptr, !c.cleared);
        EXPECT_EQ(sheet->confirmButton()->isActive(), c.cleared);
        if (!c.cleared) {
            EXPECT_TRUE(test::visibleLabelTexts(sheet).contains("Medical clearance required to progress"));
            sheet->notesField()->setText(QStringLiteral("Ready"));
            press(sheet);
            // The missing clearance must hold back activate() as well as the mouse, even with
            // valid notes in the field.
            sheet->confirmButton()->activate();
            EXPECT_TRUE(calls->values.isEmpty());
        }
        closeRouteOf(sheet);
        ASSERT_TRUE(closed());
    }
}

// Injured is the first stage, so regressing from it stays there and both chips carry the same
// name. The reason chips fill an empty field and then add one line per press.
TEST_F(RtpSheetsTest, RegressSheetStagesAndReasonChips) {
    auto* sheet = open<RTPRegressSheet>(RTPRegressSheet::show(window.get(), sheetPlan(RTPStage::injured), textConfirm()));
    ASSERT_NE(sheet, nullptr);
    QStringList chips;
    for (auto* l : sheet->findChildren<KvLabel*>(QStringLiteral("rtpStageChipName"))) chips << l->text();
    EXPECT_EQ(chips, (QStringList{"Injured", "Injured"}));
    sheet->reasonChip(QStringLiteral("Re-injury"))->activate();
    EXPECT_EQ(sheet->reasonField()->text(), "Re-injury");
    sheet->reasonChip(QStringLiteral("Increased swelling"))->activate();
    EXPECT_EQ(sheet->reasonField()->text(), "Re-injury\nIncreased swelling");
    // The cursor must follow the added text, so that typing goes on after it and not in the
    // middle.
    EXPECT_EQ(sheet->reasonField()->cursorPosition(), sheet->reasonField()->text().size());
    EXPECT_TRUE(calls->values.isEmpty());
}

TEST_F(RtpSheetsTest, ClearanceAndNoteChipsAppendLines) {
    // Set before the sheets open, as both show the current date.
    Clock::setInstance(std::make_shared<FixedClock>(DateTime::local(2025, 3, 5, 9, 7)));
    auto* sheet = open<RTPClearanceSheet>(RTPClearanceSheet::show(window.get(), sheetPlan(RTPStage::rest, false), textConfirm()));
    ASSERT_NE(sheet, nullptr);
    sheet->noteChip(QStringLiteral("Cleared for progression"))->activate();
    EXPECT_EQ(sheet->notesField()->text(), "Cleared for progression");
    sheet->noteChip(QStringLiteral("Strength symmetry achieved"))->activate();
    EXPECT_EQ(sheet->notesField()->text(), "Cleared for progression\nStrength symmetry achieved");
    EXPECT_EQ(sheet->notesField()->cursorPosition(), sheet->notesField()->text().size());
    // Blanks count as content when a chip appends: the field holds two spaces, so the result is
    // the spaces, a line break and the chip's text. Only a truly empty field is replaced.
    sheet->notesField()->setText(QStringLiteral("  "));
    sheet->noteChip(QStringLiteral("Cleared for progression"))->activate();
    EXPECT_EQ(sheet->notesField()->text(), "  \nCleared for progression");
    EXPECT_TRUE(test::visibleLabelTexts(sheet).contains("Mar 5, 2025"));
    closeRouteOf(sheet);
    ASSERT_TRUE(closed());

    auto* note = open<RTPNoteSheet>(RTPNoteSheet::show(window.get(), sheetPlan(RTPStage::partialTraining), QStringLiteral("Ada Moss"), textConfirm()));
    ASSERT_NE(note, nullptr);
    // Time formatting may put a narrow no-break space (U+202F) before AM, so it is turned into a
    // plain space to make the comparison independent of that.
    EXPECT_EQ(note->shownAttribution().replace(QChar(0x202f), QLatin1Char(' ')), "Ada Moss • Mar 5, 2025 9:07 AM");
    note->templateChip(QStringLiteral("Pain free today"))->activate();
    // Pressing the same template twice is meant to add a second line; repeats are not filtered
    // out.
    note->templateChip(QStringLiteral("Pain free today"))->activate();
    EXPECT_EQ(note->noteField()->text(), "Pain free today\nPain free today");
}

// Follows the sheet's own Tab order, which goes from the text field to the confirm button and only
// then to the chips, so a user who has typed reaches the confirm step with one key.
TEST_F(RtpSheetsTest, KeyboardRunsThroughTheSheet) {
    auto* sheet = open<RTPRegressSheet>(RTPRegressSheet::show(window.get(), sheetPlan(RTPStage::rest), textConfirm()));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->reasonField()->editor()->hasFocus());
    // The focused widget is asked for anew at each key, because the key before it has moved the
    // focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), sheet->confirmButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), sheet->reasonChip(RTPRegressSheet::commonReasons().first()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(sheet->reasonField()->text(), RTPRegressSheet::commonReasons().first());
    // The focus is on a chip by now, so this also shows that Escape closes the sheet from outside
    // the text field, without calling back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(closed());
    EXPECT_TRUE(calls->values.isEmpty());
}

TEST_F(RtpSheetsTest, LoadAnalysis) {
    // A baseline of 2500 gives a target of 2000 at full training. The message goes by the exact
    // ratio and the figure by the rounded one: 1599 is 79.95%, shown as 80% but still below
    // target, while 1600 is within it. Likewise 2199 is 109.95%, shown as 110% in amber, and 2200
    // turns red. Injured and rest plan no load, so even 0 at rest is above target.
    const struct {
        const char* what;
        QString text;
        RTPStage stage;
        std::optional<double> baseline;
        bool shown, target;
        const char* message;
        const char* figure;
        KvColor tone;
    } cases[] = {
        {"1599 m", "1599", RTPStage::fullTraining, 2500, true, true, "Below target - Safe progression", "80% of 2000m target", KvColor::green},
        {"1600 m", "1600", RTPStage::fullTraining, 2500, true, true, "Within target range - Excellent", "80% of 2000m target", KvColor::green},
        {"2000 m", "2000", RTPStage::fullTraining, 2500, true, true, "Within target range - Excellent", "100% of 2000m target", KvColor::green},
        {"2199 m", "2199", RTPStage::fullTraining, 2500, true, true, "Slightly above target - Monitor closely", "110% of 2000m target", KvColor::amber},
        {"2200 m", "2200", RTPStage::fullTraining, 2500, true, true, "Above target - Consider reducing load", "110% of 2000m target", KvColor::red},
        {"2201 m", "2201", RTPStage::fullTraining, 2500, true, true, "Above target - Consider reducing load", "110% of 2000m target", KvColor::red},
        {"0 m", "0", RTPStage::fullTraining, 2500, true, true, "Below target - Safe progression", "0% of 2000m target", KvColor::green},
        {"injured", "500", RTPStage::injured, 2500, true, true, "Above target - Consider reducing load", "No load planned", KvColor::red},
        {"rest", "0", RTPStage::rest, 2500, true, true, "Above target - Consider reducing load", "No load planned", KvColor::red},
        {"no baseline", "3000", RTPStage::fullTraining, std::nullopt, true, false, "", "", KvColor::green},
        {"empty", "", RTPStage::fullTraining, 2500, false, false, "", "", KvColor::green},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A static function, so the limits can be checked without opening a sheet.
        const RTPLoadSheet::Analysis a = RTPLoadSheet::analyse(c.text, c.stage, c.baseline);
        EXPECT_EQ(a.shown, c.shown);
        EXPECT_EQ(a.hasTarget, c.target);
        EXPECT_EQ(a.message, c.message);
        EXPECT_EQ(a.figure, c.figure);
        // Without a target the tone has no meaning, and the value in those rows is only a filler.
        if (c.target) {
            EXPECT_EQ(a.tone, c.tone);
        }
    }
    // In the sheet: the analysis follows each keystroke; digits only.
    auto* sheet = open<RTPLoadSheet>(RTPLoadSheet::show(window.get(), sheetPlan(RTPStage::fullTraining, true, 2500), {}));
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->analysisPanel()->isVisible());
    // The letter, the minus and the point are refused one by one, which leaves 2201 of the seven
    // keys typed.
    QTest::keyClicks(sheet->distanceField()->editor(), QStringLiteral("2a2-0.1"));
    EXPECT_EQ(sheet->distanceField()->text(), "2201");
    EXPECT_TRUE(sheet->analysisPanel()->isVisible());
    EXPECT_EQ(sheet->findChild<KvLabel*>(QStringLiteral("rtpLoadFigure"))->text(), "110% of 2000m target");
    // Removing the last digit leaves 220, which is 11% of 2000, so the panel has to be worked out
    // again from the new text.
    QTest::keyClick(sheet->distanceField()->editor(), Qt::Key_Backspace);
    EXPECT_EQ(sheet->findChild<KvLabel*>(QStringLiteral("rtpLoadMessage"))->text(), "Below target - Safe progression");
    EXPECT_EQ(sheet->findChild<KvLabel*>(QStringLiteral("rtpLoadFigure"))->text(), "11% of 2000m target");
    closeRouteOf(sheet);
    ASSERT_TRUE(closed());
    // With a distance but no baseline, analyse() reports shown without a target; in the sheet this
    // means the note about the missing target in place of the analysis panel.
    auto* bare = open<RTPLoadSheet>(RTPLoadSheet::show(window.get(), sheetPlan(RTPStage::fullTraining), {}));
    bare->distanceField()->setText(QStringLiteral("3000"));
    EXPECT_FALSE(bare->analysisPanel()->isVisible());
    EXPECT_TRUE(bare->findChild<KvLabel*>(QStringLiteral("rtpLoadNoTarget"))->isVisible());
}

TEST_F(RtpSheetsTest, LoadSheetConfirm) {
    // Joins both arguments into one string, so the same Calls record serves this callback: 3500
    // and Training become "3500 Training".
    const RtpLoadConfirm confirm = [c = calls](double load, QString type) {
        return answer(c, QString::number(load) + QLatin1Char(' ') + type);
    };
    // A row has either a snack, when the input is refused, or a handed text, when it is accepted;
    // the other one is null. Three zeros differ from an empty field: they parse as a number, but
    // zero is not a valid distance.
    const struct {
        const char* what;
        QString text;
        const char* chip;
        const char* snack;
        const char* handed;
    } cases[] = {
        {"empty", "", nullptr, "Please enter load distance", nullptr},
        {"zero", "0", nullptr, "Please enter a valid distance", nullptr},
        {"zeros", "000", "Match", "Please enter a valid distance", nullptr},
        {"training by default", "3500", nullptr, nullptr, "3500 Training"},
        {"match", "1200", "Match", nullptr, "1200 Match"},
        {"recovery", "800", "Recovery", nullptr, "800 Recovery"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        calls->values.clear();
        auto* sheet = open<RTPLoadSheet>(RTPLoadSheet::show(window.get(), sheetPlan(RTPStage::partialTraining), confirm));
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->sessionType(), "Training");
        sheet->distanceField()->setText(c.text);
        if (c.chip) sheet->sessionTypeChip(QString::fromLatin1(c.chip))->activate();
        press(sheet);
        if (c.snack) {
            EXPECT_EQ(snack(), c.snack);
            EXPECT_TRUE(calls->values.isEmpty());
            // A refused sheet stays open and has to be closed here, while an accepted one closes
            // itself; closed() then serves both.
            closeRouteOf(sheet);
        } else {
            // No wait is needed after the press, because answer() records its value before it can
            // suspend.
            EXPECT_EQ(calls->values, QStringList{QString::fromLatin1(c.handed)});
        }
        ASSERT_TRUE(closed());
    }
}

TEST_F(RtpSheetsTest, StartSheetValidatesAndHandsOver) {
    // The three arguments are joined with bars, and a missing date is written as "none", so that
    // an unset date can be told from a set one.
    const RtpStartConfirm confirm = [c = calls](QString type, QString description, std::optional<DateTime> date) {
        return answer(c, type + QLatin1Char('|') + description + QLatin1Char('|') + (date ? dateOnlyText(*date) : QStringLiteral("none")));
    };
    auto* sheet = open<RTPStartSheet>(RTPStartSheet::show(window.get(), QStringLiteral("Sam Reid"), confirm));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->typeField()->editor()->hasFocus());
    EXPECT_TRUE(test::visibleLabelTexts(sheet).contains("Sam Reid"));
    // Nothing shows before the first press.
    EXPECT_EQ(sheet->typeField()->message(), std::nullopt);
    // The first press reports both empty fields at once, but the focus goes to the first of them.
    press(sheet);
    EXPECT_EQ(sheet->typeField()->message(), std::optional<QString>(QStringLiteral("Add an injury type")));
    EXPECT_EQ(sheet->descriptionField()->message(), std::optional<QString>(QStringLiteral("Add an injury description")));
    EXPECT_TRUE(sheet->typeField()->editor()->hasFocus());
    // A chip clears the type message at once.
    QTest::mouseClick(sheet->injuryChip(QStringLiteral("Concussion")), Qt::LeftButton);
    EXPECT_EQ(sheet->typeField()->text(), "Concussion");
    EXPECT_EQ(sheet->typeField()->message(), std::nullopt);
    EXPECT_TRUE(sheet->injuryChip(QStringLiteral("Concussion"))->isSelected());
    // The type is now filled, so the same check moves the focus on to the description.
    press(sheet);
    EXPECT_TRUE(sheet->descriptionField()->editor()->hasFocus());
    // A type of blanks fails; spaces around a chip's text leave the chip unselected.
    sheet->typeField()->setText(QStringLiteral("   "));
    // After the first press the message follows the text without another press: it returns for
    // blanks and goes again for real text.
    EXPECT_EQ(sheet->typeField()->message(), std::optional<QString>(QStringLiteral("Add an injury type")));
    // The chip compares the text as typed, but the check and the hand-over use the trimmed text.
    // So the chip is unselected, the field is valid, and the callback later receives "ACL Tear".
    sheet->typeField()->setText(QStringLiteral("  ACL Tear  "));
    EXPECT_FALSE(sheet->injuryChip(QStringLiteral("ACL Tear"))->isSelected());
    EXPECT_EQ(sheet->typeField()->message(), std::nullopt);
    // The limits: 60 for the type, 500 for the description (a paste past it is cut).
    sheet->descriptionField()->textEdit()->insertPlainText(QString(520, QLatin1Char('x')));
    EXPECT_EQ(sheet->descriptionField()->text().size(), 500);
    EXPECT_EQ(sheet->descriptionField()->counterText(), "500/500");
    sheet->descriptionField()->setText(QStringLiteral(" Grade 2 strain \n"));
    press(sheet);
    EXPECT_EQ(calls->values, QStringList{QStringLiteral("ACL Tear|Grade 2 strain|none")});
    EXPECT_TRUE(closed());

    auto* typed = open<RTPStartSheet>(RTPStartSheet::show(window.get(), QStringLiteral("Sam Reid"), confirm));
    // Of 70 typed letters the first 60 are kept, so the limit also holds key by key.
    QTest::keyClicks(typed->typeField()->editor(), QString(70, QLatin1Char('a')));
    EXPECT_EQ(typed->typeField()->text().size(), 60);
    EXPECT_EQ(typed->typeField()->counterText(), "60/60");
}

TEST_F(RtpSheetsTest, StartSheetExpectedReturnDate) {
    // Calendar days from today, whatever the time of day.
    const DateTime evening = DateTime::local(2025, 3, 5, 21, 30);
    const struct {
        QDate date;
        int days;
    } days[] = {{QDate(2025, 3, 5), 0}, {QDate(2025, 3, 6), 1}, {QDate(2025, 4, 4), 30}, {QDate(2026, 3, 5), 365}};
    for (const auto& d : days) EXPECT_EQ(RTPStartSheet::daysUntil(d.date, evening), d.days) << d.date.toString().toStdString();
    // Today is the earliest date, the initial one lies 30 days ahead and the last one 365 days
    // ahead.
    const RTPStartSheet::PickerDates bounds = RTPStartSheet::pickerDates(evening);
    EXPECT_EQ(bounds.first, QDate(2025, 3, 5));
    EXPECT_EQ(bounds.initial, QDate(2025, 4, 4));
    EXPECT_EQ(bounds.last, QDate(2026, 3, 5));

    // The sheet takes today from the clock, so it has to be fixed before the sheet opens for the
    // calendar's limits to match the dates above.
    Clock::setInstance(std::make_shared<FixedClock>(evening));
    auto* sheet = open<RTPStartSheet>(RTPStartSheet::show(window.get(), QStringLiteral("Sam Reid"), {}));
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->recoveryLine()->isVisible());
    EXPECT_EQ(sheet->dateText(), "Select expected return date");
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(sheet->dateBox(), Qt::LeftButton, {}, QPoint(40, 20));
        // Goes by visibility, because a calendar from the round before may still be among the
        // window's children.
        const auto visibleCalendar = [&]() -> QCalendarWidget* {
            for (auto* c : window->findChildren<QCalendarWidget*>())
                if (c->isVisible()) return c;
            return nullptr;
        };
        QCalendarWidget* calendar = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (calendar = visibleCalendar()) != nullptr; }));
        EXPECT_EQ(calendar->minimumDate(), QDate(2025, 3, 5));
        EXPECT_EQ(calendar->maximumDate(), QDate(2026, 3, 5));
        EXPECT_EQ(calendar->selectedDate(), QDate(2025, 4, 4)); // also when a date is set
        // Sends the signal that QCalendarWidget gives when a date is double-clicked or confirmed
        // with Enter, so the test need not find the day's cell. The second round picks today, the
        // lower limit.
        emit calendar->activated(round == 0 ? QDate(2025, 4, 4) : QDate(2025, 3, 5));
        // In the second round a date is already set from the first, so there it is the vanished
        // calendar that ends the wait.
        ASSERT_TRUE(test::waitUntil([&] { return sheet->expectedReturnDate().has_value() && !visibleCalendar(); }));
        QTest::qWait(200); // the picker's exit
    }
    EXPECT_EQ(sheet->dateText(), "Mar 5, 2025");
    // Zero days is a real period and keeps its line; only clearing the date hides it, as checked
    // below.
    EXPECT_TRUE(test::visibleLabelTexts(sheet).contains("0 days recovery period"));
    sheet->clearDateButton()->activate();
    EXPECT_EQ(sheet->expectedReturnDate(), std::nullopt);
    EXPECT_FALSE(sheet->recoveryLine()->isVisible());
    EXPECT_EQ(sheet->dateText(), "Select expected return date");
}

TEST_F(RtpSheetsTest, Snapshots) {
    // The sheets show dates and times, which would otherwise differ in the pictures from run to
    // run.
    Clock::setInstance(std::make_shared<FixedClock>(DateTime::local(2025, 3, 5, 9, 7)));
    // Not cleared, so the progress sheet is pictured with its warning and inactive button, and the
    // clearance sheet with a plan that still needs it.
    const ReturnToPlayProgression blocked = sheetPlan(RTPStage::partialTraining, false, 4200);
    const ReturnToPlayProgression cleared = sheetPlan(RTPStage::fullTraining, true, 4200);
    snapshots(QStringLiteral("rtp_progress_sheet"), [&] { return RTPProgressSheet::show(window.get(), blocked, textConfirm()); });
    snapshots(QStringLiteral("rtp_regress_sheet"), [&] { return RTPRegressSheet::show(window.get(), cleared, textConfirm()); });
    snapshots(QStringLiteral("rtp_clearance_sheet"), [&] { return RTPClearanceSheet::show(window.get(), blocked, textConfirm()); });
    snapshots(QStringLiteral("rtp_note_sheet"), [&] { return RTPNoteSheet::show(window.get(), cleared, QStringLiteral("Ada Moss"), textConfirm()); });
    snapshots(QStringLiteral("rtp_load_sheet"), [&] {
        QCoro::Task<void> t = RTPLoadSheet::show(window.get(), cleared, {});
        // Fills the field while open() is still waiting out the entrance, so the analysis panel is
        // in the picture. Full training plans 80% of the baseline in LoadAnalysis; 4200 would then
        // give 3360, and 3100 is about 92% of it, within the target range. If no load sheet is up
        // by then, nothing happens.
        QTimer::singleShot(200, window.get(), [this] {
            if (auto* s = qobject_cast<RTPLoadSheet*>(shown())) s->distanceField()->setText(QStringLiteral("3100"));
        });
        return t;
    });
    snapshots(QStringLiteral("rtp_start_sheet"), [&] { return RTPStartSheet::show(window.get(), QStringLiteral("Sam Reid"), {}); });
}

} // namespace
} // namespace kv
