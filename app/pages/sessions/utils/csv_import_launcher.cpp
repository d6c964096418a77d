/*
 * Turns a picked vendor export into a new session and leads the user through the import into it.
 * The launch is one coroutine: choose a file, read and split it on a worker, recognise the vendor
 * from the header, have the import notifier parse the file, create the session, then show the
 * import sheet. The refusals up to parsing come before the session is created, so a bad file
 * leaves none behind. The page is watched through a QPointer because it can be gone after a wait,
 * and nothing is shown on it without a check.
 */
#include "app/pages/sessions/utils/csv_import_launcher.h"
#include "app/components/kv_desktop.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_form_dialog.h"
#include "app/components/kv_label.h"
#include "app/config/route_paths.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/session_model.h"
#include "app/pages/sessions/sheets/import_gps/import_gps_data_sheet.h"
#include "app/providers/gps_import/gps_import_provider.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/providers/sessions/session_selection_providers.h"
#include "app/models/gps_import_session_meta.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/clock.h"
#include "platform/base/csv_reader.h"
#include "platform/base/exception_text.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace kv {

namespace {

// Closes the subscription that keeps the import state alive on every way out of the launch.
struct LaunchHold {
    ProviderSubscription subscription;
    ~LaunchHold() { subscription.close(); }
};

QCoro::Task<bool> askKeepEmptySession(const QWidget* context, QString name) {
    KvConfirmQuestion question{.title = QStringLiteral("Keep the empty session?"),
                               .text = QStringLiteral("Nothing was imported into \"") + name +
                                       QStringLiteral("\". Keep the new session without data, or delete it?"),
                               .confirm = QStringLiteral("Delete"),
                               .objectName = QStringLiteral("keepImportedSession"),
                               .cancel = QStringLiteral("Keep"),
                               .width = 440};
    const std::shared_ptr<KvDesktop> desktop = desktopFor(context);
    auto asked = desktop->confirm(context, std::move(question));
    // Delete is the confirming answer, so the result is turned round: any other answer counts as
    // keep.
    const bool remove = co_await std::move(asked);
    co_return !remove;
}

} // namespace

CsvImportRead readCsvImportFile(const QString& path) {
    CsvImportRead out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.failure = file.errorString();
        return out;
    }
    // Checked before readAll, so an oversized file is not loaded into memory.
    if (const auto tooLarge = ImportGPSDataSheet::fileSizeError(file.size())) {
        out.failure = tooLarge->message;
        return out;
    }
    QByteArray bytes = file.readAll();
    // Checked on the raw bytes, because QString::fromStdString below would replace invalid
    // sequences without reporting them.
    if (!CsvReader::isUtf8(std::string_view(bytes.constData(), size_t(bytes.size())))) {
        out.failure = QStringLiteral("The file is not UTF-8 text.");
        return out;
    }
    // CR LF has to go first: replacing single CRs first would turn "a\r\nb" into two line ends
    // with an empty line between. The whole file is covered, so line ends inside quoted cells
    // change too.
    bytes.replace("\r\n", "\n");
    bytes.replace('\r', '\n');
    for (const std::vector<std::string>& record : readCsvRecords(std::string_view(bytes.constData(), size_t(bytes.size())))) {
        std::vector<QString> row;
        row.reserve(record.size());
        for (const std::string& cell : record) row.push_back(QString::fromStdString(cell));
        out.rows.push_back(std::move(row));
    }
    return out;
}

