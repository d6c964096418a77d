/*
 * Checks the GPS import sheet on two levels. Plain tests call the static functions that choose its
 * texts, limits and player lists, while fixture tests open it in a test window over the local
 * backend and drive it by clicks, keys and published states. The sheet and the test share one
 * provider container, so a test reads what the sheet did through state() and puts a step on screen
 * with notifier().setState(). File choices come from a scripted dialog whose answer must be set
 * before the browse begins. Loading, importing and closing run asynchronously, so tests wait for a
 * status or a closed flag before they go on.
 */
#include "app/pages/sessions/sheets/import_gps/import_gps_data_sheet.h"
#include "platform/testing/test_output.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/components/pod_picker_dialog.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/recording_navigator.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/existing_session_data_info.h"
#include "app/pages/sessions/sheets/import_gps/gps_format_help_page.h"
#include "app/pages/sessions/sheets/import_gps/import_cards.h"
#include "app/pages/sessions/sheets/import_gps/player_mapping_tile.h"
#include "app/providers/auth_providers.h"
#include "app/providers/gps_import/gps_import_provider.h"
#include "app/providers/pods/pods_provider.h"
#include "app/services/service_test_support.h"
#include "platform/base/task_guard.h"
#include "platform/system/documents_folder.h"
#include "platform/system/open_file_dialog.h"
#include "platform/testing/widget_actions.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;
using S = ImportStatus;

QString iq(const std::string& s) { return QString::fromStdString(s); }
QString sourceFile(const char* relative) { return test::sourcePath("") + QString::fromLatin1(relative); }
// ASSERT_NE returns from this helper only: a widget that isn't there is recorded as a failure and
// not clicked, but the calling test carries on with its next line.
void tap(QWidget* w) {
    ASSERT_NE(w, nullptr);
    test::click(w);
}

// The last name stays unset, which is why the labels expected from these players are the first
// name alone.
PlayerModel importTestPlayer(const char* id, const char* first, bool generic = false) {
    PlayerModel p;
    p.id = QString::fromLatin1(id);
    p.first_name = QString::fromLatin1(first);
    p.is_generic = generic;
    p.is_managed = true;
    return p;
}

// A STATSports file of 12 rows whose five athletes are matched but for the last.
ImportState statSportsFourOfFive() {
    // i runs from 0 to 4 and only 0 to 3 are confirmed, as p0 to p3. Athlete 4 keeps no player,
    // which gives the "4 of 5" the card tests expect.
    ImportState s;
    s.provider = GPSProvider::statSports;
    s.totalRows = 12;
    std::vector<PlayerMapping> mappings;
    for (int i = 0; i < 5; ++i) {
        PlayerMapping m = PlayerMapping::unconfirmed(QString::number(i));
        // confirm hands back the confirmed mapping, so its result has to be assigned before the
        // push.
        if (i < 4) m = m.confirm(QString::number(i), QStringLiteral("p%1").arg(i));
        mappings.push_back(m);
    }
    s.playerMappings = mappings;
    return s;
}

// The number 7 is made ambiguous on purpose: OwnPodFolderHints adds a second pod whose serial ends
// in 07, so a folder "POD 7" then fits two pods.
const std::string kPod7 = "4b000000-0000-4000-8000-000000000007";

