// The template library page against the local backend: filters, search, selection and preview,
// the context menu, duplicate and delete, sessions made from a template, the states and keys;
// the preview panel and the grid's columns.
#include "app/pages/templates/desktop/macos_template_library_page.h"

#include "app/components/components_test_window.h"
#include "app/components/empty_state.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_button.h"
#include "app/components/brutalist_text_field.h"
#include "app/components/kv_label.h"
#include "app/components/text_controller.h"
#include "app/design_system/recording_navigator.h"
#include "app/pages/sessions/desktop/components/create_template_sheet.h"
#include "app/pages/sessions/desktop/session_page_test_support.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/templates/desktop/components/macos_template_grid.h"
#include "app/pages/templates/desktop/components/macos_template_preview_panel.h"
#include "app/pages/templates/desktop/components/macos_template_sidebar.h"
#include "app/pages/templates/desktop/components/macos_template_toolbar.h"
#include "app/components/kv_tile_button.h"
#include "app/pages/templates/desktop/components/template_library_button.h"
#include "app/providers/auth_providers.h"
#include "app/providers/display_preferences.h"
#include "app/providers/templates/template_provider.h"
#include "app/services/service_test_support.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/testing/run_task.h"
#include "platform/testing/test_output.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>
#include <optional>

namespace kv {
namespace {

using namespace devserver::test;

// Keeps the order of the list, so a comparison with its result checks the sorting as well as which
// templates are shown.
QStringList templateNamesOf(const std::vector<SessionTemplateModel>& list) {
    QStringList out;
    for (const auto& t : list) out << t.name;
    return out;
}

using LibraryWindow = test::PageWindow;

// Each test follows the same order: insert rows, sign in, open() the page, then settleList()
// before anything is read. The helpers reach page and window directly, so they can only be called
// after open(). Rows added later show up only once something makes the page load its list again.
class TemplateLibraryPageTest : public test::BackendPageTest<MacOSTemplateLibraryPage> {
protected:
    // Inserts the row straight into the backend, past the page and its provider. The description
    // is left out of the insert when null, and every row gets 45 expected minutes, which the
    // footer text "45m" and the dialog's "Duration: 45 min" later rely on.
    std::string addTemplate(const char* name, const char* sport, const char* activity, const std::string& owner, bool isPublic = false,
                            bool system = false, const char* description = nullptr) {
        char id[40];
        // The counter fills the last group with twelve digits, so the first template ends in
        // 000000000001. The finished id is 36 characters plus the terminator and fits the 40
        // bytes.
        std::snprintf(id, sizeof id, "7e000000-0000-4000-8000-%012d", ++templates);
        Json row = {{"id", id}, {"name", name}, {"sport", sport}, {"activity", activity}, {"created_by_user_id", owner},
                    {"is_public", isPublic}, {"is_system_template", system}, {"expected_duration_minutes", 45}};
        if (description) row["description"] = description;
        return insertRow("session_templates", row);
    }
    // Four of the five templates are for training and one is for a match, so the first tab counts
    // 4 and the second 1. Two belong to coachB and are visible to coachA because they are public.
    // "Lineouts" and "Passing" occur only in descriptions, which lets the search test prove that
    // descriptions are searched.
    void seedLibrary() {
        // The id is kept because the delete test looks the row up again after it has left the
        // list.
        rugbyId = addTemplate("Own rugby", "rugby", "training", coachA, false, false, "Contact and lineouts");
        addTemplate("Own soccer match", "soccer", "match", coachA);
        systemId = addTemplate("System rugby", "rugby", "training", coachB, true, true);
        addTemplate("Public soccer", "soccer", "training", coachB, true, false, "Passing squares");
        addTemplate("Netball court", "netball", "training", coachA);
    }
    // Content and status are copied right after construction, before the window is made or a wait
    // runs, so a test can still check the loading state once the list has arrived. The default
    // size leaves room for the sidebar and three columns of cards.
    MacOSTemplateLibraryPage* open(int w = 1400, int h = 900, bool selectMode = false, std::optional<QString> teamId = std::nullopt) {
        page = new MacOSTemplateLibraryPage(*c, nav, selectMode, std::move(teamId));
        firstContent = page->content();
        firstStatus = page->statusText();
        window = std::make_unique<LibraryWindow>(page, w, h);
        c->attachTo(window->window.get());
        return page;
    }
    // Looks at the page first and at the provider second. The page can already show a grid or an
    // empty state while the provider is loading again, so the first wait alone could end on the
    // old list. Each wait has its own limit of 15 seconds.
    bool loaded() {
        return test::waitUntil([&] { return page->content() != MacOSTemplateLibraryPage::Content::loading; }, 15000) &&
               test::waitUntil([&] { return !c->read(templateProvider).isLoading(); }, 15000);
    }
    // Needed after every step that reloads the list. ASSERT_TRUE returns from this helper only, so
    // after a timeout the calling test runs on with the failure recorded.
    void settleList() {
        ASSERT_TRUE(loaded());
        test::settle(3);
    }
    // A card of the grid: its row in the grid's model.
    struct Card {
        // Holds a position and not a template: after a reload or a change of filter the same row
        // can be another template. Ask card() again after such a step instead of keeping an old
        // Card.
        MacOSTemplateGrid* grid;
        int row;
        const SessionTemplateModel& sessionTemplate() const { return grid->templateAt(row); }
        QStringList statusIcons() const { return templateCardStatusIcons(sessionTemplate()); }
        QString footerText() const { return templateCardFooterText(sessionTemplate()); }
        bool isSelected() const { return grid->selectedRow() == row; }
        // An item view gets its mouse events through the viewport, so clicks are sent there and
        // at() gives its points in viewport coordinates.
        QWidget* surface() const { return grid->viewport(); }
        // A point of the card in the viewport.
        QPoint at(QPoint offset) const { return grid->cardArea(row).topLeft() + offset; }
    };
    // Empty when the page has no grid, as in the empty and error states, or when no row has the
    // name. The names must match exactly, and of several equal names the first row wins.
    std::optional<Card> card(const QString& name) {
        if (!page->grid()) return std::nullopt;
        for (int row = 0; row < page->grid()->templates()->rowCount(); ++row)
            if (page->grid()->templateAt(row).name == name) return Card{page->grid(), row};
        return std::nullopt;
    }
    // Clicks the middle of the widget. The null check turns a button that is not there into a
    // failed assertion instead of a crash, so callers can pass the result of a lookup directly.
    void click(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, button, {}, QPoint(w->width() / 2, w->height() / 2));
        test::settle(2);
    }
    // Sends the key to the page itself, whatever widget has the focus. Tests of the grid's or the
    // search field's own keys send them to that widget instead.
    void key(int k, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(page, Qt::Key(k), mods);
        test::settle(2);
    }
    // A card's click lands after the double-click interval.
    void clickCard(const QString& name) {
        const std::optional<Card> cd = card(name);
        ASSERT_TRUE(cd.has_value());
        // The spy is attached before the click so that the late signal cannot be missed. Waiting
        // for it, and not for a fixed time, means the page has been told of the click when the
        // helper returns.
        QSignalSpy clicked(cd->grid, &MacOSTemplateGrid::cardClicked);
        QTest::mouseClick(cd->surface(), Qt::LeftButton, {}, cd->at(QPoint(40, 40)));
        ASSERT_TRUE(test::waitUntil([&] { return clicked.count() > 0; }, 5000));
        test::settle(2);
    }
    // Only visible dialogs count, since a closed one may still be a child of the window for a
    // while. A null result therefore means that no dialog of that name is open.
    KvDialog* dialog(const char* name) {
        for (auto* d : window->window->findChildren<KvDialog*>(QString::fromLatin1(name)))
            if (d->isVisible()) return d;
        return nullptr;
    }
    // Gives an empty string when there is no messenger or no message, so it can be polled inside a
    // wait.
    QString snack() {
        auto* m = SnackbarMessenger::of(page);
        return m && m->current() ? m->current()->message() : QString();
    }
    // Has no null check of its own, unlike snack(), so call it only after snack() has returned the
    // expected text.
    SnackbarType snackType() { return SnackbarMessenger::of(page)->current()->type(); }
    // Finds the button by its visible title, "All Sports" included, and returns null for an
    // unknown one, which click() reports.
    KvTileButton* sportButton(const QString& label) {
        for (auto* b : page->sidebar()->sportButtons())
            if (b->title() == label) return b;
        return nullptr;
    }