QCoro::Task<void> launchCsvImportWithNewSession(const QWidget* context, ProviderContainer& container, KvNavigator& navigation) {
    // The container and the navigator are used after several waits, so both must outlive the
    // coroutine; only the page is guarded.
    QPointer<const QWidget> page(context);
    ProviderContainer* c = &container;
    std::optional<QString> picked;
    try {
        const std::shared_ptr<KvDesktop> desktop = desktopOf(*c);
        auto choose = desktop->chooseOpenFile(QStringLiteral("Select GPS export"), {QStringLiteral("csv"), QStringLiteral("txt")});
        picked = co_await std::move(choose);
    } catch (const std::exception& e) {
        if (page) StandardSnackbar::show(page, QStringLiteral("Could not read the file: ") + exceptionText(e));
        co_return;
    }
    // Choosing no file ends the launch without a message.
    if (!picked || !page) co_return;
    const QFileInfo info(*picked);
    const QString path = info.absoluteFilePath();

    // The lambda holds its own copy of the path, since it runs on another thread.
    QFuture<CsvImportRead> reading = QtConcurrent::run([path] { return readCsvImportFile(path); });
    const CsvImportRead read = co_await reading;
    if (!page) co_return;
    if (read.failure) {
        StandardSnackbar::show(page, QStringLiteral("Could not read the file: ") + *read.failure);
        co_return;
    }
    // Row 0 is the header and row 1 feeds the session's name, date and sport below, so two rows
    // are the least this needs. An empty file ends here too.
    if (read.rows.size() < 2) {
        StandardSnackbar::show(page, QStringLiteral("The file has no data rows to import."));
        co_return;
    }
    std::vector<QString> headers;
    for (const QString& h : read.rows[0]) headers.push_back(h.trimmed());
    const std::optional<GPSProvider> vendor = detectGpsProviderFromHeaders(headers);
    if (!vendor || *vendor == GPSProvider::korvane) {
        StandardSnackbar::show(page, QStringLiteral("Unrecognised CSV format. Supported exports: StatSports, PlayerTek and Catapult."));
        co_return;
    }

    // Held from before the reset to the end of the coroutine, so the import state set here lasts
    // through the waits, the sheet's included.
    LaunchHold hold{c->listen(gPSImportProvider, [](const ImportState&) {})};
    GPSImportNotifier& import = c->notifier(gPSImportProvider);
    import.reset();
    import.selectProvider(*vendor);
    auto parsing = import.fileSelected(info.fileName(), path, info.size());
    co_await std::move(parsing);
    // A parse failure is read from the state the notifier leaves, not from an exception.
    const ImportState parsed = c->read(gPSImportProvider);
    if (parsed.status == ImportStatus::failed) {
        const auto& errors = parsed.errors.items();
        if (page) StandardSnackbar::show(page, errors.empty() ? QStringLiteral("Could not parse the file.") : errors.front().message);
        co_return;
    }

    const GpsImportSessionMeta meta = extractGpsImportSessionMeta(*vendor, headers, read.rows[1]);
    SessionModel session;
    session.name = meta.name;
    // Without a date in the row the session is dated now, in local time; without a sport it
    // becomes rugby.
    session.date = meta.date.value_or(Clock::instance().now().toLocal());
    session.activity = QStringLiteral("training");
    session.sport = meta.sport.value_or(QStringLiteral("rugby"));
    QString sessionId;
    std::optional<QString> failure;
    try {
        auto adding = c->notifier(createSessionStateProvider).addSession(session);
        sessionId = co_await std::move(adding);
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    if (!page) co_return;
    if (failure) {
        StandardSnackbar::show(page, QStringLiteral("Could not create session: ") + *failure);
        co_return;
    }

    auto sheet = ImportGPSDataSheet::show(page, *c, sessionId, &navigation);
    const std::optional<bool> imported = co_await std::move(sheet);
    // False and no answer are treated alike: nothing was imported.
    if (imported.value_or(false)) {
        auto refreshing = c->notifier(sessionProvider).refresh();
        co_await std::move(refreshing);
        // The page can go away during the refresh, so it is checked again before the details open.
        if (page) navigation.push(paths::sessionDetails(sessionId));
        co_return;
    }
    if (!page) co_return;
    // Nothing came in: the coach decides whether the empty session stays.
    auto asking = askKeepEmptySession(page, meta.name);
    const bool keep = co_await std::move(asking);
    // If the page is gone the session stays as well: it is deleted only after an explicit Delete.
    if (keep || !page) co_return;
    std::optional<QString> deleteFailure;
    try {
        auto removing = deleteSession(c, sessionId);
        co_await std::move(removing);
    } catch (const std::exception& e) {
        deleteFailure = exceptionText(e);
    }
    if (page && deleteFailure) StandardSnackbar::show(page, QStringLiteral("Could not delete session: ") + *deleteFailure);
}

} // namespace kv
