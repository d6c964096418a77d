/*
 * Takes a vendor CSV to a stored, completed session in a fixed order: check the sign-in, peek at
 * the header and first data row, let the import holder parse the file, create the session, write
 * the rows, then complete it. The sign-in, format and parse checks come before the session is
 * created, so a file that fails them leaves no session behind. Every early return adds at least
 * one line to the problems of the result. The import holder belongs to the container, so its state
 * is copied into the result again after each step that may change it.
 */
#include "app/providers/gps_import/new_session_import.h"
#include "app/providers/graphql_client_provider.h"

#include "app/models/session_model.h"
#include "app/models/team_model.h"
#include "app/providers/auth_providers.h"
#include "app/providers/gps_import/gps_import_provider.h"
#include "app/services/gps_data_processing/gps_core_processor.h"
#include "app/models/gps_import_session_meta.h"
#include "app/services/session_context_service.h"
#include "app/services/session_service.h"
#include "platform/base/clock.h"
#include "platform/base/exception_text.h"

#include <QFileInfo>

namespace kv {

namespace {

const QString kNewImportDefaultSport = QStringLiteral("rugby");

// The sport every linked team of the session plays, or none when they differ or none is known.
std::optional<QString> newImportTeamsSport(const SessionModel& session) {
    // Unset until a team with a sport turns up. Teams without one are skipped, not counted as
    // disagreeing, and case and outer spaces are ignored: "Rugby ", none and "rugby" give "rugby",
    // while "rugby" and "football" give none.
    std::optional<QString> shared;
    for (const SessionTeamModel& st : session.session_teams.value_or(std::vector<SessionTeamModel>{})) {
        if (!st.team || !st.team->sport || st.team->sport->trimmed().isEmpty()) continue;
        const QString sport = st.team->sport->trimmed().toLower();
        if (shared && *shared != sport) return std::nullopt;
        shared = sport;
    }
    return shared;
}

Json newImportSessionColumns(const GpsImportSessionMeta& meta, const QString& name, const QString& userId) {
    // The date is stored in UTC, and a file without a date gets the current time.
    Json columns = {{"name", name.toStdString()},
                    {"user_id", userId.toStdString()},
                    {"date", meta.date.value_or(Clock::instance().now()).toUtc().toIso8601String().toStdString()},
                    {"activity", "training"}};
    // The key is left out when the file names no sport; the sport is then settled after the
    // import, from the teams of the stored session.
    if (meta.sport) columns["sport"] = meta.sport->toStdString();
    return columns;
}

} // namespace

QCoro::Task<NewSessionImport> importGpsFileIntoNewSession(ProviderContainer& container, QString path,
                                                           std::optional<QString> sessionName) {
    NewSessionImport out;
    const std::optional<UserModel> user = container.read(userStateProvider);
    if (!user || !user->id || user->id->isEmpty()) {
        out.problems << QStringLiteral("User not authenticated");
        co_return out;
    }
    const QString userId = *user->id;

    // The header and the first data row, read once for the vendor and the session's particulars.
    std::vector<QString> headers, firstRow;
    std::optional<GPSProvider> provider;
    // Detection runs inside the try as well, so an exception from either step becomes a problem in
    // the result instead of leaving the coroutine.
    try {
        const ImportTable table = GPSCoreProcessor::readCsvFile(path, false);
        headers = table.columnNames();
        // A file with a header but no rows leaves firstRow empty, which is refused below.
        if (!table.rows.empty())
            for (const ImportCell& cell : table.rows.front()) firstRow.push_back(QString::fromStdString(importCellText(cell)));
        provider = detectGpsProviderFromHeaders(headers);
    } catch (const std::exception& e) {
        out.problems << QStringLiteral("Could not read the file: ") + exceptionText(e);
        co_return out;
    }
    if (firstRow.empty()) {
        out.problems << QStringLiteral("The file has no data rows to import.");
        co_return out;
    }
    // Being detected is not enough: one provider value is turned away together with undetected
    // files, since this path takes only the exports the message lists.
    if (!provider || *provider == GPSProvider::korvane) {
        out.problems << QStringLiteral("Unrecognised CSV format. Supported exports: StatSports, PlayerTek and Catapult.");
        co_return out;
    }

    // The holder may still carry an earlier import, so it is reset before the provider is chosen
    // and the file handed over.
    GPSImportNotifier& import = container.notifier(gPSImportProvider);
    import.reset();
    import.selectProvider(*provider);
    const QFileInfo info(path);
    const QString fileName = info.fileName(), filePath = info.absoluteFilePath();
    const int64_t size = info.size();
    co_await import.fileSelected(fileName, filePath, size);
    out.state = container.read(gPSImportProvider);
    // There is no one to ask here, so a file that offers several splits is imported with its first
    // one.
    if (out.state.status == ImportStatus::selectingSplit && !out.state.availableSplits.empty()) {
        import.selectSplit(out.state.availableSplits[0]);
        // out.state is a copy, so it must be read again for canImport() to see the chosen split.
        out.state = container.read(gPSImportProvider);
    }
    if (!out.state.canImport()) {
        for (const ImportError& e : out.state.errors) out.problems << e.displayString();
        // Covers a holder that stopped without listing an error, so that a failed result still
        // gives a reason.
        if (out.problems.isEmpty()) out.problems << QStringLiteral("Could not parse the file.");
        co_return out;
    }

    const GpsImportSessionMeta meta = extractGpsImportSessionMeta(*provider, headers, firstRow);
    // A blank name counts as not given; any other is used as it stands, outer spaces included.
    out.sessionName = sessionName && !sessionName->trimmed().isEmpty() ? *sessionName : meta.name;
    SessionService sessions(container.read(graphQLClientProvider));
    Json columns = newImportSessionColumns(meta, out.sessionName, userId);
    try {
        // Stored in the result before any row is written, so the caller knows the session even
        // when the import then fails.
        out.sessionId = co_await sessions.addSession(std::move(columns));
    } catch (const std::exception& e) {
        out.problems << QStringLiteral("Could not create session: ") + exceptionText(e);
        co_return out;
    }

    co_await import.importData(*out.sessionId);
    out.state = container.read(gPSImportProvider);
    if (out.state.status != ImportStatus::completed) {
        for (const ImportError& e : out.state.errors) out.problems << e.displayString();
        if (out.problems.isEmpty()) out.problems << QStringLiteral("The import did not complete.");
        co_return out;
    }
    // Set before the closing steps: if those fail, the result is still imported, with a problem
    // beside it.
    out.imported = true;

    // The data are in: the session is done, and takes its teams' sport when the file named none.
    std::optional<QString> failure;
    try {
        if (!meta.sport) {
            SessionContextService context(container.read(graphQLClientProvider));
            SessionModel stored = co_await context.getSessionWithContext(*out.sessionId);
            // The session is read back whole and only its sport changed before it is sent as an
            // update. Teams that disagree or have no sport lead to the default.
            stored.sport = newImportTeamsSport(stored).value_or(kNewImportDefaultSport);
            co_await sessions.updateSession(stored);
        }
        // Comes last, so a session whose sport could not be saved is not marked completed.
        co_await sessions.updateSessionStatus(*out.sessionId, QStringLiteral("completed"));
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    if (failure) out.problems << QStringLiteral("The rows are stored, but the session could not be completed: ") + *failure;
    co_return out;
}

} // namespace kv
