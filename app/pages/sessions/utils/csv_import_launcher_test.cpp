/*
 * Runs the CSV launch against a test backend with a scripted file dialog and a recording
 * navigator, so real files go through reading, vendor detection, parsing and the import sheet. A
 * launch is spawned rather than awaited, since the test has to click through the sheet and the
 * question while it is suspended; the done flag tells when it has ended. Results are judged by the
 * snack bar, the pushed routes and the session rows in the database. The reader is also tested
 * alone, without backend or window.
 */
#include "app/pages/sessions/utils/csv_import_launcher.h"

#include "app/components/kv_dialog.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/recording_navigator.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/sessions/sheets/import_gps/import_gps_data_sheet.h"
#include "app/providers/auth_providers.h"
#include "app/providers/gps_import/gps_import_provider.h"
#include "app/services/service_test_support.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/base/task_guard.h"
#include "platform/system/open_file_dialog.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;

// One data row, which supplies both the session's details and the data to import. The name matches
// the player inserted in SetUp, and 05/03/2025 is read day first, as 5 March.
const QByteArray kLaunchStats = "Player Display Name,Session Date,Session Type,Total Time,Total Distance,HML Distance\n"
                                "Anna Berg,05/03/2025,Rugby Training,1:00:00,6000,400\n";

class CsvImportLauncherTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        insertRow("players", {{"id", playerA1}, {"first_name", "Anna"}, {"last_name", "Berg"}, {"coach_id", coachA}, {"is_managed", true}});
        container.notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}}));
        // The dialog instance is global and points at a member, so TearDown has to clear it before
        // the fixture is destroyed.
        OpenFileDialog::setInstance(&files);
        window = std::make_unique<QWidget>();
        new ThemeManager(window.get(), ThemeMode::dark);
        container.attachTo(window.get());
        window->resize(1400, 900);
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    void TearDown() override {
        window.reset();
        OpenFileDialog::setInstance(nullptr);
        ServiceBackendTest::TearDown();
    }
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    void launch(const QString& path) {
        files.answer = path;
        done = false;
        // The fixture is passed as an argument, not captured: captures live in the temporary
        // lambda, which is gone once this statement ends, while parameters are copied into the
        // coroutine's frame.
        spawn([](CsvImportLauncherTest* t) -> QCoro::Task<void> {
            co_await launchCsvImportWithNewSession(t->window.get(), t->container, t->nav);
            t->done = true;
        }(this), "test.launch");
    }
    QString snack() const {
        KvSnackBar* bar = SnackbarMessenger::of(window.get())->current();
        return bar ? bar->message() : QString();
    }
    ImportGPSDataSheet* openSheet() {
        ImportGPSDataSheet* sheet = nullptr;
        EXPECT_TRUE(test::waitUntil([&] {
            // Sheets of closed routes may still be children of the window, so only one on an open
            // route counts.
            for (ImportGPSDataSheet* s : window->findChildren<ImportGPSDataSheet*>())
                if (OverlayRoute::of(s) && !OverlayRoute::of(s)->isClosed()) sheet = s;
            return sheet != nullptr;
        }, 15000));
        test::settle(20, 10);
        return sheet;
    }
    // Rows with deleted_at set are left out, so a session marked as deleted no longer counts.
    size_t sessions() { return adminRows("sessions", "id", {{"deleted_at", {{"_is_null", true}}}}).size(); }

    ProviderContainer container;
    ScriptedOpenFileDialog files;
    QTemporaryDir dir;
    std::unique_ptr<QWidget> window;
    bool done = false;
    test::RecordingNavigator nav;
};

