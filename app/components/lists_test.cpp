/*
 * Tests the selectable list, the active filter bar, the export dialog and the tappable row through
 * their public methods and simulated input. List rows come from listsRow, which leaves its tap
 * callback where listsTap can find it, so selection can be toggled without aiming a mouse. The
 * export dialog talks to coroutines that stand in for the export and the save dialog; their
 * answers sit in variables of the test, which changes them between steps. Timers and coroutines
 * need the event loop, so such steps are followed by a wait before the result is checked.
 */
#include "app/components/active_filter_chip.h"
#include "app/components/active_session_filters_bar.h"
#include "app/components/components_test_window.h"
#include "app/components/export_dialog.h"
#include "app/components/kv_button.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tappable_row.h"
#include "app/components/selectable_list.h"
#include "app/design_system/overlay_host.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/testing/run_task.h"

#include <QCoroTimer>
#include <QDir>

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kv;
using kv::test::Window;

namespace {

// Key and value are both the name, so selected keys and the values handed to a batch action can be
// compared with the same strings.
std::vector<SelectableList::Item> listsItems(const QStringList& names) {
    std::vector<SelectableList::Item> out;
    for (const QString& n : names) out.push_back({n, n});
    return out;
}

// A row that taps through the list's tap action on click.
QWidget* listsRow(const QVariant& item, bool selected, std::function<void()> tap) {
    // The row has no parent yet; the list that asked for it places it. Its text shows the selected
    // state it was built with.
    auto* row = new QWidget;
    auto* l = new QHBoxLayout(row);
    auto* label = new KvLabel(item.toString() + (selected ? QStringLiteral(" (selected)") : QString()), KvTheme::sansStyle({.fontSize = 14}),
                              KvColor::ink, row);
    l->addWidget(label);
    row->setMinimumHeight(40);
    row->setObjectName(item.toString());
    // Tests call the tap through the list (toggle) or via this property.
    auto* holder = new std::function<void()>(std::move(tap));
    // The callback lives on the heap because the property holds just a raw pointer. It is freed
    // together with the row, so a pointer read from tapPtr must not be kept beyond the row's life.
    QObject::connect(row, &QObject::destroyed, [holder] { delete holder; });
    row->setProperty("tapPtr", QVariant::fromValue<void*>(holder));
    return row;
}

void listsTap(SelectableList* list, int index) {
    // Fetches the callback from the row that stands at this index now. The index must be valid and
    // the row must come from listsRow, since neither pointer is checked, and the type in the cast
    // must match the one stored there.
    auto* fn = static_cast<std::function<void()>*>(list->itemWidget(index)->property("tapPtr").value<void*>());
    (*fn)();
}

// Rows "a" to "e" with one batch action, Delete, that hands its selection to received.
SelectableList* listsWithDelete(QVariantList& received) {
    // The action keeps a reference to received, so the caller's list must still exist whenever
    // Delete runs. Each run replaces the previous content.
    return new SelectableList(listsItems({"a", "b", "c", "d", "e"}), listsRow,
                              {.batchActions = {{KvIcon::material(MaterialIcons::deleteOutline), QStringLiteral("Delete"),
                                                 [&received](const QVariantList& s) { received = s; }}}});
}

QStringList listsStrings(const QVariantList& v) {
    QStringList out;
    for (const auto& x : v) out << x.toString();
    return out;
}

} // namespace

TEST(SelectableList, LongPressTapsSelectAllAndExit) {
    Window w(600, 600);
    QVariantList received;
    auto* list = w.add(listsWithDelete(received), {});
    w.finish();
    EXPECT_FALSE(list->isSelecting());
    listsTap(list, 1); // outside selection mode a tap does nothing to the selection
    EXPECT_TRUE(list->selectedKeys().isEmpty());
    // A long press starts selecting with that item.
    QTest::mousePress(list->itemWidget(3), Qt::LeftButton);
    // Holds the button down for 650 ms with the event loop running, long enough for the long press
    // to fire before the release.
    QTest::qWait(650);
    QTest::mouseRelease(list->itemWidget(3), Qt::LeftButton);
    ASSERT_TRUE(list->isSelecting());
    EXPECT_EQ(list->selectedKeys(), QStringList{"d"});
    EXPECT_TRUE(list->toolbar()->isVisible());
    EXPECT_EQ(list->toolbar()->findChild<KvLabel*>(QStringLiteral("selectionCount"))->text(), QStringLiteral("1 selected"));
    list->selectAll();
    // Keys stay in the order they were selected: d came first through the long press, and
    // selectAll adds the missing ones after it in list order. The batch action below gets its
    // values in that same order.
    EXPECT_EQ(list->selectedKeys(), (QStringList{"d", "a", "b", "c", "e"}));
    for (auto* b : list->toolbar()->findChildren<KvButtonBase*>()) {
        // The button is found by its accessible name, so the test doesn't depend on its place in
        // the toolbar.
        if (b->accessibleName() == QLatin1String("Delete")) b->activate();
    }
    EXPECT_EQ(listsStrings(received), (QStringList{"d", "a", "b", "c", "e"}));
    EXPECT_TRUE(list->isSelecting()); // stays selecting after an action
    list->exitSelection();
    EXPECT_FALSE(list->isSelecting());
    EXPECT_FALSE(list->toolbar()->isVisible());

    // Toggling the only selected item off leaves selection mode.
    list->startSelection(0);
    // startSelection(0) selected "a", so this tap takes away the last selected key.
    listsTap(list, 0);
    EXPECT_FALSE(list->isSelecting());
    EXPECT_FALSE(list->toolbar()->isVisible());
}