    // Refers to the navigator's own list, so routes replaced later appear here without another
    // read. The navigator belongs to the base class and exists before this reference is bound.
    QStringList& replaced = nav.replaced;
    // Starts from zero in each test, because the test framework builds a new fixture object for
    // every one.
    int templates = 0;
    MacOSTemplateLibraryPage::Content firstContent{};
    QString firstStatus;
    std::string rugbyId, systemId;
};

// The steps build on each other: each filter is cleared before the next is tried, and the search
// text is carried on purpose into the match tab. A step added in between must leave the filters
// and the field as it found them.
TEST_F(TemplateLibraryPageTest, ListsFiltersAndSearches) {
    seedLibrary();
    signIn();
    open();
    settleList();
    EXPECT_EQ(page->content(), MacOSTemplateLibraryPage::Content::grid);
    // The system template comes first although it was inserted third, and the others follow by
    // name. "Own soccer match" is missing because its activity belongs to the second tab.
    EXPECT_EQ(templateNamesOf(page->shownTemplates()), QStringList({"System rugby", "Netball court", "Own rugby", "Public soccer"}));
    EXPECT_EQ(page->statusText(), "4 templates");
    EXPECT_EQ(page->toolbar()->title(), "Templates");
    EXPECT_EQ(page->toolbar()->subtitle(), "");
    ASSERT_NE(page->sidebar(), nullptr);
    EXPECT_EQ(page->sidebar()->resetButton(), nullptr);
    EXPECT_EQ(page->sidebar()->sportClear(), nullptr);
    EXPECT_TRUE(sportButton("All Sports")->isSelected());
    // 1400 - 220 = 1180, which is below the 1200 that gives a fourth column and inside the range
    // of 900 to 1199 for three.
    EXPECT_EQ(page->grid()->columns(), 3); // 1400 less the 220 sidebar
    // The view keeps three cards to its first row, the fourth below.
    auto cellTop = [&](int row) { return page->grid()->visualRect(page->grid()->templates()->index(row)).top(); };
    EXPECT_EQ(cellTop(2), cellTop(0));
    EXPECT_GT(cellTop(3), cellTop(0));
    // A system template that is public shows the lock, then the globe.
    EXPECT_EQ(card("System rugby")->statusIcons(), QStringList({"System Template", "Public"}));
    // Shows the sport with a capital although it is stored as "rugby", and zero drills because the
    // seeded rows have none.
    EXPECT_EQ(card("Own rugby")->footerText(), "Rugby · 0 drills · 45m");
    window->snapshots("template_library_1400");

    // A sport: the list reloads for it, the status says filtered, the clear and reset appear.
    click(sportButton("Soccer"));
    settleList();
    // The sport narrows the current tab and does not replace it: "Own soccer match" is soccer too
    // but stays out, as it is a match template.
    EXPECT_EQ(templateNamesOf(page->shownTemplates()), QStringList({"Public soccer"}));
    EXPECT_EQ(page->statusText(), "1 template (filtered)");
    EXPECT_TRUE(sportButton("Soccer")->isSelected());
    ASSERT_NE(page->sidebar()->resetButton(), nullptr);
    ASSERT_NE(page->sidebar()->sportClear(), nullptr);
    // Clears the sport alone, while the reset button used further down clears the public filter.
    // Both must bring back the full count of four.
    click(page->sidebar()->sportClear());
    settleList();
    EXPECT_EQ(page->statusText(), "4 templates");
    // Public only, then reset.
    QTest::mouseClick(page->sidebar()->publicToggle(), Qt::LeftButton);
    settleList();
    // "System rugby" passes as well because it was seeded public, not because it is a system
    // template.
    EXPECT_EQ(templateNamesOf(page->shownTemplates()), QStringList({"System rugby", "Public soccer"}));
    EXPECT_EQ(page->statusText(), "2 templates (filtered)");
    click(page->sidebar()->resetButton());
    settleList();
    EXPECT_EQ(page->statusText(), "4 templates");
    EXPECT_EQ(page->sidebar()->resetButton(), nullptr);

    // Search: in name, description or sport, lower-cased, untrimmed; the holder is untouched.
    struct Row {
        const char* query;
        QStringList names;
    };
    // "RUG" tests the letter case, "passing" and "lineouts" the description, and " rugby" keeps
    // its leading space. The row that finds nothing must stay last, since the checks after the
    // loop need "zzz" still in the field.
    const Row rows[] = {
        {"RUG", {"System rugby", "Own rugby"}},
        {"net", {"Netball court"}},
        {"passing", {"Public soccer"}},
        {"lineouts", {"Own rugby"}},
        {" rugby", {"System rugby", "Own rugby"}},
        {"zzz", {}},
    };
    QLineEdit* field = page->toolbar()->searchField();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.query);
        // Typing adds to the text already there, so without this the second query would be
        // "RUGnet".
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(row.query));
        test::settle(2);
        // The page keeps the query as typed, capitals and space included; lower case is used only
        // for comparing.
        EXPECT_EQ(page->searchQuery(), row.query);
        EXPECT_EQ(templateNamesOf(page->shownTemplates()), row.names);
    }
    // Nothing matches: the empty state, the activity unnamed before any tab change; the status
    // still counts the whole list.
    EXPECT_EQ(page->content(), MacOSTemplateLibraryPage::Content::empty);
    EXPECT_EQ(page->emptyTitle(), "No Session Templates");
    EXPECT_EQ(page->statusText(), "4 templates");
    window->snapshots("template_library_empty_1400");
    // The clear button empties the field and goes.
    ASSERT_TRUE(page->toolbar()->clearButton()->isVisible());
    click(page->toolbar()->clearButton());
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(page->searchQuery(), "");
    EXPECT_FALSE(page->toolbar()->clearButton()->isVisible());
    EXPECT_EQ(page->shownTemplates().size(), 4u);

    // The match tab reloads the match list; the search survives it.
    QTest::keyClicks(field, QStringLiteral("zzz"));
    click(page->toolbar()->tabButton(1));
    settleList();
    EXPECT_EQ(page->searchQuery(), "zzz");
    // The title now names the activity, since the tab has changed. The status says 1 and not 0
    // because it counts the loaded match list before the search narrows it.
    EXPECT_EQ(page->emptyTitle(), "No Match Templates");
    EXPECT_EQ(page->statusText(), "1 template");
    click(page->toolbar()->clearButton());
    EXPECT_EQ(templateNamesOf(page->shownTemplates()), QStringList({"Own soccer match"}));
}

