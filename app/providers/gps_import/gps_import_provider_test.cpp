/*
 * Exercises the GPS import end to end against a local backend, from the choice of a file to the
 * stored rows, and reads the results back with admin queries. The fixture seeds one session with
 * its players and pods, then subscribes to the import state so that a test can check the order of
 * statuses as well as the final one. Most tests write a small file to a temporary folder, pass it
 * through choose(), call importData() and compare both the notifier's state and the database. The
 * notifier keeps its state between calls, so a test that picks a new file normally resets it
 * first. Date, sport and name parsing is checked separately, without a backend.
 */
#include "app/providers/gps_import/gps_import_provider.h"

#include "app/providers/auth_providers.h"
#include "app/providers/gps_import/mappable_players_provider.h"
#include "app/providers/gps_import/new_session_import.h"
#include "app/providers/preferences_provider.h"
#include "app/services/gps_import_execution.h"
#include "app/models/gps_import_session_meta.h"
#include "app/services/service_test_support.h"
#include "platform/storage/preferences_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QCoroTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>

namespace kv {
namespace {

using namespace devserver::test;

const std::string impPlayerChris = "2a000000-0000-4000-8000-0000000000c3";
const std::string impGeneric = "2c000000-0000-4000-8000-0000000000c1";
const std::string impPodB = "4b000000-0000-4000-8000-00000000000b";

// The values are picked to trigger rules. Anna's 9.0 beats her stored best of 8.0, while Chris's
// 13.0 lies above the 12 m/s limit and gets flagged. Chris's name is padded and in lower case, so
// it matches the roster only if blanks and case are ignored. Changing a number here changes the
// expected warnings, percentages and bests in several tests.
const char* const kImpStatsFile = "Player Display Name,Session Date,Total Time,Total Distance,Max Speed\n"
                                  "Anna Berg,2026-03-03,1:00:00,6000,9.0\n"
                                  " chris doe ,2026-03-03,45:00,5000,13.0\n";

QString q(const std::string& s) { return QString::fromStdString(s); }

// A pod's own log: thirty seconds at a steady 6 m/s heading north.
QByteArray impPodLog() {
    QByteArray text = "# pod log\n";
    for (int i = 0; i < 300; ++i) {
        // Seconds are counted in tenths to avoid rounding: i = 0 gives 100 and prints 10.0, i =
        // 105 gives 205 and prints 20.5, and i = 299 gives 399 and prints 39.9. The log thus never
        // crosses a minute. Each step adds 0.0000054 degrees of latitude, about 0.6 m in 0.1 s,
        // which agrees with the 6.00 in the speed column.
        const int tenths = 100 + i;
        text += QStringLiteral("$06:53:%1.%2,0.10,0.20,1.00,%3,27.776000,6.00*\n")
                    .arg(tenths / 10, 2, 10, QLatin1Char('0'))
                    .arg(tenths % 10)
                    .arg(-26.092 + 0.0000054 * i, 0, 'f', 7)
                    .toUtf8();
    }
    return text;
}

// The import holder over the local backend: a coach with a team of two named players (Anna wears
// a pod in the session, Chris does not, Anna's best is 8 m/s) and one generic player.
class GPSImportTest : public test::ServiceBackendTest {
protected:
    // Teams, players, pods and the session go in before the rows that link them, so a link refers
    // to ids that already exist. The subscription comes last, after the preferences store is
    // replaced and the user is set, so the import notifier is first used with both in place.
    void SetUp() override {
        ServiceBackendTest::SetUp();
        insertRow("teams", {{"id", teamA}, {"name", "Hawks"}, {"coach_user_id", coachA}});
        insertRow("players", {{"id", playerA1}, {"first_name", "Anna"}, {"last_name", "Berg"}, {"coach_id", coachA}, {"is_managed", true},
                              {"personal_max_speed_ms", 8.0}});
        insertRow("players", {{"id", impPlayerChris}, {"first_name", "Chris"}, {"last_name", "Doe"}, {"coach_id", coachA},
                              {"is_managed", true}});
        insertRow("players", {{"id", impGeneric}, {"first_name", "Player"}, {"last_name", "1"}, {"is_generic", true},
                              {"is_managed", true}});
        insertRow("team_players", {{"team_id", teamA}, {"player_id", playerA1}});
        insertRow("team_players", {{"team_id", teamA}, {"player_id", impPlayerChris}});
        insertRow("pod", {{"id", podA}, {"name", "Pod 1"}, {"coach_user_id", coachA}});
        insertRow("pod", {{"id", impPodB}, {"name", "Pod 2"}, {"coach_user_id", coachA}});
        insertRow("sessions", {{"id", sessionA}, {"name", "Tuesday"}, {"user_id", coachA},
                               {"date", "2026-03-03T09:00:00Z"}});
        insertRow("player_pod_assignments", {{"session_id", sessionA}, {"player_id", playerA1}, {"pod_id", podA},
                                             {"assigned_at", "2026-03-03T08:00:00Z"}});
        // The container gets the in-memory store held by the fixture, which keeps a test from
        // reading or writing real preferences.
        container.overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>(
                                                             [store = prefs](Ref&) { return store; }));
        // The signed-in user has the id of the coach who owns the seeded team, players, pods and
        // session.
        UserModel user;
        user.id = q(coachA);
        container.notifier(userStateProvider).set(user);
        watch = container.listen(gPSImportProvider, [this](const ImportState& s) {
            // Status and progress are pushed together, so equal indexes describe the same state
            // change. The check that progress only rises depends on this: it finds the first
            // importing status and uses its index in progress. takeStatuses() empties only the
            // status list, so a test that calls it can no longer pair the two.
            statuses.push_back(s.status);
            progress.push_back(s.progress);
            if (onChange) onChange(s);
        });
    }
    // The listener captures this and writes to members declared after the container, which are
    // therefore destroyed before it. Closing the subscription first means no late state change can
    // reach them.
    void TearDown() override {
        watch.close();
        ServiceBackendTest::TearDown();
    }