TEST(CsvImportRead, LineEndsHeaderOnlyAndSizeCap) {
    QTemporaryDir dir;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    // The three kinds of line end must give the same rows. The comma in quotes stays within its
    // cell, the empty cell after "2," is kept, and the final line end adds no row.
    const std::vector<std::vector<QString>> rows = {{"A", "B"}, {"1", "x,y"}, {"2", ""}};
    for (const char* ends : {"\n", "\r\n", "\r"}) {
        const QByteArray e(ends);
        const CsvImportRead read = readCsvImportFile(write("ends.csv", "A,B" + e + "1,\"x,y\"" + e + "2," + e));
        EXPECT_FALSE(read.failure);
        EXPECT_EQ(read.rows, rows) << QByteArray(ends).toHex().toStdString();
    }
    // A header alone is no failure for the reader; refusing it is left to the launch.
    EXPECT_EQ(readCsvImportFile(write("header.csv", "A,B\n")).rows.size(), 1u);
    // 11 MiB is over the limit of 10 MiB, which gives a failure text and no rows.
    const CsvImportRead big = readCsvImportFile(write("big.csv", QByteArray(11 * 1024 * 1024, 'x')));
    ASSERT_TRUE(big.failure);
    EXPECT_TRUE(big.failure->startsWith("File too large: 11.0 MB")) << big.failure->toStdString();
    EXPECT_TRUE(big.rows.empty());
    EXPECT_TRUE(readCsvImportFile(dir.filePath("missing.csv")).failure);
}

// Files refused before a session exists: each says why and creates nothing.
TEST_F(CsvImportLauncherTest, RefusedFilesCreateNothing) {
    const size_t before = sessions();
    // A null message asks only for some text in the snack bar, not for a certain one.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"header.csv", "Player Display Name,Session Date,HML Distance\n", "The file has no data rows to import."},
        {"other.csv", "Name,Value\nA,1\n", "Unrecognised CSV format. Supported exports: StatSports, PlayerTek and Catapult."},
        {"big.csv", QByteArray(11 * 1024 * 1024, 'x'), nullptr},
        {"broken.csv", "Player Display Name,HML Distance\n,\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launch(file(QString::fromLatin1(c.name), c.bytes));
        // A refusal ends the launch by itself, so done is set without a click.
        ASSERT_TRUE(test::waitUntil([&] { return done; }, 15000));
        if (c.message) EXPECT_EQ(snack(), QString::fromLatin1(c.message));
        else EXPECT_FALSE(snack().isEmpty());
        EXPECT_EQ(window->findChild<ImportGPSDataSheet*>(), nullptr);
    }
    EXPECT_TRUE(snack().isEmpty() || !snack().startsWith("Could not create")) << snack().toStdString();
    EXPECT_EQ(sessions(), before);
}

// A STATSports export: the session is named, dated and of the sport of its first row, the sheet
// opens on the mapping step, Done opens the session; a sheet left without an import asks, and
// Delete removes the empty session while Keep leaves it.
TEST_F(CsvImportLauncherTest, NewSessionThenImportOrAskToKeep) {
    launch(file(QStringLiteral("rugby.csv"), kLaunchStats));
    ImportGPSDataSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->state().status, ImportStatus::mappingPlayers);
    const QString id = sheet->sessionId();
    const Json row = adminRow("sessions", id.toStdString(), "name date sport activity");
    EXPECT_EQ(row["name"], "Rugby Training");
    // The export gives a day without a time, which stands for local midnight on 5 March and is
    // compared in UTC.
    EXPECT_EQ(DateTime::parse(QString::fromStdString(row["date"].get<std::string>())), DateTime::local(2025, 3, 5).toUtc());
    EXPECT_EQ(row["sport"], "rugby");
    EXPECT_EQ(row["activity"], "training");
    // The test maps no player by hand before it starts the import.
    QTest::mouseClick(sheet->findChild<QWidget*>("importStart"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->state().status == ImportStatus::completed; }, 15000));
    test::settle(10, 10);
    QTest::mouseClick(sheet->findChild<QWidget*>("importDone"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return done; }, 15000));
    EXPECT_EQ(nav.pushed, QStringList{"/sessions/details/" + id});

    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "delete");
        // Counted anew in each pass. From n sessions both passes reach n + 1 while the sheet is
        // open; Delete goes back to n and Keep stays at n + 1.
        const size_t before = sessions();
        launch(file(QStringLiteral("again.csv"), kLaunchStats));
        sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_EQ(sessions(), before + 1);
        // Closing the sheet before an import has started is what leads to the question.
        sheet->closeSheet();
        KvDialog* ask = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (ask = window->findChild<KvDialog*>("keepImportedSession")) != nullptr; }));
        test::settle(10, 10);
        // Delete is the primary button and Keep the secondary one.
        QTest::mouseClick(keep ? ask->secondaryButton() : ask->primaryButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return done; }, 15000));
        EXPECT_EQ(sessions(), keep ? before + 1 : before);
    }
}

} // namespace
} // namespace kv