// Letter case and unusual values must not hide a template from its owner. The four rows cover a
// capitalised activity, a capitalised sport, an activity that is neither of the two tabs, and
// another coach's private template.
TEST_F(TemplateLibraryPageTest, ListsEveryTemplateTheCoachMaySeeWhateverItsSportOrLetterCase) {
    // As saved from sessions without a sport, or with an activity a file or another writer gave.
    addTemplate("Imported session Template", "General", "Training", coachA);
    addTemplate("Cup final", "Soccer", "Match", coachA);
    // "recovery" has no tab of its own and is expected on the first one, so that it can be reached
    // at all.
    addTemplate("Recovery swim", "soccer", "recovery", coachA);
    // Neither public nor a system template, so it must be absent from every list below.
    addTemplate("Other coach", "soccer", "training", coachB);
    signIn();
    open();
    settleList();
    EXPECT_EQ(templateNamesOf(page->shownTemplates()), QStringList({"Imported session Template", "Recovery swim"}));
    // The word is in the sport "General" and not in the template's name, so this match can only
    // come through the sport.
    QTest::keyClicks(page->toolbar()->searchField(), QStringLiteral("general"));
    test::settle(2);
    EXPECT_EQ(templateNamesOf(page->shownTemplates()), QStringList({"Imported session Template"}));
    click(page->toolbar()->clearButton());
    click(sportButton("Soccer"));
    settleList();
    EXPECT_EQ(templateNamesOf(page->shownTemplates()), QStringList({"Recovery swim"}));
    click(page->toolbar()->tabButton(1));
    settleList();
    // Stored as "Soccer" and "Match" with capitals, it is still found under the soccer filter and
    // the match tab.
    EXPECT_EQ(templateNamesOf(page->shownTemplates()), QStringList({"Cup final"}));
}