// The sheet over the local backend: a coach whose roster holds the Academy U16 players but
// Samuel Okafor, plus Anna Berg of the Catapult fixture, and two pods.
class ImportSheetTest : public test::ServiceBackendTest {
protected:
    // The base class goes first because the inserts need its backend. All rows are in place before
    // the window exists, so a sheet opened later finds a full roster.
    void SetUp() override {
        ServiceBackendTest::SetUp();
        insertRow("teams", {{"id", teamA}, {"name", "Academy U16"}, {"coach_user_id", coachA}});
        int n = 0;
        for (const char* name : {"Liam Walker", "Noah Bennett", "Ethan Hughes", "Oliver Price", "Mason Clarke", "Lucas Turner",
                                 "Jayden Foster", "Anna Berg", "Ben Cole"}) {
            const QStringList parts = QString::fromLatin1(name).split(' ');
            // 10 + n keeps the suffix at two digits, so the last group of the id always has
            // twelve. Liam Walker gets ...0110 and Anna Berg, eighth in the list with n = 7, gets
            // ...0117, the id StepsFromStates relies on. Reordering the names changes that id.
            const std::string id = "2a000000-0000-4000-8000-0000000001" + QString::number(10 + n++).toStdString();
            insertRow("players", {{"id", id}, {"first_name", parts[0].toStdString()}, {"last_name", parts[1].toStdString()},
                                  {"coach_id", coachA}, {"is_managed", true}});
            insertRow("team_players", {{"team_id", teamA}, {"player_id", id}});
        }
        insertRow("pod", {{"id", kPod7}, {"name", "Pod 7"}, {"coach_user_id", coachA}});
        insertRow("pod", {{"id", podA}, {"name", "Pod 3"}, {"coach_user_id", coachA}});
        insertRow("sessions", {{"id", sessionA}, {"name", "Tuesday"}, {"user_id", coachA}, {"date", "2026-12-14T09:00:00Z"}});
        UserModel user;
        user.id = iq(coachA);
        // The signed-in user is the coach who owns the team, players, pods and session inserted
        // above.
        container.notifier(userStateProvider).set(user);
        // Both instances are process-wide pointers to members of this fixture, so TearDown has to
        // take them back before the members are destroyed.
        OpenFileDialog::setInstance(&files);
        DocumentsFolder::setInstance(&documents);
        // The empty callback is there only for its subscription: the import state has a listener
        // from before the first sheet opens until TearDown, whether or not a sheet is on screen.
        hold = container.listen(gPSImportProvider, [](const ImportState&) {});
        window = std::make_unique<test::Window>(1400, 900);
    }
    // The window goes first because its sheets use the container and the navigator. The listener
    // follows, then the two global pointers are cleared while their targets still exist, and the
    // backend is torn down last.
    void TearDown() override {
        window.reset();
        hold.close();
        OpenFileDialog::setInstance(nullptr);
        DocumentsFolder::setInstance(nullptr);
        ServiceBackendTest::TearDown();
    }
    GPSImportNotifier& notifier() { return container.notifier(gPSImportProvider); }
    // Hands back a copy of the state at this moment, so a wait must call it again in its condition
    // instead of testing a stored result.
    ImportState state() { return container.read(gPSImportProvider); }
    // Opens the sheet as the toolbar does; its value lands in `result`.
    ImportGPSDataSheet* open() {
        // A test may open the sheet twice. Without this reset, closed would still be true from the
        // first run and the second wait for closing would end at once.
        closed = false;
        result.reset();
        // The fixture is passed as a parameter and not captured: a coroutine copies its parameters
        // into its frame, while captures live in the temporary lambda, which is gone by the time
        // the coroutine resumes.
        spawn([](ImportSheetTest* t) -> QCoro::Task<void> {
            auto shown = ImportGPSDataSheet::show(t->window->get(), t->container, iq(sessionA), &t->navigation);
            // The result is stored before closed is set, so a test that waits for closed reads the
            // final value.
            t->result = co_await std::move(shown);
            t->closed = true;
        }(this), "test.openSheet");
        ImportGPSDataSheet* sheet = nullptr;
        EXPECT_TRUE(test::waitUntil([&] {
            // A sheet closed earlier can still be a child of the window, so only one whose route
            // is open counts.
            for (ImportGPSDataSheet* s : window->get()->findChildren<ImportGPSDataSheet*>()) {
                const OverlayRoute* route = OverlayRoute::of(s);
                if (route && !route->isClosed()) sheet = s;
            }
            return sheet != nullptr;
        }));
        test::settle(30, 10);
        return sheet;
    }
    // Steps are rebuilt as the state changes, so hidden widgets with the same name are passed
    // over. Gives null when no visible widget has the name; callers that use the result directly
    // rely on the step being shown.
    template <typename W = QWidget>
    W* find(const QString& name) {
        for (W* w : window->get()->findChildren<W*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    bool waitStatus(S status, int ms = 15000) {
        // ok tells that the status was reached within the time, not that it still holds after the
        // settling, which gives the sheet time to draw the new step.
        const bool ok = test::waitUntil([&] { return state().status == status; }, ms);
        test::settle(6, 10);
        return ok;
    }
    // An empty text means that no snackbar is up.
    QString snack() const {
        KvSnackBar* bar = SnackbarMessenger::of(window->get())->current();
        return bar ? bar->message() : QString();
    }
    // The folder may exist already, as with the second "POD 3" case, and a file of the same name
    // is overwritten. The bytes are flushed when f goes out of scope on return, so the file is
    // complete before the sheet reads it.
    QString bytesFile(const QString& dirName, const QString& name, const QByteArray& bytes) {
        QDir(dir.path()).mkpath(dirName);
        const QString path = dir.path() + '/' + dirName + '/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Declared ahead of hold and window, so it is destroyed after them even if TearDown did not
    // run to its end.
    ProviderContainer container;
    ScriptedOpenFileDialog files;
    QTemporaryDir dir;
    QTemporaryDir docs;
    // Takes its path from docs, which therefore has to be declared before it.
    FixedDocumentsFolder documents{docs.path()};
    ProviderSubscription hold;
    std::unique_ptr<test::Window> window;
    std::optional<bool> result;
    // Needed beside result, because an empty result alone can't tell a sheet that is still open
    // from one that closed without a value.
    bool closed = false;
    test::RecordingNavigator navigation;
};

TEST(ImportSheetRules, StatusBoxByStatus) {
    // The state keeps its defaults and only the status changes in the loop: with no provider the
    // file step asks for a CSV file, and with no rows the import reads 0 % although there is no
    // total to divide by.
    ImportState s;
    const struct {
        S status;
        const char* title;
        KvColor tone;
    } cases[] = {
        {S::idle, "Select Data Source", KvColor::accent},
        {S::selectingProvider, "Select Data Source", KvColor::accent},
        {S::selectingFile, "Select CSV File", KvColor::accent},
        {S::parsingFile, "Parsing CSV...", KvColor::blue},
        {S::validating, "Validating Data...", KvColor::blue},
        {S::selectingSplit, "Select Data Split", KvColor::accent},
        {S::mappingPlayers, "Map Players", KvColor::accent},
        {S::checkingExistingData, "Checking for existing data...", KvColor::blue},
        {S::confirmingResync, "Existing Data Found", KvColor::amber},
        {S::deletingExistingData, "Replacing existing data...", KvColor::amber},
        {S::importing, "Importing... 0%", KvColor::blue},
        {S::completed, "Import Complete", KvColor::accent},
        {S::failed, "Import Failed", KvColor::red},
    };
    for (const auto& c : cases) {
        s.status = c.status;
        const auto look = ImportGPSDataSheet::statusLook(s);
        EXPECT_EQ(look.title, QString::fromLatin1(c.title));
        EXPECT_EQ(look.tone, c.tone) << c.title;
    }
    // A chosen provider can change the title of the file step, so this status is checked a second
    // time.
    s.status = S::selectingFile;
    s.provider = GPSProvider::statSports;
    EXPECT_EQ(ImportGPSDataSheet::statusLook(s).title, "Select STATS File");
    s.status = S::importing;
    s.totalRows = 8;
    // 3 of 8 rows is 37.5 %, and the title shows 38: the share is rounded, not cut off.
    s.processedRows = 3;
    EXPECT_EQ(ImportGPSDataSheet::statusLook(s).title, "Importing... 38%");
}

TEST(ImportSheetRules, FileSizeExtensionsFolderHintsSplitsAndButton) {
    // The limit itself is allowed: 10 * 1024 * 1024 = 10485760 bytes pass, and one byte more is
    // refused.
    EXPECT_FALSE(ImportGPSDataSheet::fileSizeError(10485760));
    const auto refused = ImportGPSDataSheet::fileSizeError(10485761);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->isFileError);
    // One byte over the limit still reads "10.0 MB", because the size is shown with one decimal.
    EXPECT_TRUE(refused->message.startsWith("File too large: 10.0 MB\nMaximum allowed: 10 MB\n\n")) << refused->message.toStdString();
    EXPECT_EQ(ImportGPSDataSheet::allowedExtensions(GPSProvider::korvane), (QStringList{"csv", "txt"}));
    EXPECT_EQ(ImportGPSDataSheet::allowedExtensions(GPSProvider::statSports), QStringList{"csv"});
    // Without a provider the file dialog falls back to the narrow list, so txt is offered only for
    // own-pod files.
    EXPECT_EQ(ImportGPSDataSheet::allowedExtensions(std::nullopt), QStringList{"csv"});
    // Only the folder directly above the file counts, with its case kept: "/media/coach/POD
    // 7/RUN.CSV" gives "POD 7" and not "coach". A bare file name and a file in the root have no
    // such folder and give none.
    const std::pair<const char*, std::optional<QString>> hints[] = {
        {"/media/coach/POD 7/RUN.CSV", "POD 7"}, {"C:\\pods\\07\\log.csv", "07"}, {"run.csv", std::nullopt}, {"/run.csv", std::nullopt}};
    for (const auto& [path, hint] : hints) EXPECT_EQ(ImportGPSDataSheet::parentFolderName(QString::fromLatin1(path)), hint) << path;
    // The first four keys have fixed texts. A split the sheet doesn't know, such as "Drill 3",
    // keeps its own name and has it set into the description.
    const std::tuple<const char*, const char*, const char*> splits[] = {
        {"all", "All Data", "Import all recorded data including warm-up and cool-down"},
        {"GAME", "Game Only", "Import only the game/match portion"},
        {"1st.half", "First Half", "Import first half data only"},
        {"2nd.half", "Second Half", "Import second half data only"},
        {"Drill 3", "Drill 3", "Import Drill 3 segment"}};
    for (const auto& [split, name, description] : splits) {
        EXPECT_EQ(ImportGPSDataSheet::splitDisplayName(QString::fromLatin1(split)), QString::fromLatin1(name));
        EXPECT_EQ(ImportGPSDataSheet::splitDescription(QString::fromLatin1(split)), QString::fromLatin1(description));
    }
    ImportState s;
    s.totalRows = 12;
    for (const auto& [unmapped, label] : std::vector<std::pair<int, const char*>>{{0, "Import 12 Rows"}, {1, "Map 1 Player"}, {3, "Map 3 Players"}}) {
        // Each list begins with one confirmed player, so the label must count the unmapped ones
        // and not the list: two mappings with one open read "Map 1 Player". With none open it
        // turns to the row count, 12.
        std::vector<PlayerMapping> mappings{PlayerMapping::unconfirmed("Done").confirm("Done", "p0")};
        for (int i = 0; i < unmapped; ++i) mappings.push_back(PlayerMapping::unconfirmed(QString::number(i)));
        s.playerMappings = mappings;
        EXPECT_EQ(ImportGPSDataSheet::importButtonLabel(s), QString::fromLatin1(label));
    }
    EXPECT_EQ(ImportGPSDataSheet::formatDate(DateTime::local(2025, 3, 5, 10)), "Mar 5, 2025");
}

TEST(ImportSheetRules, MappingOffersFreePlayersGenericLast) {
    // The generic player stands first in the input, so finding it last in the result shows that it
    // was moved there.
    const std::vector<PlayerModel> players = {importTestPlayer("g1", "Player 1", true), importTestPlayer("b", "Ben"),
                                              importTestPlayer("a", "Ann"), importTestPlayer("c", "Cara")};
    const PlayerMapping mine = PlayerMapping::unconfirmed("Ann X").confirm("Ann", "a");
    const auto names = [](const std::vector<PlayerModel>& list) {
        QStringList out;
        for (const PlayerModel& p : list) out << PlayerMappingTile::itemLabel(p);
        return out;
    };
    // Ben is taken by another tile; Ann is this tile's own choice and stays.
    EXPECT_EQ(names(PlayerMappingTile::offeredPlayers(players, mine, {"a", "b"})), (QStringList{"Ann", "Cara", "Player 1 · Generic"}));
    // This mapping has no choice of its own, so Ann and Ben are both withheld; only a player
    // chosen by the tile itself survives the taken list.
    EXPECT_EQ(names(PlayerMappingTile::offeredPlayers(players, PlayerMapping::unconfirmed("X"), {"a", "b"})),
              (QStringList{"Cara", "Player 1 · Generic"}));
}

TEST(ImportCards, CoverageFactsAndSummaries) {
    ImportState s = statSportsFourOfFive();
    EXPECT_EQ(ImportCoverageCard::factParts(s), (QStringList{"12 rows", "4 of 5 athletes matched"}));
    EXPECT_EQ(ImportCoverageCard::unmatchedLine(1), "1 athlete is unmatched and will not be imported");
    EXPECT_EQ(ImportCoverageCard::unmatchedLine(2), "2 athletes are unmatched and will not be imported");
    EXPECT_EQ(ImportCoverageCard::summaryLine(coverageInfo(VendorCoverage::statSports)), "7 metric groups will import, 4 are not in this format.");
    EXPECT_EQ(ImportCoverageCard::summaryLine(coverageInfo(VendorCoverage::catapultFamily)), "10 metric groups will import, 2 are not in this format.");
    // With an empty list of absent groups the second half of the sentence is dropped, not written
    // with a zero.
    EXPECT_EQ(ImportCoverageCard::summaryLine({"X", {"a"}, {}, std::nullopt}), "1 metric groups will import.");
    // A Catapult file read under the PlayerTek source takes the family's coverage; own pods none.
    s.provider = GPSProvider::playerTek;
    s.detectedProvider = GPSProvider::catapult;
    EXPECT_EQ(ImportCoverageCard::coverageOf(s), VendorCoverage::catapultFamily);
    ImportState own;
    own.provider = GPSProvider::korvane;
    own.totalRows = 3;
    EXPECT_EQ(ImportCoverageCard::coverageOf(own), std::nullopt);
    // Without player mappings the matched-athletes part is left out, so the card doesn't say "0 of
    // 0".
    EXPECT_EQ(ImportCoverageCard::factParts(own), QStringList{"3 rows"});

    // The score is shown as a whole number: a half rounds up, 245.5 to 246, and 245.4 goes down to
    // 245.
    EXPECT_EQ(ImportSummaryCard::loadScoreText(245.5), "246");
    EXPECT_EQ(ImportSummaryCard::loadScoreText(245.4), "245");
    EXPECT_EQ(ImportSummaryCard::intensityColour("amber"), KvColor::amber);
    // Case is ignored, so "Red" finds its colour; a word outside the known ones gives none, in
    // whatever case it is written.
    EXPECT_EQ(ImportSummaryCard::intensityColour("Red"), KvColor::red);
    EXPECT_EQ(ImportSummaryCard::intensityColour("BLUE"), std::nullopt);
    EXPECT_EQ(ImportSummaryCard::personalBestNote(1), "1 athlete set a new personal best");
    EXPECT_EQ(ImportSummaryCard::atRiskNote(2), "2 athletes are now in the ACWR red zone");
    EXPECT_EQ(ImportSummaryCard::heldBackNote(1), "1 top speed looked implausible and was held back from personal bests");
    // A list of athletes alone is not worth a card, so hasContent needs something beyond
    // playerIds.
    ImportSummary onlyAthletes;
    onlyAthletes.playerIds = std::vector<QString>{"a"};
    EXPECT_FALSE(ImportSummaryCard::hasContent(onlyAthletes));
}

// The coverage and summary cards as drawn, in both themes.
TEST_F(ImportSheetTest, CardsAsDrawn) {
    // Replaces the fixture's window with a narrower, taller one that holds both cards.
    window = std::make_unique<test::Window>(1000, 1500);
    ImportState s = statSportsFourOfFive();
    s.qualityFlags = std::vector<ImportQualityFlag>{{"No heart-rate data", "Every value is zero."}};
    // The true draws the card expanded, which is why the quality note is there and the toggle
    // offers to hide the detail.
    auto* coverage = window->add(new ImportCoverageCard(s, true, {}));
    coverage->setFixedSize(520, coverage->heightForWidth(520));
    EXPECT_EQ(coverage->findChild<KvLabel*>("importCoverageLabel")->text(), "STATSPORTS SESSION EXPORT");
    EXPECT_EQ(coverage->findChild<KvLabel*>("importFileFacts")->text(), "12 rows  ·  4 of 5 athletes matched");
    EXPECT_EQ(coverage->findChild<KvLabel*>("importUnmatched")->text(), "1 athlete is unmatched and will not be imported");
    EXPECT_NE(coverage->findChild<KvLabel*>("importCoverageNote"), nullptr);
    EXPECT_EQ(coverage->toggle()->label(), "Hide detail");
    ImportSummary sum;
    sum.playerIds = std::vector<QString>{"a", "b"};
    sum.totalDistanceM = 12345;
    sum.topSpeedMs = 8.4;
    sum.topSpeedPlayerName = QStringLiteral("Noah Bennett");
    sum.averageLoadScore = 245.5;
    sum.dominantIntensity = QStringLiteral("amber");
    sum.newPersonalBestCount = 1;
    sum.implausibleTopSpeedCount = 2;
    auto* summary = window->add(new ImportSummaryCard(container, sum));
    summary->setFixedWidth(520);
    window->finish();
    test::settle(20, 10);
    // The width is fixed and settled first because the height depends on it. The second settling
    // applies the new height before the snapshot.
    summary->setFixedHeight(summary->heightForWidth(520));
    test::settle(4, 10);
    const QStringList figures = summary->figureTexts();
    // An assertion that ends the test, since the indexes below would run past a shorter list.
    ASSERT_EQ(figures.size(), 5);
    // A figure is one text with bars between its parts: label, value and, where there is one, a
    // name. For the top speed only the label and the name are checked, not the converted value.
    EXPECT_EQ(figures[0], "ATHLETES|2");
    EXPECT_TRUE(figures[2].startsWith("TOP SPEED|")) << figures[2].toStdString();
    EXPECT_TRUE(figures[2].endsWith("|Noah Bennett"));
    EXPECT_EQ(figures[3], "AVG LOAD SCORE|246");
    EXPECT_EQ(figures[4], "INTENSITY|amber");
    auto values = summary->findChildren<KvLabel*>("importStatValue");
    // Intensity is the last of the five figures, so back() is its value label, drawn in the
    // theme's own amber.
    EXPECT_EQ(values.back()->resolvedColor(), KvTokens::of(summary).amber);
    EXPECT_EQ(summary->noteTexts(), (QStringList{"1 athlete set a new personal best",
                                                  "2 top speeds looked implausible and were held back from personal bests"}));
    window->snapshotBothThemes(window->get(), "import_cards");
}

// Sessions → IMPORT's file, driven through the sheet against the backend: source, file, the
// mapping of the one player the roster lacks, the import, the summary, then the same file again
// asks before it replaces.
TEST_F(ImportSheetTest, StatsportsFileEndToEndWithReimport) {
    // The sheet expects its opener to prepare the import state, and here the test is the opener.
    notifier().reset();
    ImportGPSDataSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    for (const auto& size : {QSize(1400, 900), QSize(1024, 768)}) {
        window->widget->resize(size);
        test::settle(20, 10);
        window->snapshotBothThemes(window->get(), QStringLiteral("import_sheet_source_%1x%2").arg(size.width()).arg(size.height()));
    }
    tap(find("providerCard_statSports"));
    ASSERT_TRUE(waitStatus(S::selectingFile));
    EXPECT_EQ(find<KvLabel>("fileDropPrompt")->text(), "Select CSV export from STATS");
    window->snapshotBothSizes("import_sheet_file");
    // The answer stays in the scripted dialog, so the second run below picks the same file without
    // setting it again.
    files.answer = sourceFile("app/providers/gps_import/testdata/academy_u16_statsports.csv");
    tap(find("browseFiles"));
    ASSERT_TRUE(waitStatus(S::mappingPlayers));
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].extensions, QStringList{"csv"});
    EXPECT_EQ(find<KvLabel>("mappingHeading")->text(), "Map Players (8 found)");
    EXPECT_EQ(state().unmappedPlayerCount(), 1);
    auto* start = find<KvButton>("importStart");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->label(), "Map 1 Player");
    EXPECT_FALSE(start->isActive());
    window->snapshotBothSizes("import_sheet_mapping");

    // The unmapped tile offers only the players no other tile took.
    PlayerMappingTile* open = nullptr;
    for (PlayerMappingTile* t : sheet->findChildren<PlayerMappingTile*>())
        if (!t->mapping().playerId && t->isVisible()) open = t;
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return open->combo() != nullptr; }));
    // Nine players are on the roster and seven of the file's eight are matched, which leaves 9 - 7
    // = 2 to offer.
    EXPECT_EQ(open->combo()->count(), 2); // Anna Berg and Ben Cole
    open->combo()->setFocus();
    open->combo()->setCurrentIndex(1);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // sends the signal itself.
    emit open->combo()->activated(1);
    ASSERT_TRUE(test::waitUntil([&] { return state().unmappedPlayerCount() == 0; }));
    test::settle(6, 10);
    // Looked up again because the new mapping redraws the step, and the earlier pointer may belong
    // to a button that is gone.
    start = find<KvButton>("importStart");
    EXPECT_EQ(start->label(), "Import 8 Rows");
    EXPECT_TRUE(start->isActive());
    // Enter imports from the mapping step.
    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_TRUE(waitStatus(S::completed));
    EXPECT_EQ(find<KvLabel>("importSuccessTitle")->text(), "Import Successful!");
    EXPECT_EQ(find<KvLabel>("importSuccessRows")->text(), "8 rows imported successfully");
    EXPECT_NE(find("importSummaryCard"), nullptr);
    EXPECT_EQ(find("playBackData"), nullptr); // a vendor export
    window->snapshotBothSizes("import_sheet_done");
    // Counted in the database, so the success text alone isn't taken as proof that the eight rows
    // were stored.
    EXPECT_EQ(adminRows("session_data", "id", {{"session_id", {{"_eq", sessionA}}}}).size(), 8u);
    tap(find("importDone"));
    ASSERT_TRUE(test::waitUntil([&] { return closed; }));
    // Done after an import is the one way out that gives true.
    EXPECT_EQ(result, true);

    // The same file again: the sheet asks, Cancel goes back, Replace re-imports.
    notifier().reset();
    // this-> is needed because the local tile pointer named open hides the method.
    sheet = this->open();
    tap(find("providerCard_statSports"));
    ASSERT_TRUE(waitStatus(S::selectingFile));
    tap(find("browseFiles"));
    ASSERT_TRUE(waitStatus(S::mappingPlayers));
    // Maps whatever is still open to the first player offered, and does nothing where a tile
    // already has its player.
    for (PlayerMappingTile* t : sheet->findChildren<PlayerMappingTile*>())
        if (!t->mapping().playerId && t->combo()) emit t->combo()->activated(0);
    ASSERT_TRUE(test::waitUntil([&] { return state().canImport(); }));
    test::settle(6, 10);
    tap(find("importStart"));
    ASSERT_TRUE(waitStatus(S::confirmingResync));
    EXPECT_EQ(find<KvLabel>("resyncLead")->text(), "This file has already been imported into this session.");
    EXPECT_TRUE(find<KvLabel>("resyncConsequence")->text().startsWith("Re-importing will replace only the data from this file."));
    window->snapshotBothSizes("import_sheet_resync");
    // Cancel keeps the mapping: the import can be started again straight away, with no player
    // chosen anew.
    tap(find("resyncCancel"));
    ASSERT_TRUE(waitStatus(S::mappingPlayers));
    tap(find("importStart"));
    ASSERT_TRUE(waitStatus(S::confirmingResync));
    tap(find("resyncReplace"));
    ASSERT_TRUE(waitStatus(S::completed));
    // Still 8 and not 16: the second import replaced the rows of the first instead of adding to
    // them.
    EXPECT_EQ(adminRows("session_data", "id", {{"session_id", {{"_eq", sessionA}}}}).size(), 8u);
    // Escape leaves without a value.
    QTest::keyClick(OverlayRoute::of(sheet), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return closed; }));
    // Tests that the optional is empty. A stored false would fail here, as an optional holding any
    // value converts to true.
    EXPECT_FALSE(result);
}