    GPSImportNotifier& notifier() { return container.notifier(gPSImportProvider); }
    ImportState state() { return container.read(gPSImportProvider); }
    // The file object goes out of scope on return, which flushes and closes it, so the content is
    // on disk before the import reads the path. An existing file of the same name is overwritten.
    QString file(const QString& name, const QByteArray& text) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    // Resets before choosing the provider, since the reset would otherwise discard that choice.
    // When it returns, the file has been read and the state is at the mapping, at the split choice
    // or failed.
    void choose(GPSProvider provider, const QString& name, const QByteArray& text) {
        notifier().reset();
        notifier().selectProvider(provider);
        const QString path = file(name, text);
        run(notifier().fileSelected(name, path, text.size()));
    }
    Json sessionRows() {
        return adminRows("session_data", "id player_id pod_id source_filename max_speed_ms personal_max_percentage "
                                         "detailed_metrics",
                         {{"session_id", {{"_eq", sessionA}}}});
    }
    // The statuses seen since the last call, without repeats.
    std::vector<ImportStatus> takeStatuses() {
        // Only neighbouring repeats are merged, because one status is often published several
        // times as progress moves. A status that comes back later is kept: mapping, validating,
        // mapping stays three entries.
        std::vector<ImportStatus> out;
        for (ImportStatus s : statuses)
            if (out.empty() || out.back() != s) out.push_back(s);
        statuses.clear();
        return out;
    }

    std::shared_ptr<InMemoryPreferencesStore> prefs = std::make_shared<InMemoryPreferencesStore>();
    ProviderContainer container;
    ProviderSubscription watch;
    QTemporaryDir dir;
    std::vector<ImportStatus> statuses;
    std::vector<double> progress;
    // Called inside the state notification, after the status and progress are recorded. A test can
    // use it to act in the middle of a running import; when empty it is skipped.
    std::function<void(const ImportState&)> onChange;
};

using S = ImportStatus;

} // namespace

// Lets failed comparisons print status names. It stands outside the unnamed namespace because the
// test library finds it by argument-dependent lookup, which searches the namespace of the type and
// does not look into unnamed ones.
void PrintTo(ImportStatus s, std::ostream* os) { *os << toString(s).toStdString(); }