// One long run over a single library, in which later steps need the results of earlier ones: the
// copy made by Meta+D stays listed, and "Own rugby" is gone after the delete. The narrow window
// matters too, since the scroll check at the end needs a grid that does not fit.
TEST_F(TemplateLibraryPageTest, SelectsPreviewsDuplicatesAndDeletesWithKeysAndMenu) {
    seedLibrary();
    signIn();
    open(1024, 768);
    settleList();
    ASSERT_NE(page->sidebar(), nullptr); // 1024 >= 1008
    clickCard("Own rugby");
    ASSERT_TRUE(page->selectedTemplate().has_value());
    EXPECT_EQ(page->selectedTemplate()->name, "Own rugby");
    EXPECT_EQ(page->statusSelection(), "Own rugby");
    ASSERT_NE(page->preview(), nullptr);
    EXPECT_NE(page->preview()->editButton(), nullptr);
    EXPECT_NE(page->preview()->deleteButton(), nullptr);
    EXPECT_TRUE(card("Own rugby")->isSelected());
    window->snapshots("template_library_preview_1024");
    // Enter (the main key) opens the details; the keypad's Enter does not.
    page->setFocus();
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(dialog("templateDetailsDialog"), nullptr);
    key(Qt::Key_Return);
    KvDialog* details = dialog("templateDetailsDialog");
    ASSERT_NE(details, nullptr);
    // The second button closes the dialog and leaves the selection alone, which the Escape below
    // then clears together with the preview.
    click(details->secondaryButton());
    EXPECT_EQ(dialog("templateDetailsDialog"), nullptr);
    page->setFocus();
    key(Qt::Key_Escape);
    EXPECT_FALSE(page->selectedTemplate().has_value());
    EXPECT_EQ(page->preview(), nullptr);
    // A tab change clears the selection too.
    clickCard("Own rugby");
    click(page->toolbar()->tabButton(1));
    settleList();
    EXPECT_FALSE(page->selectedTemplate().has_value());
    EXPECT_EQ(templateNamesOf(page->shownTemplates()), QStringList({"Own soccer match"}));
    click(page->toolbar()->tabButton(0));
    settleList();
    // Tab moves through the toolbar in reading order.
    page->toolbar()->backButton()->setFocus();
    QStringList order;
    // Each Tab goes to the widget that has the focus at that moment, so the walk follows the real
    // focus chain. The search field's clear button is not among the stops, being hidden while the
    // field is empty.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(order, QStringList({"Training", "Match", "templateSearchField", "New"}));

    // A system template: no edit, no delete; Delete does nothing; its menu has neither.
    clickCard("System rugby");
    ASSERT_NE(page->preview(), nullptr);
    EXPECT_EQ(page->preview()->editButton(), nullptr);
    EXPECT_EQ(page->preview()->deleteButton(), nullptr);
    page->setFocus();
    key(Qt::Key_Delete);
    EXPECT_EQ(dialog("deleteTemplateDialog"), nullptr);
    // Opened by a direct call, so this part checks the entries only; the mouse and the menu key
    // are tested elsewhere.
    QMenu* menu = page->openContextMenu(*page->selectedTemplate(), page->mapToGlobal(QPoint(300, 300)));
    QStringList entries;
    // Compares the ids held in the actions' data and not the visible texts, so new wording does
    // not break the test. Separators are skipped.
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) entries << a->data().toString();
    EXPECT_EQ(entries, QStringList({"use", "view", "duplicate"}));
    menu->close();

    // Meta+D duplicates; the selection stays; the copy is listed after the reload.
    key(Qt::Key_D, Qt::MetaModifier);
    // Duplicating goes through the backend, so the message is waited for. It can come before the
    // new list, which is why settleList() follows before the copy is looked for.
    ASSERT_TRUE(test::waitUntil([&] { return snack().startsWith("Duplicated"); }, 15000));
    EXPECT_EQ(snack(), "Duplicated \"System rugby\"");
    EXPECT_EQ(snackType(), SnackbarType::success);
    settleList();
    EXPECT_TRUE(templateNamesOf(page->shownTemplates()).contains("System rugby (Copy)"));
    EXPECT_EQ(page->selectedTemplate()->name, "System rugby");
    // Control is not Meta.
    key(Qt::Key_D, Qt::ControlModifier);
    // The expected result is that nothing happens, so there is no condition to wait for, only a
    // few rounds for a wrong copy to show itself.
    test::settle(5);
    // Two are the original and the copy from Meta+D. A third would mean that Control had
    // duplicated the template too.
    EXPECT_EQ(std::count_if(page->shownTemplates().begin(), page->shownTemplates().end(),
                            [](const SessionTemplateModel& t) { return t.name.startsWith("System rugby"); }),
              2);

    // Delete with its confirmation: Cancel keeps it, Delete removes it and clears the selection.
    clickCard("Own rugby");
    page->setFocus();
    // Backspace asks for the same confirmation as Delete. The key goes to the page here; further
    // down the same key goes to the search field, where it must not reach the template.
    key(Qt::Key_Backspace);
    KvDialog* d = dialog("deleteTemplateDialog");
    ASSERT_NE(d, nullptr);
    window->snapshots("template_library_delete_1024", d);
    click(d->secondaryButton());
    EXPECT_EQ(dialog("deleteTemplateDialog"), nullptr);
    EXPECT_TRUE(page->selectedTemplate().has_value());
    // Backspace in the (empty) search field edits the field, never deletes the template.
    page->toolbar()->searchField()->setFocus();
    QTest::keyClick(page->toolbar()->searchField(), Qt::Key_Backspace);
    test::settle(3);
    EXPECT_EQ(dialog("deleteTemplateDialog"), nullptr);
    // "Own rugby" is still selected after Cancel and the key in the field, so the preview and its
    // delete button are still there.
    click(page->preview()->deleteButton());
    d = dialog("deleteTemplateDialog");
    ASSERT_NE(d, nullptr);
    click(d->primaryButton());
    ASSERT_TRUE(test::waitUntil([&] { return snack().startsWith("Deleted"); }, 15000));
    EXPECT_EQ(snack(), "Deleted \"Own rugby\"");
    settleList();
    EXPECT_FALSE(page->selectedTemplate().has_value());
    EXPECT_FALSE(templateNamesOf(page->shownTemplates()).contains("Own rugby"));
    // Deleting only marks the row. It is read with admin rights by its id, and a filled deleted_at
    // shows both that the row still exists and that the backend took the change.
    EXPECT_FALSE(adminRow("session_templates", rugbyId, "deleted_at")["deleted_at"].is_null());

    // A selection keeps the grid's place (one column beside the preview).
    clickCard("Netball court");
    page->grid()->verticalScrollBar()->setValue(page->grid()->verticalScrollBar()->maximum());
    const int scrolled = page->grid()->verticalScrollBar()->value();
    // If all the cards fitted, the position would be 0 before and after, and the comparison below
    // would prove nothing.
    ASSERT_GT(scrolled, 0);
    // Only the address is kept, to be compared after the click. A new grid with the same cards
    // would fail the check.
    const MacOSTemplateGrid* kept = page->grid();
    clickCard("Public soccer");
    test::settle(3);
    EXPECT_EQ(page->selectedTemplate()->name, "Public soccer");
    EXPECT_EQ(page->grid(), kept); // the same grid, its cards changed
    EXPECT_EQ(page->grid()->verticalScrollBar()->value(), scrolled);

    // The right button opens the menu at once; with the left button still held it does not.
    const std::optional<Card> cd = card("Netball court");
    ASSERT_TRUE(cd.has_value());
    // The grid was scrolled to its end, so this card may lie outside the viewport, where a click
    // at its position would miss it.
    cd->grid->scrollTo(cd->grid->templates()->index(cd->row));
    test::settle(2);
    // Only the press is sent before the menu is checked, because the menu has to open without
    // waiting for the release.
    QTest::mousePress(cd->surface(), Qt::RightButton, {}, cd->at(QPoint(40, 40)));
    test::settle(2);
    ASSERT_NE(page->contextMenu(), nullptr);
    EXPECT_TRUE(page->contextMenu()->isVisible());
    page->contextMenu()->close();
    QTest::mouseRelease(cd->surface(), Qt::RightButton, {}, cd->at(QPoint(40, 40)));
    // Whatever the page holds from the last opening, null or the closed menu, must be unchanged
    // after the next press.
    QMenu* before = page->contextMenu();
    // Built by hand to state both facts separately: the right button causes the press, while the
    // set of held buttons contains left and right.
    QMouseEvent both(QEvent::MouseButtonPress, QPointF(cd->at(QPoint(40, 40))), cd->surface()->mapToGlobal(QPointF(cd->at(QPoint(40, 40)))), Qt::RightButton,
                     Qt::LeftButton | Qt::RightButton, {});
    QApplication::sendEvent(cd->surface(), &both);
    test::settle(2);
    EXPECT_EQ(page->contextMenu(), before);
    EXPECT_FALSE(page->contextMenu() && page->contextMenu()->isVisible());
}