// The Catapult export with splits: the split step, then the mapping of the chosen split.
TEST_F(ImportSheetTest, CatapultSplitsStep) {
    notifier().reset();
    ImportGPSDataSheet* sheet = open();
    tap(find("providerCard_playerTek"));
    ASSERT_TRUE(waitStatus(S::selectingFile));
    files.answer = sourceFile("app/services/gps_data_processing/testdata/catapult_splits.csv");
    tap(find("browseFiles"));
    ASSERT_TRUE(waitStatus(S::selectingSplit));
    QStringList names;
    for (KvLabel* l : sheet->findChildren<KvLabel*>("splitName"))
        if (l->isVisible()) names << l->text();
    // Only the presence of names is checked. It also guards the next step, which needs a first
    // row.
    EXPECT_FALSE(names.isEmpty());
    window->snapshotBothSizes("import_sheet_split");
    // Tab reaches the split rows; Enter picks one.
    find("splitRow_0")->setFocus();
    QTest::keyClick(find("splitRow_0"), Qt::Key_Return);
    ASSERT_TRUE(waitStatus(S::mappingPlayers));
    EXPECT_EQ(state().selectedSplit, state().availableSplits.items().front());
    EXPECT_NE(find("importCoverageCard"), nullptr);
}

// Own-pod files: the folder's number links the pod without asking; otherwise (no number, two
// pods with it, pods still loading) the pod picker asks with the folder as hint.
TEST_F(ImportSheetTest, OwnPodFolderHints) {
    // The name has no number, so this pod can match 7 only through its serial.
    insertRow("pod", {{"name", "Spare"}, {"device_serial", "SN-07"}, {"coach_user_id", coachA}});
    const QByteArray raw = "$1715990400000,0,0,1,51.5,-0.1,2.0*\n";
    // "POD 3" and "03" both lead to the number 3 and so to podA. "Training" has no number, and 7
    // fits two pods. The last case repeats "POD 3" without waiting for the pods: the same folder
    // must then ask, because there is no list yet to match it against.
    struct Case {
        const char* folder;
        bool asks;
        bool waitForPods;
    } cases[] = {{"POD 3", false, true}, {"03", false, true}, {"Training", true, true}, {"POD 7", true, true}, {"POD 3", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        notifier().reset();
        notifier().selectProvider(GPSProvider::korvane);
        // Makes the pods load anew for each case. Without it the last case would find the list
        // left by the earlier ones and link the pod without asking.
        container.invalidate(podProvider);
        // Put straight into the window without a route, since only the browse step is tested here.
        auto* sheet = new ImportGPSDataSheet(container, iq(sessionA));
        window->add(sheet);
        if (c.waitForPods) test::settle(40, 10);
        files.answer = bytesFile(QString::fromLatin1(c.folder), "run.txt", raw);
        // The coroutine gets a QPointer, which turns null if the sheet is deleted while the file
        // dialog or the picker is open.
        spawn(ImportGPSDataSheet::browseAndImport(QPointer<ImportGPSDataSheet>(sheet)), "test.browse");
        test::settle(10, 10);
        EXPECT_EQ(files.requests.back().extensions, (QStringList{"csv", "txt"}));
        PodPickerDialog* picker = window->get()->findChild<PodPickerDialog*>();
        EXPECT_EQ(picker != nullptr, c.asks);
        if (picker) {
            // Closing the picker's route without a choice is how the test cancels it.
            closeRouteOf(picker);
            test::settle(6, 10);
            EXPECT_EQ(state().status, S::selectingFile); // a cancelled picker changes nothing
        } else {
            // Both statuses are excluded because the file step can still be current just before
            // parsing starts. Any later status ends the wait, and the pod id is then checked on
            // its own.
            ASSERT_TRUE(test::waitUntil([&] { return state().status != S::parsingFile && state().status != S::selectingFile; }));
            EXPECT_EQ(state().detectedPodId, iq(podA));
        }
        // Deleted by hand so that the next case has a single sheet following the import state.
        delete sheet;
    }
}

// The steps drawn from states the notifier publishes: the own-pod re-import texts, the failed
// step's first three errors, the file-size refusal and Play Back for own-pod files.
TEST_F(ImportSheetTest, StepsFromStates) {
    ImportGPSDataSheet* sheet = open();
    ImportState s = ImportState::providerSelected(GPSProvider::korvane);
    s.status = S::confirmingResync;
    // Four rows, two players and a date become the three figures "4", "2" and "Mar 5, 2025": the
    // ids are counted, not listed.
    s.existingDataInfo = std::make_shared<ExistingSessionDataInfo>(ExistingSessionDataInfo{4, {"a", "b"}, DateTime::local(2025, 3, 5, 9)});
    notifier().setState(s);
    test::settle(6, 10);
    EXPECT_EQ(find<KvLabel>("resyncLead")->text(), "This session already has GPS data imported.");
    EXPECT_TRUE(find<KvLabel>("resyncConsequence")->text().startsWith("Importing will permanently replace the existing GPS metrics of this file's players."));
    QStringList stats;
    for (KvLabel* l : sheet->findChildren<KvLabel*>("resyncStat")) stats << l->text();
    EXPECT_EQ(stats, (QStringList{"4", "2", "Mar 5, 2025"}));

    s.status = S::failed;
    std::vector<ImportError> errors;
    // Five errors go in so that the cut to three can be seen.
    for (int i = 1; i <= 5; ++i) errors.push_back(ImportError::rowError(i, QStringLiteral("bad %1").arg(i)));
    s.errors = errors;
    notifier().setState(s);
    test::settle(6, 10);
    QStringList shown;
    for (KvLabel* l : sheet->findChildren<KvLabel*>("failedError"))
        if (l->isVisible()) shown << l->text();
    EXPECT_EQ(shown, (QStringList{"Row 1: bad 1", "Row 2: bad 2", "Row 3: bad 3"}));
    window->snapshotBothSizes("import_sheet_failed");

    // An 11 MiB file is refused before anything reads it.
    notifier().reset();
    // Together with the reset this leaves the failed state drawn above. Otherwise the wait below
    // would be met at once by the old failure.
    notifier().selectProvider(GPSProvider::statSports);
    // One byte over the limit of 10485760, so the size rule is what refuses it, whatever the
    // content.
    files.answer = bytesFile("big", "big.csv", QByteArray(10485761, 'x'));
    spawn(ImportGPSDataSheet::browseAndImport(QPointer<ImportGPSDataSheet>(sheet)), "test.browse");
    ASSERT_TRUE(waitStatus(S::failed));
    EXPECT_TRUE(state().errors.items().front().message.startsWith("File too large: 10.0 MB"));
    files.failure = QStringLiteral("portal gone");
    spawn(ImportGPSDataSheet::browseAndImport(QPointer<ImportGPSDataSheet>(sheet)), "test.browse");
    // The state may still be failed from the large file, so waiting for that status would prove
    // nothing; the changed message does. It is a general text, and the dialog's own "portal gone"
    // is not shown.
    test::settle(6, 10);
    EXPECT_EQ(state().errors.items().front().message, "Error selecting file. Please try again.");
    files.failure.reset();

    // Play Back Data for an own-pod file with a path; it closes the sheet and opens playback.
    s = ImportState::providerSelected(GPSProvider::korvane);
    s.status = S::completed;
    s.successfulRows = 1;
    s.fileName = QStringLiteral("run.txt");
    s.filePath = QStringLiteral("/tmp/run.txt");
    notifier().setState(s);
    test::settle(6, 10);
    ASSERT_NE(find("playBackData"), nullptr);
    // An own-pod import alone isn't enough for the button: with an empty path there is no file to
    // play, and the button goes away.
    s.filePath = QString();
    notifier().setState(s);
    test::settle(6, 10);
    EXPECT_EQ(find("playBackData"), nullptr);
    s.filePath = QStringLiteral("/tmp/run.txt");
    // The file held one player's recording: the playback names that player.
    const QString anna = QStringLiteral("2a000000-0000-4000-8000-000000000117");
    s.playerMappings = SharedList<PlayerMapping>{PlayerMapping::unconfirmed(QStringLiteral("POD7")).confirm(QStringLiteral("Anna Berg"), anna)};
    s.summary = std::make_shared<const ImportSummary>(ImportSummary{.playerIds = SharedList<QString>{anna}});
    notifier().setState(s);
    test::settle(6, 10);
    tap(find("playBackData"));
    ASSERT_TRUE(test::waitUntil([&] { return closed; }));
    EXPECT_FALSE(result);
    // Waited for on its own, because the page is pushed after the sheet has closed.
    ASSERT_TRUE(test::waitUntil([&] { return !navigation.extras.empty(); }));
    ASSERT_EQ(navigation.extras.size(), 1u);
    EXPECT_EQ(navigation.extras[0].location, "/sessions/playback");
    // The pointer form of any_cast gives null for another type, where the value form would throw,
    // so a wrong payload ends as a plain assertion.
    const auto* extra = std::any_cast<std::map<QString, std::any>>(&navigation.extras[0].extra);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(std::any_cast<QString>(extra->at("filePath")), "/tmp/run.txt");
    // The sheet was given only the session's id, so this name has to come from the session row
    // inserted in SetUp.
    EXPECT_EQ(std::any_cast<QString>(extra->at("sessionName")), "Tuesday");
    // Checked before at(), which throws when the key is absent.
    ASSERT_TRUE(extra->count("playerName"));
    EXPECT_EQ(std::any_cast<QString>(extra->at("playerName")), "Anna Berg");
    EXPECT_EQ(std::any_cast<QString>(extra->at("sessionId")), iq(sessionA));
}

// The guide: both download controls save the same sample once into the export folder, never
// over another file of that name; Python's csv reads it back.
TEST_F(ImportSheetTest, FormatGuideSavesTheSample) {
    spawn(GPSFormatHelpPage::show(window->get()), "test.guide");
    GPSFormatHelpPage* page = nullptr;
    // The lambda also stores the page it finds, so page is set once the wait succeeds.
    ASSERT_TRUE(test::waitUntil([&] { return (page = window->get()->findChild<GPSFormatHelpPage*>()) != nullptr; }));
    test::settle(20, 10);
    window->snapshotBothSizes("gps_format_guide");
    const QString folder = docs.path() + QStringLiteral("/Korvane Exports");
    QDir().mkpath(folder);
    // Takes the plain name before the download, which forces the sample to the next free one,
    // "(2)".
    QFile other(folder + QStringLiteral("/gps_sample_data.csv"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("mine");
    // Closing writes the four bytes to disk, so the later check reads what was there before the
    // download.
    other.close();
    tap(page->appBarDownload());
    const QString expected = folder + QStringLiteral("/gps_sample_data (2).csv");
    EXPECT_EQ(snack(), QStringLiteral("Sample CSV downloaded to: ") + expected);
    tap(page->bottomDownload());
    // The second control reports the same path and must not write a "(3)"; the count of two files
    // below confirms it.
    EXPECT_EQ(snack(), QStringLiteral("Sample CSV downloaded to: ") + expected);
    QFile mine(folder + QStringLiteral("/gps_sample_data.csv"));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "mine");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
    QProcess python;
    // Prints the number of rows, the set of row widths, whether the text ends in a line break, and
    // one cell. The expected line means six rows, all nine fields wide, no final line break, and
    // 1100.5 in the fifth field of the third row. Opening with newline='' keeps Python from
    // changing the line ends.
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import csv,sys\nt=open(sys.argv[1],newline='').read()\n"
                                                                                  "r=list(csv.reader(t.splitlines()))\n"
                                                                                  "print(len(r), set(len(x) for x in r), t.endswith('\\n'), r[2][4])"),
                                             expected});
    // Also fails when python3 can't be started, so this test needs it on the path.
    ASSERT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), "6 {9} False 1100.5");
    QPointer<GPSFormatHelpPage> guide(page);
    tap(page->backButton());
    // Going back may delete the page or only close its route, so either ends the wait. The null
    // check comes first because the route is looked up through the page.
    ASSERT_TRUE(test::waitUntil([&] { return !guide || !OverlayRoute::of(guide) || OverlayRoute::of(guide)->isClosed(); }));
}

} // namespace
} // namespace kv