TEST(SelectableList, SelectionFollowsItemsNotPositions) {
    Window w(600, 600);
    QVariantList received;
    auto* list = w.add(listsWithDelete(received), {});
    w.finish();
    list->startSelection(1);
    listsTap(list, 3); // b, d
    // Another removal shifts the rows: "a" goes first.
    list->setItems(listsItems({"b", "c", "d", "e"}));
    // "b" moved from index 1 to 0 and "d" from 3 to 2. A selection stored by index would now point
    // at "c" and "e".
    EXPECT_EQ(list->selectedKeys(), (QStringList{"b", "d"}));
    for (auto* b : list->toolbar()->findChildren<KvButtonBase*>()) {
        if (b->accessibleName() == QLatin1String("Delete")) b->activate();
    }
    EXPECT_EQ(listsStrings(received), (QStringList{"b", "d"}));
    // The batch delete removes b and d by identity; the selection empties and the mode ends.
    std::vector<SelectableList::Item> rest;
    // The Delete callback merely records what it was given; the test does the removal itself, as
    // the list's owner would.
    for (const auto& item : list->items()) {
        if (!listsStrings(received).contains(item.key)) rest.push_back(item);
    }
    list->setItems(rest);
    EXPECT_EQ(listsStrings(QVariantList{list->items()[0].value, list->items()[1].value}), (QStringList{"c", "e"}));
    EXPECT_FALSE(list->isSelecting());

    // No items: nothing is drawn, even when selecting.
    list->setItems({});
    EXPECT_FALSE(list->isVisible());
}

TEST(SelectableList, KeyboardSelectsAllAndEscapes) {
    Window w(600, 600);
    // Two columns put a and b in the first row and c in the second, which the arrow keys below
    // rely on.
    auto* list = new SelectableList(listsItems({"a", "b", "c"}), listsRow, {.padding = QMargins(16, 16, 16, 16), .columns = 2});
    w.column->addWidget(list, 1);
    QCoreApplication::processEvents();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list->selectedKeys(), (QStringList{"a", "b", "c"}));
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(list->isSelecting());
    // The keyboard position starts at "a", so one step right reaches "b". Space then selects it,
    // which also starts selection mode again after Escape ended it.
    QTest::keyClick(list, Qt::Key_Right);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(list->selectedKeys(), QStringList{"b"});
    // From index 1 a step down would be 1 + 2 = 3, past the last index 2.
    QTest::keyClick(list, Qt::Key_Down); // two columns: b -> (clamped) c
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(list->selectedKeys(), (QStringList{"b", "c"}));
    w.snapshotBothSizes(QStringLiteral("selectable_list_grid"));

    // Fewer items than columns: each still takes one column's share of the width.
    list->setItems(listsItems({"a"}));
    QCoreApplication::processEvents();
    // Two columns share the width that is left after 16 of padding on each side, so one column is
    // narrower than half the list. A lone item stretched over the full row would fail this.
    EXPECT_LT(list->itemWidget(0)->width(), list->width() / 2);
}