// The grid's keys: arrows move the selection, Return opens the details, the menu key the menu;
// the cards reach accessibility by name.
TEST_F(TemplateLibraryPageTest, GridKeysAndAccessibility) {
    seedLibrary();
    signIn();
    open();
    settleList();
    ASSERT_NE(page->grid(), nullptr);
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(page->grid());
    ASSERT_NE(view, nullptr);
    // One child for each card of the training tab, in the order of the rows.
    EXPECT_EQ(view->childCount(), 4);
    ASSERT_NE(view->child(0), nullptr);
    EXPECT_EQ(view->child(0)->text(QAccessible::Name), "System rugby");

    page->grid()->setFocus();
    test::settle(2);
    // Nothing is selected yet, but the focus counts as being on the first card. So the first Right
    // lands on row 1, "Netball court", and Left then returns to row 0.
    QTest::keyClick(page->grid(), Qt::Key_Right);
    test::settle(2);
    ASSERT_TRUE(page->selectedTemplate().has_value());
    EXPECT_EQ(page->selectedTemplate()->name, "Netball court");
    ASSERT_TRUE(page->grid()->hasFocus()); // the rebuilt grid keeps the focus
    EXPECT_TRUE(card("Netball court")->isSelected());
    QTest::keyClick(page->grid(), Qt::Key_Left);
    test::settle(2);
    EXPECT_EQ(page->selectedTemplate()->name, "System rugby");

    // Uses the selected card, without a mouse position. The menu is closed again before Return is
    // tried.
    QTest::keyClick(page->grid(), Qt::Key_Menu);
    test::settle(2);
    ASSERT_NE(page->contextMenu(), nullptr);
    EXPECT_TRUE(page->contextMenu()->isVisible());
    page->contextMenu()->close();
    test::settle(2);

    QTest::keyClick(page->grid(), Qt::Key_Return);
    test::settle(3);
    KvDialog* details = dialog("templateDetailsDialog");
    ASSERT_NE(details, nullptr);
    click(details->secondaryButton());
}