namespace {

TEST_F(GPSImportTest, StateTransitions) {
    // An absent text and an empty one are different cases: the first leaves no file at the path
    // and gives "File not found", the second writes a file of zero bytes and gives "CSV file is
    // empty". An empty firstError means that the errors are not checked.
    struct Case {
        const char* name;
        std::optional<GPSProvider> provider;
        std::optional<QByteArray> text; // none: no file at the path
        std::vector<ImportStatus> afterFile;
        QString firstError;
        bool canImport;
    };
    // A readable file passes through mapping twice, because validation runs after the first
    // mapping and then returns to it. Reaching the mapping does not make a file importable: the
    // header-only file has no rows and the last case has no provider, and both end with canImport
    // false. The Catapult entry is used again below as cases[5], so inserting a case before it
    // shifts that index.
    const std::vector<Case> cases = {
        {"mapped STATSports file", GPSProvider::statSports, kImpStatsFile,
         {S::parsingFile, S::mappingPlayers, S::validating, S::mappingPlayers}, {}, true},
        {"missing file", GPSProvider::statSports, std::nullopt, {S::parsingFile, S::failed}, "File not found", false},
        {"empty CSV", GPSProvider::statSports, QByteArray(), {S::parsingFile, S::failed}, "CSV file is empty", false},
        {"missing columns", GPSProvider::statSports, "Player Display Name,Total Time\nAnna Berg,1:00:00\n",
         {S::parsingFile, S::failed},
         "Missing required STATSports columns:\n• Session Date\n• Total Distance\n\n💡 Ensure you export from "
         "STATSports APEX\nwith the standard metrics template.",
         false},
        {"header only", GPSProvider::statSports, "Player Display Name,Session Date,Total Time,Total Distance\n",
         {S::parsingFile, S::mappingPlayers, S::validating, S::mappingPlayers}, {}, false},
        {"Catapult file with splits", GPSProvider::catapult,
         "Date,Player Name,Duration,Distance (metres),Split Name\n2026-03-03,Anna Berg,01:00:00,6000,Full Session\n"
         "2026-03-03,Anna Berg,00:20:00,2000,Drill 1\n",
         {S::parsingFile, S::selectingSplit}, {}, false},
        {"pod file without data lines", GPSProvider::korvane, "# header\ntimestamp,ax\n\n",
         {S::parsingFile, S::failed},
         "No valid data lines found\n\n💡 Expected format:\n$HH:MM:SS.mmm,ax,ay,az,lat,lon,vel*\n\nExample:\n"
         "$06:53:10.100,0.436,0.925,0.003,-26.092,27.776,0.09*",
         false},
        {"no source chosen (summary reader)", std::nullopt,
         "Name,Player Display Name,Total Time,Distance Total\nAnna,Anna Berg,3600,6000\n",
         {S::parsingFile, S::mappingPlayers, S::validating, S::mappingPlayers}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notifier().reset();
        if (c.provider) notifier().selectProvider(*c.provider);
        const QString name = QStringLiteral("case.csv");
        // All cases share one file name. Without the removal, the missing-file case would find the
        // file written by the case before it.
        QFile::remove(dir.filePath(name));
        const QString path = c.text ? file(name, *c.text) : dir.filePath(name);
        // Drops the statuses caused by the reset and the provider choice, so the comparison covers
        // the file selection alone.
        takeStatuses();
        run(notifier().fileSelected(name, path, c.text ? c.text->size() : 0));
        EXPECT_EQ(takeStatuses(), c.afterFile);
        if (!c.firstError.isEmpty()) {
            ASSERT_FALSE(state().errors.empty());
            EXPECT_EQ(state().errors[0].message.toStdString(), c.firstError.toStdString());
            EXPECT_TRUE(state().errors[0].isFileError);
        }
        EXPECT_EQ(state().canImport(), c.canImport);
    }

    // The split step, then the import to the end.
    choose(GPSProvider::catapult, QStringLiteral("splits.csv"), *cases[5].text);
    // The file holds both a full session and a drill for Anna, so nothing can be imported until
    // one split is chosen.
    EXPECT_FALSE(state().canImport());
    notifier().selectSplit(QStringLiteral("Full Session"));
    // selectSplit() returns nothing to wait for, so a short sleep hands control to the event loop
    // and lets the work it started reach the mapping again.
    run(QCoro::sleepFor(std::chrono::milliseconds(1)));
    EXPECT_EQ(state().status, S::mappingPlayers);
    EXPECT_TRUE(state().canImport());
    choose(GPSProvider::statSports, QStringLiteral("stats.csv"), kImpStatsFile);
    takeStatuses();
    run(notifier().importData(q(sessionA)));
    // The session holds no rows from this file yet, so the check for existing data leads straight
    // to the import, with no confirmation between them.
    EXPECT_EQ(takeStatuses(), (std::vector<ImportStatus>{S::checkingExistingData, S::importing, S::completed}));
}

TEST_F(GPSImportTest, MappingByNameThenGenericPlayers) {
    auto named = [](const char* id, const char* first, const char* last, bool generic = false) {
        PlayerModel p;
        p.id = QString::fromLatin1(id);
        p.first_name = QString::fromLatin1(first);
        p.last_name = QString::fromLatin1(last);
        p.is_generic = generic;
        p.is_managed = true;
        return p;
    };
    // One named and two generic players face four imported names, so the last name finds nobody.
    // The order matters too, since generic players are handed out in the order of this list.
    const std::vector<PlayerModel> players = {named("a", "Anna", "Berg"), named("g1", "Player", "1", true),
                                              named("g2", "Player", "2", true)};
    const std::vector<PlayerMapping> in = {PlayerMapping::unconfirmed(QStringLiteral("ANNA BERG")),
                                           PlayerMapping::unconfirmed(QStringLiteral("anna berg")),
                                           PlayerMapping::unconfirmed(QStringLiteral("Anna")),
                                           PlayerMapping::unconfirmed(QStringLiteral("Zed"))};
    const std::vector<PlayerMapping> out = GPSImportNotifier::assignMappings(in, players);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].playerId, QStringLiteral("a"));  // whole name, any case
    EXPECT_EQ(out[1].playerId, QStringLiteral("g1")); // Anna is taken: the next generic player
    EXPECT_EQ(out[2].playerId, QStringLiteral("g2")); // a first name alone does not match
    EXPECT_FALSE(out[3].isConfirmed);                 // nobody left

    // Against the backend: both file players match the roster by name.
    choose(GPSProvider::statSports, QStringLiteral("stats.csv"), kImpStatsFile);
    ASSERT_EQ(state().playerMappings.size(), 2u);
    EXPECT_EQ(state().playerMappings[0].playerId, q(playerA1));
    // The surrounding blanks are removed but the file's lower case stays: the imported name is
    // what the file says, while the match itself ignores case.
    EXPECT_EQ(state().playerMappings[1].importedName, QStringLiteral("chris doe"));
    EXPECT_EQ(state().playerMappings[1].playerId, q(impPlayerChris));
    // Only the preview's top speed is remarked on.
    ASSERT_EQ(state().warnings.size(), 1u);
    // Rows are counted from 1 without the header, so Chris's 13.0 m/s in the second data line is
    // reported as row 2.
    EXPECT_EQ(state().warnings[0],
              ImportWarning(QStringLiteral("Max speed >12 m/s detected in row 2"), 2, QStringLiteral("Max Speed")));
}