TEST(ActiveSessionFiltersBar, ChipsAddAndClear) {
    Window w(600, 300);
    auto* bar = w.add(new ActiveSessionFiltersBar(), {});
    w.finish();
    // With no filters set the bar hides itself, and it must do so again once both are cleared at
    // the end.
    EXPECT_FALSE(bar->isVisible());
    QSignalSpy sport(bar, &ActiveSessionFiltersBar::sportRemoved), date(bar, &ActiveSessionFiltersBar::dateRemoved);
    bar->setFilters(QStringLiteral("Rugby"), QDate(2025, 3, 5));
    QCoreApplication::processEvents();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->sportChip()->label(), QStringLiteral("Sport: Rugby"));
    EXPECT_EQ(bar->dateChip()->label(), QStringLiteral("Date: Mar 5, 2025"));
    EXPECT_EQ(bar->dateChip()->objectName(), QStringLiteral("active-filter-date"));
    // The remove button's name includes the chip's text, so a screen reader can tell the two
    // buttons apart.
    EXPECT_EQ(bar->sportChip()->removeButton()->accessibleName(), QStringLiteral("Remove Sport: Rugby filter"));
    w.snapshotBothSizes(QStringLiteral("active_filters_bar"));
    QTest::mouseClick(bar->sportChip()->removeButton(), Qt::LeftButton);
    EXPECT_EQ(sport.count(), 1);
    // The click reports the removal through a signal; the test then plays the owner and passes in
    // the filters that remain. A filter that isn't set has no chip, so sportChip() is null from
    // here on.
    bar->setFilters(std::nullopt, QDate(2025, 3, 5));
    EXPECT_EQ(bar->sportChip(), nullptr);
    ASSERT_NE(bar->dateChip(), nullptr);
    QTest::mouseClick(bar->dateChip()->removeButton(), Qt::LeftButton);
    EXPECT_EQ(date.count(), 1);
    bar->setFilters(std::nullopt, std::nullopt);
    EXPECT_FALSE(bar->isVisible());
}

namespace {

// An export whose answer the test gives.
struct ListsFakeExport {
    std::vector<ExportFormat> asked;
    std::optional<QString> answer;
    bool fail = false;
};

QCoro::Task<QString> listsRunExport(ListsFakeExport* fake, ExportFormat f) {
    // Recorded before the first wait, so a request counts even if it fails later. The fake is
    // passed by pointer and must outlive the coroutine.
    fake->asked.push_back(f);
    // The short pause keeps the dialog in its exporting state long enough for the test to look at
    // it.
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    // Thrown after the pause, so the error reaches the dialog when it awaits the task, not at the
    // moment it makes the call.
    if (fake->fail) throw std::runtime_error("disk full");
    co_return fake->answer.value_or(QString());
}

// The save dialog's answer: the file chosen, none when cancelled.
QCoro::Task<std::optional<QString>> listsSaveAs(int* calls, std::optional<QString>* chosen, QString) {
    ++*calls;
    // Read through the pointer on each call, so the test can cancel the first save and choose a
    // file for the second by changing one variable.
    const std::optional<QString> answer = *chosen;
    co_return answer;
}

QStringList listsLabels(const QList<KvButton*>& buttons) {
    QStringList out;
    for (auto* b : buttons) out << b->shownLabel();
    return out;
}

void listsSettle(ExportDialog* d) {
    // Polls up to 100 times with 5 ms waits, about half a second, and then gives up. It doesn't
    // fail by itself, so the caller has to assert the state it expects.
    for (int i = 0; i < 100 && d->state() == ExportDialog::State::exporting; ++i) QTest::qWait(5);
    QCoreApplication::processEvents();
}

} // namespace