TEST_F(TemplateLibraryPageTest, DetailsDialogAndSessionsFromTemplates) {
    seedLibrary();
    // The team has to exist in the backend for the new session to be linked to it at the end of
    // the test.
    insertRow("teams", {{"id", teamA}, {"name", "Hawks"}, {"coach_user_id", coachA}});
    signIn();
    open(1400, 900, true, QString::fromStdString(teamA));
    settleList();
    EXPECT_EQ(page->toolbar()->title(), "Select Template");
    EXPECT_EQ(page->toolbar()->subtitle(), "Tap to create session");
    // A double click opens the details even in select mode.
    // A double click as the platform sends it (press, release, double click, release) is no click.
    QSignalSpy clicks(page->grid(), &MacOSTemplateGrid::cardClicked);
    QTest::mouseClick(card("Own rugby")->surface(), Qt::LeftButton, {}, card("Own rugby")->at(QPoint(40, 40)));
    QTest::mouseDClick(card("Own rugby")->surface(), Qt::LeftButton, {}, card("Own rugby")->at(QPoint(40, 40)));
    test::settle(3);
    KvDialog* d = dialog("templateDetailsDialog");
    ASSERT_NE(d, nullptr);
    QStringList lines;
    // Gathers the text of every label in the dialog, so the checks do not depend on the layout or
    // the order of the lines.
    for (auto* l : d->findChildren<KvLabel*>()) lines << l->text();
    EXPECT_TRUE(lines.contains("Contact and lineouts"));
    EXPECT_TRUE(lines.contains("Sport: Rugby"));
    EXPECT_TRUE(lines.contains("Activity: Training"));
    EXPECT_TRUE(lines.contains("Drills: 0"));
    EXPECT_TRUE(lines.contains("Duration: 45 min"));
    window->snapshots("template_library_details_1400", d);
    click(d->secondaryButton());
    // The condition is never true, so this is a plain pause that lasts 100 ms longer than the
    // double-click interval. A single click is reported only after that interval, and an earlier
    // check would pass even if one were still on its way.
    test::waitUntil([] { return false; }, QApplication::doubleClickInterval() + 100);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_TRUE(replaced.isEmpty());

    // A click in select mode makes the session, linked to the route's team, and replaces the page.
    clickCard("Own rugby");
    ASSERT_TRUE(test::waitUntil([&] { return !replaced.isEmpty(); }, 15000));
    const Json sessions = adminRows("sessions", "id name");
    // Exactly one session also shows that the double click before it did not create another.
    ASSERT_EQ(sessions.size(), 1u);
    const std::string sessionId = sessions[0]["id"].get<std::string>();
    EXPECT_EQ(replaced, QStringList({"/sessions/details/" + QString::fromStdString(sessionId)}));
    EXPECT_TRUE(snack().startsWith("Session created: Own rugby"));
    // Counts only links of this session. The team came from the page's constructor, as no step in
    // the test picks one.
    EXPECT_EQ(adminRows("session_teams", "team_id", {{"session_id", {{"_eq", sessionId}}}}).size(), 1u);
}

// Runs the refusals and the success on one page, in an order that matters: the last case clears
// the user, after which the list may no longer be there.
TEST_F(TemplateLibraryPageTest, SessionFailuresAndTheWithoutTeamCase) {
    seedLibrary();
    signIn();
    open();
    settleList();
    // No id: refused at once.
    SessionTemplateModel unsaved;
    unsaved.name = "Draft";
    // Runs the task to its end, so the message can be read at once without a wait.
    test::runTask(page->createSessionFromTemplate(unsaved));
    EXPECT_EQ(snack(), "This template is missing an id and cannot be used.");
    EXPECT_EQ(snackType(), SnackbarType::error);
    // A backend failure: red, the page stays.
    signOut();
    // The card comes from the list loaded before the sign-out. The request itself fails here,
    // hence "Failed to create session: ", whereas clearing userStateProvider in the last case
    // gives a different message before any session is made.
    test::runTask(page->createSessionFromTemplate(card("Own rugby")->sessionTemplate()));
    EXPECT_TRUE(snack().startsWith("Failed to create session: "));
    EXPECT_TRUE(replaced.isEmpty());
    // Browse mode, no team: Use Template from the preview makes an unlinked session.
    signInAs(coachA);
    clickCard("Own rugby");
    click(page->preview()->useButton());
    ASSERT_TRUE(test::waitUntil([&] { return !replaced.isEmpty(); }, 15000));
    // Counted without a filter, which works because this test creates no other session.
    EXPECT_EQ(adminRows("session_teams", "team_id").size(), 0u);
    // No user: refused.
    c->notifier(userStateProvider).clear();
    // Clearing the user may also empty the list, so the unsaved draft stands in when the card is
    // gone. The expected message is then still about the user, which requires that check to come
    // before the one for the missing id.
    test::runTask(page->createSessionFromTemplate(card("Own rugby") ? card("Own rugby")->sessionTemplate() : unsaved));
    EXPECT_EQ(snack(), "User not authenticated");
}