TEST_F(GPSImportTest, ImportStoresRowsPodsBestsAndLogs) {
    choose(GPSProvider::statSports, QStringLiteral("stats.csv"), kImpStatsFile);
    run(notifier().importData(q(sessionA)));
    ASSERT_EQ(state().status, S::completed) << (state().errors.empty() ? "" : state().errors[0].message.toStdString());
    EXPECT_EQ(state().successfulRows, 2);
    EXPECT_EQ(state().failedRows, 0);
    ASSERT_TRUE(state().summary);
    EXPECT_EQ(state().summary->implausibleTopSpeedCount, 1);
    // Anna's 9.0 m/s beats her stored 8.0 and counts. Chris has no stored best, so a plausible
    // speed could have been his first, but his 13.0 is flagged and is left out.
    EXPECT_EQ(state().summary->newPersonalBestCount, 1);

    // Progress only rises, and ends at 1.
    EXPECT_TRUE(std::is_sorted(progress.begin() + int(std::find(statuses.begin(), statuses.end(), S::importing) -
                                                       statuses.begin()),
                               progress.end()));
    EXPECT_DOUBLE_EQ(state().progress, 1.0);

    const Json rows = sessionRows();
    ASSERT_EQ(rows.size(), 2u);
    // The query asks for no order, so rows are told apart by player id and not by position.
    for (const Json& r : rows) {
        EXPECT_EQ(r["source_filename"], "stats.csv");
        if (r["player_id"] == playerA1) {
            EXPECT_EQ(r["pod_id"], podA);
            // The percentage is measured against the best before this import: 9.0 / 8.0 × 100 =
            // 112.5. Had the new best been written first and then used, the result would be 100.
            EXPECT_DOUBLE_EQ(r["personal_max_percentage"].get<double>(), 112.5);
        } else {
            EXPECT_EQ(r["player_id"], impPlayerChris);
            EXPECT_TRUE(r["pod_id"].is_null());
            // A flagged speed does not reject the row. It is stored with the mark in its detailed
            // metrics, and is only kept out of the personal bests.
            EXPECT_EQ(r["detailed_metrics"]["max_speed_flagged"], true);
        }
    }
    // Chris wears no pod (after the preview's remark on his top speed).
    ASSERT_EQ(state().warnings.size(), 2u);
    EXPECT_EQ(state().warnings[1].message,
              QStringLiteral("Players without pod assignments:\n• chris doe\n\n\u26A0\uFE0F GPS data will be imported "
                             "but not linked to pods.\nAssign pods in the Pods tab for proper tracking."));
    // The new best is dated with the session, not with the import; the flagged speed is no best.
    const Json anna = adminRow("players", playerA1, "personal_max_speed_ms last_max_speed_date");
    EXPECT_DOUBLE_EQ(anna["personal_max_speed_ms"].get<double>(), 9.0);
    // Both sides are parsed before they are compared, so a different spelling of the same instant
    // by the backend does not fail the test.
    EXPECT_EQ(DateTime::parse(q(anna["last_max_speed_date"].get<std::string>())),
              DateTime::parse(QStringLiteral("2026-03-03T09:00:00Z")));
    EXPECT_TRUE(adminRow("players", impPlayerChris, "personal_max_speed_ms")["personal_max_speed_ms"].is_null());
    // Enrolled, linked to the team, one sync log for Anna's pod.
    EXPECT_EQ(adminRows("session_players", "player_id", {{"session_id", {{"_eq", sessionA}}}}).size(), 2u);
    // Both players belong to the same team, yet the session is linked to it once.
    EXPECT_EQ(adminRows("session_teams", "team_id", {{"session_id", {{"_eq", sessionA}}}}).size(), 1u);
    const Json logs = adminRows("pod_sync_log", "pod_id data_points_received data_points_processed errors_count",
                                {{"session_id", {{"_eq", sessionA}}}});
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0]["pod_id"], podA);
    // Received points are counted per pod. Anna's single summary row gives 1; Chris's row has no
    // pod and so produces no log.
    EXPECT_EQ(logs[0]["data_points_received"], 1);
}