TEST(ExportDialog, ChoicesReachTheExportAndStatesFollow) {
    Window w(1024, 768);
    // Created before the dialog is shown and declared after the window, so it is destroyed before
    // the window it refers to.
    WindowOverlayHost host(w.get());
    ListsFakeExport fake;
    fake.fail = true;
    int saves = 0;
    std::optional<QString> chosen;
    auto* dialog = new ExportDialog(
        QStringLiteral("Export Session Comparison"), [&fake](ExportFormat f) { return listsRunExport(&fake, f); },
        [&saves, &chosen](QString p) { return listsSaveAs(&saves, &chosen, p); });
    // The task is kept but not awaited, since the test has to go on and operate the dialog while
    // it is open.
    const auto task = dialog->show(w.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->state(), ExportDialog::State::choosing);
    EXPECT_EQ(dialog->tiles().size(), 3);
    QStringList offered;
    for (QWidget* tile : dialog->tiles()) offered << tile->accessibleName();
    // Joining the names checks their order and wording in one comparison, and gtest prints a
    // std::string as readable text when it differs.
    EXPECT_EQ(offered.join(u'|').toStdString(), "Excel (.xlsx), Spreadsheet workbook|CSV, Comma-separated values|PDF, Printable report document");
    EXPECT_EQ(listsLabels(dialog->actions()), QStringList{"CANCEL"});
    w.snapshotBothSizes(QStringLiteral("export_dialog_choosing"));

    QTest::mouseClick(dialog->tiles()[1], Qt::LeftButton); // CSV
    // Checked before events are processed: the state has to change within the click itself, so a
    // second click can't find the dialog still choosing.
    EXPECT_EQ(dialog->state(), ExportDialog::State::exporting);
    QCoreApplication::processEvents();
    // Either way of hiding the buttons passes, whether they are removed or just not visible.
    EXPECT_TRUE(dialog->actions().isEmpty() || !dialog->actions()[0]->isVisible());
    listsSettle(dialog);
    ASSERT_EQ(dialog->state(), ExportDialog::State::failed);
    // The text is a general one; the "disk full" thrown by the fake doesn't reach the user.
    EXPECT_EQ(dialog->errorMessage(), QStringLiteral("Couldn't export. Please try again."));
    EXPECT_EQ(listsLabels(dialog->actions()), (QStringList{"CLOSE", "TRY AGAIN"}));
    w.snapshotBothSizes(QStringLiteral("export_dialog_failed"));

    // Goes back to the choice instead of repeating the CSV export. The list of requests checked
    // below proves it: one for CSV and one for PDF, with none in between.
    dialog->tryAgain();
    EXPECT_EQ(dialog->state(), ExportDialog::State::choosing);
    EXPECT_EQ(dialog->errorMessage(), std::nullopt);
    fake.fail = false;
    fake.answer = QStringLiteral("/tmp/comparison.pdf");
    dialog->tiles()[2]->setFocus();
    QTest::keyClick(dialog->tiles()[2], Qt::Key_Return); // PDF by keyboard
    listsSettle(dialog);
    ASSERT_EQ(dialog->state(), ExportDialog::State::done);
    EXPECT_EQ(fake.asked, (std::vector<ExportFormat>{ExportFormat::csv, ExportFormat::pdf}));
    EXPECT_EQ(dialog->path(), QStringLiteral("/tmp/comparison.pdf"));
    EXPECT_EQ(listsLabels(dialog->actions()), (QStringList{"CLOSE", "SAVE"}));
    w.snapshotBothSizes(QStringLiteral("export_dialog_done"));
    // Looks the label up anew on each call, so it still works if the dialog replaces the label
    // between states. A missing label gives an empty string, which fails the comparison instead of
    // crashing.
    const auto location = [dialog] {
        auto* l = dialog->findChild<KvLabel*>(QStringLiteral("exportLocation"));
        return l ? l->text() : QString();
    };
    // On Windows the separators become backslashes. The whole message is converted, which changes
    // nothing else because the path holds its only slashes.
    EXPECT_EQ(location(), QDir::toNativeSeparators(QStringLiteral("Saved as /tmp/comparison.pdf")));
    dialog->save(); // the save dialog is cancelled: still done, the written file named
    QTest::qWait(5);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(dialog->state(), ExportDialog::State::done);
    // Cancelling leaves no saved path, so the location falls back to the file the export wrote.
    EXPECT_EQ(dialog->savedPath(), std::nullopt);
    EXPECT_EQ(location(), QDir::toNativeSeparators(QStringLiteral("Saved as /tmp/comparison.pdf")));
    chosen = QStringLiteral("/tmp/coach/Derby.pdf");
    dialog->save(); // saved where the coach chose: the message names that file
    QTest::qWait(5);
    EXPECT_EQ(saves, 2);
    // savedPath() now holds the chosen file and takes precedence over the exported one in the
    // message.
    EXPECT_EQ(dialog->savedPath(), chosen);
    EXPECT_EQ(location(), QDir::toNativeSeparators(QStringLiteral("Saved as /tmp/coach/Derby.pdf")));
    QSignalSpy closed(dialog, &ExportDialog::closeRequested);
    dialog->setFocus();
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
    QCoreApplication::processEvents();
}

// The row shared by the export tiles and the search rows: a click (also on a label inside it),
// Enter and Space press it; an inactive row takes neither; Tab reaches it.
TEST(KvTappableRow, ClicksKeysAndFocus) {
    Window w(400, 200);
    // Added ahead of the row under test, so that Tab moves from this one to that one.
    auto* before = w.add(new KvTappableRow({.radius = 8, .outlined = true}));
    before->setFixedSize(300, 48);
    auto* row = w.add(new KvTappableRow());
    row->setFixedSize(300, 48);
    auto* label = new KvLabel(QStringLiteral("Row"), KvTheme::sansStyle({.fontSize = 14}), KvColor::ink, row);
    // Lets mouse events pass through the label to the row beneath, so text inside a row doesn't
    // swallow its clicks.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->move(10, 10);
    label->show();
    w.finish();
    QSignalSpy taps(row, &KvButtonBase::tapped);
    QTest::mouseClick(row, Qt::LeftButton, {}, label->geometry().center());
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(row->hasFocus());
    QTest::keyClick(row, Qt::Key_Return);
    QTest::keyClick(row, Qt::Key_Space);
    // One tap each from the click, Return and Space.
    EXPECT_EQ(taps.count(), 3);
    row->setActive(false);
    QTest::mouseClick(row, Qt::LeftButton);
    QTest::keyClick(row, Qt::Key_Return);
    // The count stays at 3: neither the click nor Return gets through while the row is inactive.
    EXPECT_EQ(taps.count(), 3);
}
