/*
 * Drives the export sheet through real clicks and keys in a test window, against a session
 * backend, an in-memory preferences store, a temporary documents folder and a scripted save
 * dialog. Each test calls open, which spawns the sheet's task and records its end in result and
 * closed, then waits on those or on the sheet's own state. The store belongs to the fixture, so a
 * second open within a test sees what the first export saved.
 */
#include "app/pages/sessions/sheets/export_settings_sheet.h"

#include "app/components/brutalist_segmented.h"
#include "app/components/components_test_window.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_close_button.h"
#include "app/components/kv_button.h"
#include "app/components/kv_switch.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/export_column_config.h"
#include "app/providers/auth_providers.h"
#include "app/providers/display_preferences.h"
#include "app/providers/preferences_provider.h"
#include "app/services/session_context_service.h"
#include "app/services/session_data_test_support.h"
#include "platform/base/task_guard.h"
#include "platform/storage/preferences_store.h"
#include "platform/system/documents_folder.h"
#include "platform/system/save_file_dialog.h"
#include "platform/testing/widget_actions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace kv {
namespace {

class ExportSettingsSheetTest : public test::SessionBackendTest {
protected:
    // The order matters. The folder and dialog replacements and the store override are in place
    // before a sheet can read them, and the container is attached to the window so that widgets
    // inside can find it. The window is made active because the keyboard test relies on
    // QApplication::focusWidget. The session is loaded last, as the signed-in coach.
    void SetUp() override {
        SessionBackendTest::SetUp();
        ASSERT_TRUE(documents.isValid());
        DocumentsFolder::setInstance(&folder);
        SaveFileDialog::setInstance(&dialog);
        container.overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>(
                                                             [s = store](Ref&) -> std::shared_ptr<PreferencesStore> { return s; },
                                                             Lifetime::keepAlive));
        UserModel u;
        u.id = QString::fromStdString(coach);
        container.notifier(userStateProvider).set(u);
        window = std::make_unique<test::Window>(1400, 900);
        container.attachTo(window->get());
        window->get()->show();
        QApplication::setActiveWindow(window->get());
        SessionContextService context(ClientSource(&svc::signedInClient));
        sessionModel = test::runTask(context.getSessionWithContext(QString::fromStdString(session)));
    }
    // The window goes first, taking its widgets with it while the container still exists. The
    // registered instances point at members of this fixture, so they are cleared before those
    // members are destroyed.
    void TearDown() override {
        window.reset();
        SaveFileDialog::setInstance(nullptr);
        DocumentsFolder::setInstance(nullptr);
        SessionBackendTest::TearDown();
    }

    // The sheet shown as the toolbar shows it, settled after its entry.
    ExportSettingsSheet* open() {
        result.reset();
        closed = false;
        auto* sheet = new ExportSettingsSheet(container, sessionModel, QString::fromStdString(session));
        // Everything is passed as parameters, which are copied into the coroutine frame. Captures
        // would live in the temporary lambda and be gone when the task resumes.
        spawn([](ExportSettingsSheetTest* t, QWidget* context, ExportSettingsSheet* s) -> QCoro::Task<void> {
            auto shown = ExportSettingsSheet::showSheet(context, s);
            t->result = co_await std::move(shown);
            t->closed = true;
        }(this, window->get(), sheet),
              "test.showSheet");
        EXPECT_TRUE(test::waitUntil([&] { return !sheet->isLoading(); }));
        // A missing route or animation counts as not ready, so the wait goes on until the entry
        // animation exists and has stopped.
        EXPECT_TRUE(test::waitUntil([&] {
            const OverlayRoute* route = OverlayRoute::of(sheet);
            const auto* enter = route ? route->findChild<QVariantAnimation*>() : nullptr;
            return enter && enter->state() == QAbstractAnimation::Stopped;
        }));
        return sheet;
    }
    static void tap(QWidget* w) { test::click(w); }
    QString snack() const {
        KvSnackBar* bar = SnackbarMessenger::of(window->get())->current();
        return bar ? bar->message() : QString();
    }

    // Must be declared before folder, whose initializer calls documents.path(); members are
    // initialized in order of declaration.
    QTemporaryDir documents;
    FixedDocumentsFolder folder{documents.path()};
    ScriptedSaveFileDialog dialog;
    // Shared with the provider override, so tests can also read it directly, without going through
    // a sheet.
    std::shared_ptr<InMemoryPreferencesStore> store = std::make_shared<InMemoryPreferencesStore>();
    ProviderContainer container;
    std::unique_ptr<test::Window> window;
    SessionModel sessionModel;
    std::optional<QString> result;
    // Needed besides result, which is empty both while the sheet is open and after it closed
    // without a file.
    bool closed = false;
};