// Moves one page from loading to empty, to error and back to a list. The window is 1000 wide, just
// too narrow for the sidebar in this look.
TEST_F(TemplateLibraryPageTest, LoadingErrorAndEmptyStatesAndKeysOnAnEmptyList) {
    // Signed in, nothing seeded: the empty state; keys (Meta+N included) do nothing.
    signIn();
    open(1000, 768);
    EXPECT_EQ(firstContent, MacOSTemplateLibraryPage::Content::loading);
    EXPECT_EQ(firstStatus, "0 templates");
    settleList();
    EXPECT_EQ(page->content(), MacOSTemplateLibraryPage::Content::empty);
    EXPECT_EQ(page->emptyTitle(), "No Session Templates");
    EXPECT_EQ(page->sidebar(), nullptr); // under 1008 wide
    window->snapshots("template_library_empty_1000");
    page->setFocus();
    // Made by hand so that its accepted flag can be read after delivery; a key click would throw
    // the event away. It stays unaccepted because the list is empty, while the same keys open the
    // sheet when there are templates.
    QKeyEvent n(QEvent::KeyPress, Qt::Key_N, Qt::MetaModifier);
    QApplication::sendEvent(page, &n);
    EXPECT_FALSE(n.isAccepted());

    // A failed load: the error pane; Retry loads again.
    signOut();
    // The refresh is started while signed out, so the load fails and the provider passes the error
    // on to the page.
    test::runTask(c->notifier(templateProvider).refresh());
    test::settle(3);
    EXPECT_EQ(page->content(), MacOSTemplateLibraryPage::Content::error);
    auto* pane = page->findChild<EmptyState*>("templateErrorPane");
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->title(), "Unable to load templates");
    EXPECT_EQ(pane->message(), "Please try again");
    window->snapshots("template_library_error_1000");
    signInAs(coachA);
    // Added while the error is shown, so the template can only appear if Retry really asks the
    // backend again.
    addTemplate("Fresh", "rugby", "training", coachA);
    KvTileButton* retry = nullptr;
    for (auto* b : pane->findChildren<KvTileButton*>())
        if (b->title() == "Retry") retry = b;
    click(retry);
    settleList();
    EXPECT_EQ(templateNamesOf(page->shownTemplates()), QStringList({"Fresh"}));
    // Back goes back.
    click(page->toolbar()->backButton());
    EXPECT_EQ(backs, 1);
}

TEST_F(TemplateLibraryPageTest, TheMacOSLookHasItsOwnBreakpoints) {
    // Set before open(), so that the page is built in this look from the start.
    const test::LookScope mac(KvLook::Family::macOS);
    seedLibrary();
    signIn();
    open(1000, 768);
    settleList();
    // The same width of 1000 shows no sidebar in the test above, so the two tests together pin the
    // difference between the looks.
    EXPECT_NE(page->sidebar(), nullptr); // from 900 in this look
    clickCard("Own rugby");
    EXPECT_TRUE(page->selectedTemplate().has_value());
    // The template stays selected although there is no room to show it. That is why widening the
    // window below brings up the preview without another click.
    EXPECT_EQ(page->preview(), nullptr); // from 1024 in this look
    window->window->resize(1400, 900);
    test::settle(3);
    ASSERT_NE(page->preview(), nullptr);
    window->snapshots("template_library_macos_1400");
}

TEST_F(TemplateLibraryPageTest, NewMetaNAndEditOpenTheSheet) {
    seedLibrary();
    signIn();
    open();
    settleList();
    // Starts from null on each call and accepts only a visible sheet, so one closed earlier is not
    // returned again. Null means that none appeared in time.
    auto sheet = [&]() -> CreateTemplateSheet* {
        CreateTemplateSheet* found = nullptr;
        test::waitUntil([&] {
            for (auto* s : window->window->findChildren<CreateTemplateSheet*>())
                if (s->isVisible()) found = s;
            return found != nullptr;
        });
        return found;
    };
    // Match tab: Meta+N opens the sheet for "match" with the filter's sport.
    click(page->toolbar()->tabButton(1));
    settleList();

    page->setFocus();
    key(Qt::Key_N, Qt::MetaModifier);
    CreateTemplateSheet* s = sheet();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->isEditing());
    // The sheet gets the stored value "match" and not the tab's label "Match".
    EXPECT_EQ(s->activity(), "match");
    s->nameField()->controller()->setText(QStringLiteral("Derby plan"));
    s->submit();
    // Saving and reloading both take time, so the test waits for the name in the list and not for
    // the sheet to close.
    ASSERT_TRUE(test::waitUntil([&] { return templateNamesOf(page->shownTemplates()).contains("Derby plan"); }, 15000));
    settleList();

    // Edit from the preview: the sheet opens on the template and the list shows the saved name.
    clickCard("Derby plan");
    ASSERT_NE(page->preview(), nullptr);
    click(page->preview()->editButton());
    s = sheet();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isEditing());
    s->nameField()->controller()->setText(QStringLiteral("Derby plan B"));
    s->submit();
    // The list is searched for the whole name, so the old "Derby plan" does not satisfy the wait;
    // the new name has to arrive.
    ASSERT_TRUE(test::waitUntil([&] { return templateNamesOf(page->shownTemplates()).contains("Derby plan B"); }, 15000));
    settleList();

    // "New" in the toolbar, closed without saving: the selection stays.
    clickCard("Own soccer match");
    click(page->toolbar()->newButton());
    s = sheet();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->activity(), "match");
    click(s->cancelButton());
    test::settle(5);
    ASSERT_TRUE(page->selectedTemplate().has_value());
    EXPECT_EQ(page->selectedTemplate()->name, "Own soccer match");
}