TEST_F(GPSImportTest, AFileImportedIntoANewSessionGivesItsDateAndSportAndCompletesIt) {
    // Gives the team a sport that differs from the one in the second file, so the two sources can
    // be told apart: the first file names no sport and takes soccer from the team, the second says
    // rugby and must keep it.
    seed("mutation { update_teams_by_pk(pk_columns: {id: \"" + teamA + "\"}, _set: {sport: \"soccer\"}) { id } }");
    const struct {
        const char* name;
        QByteArray text;
        const char* sessionName;
        DateTime date;
        const char* sport;
    } cases[] = {
        // No sport in the file: the players' team's; the date written year-month-day.
        {"iso.csv", "Player Display Name,Session Date,Session Type,Total Time,Total Distance,HML Distance\n"
                    "Anna Berg,2026-03-03,Training,1:00:00,6000,400\n",
         "Training", DateTime::local(2026, 3, 3), "soccer"},
        {"dmy.csv", "Player Display Name,Session Date,Session Type,Total Time,Total Distance,HML Distance\n"
                    "Anna Berg,05/03/2026,Rugby Training,1:00:00,6000,400\n",
         "Rugby Training", DateTime::local(2026, 3, 5), "rugby"},
    };
    for (const auto& c : cases) {
        const NewSessionImport done = run(importGpsFileIntoNewSession(container, file(QString::fromLatin1(c.name), c.text)));
        ASSERT_TRUE(done.imported) << c.name << ": " << done.problems.join('|').toStdString();
        EXPECT_TRUE(done.problems.isEmpty()) << done.problems.join('|').toStdString();
        // The id is optional and is dereferenced below, so the test stops here when no session was
        // created.
        ASSERT_TRUE(done.sessionId);
        const Json row = adminRow("sessions", done.sessionId->toStdString(), "name date sport activity session_status");
        EXPECT_EQ(row["name"], c.sessionName);
        // The file gives a date without a time, which is taken as local midnight. The expected
        // value is converted to UTC before the comparison, so the test does not depend on the
        // machine's time zone. "05/03/2026" is read day first, as 5 March.
        EXPECT_EQ(DateTime::parse(q(row["date"].get<std::string>())), c.date.toUtc()) << c.name;
        EXPECT_EQ(row["sport"], c.sport) << c.name;
        EXPECT_EQ(row["activity"], "training");
        EXPECT_EQ(row["session_status"], "completed");
        EXPECT_EQ(adminRows("session_data", "id", {{"session_id", {{"_eq", done.sessionId->toStdString()}}}}).size(), 1u);
    }
    // A given name wins over the file's.
    const NewSessionImport named = run(importGpsFileIntoNewSession(container, file(QStringLiteral("named.csv"), cases[0].text),
                                                                   QStringLiteral("Academy")));
    ASSERT_TRUE(named.sessionId);
    EXPECT_EQ(adminRow("sessions", named.sessionId->toStdString(), "name")["name"], "Academy");

    // A file of no known vendor creates nothing.
    const int before = int(adminRows("sessions", "id").size());
    const NewSessionImport refused = run(importGpsFileIntoNewSession(container, file(QStringLiteral("x.csv"), "Name,Value\nA,1\n")));
    EXPECT_FALSE(refused.imported);
    EXPECT_FALSE(refused.sessionId);
    EXPECT_EQ(refused.problems, QStringList{"Unrecognised CSV format. Supported exports: StatSports, PlayerTek and Catapult."});
    EXPECT_EQ(int(adminRows("sessions", "id").size()), before);
}