TEST_F(ExportSettingsSheetTest, FirstUseThenAFailedPdfKeepsTheSheetAndTheChoice) {
    ExportSettingsSheet* sheet = open();
    EXPECT_EQ(sheet->formatChoice()->selected(), "xlsx");
    EXPECT_TRUE(sheet->segmentsSwitch()->isChecked());
    EXPECT_EQ(sheet->exportButton()->label(), "Export");
    window->snapshotBothSizes(QStringLiteral("export_settings_sheet"));

    // A session without rows as PDF: the sheet stays with the sentence, the format is stored.
    tap(sheet->formatChoice()->segment(QStringLiteral("pdf")));
    tap(sheet->segmentsSwitch());
    EXPECT_EQ(sheet->settings().format, ExportFileFormat::pdf);
    tap(sheet->exportButton());
    // The tap sets exporting_ at once, and it returns to false just on the failure path, so the
    // end of this wait already means that the export failed.
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->isExporting(); }, 20000));
    EXPECT_EQ(sheet->errorText(), "Export failed. Please try again.");
    EXPECT_FALSE(closed);
    EXPECT_TRUE(sheet->exportButton()->isActive());
    test::settle(40, 10); // the button's colour back from its busy state
    window->snapshotBothThemes(sheet, QStringLiteral("export_settings_sheet_failed"));
    // Read from the store and not from the sheet, which shows that the choice was saved before the
    // export failed.
    const ExportColumnConfig stored = test::runTask(ExportColumnConfig::load(store));
    EXPECT_EQ(stored.format, ExportFileFormat::pdf);
    EXPECT_FALSE(stored.includeSegments);

    // The cross gives nothing; the sheet opened again shows the stored choice.
    tap(sheet->closeButton());
    ASSERT_TRUE(test::waitUntil([&] { return closed; }));
    EXPECT_FALSE(result.has_value());
    ExportSettingsSheet* again = open();
    EXPECT_EQ(again->formatChoice()->selected(), "pdf");
    EXPECT_FALSE(again->segmentsSwitch()->isChecked());
}

TEST_F(ExportSettingsSheetTest, UnitsChangeTheApplicationAtOnce) {
    ExportSettingsSheet* sheet = open();
    ASSERT_EQ(container.read(speedUnitProvider), SpeedUnit::kmh);
    tap(sheet->speedChoice()->segment(QStringLiteral("ms")));
    // Read straight after the tap with no wait, so the provider has to change within the click
    // itself.
    EXPECT_EQ(container.read(speedUnitProvider), SpeedUnit::ms);
    EXPECT_EQ(sheet->speedChoice()->selected(), "ms");
    tap(sheet->distanceChoice()->segment(QStringLiteral("km")));
    EXPECT_EQ(container.read(distanceUnitProvider), DistanceUnit::kilometers);
    // Escape closes without a result; the units stay.
    QTest::keyClick(sheet->formatChoice()->segments().front(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return closed; }));
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(container.read(speedUnitProvider), SpeedUnit::ms);
}

TEST_F(ExportSettingsSheetTest, KeyboardExportWithACancelledSaveClosesWithoutSuccess) {
    sessionDataRow(playerA, {{"full_or_drill", "FULL"}, {"total_distance_m", 5200}});
    sessionDataRow(playerB, {{"full_or_drill", "FULL"}, {"total_distance_m", 4800}});
    ExportSettingsSheet* sheet = open();
    // Tab order: format, splits, speed, distance, Export.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_TRUE(sheet->formatChoice()->isAncestorOf(focus));
    QTest::keyClick(focus, Qt::Key_Right); // .csv
    EXPECT_EQ(sheet->formatChoice()->selected(), "csv");
    // Presses Tab on whatever has the focus and returns the widget focused afterwards. The loops
    // using it allow a segmented control to take one tab stop or several.
    const auto next = [] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return QApplication::focusWidget();
    };
    QWidget* w = QApplication::focusWidget();
    while (w && sheet->formatChoice()->isAncestorOf(w)) w = next();
    EXPECT_EQ(w, sheet->segmentsSwitch());
    w = next();
    EXPECT_TRUE(sheet->speedChoice()->isAncestorOf(w));
    while (w && sheet->speedChoice()->isAncestorOf(w)) w = next();
    EXPECT_TRUE(sheet->distanceChoice()->isAncestorOf(w));
    while (w && sheet->distanceChoice()->isAncestorOf(w)) w = next();
    EXPECT_EQ(w, sheet->exportButton());

    // Enter exports; the save dialog is cancelled: closed with the program's copy, no success
    // reported and nothing written outside the program's folder.
    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return closed; }, 20000));
    // The cancelled dialog does not empty the result: the sheet still closes with the path of the
    // program's own copy.
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->startsWith(documents.path() + QStringLiteral("/Korvane Exports/Match_"))) << result->toStdString();
    EXPECT_TRUE(result->endsWith(QStringLiteral(".csv")));
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(snack(), QString());
    // Hidden entries are listed too, so a stray temporary file beside the export folder would fail
    // the comparison.
    EXPECT_EQ(QDir(documents.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QStringLiteral("Korvane Exports")});
    EXPECT_TRUE(QFile::exists(*result));

    // Saved where the coach chose: the message names that file.
    const QString chosen = documents.filePath(QStringLiteral("Coach copy.csv"));
    dialog.answer = chosen;
    closed = false;
    // The format is not chosen again: the first run stored csv, and this sheet loads it.
    sheet = open();
    tap(sheet->exportButton());
    ASSERT_TRUE(test::waitUntil([&] { return closed; }, 20000));
    EXPECT_TRUE(QFile::exists(chosen));
    EXPECT_EQ(snack(), QStringLiteral("Exported ") + QDir::toNativeSeparators(chosen));
}

} // namespace
} // namespace kv