TEST(TemplateGrid, ColumnsFollowTheWidth) {
    // Pairs on both sides of each limit: 1200 gives four columns and 1199 three, 900 three and 899
    // two, 600 two and 599 one. Changing a limit in the grid means changing its pair here.
    const std::pair<double, int> rows[] = {{1400, 4}, {1200, 4}, {1199, 3}, {900, 3}, {899, 2}, {600, 2}, {599, 1}, {200, 1}};
    for (const auto& [w, cols] : rows) EXPECT_EQ(templateGridColumns(w), cols) << w;
    // Netball's card icon is hockey's; the sidebar has its own for it.
    EXPECT_EQ(templateCardSportIcon("Netball").name, templateCardSportIcon("hockey").name);
    // Relies on netball being the last sport in the sidebar's list, which the next line confirms.
    EXPECT_NE(templateSportItems().back().icon.name, templateCardSportIcon("netball").name);
    EXPECT_EQ(templateSportItems().back().label, "Netball");
}

// Builds the panel alone, without a backend or a page, and checks three templates: one with
// everything filled in, one with almost nothing, and one whose only drill takes no time.
TEST(TemplatePreviewPanel, ShowsTheTemplateAndItsActions) {
    auto drill = [](const char* name, int64_t minutes, int64_t order) {
        TemplateDrillModel d;
        d.name = name;
        d.plannedDurationMinutes = minutes;
        d.orderIndex = order;
        return d;
    };
    SessionTemplateModel full;
    full.id = "t1";
    full.name = "Speed day";
    full.description = "Top-end speed";
    full.sport = "rugby";
    full.activity = "TRAINING";
    full.isPublic = true;
    full.isSystemTemplate = true;
    full.expectedDurationMinutes = 60;
    full.createdAt = DateTime::local(2026, 3, 5, 10);
    // The order indexes are 3, 1, 2 on purpose. The panel is expected to keep the order of the
    // vector and number it from 1, so "Sprints" is first despite its index. The minutes add up to
    // 10 + 15 + 5 = 30, the total drill time.
    full.templateDrills = std::vector<TemplateDrillModel>{drill("Sprints", 10, 3), drill("Warm-up", 15, 1), drill("Cool-down", 5, 2)};
    SessionTemplateModel bare;
    bare.id = "t2";
    bare.name = "Bare";
    // An empty activity is expected to be labelled "Match", whereas "TRAINING" and "Training" both
    // become "Training".
    bare.activity = "";
    SessionTemplateModel zero = bare;
    zero.activity = "Training";
    zero.sport = "soccer";
    // A drill of 0 minutes is still counted and listed as "1. Walk 0m", but a sum of 0 gives no
    // row for the total time. Duration and creation date are unset here and have no rows either.
    zero.templateDrills = std::vector<TemplateDrillModel>{drill("Walk", 0, 0)};
    using Rows = std::vector<std::pair<QString, QString>>;
    struct Row {
        SessionTemplateModel t;
        QString activity;
        QStringList badges;
        Rows details;
        QStringList drills;
    };
    const Row rows[] = {
        {full, "Training", {"System", "Public"},
         Rows{{"Sport", "Rugby"}, {"Drills", "3"}, {"Duration", "60 min"}, {"Total Drill Time", "30 min"}, {"Created", "Mar 5, 2026"}},
         {"1. Sprints 10m", "2. Warm-up 15m", "3. Cool-down 5m"}},
        {bare, "Match", {}, Rows{{"Sport", ""}, {"Drills", "0"}}, {"No drills defined"}},
        {zero, "Training", {}, Rows{{"Sport", "Soccer"}, {"Drills", "1"}}, {"1. Walk 0m"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.t.name.toStdString());
        // Fresh counters for each template. Every button is clicked once, so a value of 1 at the
        // end also shows that no other button sends the same signal.
        int uses = 0, edits = 0, dups = 0, deletes = 0;
        auto* panel = new MacOSTemplatePreviewPanel(row.t);
        QObject::connect(panel, &MacOSTemplatePreviewPanel::useTapped, panel, [&] { ++uses; });
        QObject::connect(panel, &MacOSTemplatePreviewPanel::duplicateTapped, panel, [&] { ++dups; });
        QObject::connect(panel, &MacOSTemplatePreviewPanel::editTapped, panel, [&] { ++edits; });
        QObject::connect(panel, &MacOSTemplatePreviewPanel::deleteTapped, panel, [&] { ++deletes; });
        panel->setFixedWidth(320);
        LibraryWindow window(panel, 320, 700);
        EXPECT_EQ(templateActivityLabel(row.t.activity), row.activity);
        EXPECT_EQ(panel->badges(), row.badges);
        EXPECT_EQ(panel->detailRows(), row.details);
        EXPECT_EQ(panel->drillTexts(), row.drills);
        // Edit and delete are not just disabled for a system template, they are not created, so
        // callers have to check these pointers for null.
        EXPECT_EQ(panel->editButton() == nullptr, row.t.isSystemTemplate);
        EXPECT_EQ(panel->deleteButton() == nullptr, row.t.isSystemTemplate);
        QTest::mouseClick(panel->useButton(), Qt::LeftButton);
        QTest::mouseClick(panel->duplicateButton(), Qt::LeftButton);
        if (panel->editButton()) QTest::mouseClick(panel->editButton(), Qt::LeftButton);
        if (panel->deleteButton()) QTest::mouseClick(panel->deleteButton(), Qt::LeftButton);
        EXPECT_EQ(uses, 1);
        EXPECT_EQ(dups, 1);
        EXPECT_EQ(edits, row.t.isSystemTemplate ? 0 : 1);
        EXPECT_EQ(deletes, row.t.isSystemTemplate ? 0 : 1);
        window.snapshots(QStringLiteral("template_preview_") + row.t.name.toLower().replace(' ', '_'));
    }
}

} // namespace
} // namespace kv