TEST(GpsImportSessionMeta, NameDateAndSportByVendor) {
    const std::vector<QString> stats = {"Player Display Name", "Session Date", "Session Type"};
    const std::vector<QString> tek = {"Date", "Player Name", "Session Title", "Tags"};
    // The same text can be read differently by vendor: "05/03/2025" is a date for StatSports but
    // gives none for PlayerTek, where the bare day number 45721 gives 5 March 2025. A row shorter
    // than its header counts as having empty cells, and an empty title becomes "Imported session".
    // The sport may come from the title or from the tags, where "Football" becomes soccer.
    const struct {
        GPSProvider provider;
        std::vector<QString> headers, row;
        GpsImportSessionMeta meta;
    } cases[] = {
        {GPSProvider::statSports, stats, {"Ann", "05/03/2025", "Rugby Training"}, {"Rugby Training", DateTime::local(2025, 3, 5), "rugby"}},
        {GPSProvider::statSports, stats, {"Ann", "2025-03-05", " Training "}, {"Training", DateTime::local(2025, 3, 5), std::nullopt}},
        {GPSProvider::statSports, stats, {"Ann", "05/03/2025 10:00", ""}, {"Imported session", std::nullopt, std::nullopt}},
        {GPSProvider::statSports, stats, {"Ann"}, {"Imported session", std::nullopt, std::nullopt}},
        {GPSProvider::statSports, stats, {"Ann", "1/1/300000", "Match"}, {"Match", std::nullopt, std::nullopt}},
        {GPSProvider::playerTek, tek, {"45721", "Ann", "Hockey and rugby", ""}, {"Hockey and rugby", DateTime::local(2025, 3, 5), "rugby"}},
        {GPSProvider::playerTek, tek, {"05/03/2025", "Ann", "", "Football"}, {"Imported session", std::nullopt, "soccer"}},
        {GPSProvider::catapult, tek, {"2025-03-05", "Ann", "Week 3", "U16"}, {"Week 3", DateTime::local(2025, 3, 5), std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(extractGpsImportSessionMeta(c.provider, c.headers, c.row), c.meta) << c.meta.name.toStdString();
    // Covers a month above 12, a zero day, days that the month lacks (31 April, and 29 February in
    // a common year) and years out of range. The last year is the largest 32-bit signed integer,
    // so it parses as a number and must still be refused as a date.
    for (const char* outOfRange : {"1/13/2025", "0/3/2025", "31/04/2025", "29/02/2025", "1/1/300000", "1/1/-300000", "31/12/2147483647"})
        EXPECT_EQ(gpsImportDayMonthYear(QString::fromLatin1(outOfRange)), std::nullopt) << outOfRange;
    // The same day is valid in a leap year, so the check has to follow the calendar and not a
    // fixed length for February.
    EXPECT_EQ(gpsImportDayMonthYear(QStringLiteral("29/02/2024")), DateTime::local(2024, 2, 29));
    EXPECT_EQ(gpsImportIsoDate(QStringLiteral("2025-13-01")), std::nullopt);
}

TEST_F(GPSImportTest, SameFileTwiceAsksAndReplaces) {
    choose(GPSProvider::statSports, QStringLiteral("stats.csv"), kImpStatsFile);
    run(notifier().importData(q(sessionA)));
    ASSERT_EQ(state().status, S::completed);
    // A full copy of the stored rows, ids included, to show later that asking and cancelling
    // changed nothing.
    const Json first = sessionRows();

    // Anna's row carries her pod, Chris's does not: both are found.
    choose(GPSProvider::statSports, QStringLiteral("stats.csv"), kImpStatsFile);
    run(notifier().importData(q(sessionA)));
    // importData() returns while the state waits for an answer. It does not block, and nothing is
    // stored or deleted until confirmResync() is called.
    ASSERT_EQ(state().status, S::confirmingResync);
    ASSERT_TRUE(state().existingDataInfo);
    EXPECT_EQ(state().existingDataInfo->count, 2);

    notifier().cancelResync();
    EXPECT_EQ(state().status, S::mappingPlayers);
    EXPECT_EQ(sessionRows(), first);

    // Cancelling keeps the file and its mapping, so the import can be started again without
    // choosing the file anew, and it asks again.
    run(notifier().importData(q(sessionA)));
    ASSERT_EQ(state().status, S::confirmingResync);
    run(notifier().confirmResync(q(sessionA)));
    ASSERT_EQ(state().status, S::completed);
    EXPECT_TRUE(state().resyncConfirmed);
    const Json second = sessionRows();
    EXPECT_EQ(second.size(), 2u); // replaced, not doubled

    // Another file name in the same session is not a duplicate.
    choose(GPSProvider::statSports, QStringLiteral("other.csv"), kImpStatsFile);
    takeStatuses();
    run(notifier().importData(q(sessionA)));
    // The session already holds rows for both players, but from stats.csv. For this kind of file a
    // different source name means no confirmation.
    EXPECT_EQ(takeStatuses(), (std::vector<ImportStatus>{S::checkingExistingData, S::importing, S::completed}));
}

TEST_F(GPSImportTest, RetryRunsTheFailedImportAgain) {
    // A session that does not exist yet: the one request is refused as a whole.
    const std::string later = "3c000000-0000-4000-8000-00000000000c";
    choose(GPSProvider::statSports, QStringLiteral("stats.csv"), kImpStatsFile);
    run(notifier().importData(q(later)));
    ASSERT_EQ(state().status, S::failed);
    // The general message comes first and the reason for the refusal follows, so at least two
    // errors are expected.
    ASSERT_GE(state().errors.size(), 2u);
    EXPECT_EQ(state().errors[0].message, QStringLiteral("No rows imported successfully"));
    EXPECT_EQ(state().successfulRows, 0);
    // A failed state is not importable through the usual path; retryFailed() is the way on from
    // here.
    EXPECT_FALSE(state().canImport());

    insertRow("sessions", {{"id", later}, {"name", "Later"}, {"user_id", coachA}, {"date", "2026-03-05T09:00:00Z"}});
    run(notifier().retryFailed(q(later)));
    ASSERT_EQ(state().status, S::completed);
    EXPECT_EQ(state().successfulRows, 2);
    // The errors of the first attempt are cleared by a retry that succeeds.
    EXPECT_TRUE(state().errors.empty());

    // A file that could not be read is read again.
    notifier().reset();
    notifier().selectProvider(GPSProvider::statSports);
    const QString path = dir.filePath(QStringLiteral("late.csv"));
    // Nothing has been written at this path yet, so the read fails. The notifier still remembers
    // the path, and the file written next is picked up by the retry, which reads it and then
    // imports it in one call.
    run(notifier().fileSelected(QStringLiteral("late.csv"), path, 0));
    ASSERT_EQ(state().status, S::failed);
    file(QStringLiteral("late.csv"), kImpStatsFile);
    run(notifier().retryFailed(q(sessionA)));
    EXPECT_EQ(state().status, S::completed);
    EXPECT_EQ(sessionRows().size(), 2u);
}

TEST_F(GPSImportTest, CancelBeforeTheSaveLeavesTheStoreUnchanged) {
    // The two values are counts of prepared rows: 0 cancels before any row is ready, 2 after both
    // are ready but before they are sent to the backend.
    for (int64_t at : {int64_t(0), int64_t(2)}) {
        SCOPED_TRACE(at);
        choose(GPSProvider::statSports, QStringLiteral("stats.csv"), kImpStatsFile);
        // Cancel while the file is parsed, or after the second row was prepared.
        onChange = [this, at](const ImportState& s) {
            // The cancel is issued from inside a state notification, while importData() is still
            // running. Requiring some progress skips an importing state published at zero, so with
            // 0 the cancel falls after work has begun.
            if (s.status == S::importing && s.processedRows == at && s.progress > 0) notifier().cancelImport();
        };
        run(notifier().importData(q(sessionA)));
        // Without this the hook would also cancel the last import of the test, which has to
        // complete.
        onChange = nullptr;
        EXPECT_EQ(state().status, S::mappingPlayers);
        ASSERT_FALSE(state().warnings.empty());
        // The note is appended after the existing warnings, here the one about the top speed, so
        // it is looked for at the end of the list.
        EXPECT_EQ(state().warnings.items().back().message, QStringLiteral("The import was cancelled; nothing was saved."));
        EXPECT_TRUE(sessionRows().empty());
        EXPECT_TRUE(adminRows("pod_sync_log", "id").empty());
        EXPECT_FALSE(notifier().isImporting());
    }
    // The same state imports when asked again.
    run(notifier().importData(q(sessionA)));
    EXPECT_EQ(state().status, S::completed);
}

TEST_F(GPSImportTest, RowsWithoutPlayerOrWithImpossibleValuesAreRefused) {
    // The second row has no player (no mapping, empty id); the third has a negative distance.
    choose(GPSProvider::statSports, QStringLiteral("bad.csv"),
           "Player Display Name,Session Date,Total Time,Total Distance,Max Speed\n"
           "Anna Berg,2026-03-03,1:00:00,6000,7.0\n"
           ",2026-03-03,1:00:00,5000,7.0\n"
           "Chris Doe,2026-03-03,1:00:00,-5,7.0\n");
    // Bad rows do not block the import as a whole. They are refused one by one while it runs, and
    // the valid row is still stored.
    ASSERT_TRUE(state().canImport());
    run(notifier().importData(q(sessionA)));
    ASSERT_EQ(state().status, S::completed);
    EXPECT_EQ(state().successfulRows, 1);
    EXPECT_EQ(state().failedRows, 2);
    ASSERT_EQ(state().errors.size(), 2u);
    EXPECT_EQ(state().errors[0].row, 2);
    EXPECT_EQ(state().errors[1].row, 3);
    EXPECT_EQ(sessionRows().size(), 1u);

    // Every row refused: nothing stored, the file error first.
    choose(GPSProvider::statSports, QStringLiteral("worse.csv"),
           "Player Display Name,Session Date,Total Time,Total Distance\nChris Doe,2026-03-03,1:00:00,-5\n");
    run(notifier().importData(q(sessionA)));
    ASSERT_EQ(state().status, S::failed);
    // The general error comes first and the row's own error second. The new file name differs from
    // bad.csv, so the row stored above causes no resync question.
    ASSERT_EQ(state().errors.size(), 2u);
    EXPECT_EQ(state().errors[0].message, QStringLiteral("No rows imported successfully"));
    EXPECT_EQ(state().errors[1].row, 1);
}

TEST_F(GPSImportTest, PodFileGoesToThePlayerWearingThePod) {
    notifier().reset();
    notifier().selectProvider(GPSProvider::korvane);
    const QByteArray text = impPodLog();
    // A pod nobody wears in the session: the file maps to no player, the import says so and
    // nothing is stored.
    run(notifier().fileSelected(QStringLiteral("POD2.csv"), file(QStringLiteral("POD2.csv"), text), text.size(),
                                q(impPodB)));
    run(notifier().importData(q(sessionA)));
    ASSERT_EQ(state().status, S::failed);
    ASSERT_EQ(state().errors.size(), 1u);
    EXPECT_EQ(state().errors[0].message, noMappedPlayersError(true));
    // Selecting the file succeeded, and the missing wearer shows only at import time, because the
    // pod's player depends on the session passed to importData().
    EXPECT_TRUE(adminRows("session_data", "id", {{"session_id", {{"_eq", sessionA}}}}).empty());

    const QString path = file(QStringLiteral("POD1.csv"), text);
    // The next file is selected straight after the failure, without a reset: the provider choice
    // is kept and the failed state gives way to the new file.
    run(notifier().fileSelected(QStringLiteral("POD1.csv"), path, text.size(), q(podA)));
    ASSERT_EQ(state().status, S::mappingPlayers);
    // The comment line at the top of the log is not counted; the 300 samples are. They are later
    // condensed into a single stored row for the player.
    EXPECT_EQ(state().totalRows, 300);
    run(notifier().importData(q(sessionA)));
    // The row goes to Anna, who wears the pod, and is stored; the pod's sync log counts it.
    ASSERT_EQ(state().status, S::completed) << (state().errors.empty() ? "" : state().errors[0].message.toStdString());
    const Json rows = adminRows("session_data", "player_id pod_id", {{"session_id", {{"_eq", sessionA}}}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["pod_id"], podA);
    const Json logs = adminRows("pod_sync_log", "pod_id errors_count",
                                {{"session_id", {{"_eq", sessionA}}}, {"pod_id", {{"_eq", podA}}}});
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0]["pod_id"], podA);
    EXPECT_EQ(logs[0]["errors_count"], 0);
}

// Replacing a session's data with one player's pod file replaces only that player's rows; a file
// that maps to no player of the session replaces nothing and says why.
TEST_F(GPSImportTest, ReplacingWithOnePlayersFileKeepsTheOtherPlayersRows) {
    const std::string dee = "2a000000-0000-4000-8000-0000000000d4";
    insertRow("players", {{"id", dee}, {"first_name", "Dee"}, {"last_name", "Dunn"}, {"coach_id", coachA}, {"is_managed", true}});
    // Dee wears the second pod, so the session has another pod wearer whose row must survive when
    // only the first pod's file is imported.
    insertRow("player_pod_assignments", {{"session_id", sessionA}, {"player_id", dee}, {"pod_id", impPodB},
                                         {"assigned_at", "2026-03-03T08:00:00Z"}});
    // Anna (pod 1), Chris and Dee (pod 2) have rows, each with a top speed.
    const std::vector<std::pair<std::string, double>> earlier = {{playerA1, 7.5}, {impPlayerChris, 8.1}, {dee, 8.4}};
    for (const auto& [player, speed] : earlier)
        insertRow("session_data", {{"session_id", sessionA}, {"player_id", player}, {"max_speed_ms", speed},
                                   {"total_distance_m", 5000}, {"source_filename", "earlier.csv"}});
    const QByteArray text = impPodLog();
    // Keys the rows by player, so that each player's row can be compared before and after. If a
    // player had several rows, the last one read would be kept.
    auto rowsByPlayer = [this] {
        std::map<std::string, Json> out;
        for (const Json& r : sessionRows()) out[r["player_id"].get<std::string>()] = r;
        return out;
    };

    struct Case {
        const char* what;
        std::optional<std::string> pod; // the pod that recorded the file
        bool replaces;
    };
    const Case cases[] = {
        {"Anna's pod", podA, true},
        {"a pod assigned to nobody in the session", "4b000000-0000-4000-8000-0000000000ee", false},
        {"a file of no known pod", std::nullopt, false},
    };
    // This pod exists in the database but has no assignment, which separates its case from the
    // last one, where the file names no pod at all.
    insertRow("pod", {{"id", "4b000000-0000-4000-8000-0000000000ee"}, {"name", "Pod 9"}, {"coach_user_id", coachA}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, because the first case replaces Anna's row and the later ones
        // must be compared with that result.
        const std::map<std::string, Json> before = rowsByPlayer();
        notifier().reset();
        notifier().selectProvider(GPSProvider::korvane);
        run(notifier().fileSelected(QStringLiteral("POD.csv"), file(QStringLiteral("POD.csv"), text), text.size(),
                                    c.pod ? std::optional<QString>(q(*c.pod)) : std::nullopt));
        // The file counts as importable even when no player can be found for it; the refusal comes
        // from importData().
        ASSERT_TRUE(state().canImport());
        run(notifier().importData(q(sessionA)));
        if (!c.replaces) {
            // Refused before asking to replace anything, with the reason.
            ASSERT_EQ(state().status, S::failed);
            ASSERT_EQ(state().errors.size(), 1u);
            EXPECT_EQ(state().errors[0].message, noMappedPlayersError(true));
            EXPECT_TRUE(state().errors[0].message.contains(QStringLiteral("no existing data was replaced")));
            EXPECT_EQ(rowsByPlayer(), before);
            continue;
        }
        // Only Anna's row counts as the data the file replaces.
        ASSERT_EQ(state().status, S::confirmingResync);
        // Three rows exist but one is counted. They were stored under earlier.csv, so for a pod
        // file the check does not need the file name to match; it looks at the player the file
        // maps to.
        EXPECT_EQ(state().existingDataInfo->count, 1);
        EXPECT_EQ(state().existingDataInfo->playerIds, std::vector<QString>{q(playerA1)});
        run(notifier().confirmResync(q(sessionA)));
        ASSERT_EQ(state().status, S::completed) << (state().errors.empty() ? "" : state().errors[0].message.toStdString());
        const std::map<std::string, Json> after = rowsByPlayer();
        ASSERT_EQ(after.size(), 3u);
        // Whole rows are compared, ids included, so the other players' rows must be left alone and
        // not deleted and written again with the same values.
        EXPECT_EQ(after.at(impPlayerChris), before.at(impPlayerChris));
        EXPECT_EQ(after.at(dee), before.at(dee));
        // A new id shows that Anna's row was deleted and inserted again, not updated in place. The
        // earlier row had no pod; the new one carries the pod that recorded the file.
        EXPECT_NE(after.at(playerA1)["id"], before.at(playerA1)["id"]);
        EXPECT_EQ(after.at(playerA1)["pod_id"], podA);
        // The top speed is the player's, by name.
        ASSERT_TRUE(state().summary);
        EXPECT_EQ(state().summary->topSpeedPlayerName, QStringLiteral("Anna Berg"));
    }
}

} // namespace
} // namespace kv
