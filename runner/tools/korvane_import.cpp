// korvane_import: imports a GPS export into a new session of the signed-in coach, through the
// import holder the import sheet drives, against the backend named by KV_BACKEND_URL.
//
//   korvane_import FILE --email E --passwords demo_passwords.json [--name "Session name"]
//
// Until the import sheet exists this is how a coach takes a vendor file in.

#include "app/flavors.h"
#include "app/graphql/client.h"
#include "app/providers/auth_providers.h"
#include "app/providers/gps_import/gps_import_provider.h"
#include "app/services/gps_data_processing/gps_core_processor.h"
#include "app/services/gps_data_processor.h"
#include "app/services/session_service.h"
#include "platform/base/clock.h"
#include "platform/base/exception_text.h"
#include "platform/base/json.h"
#include "platform/cloud/auth_session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace kv {
namespace {

class ImportToolSession final : public AuthSessionSource {
public:
    explicit ImportToolSession(QString token) : token_(std::move(token)) {}
    QCoro::Task<AuthSession> fetchAuthSession(bool) override {
        AuthSession s;
        s.isSignedIn = true;
        s.idToken = token_;
        co_return s;
    }

private:
    QString token_;
};

void importToolSay(const QString& line) {
    QTextStream(stdout) << line << Qt::endl;
}

// The user pool's password sign-in; the ID token, or none.
std::optional<QString> importToolSignIn(const QString& backend, const QString& email, const QString& password) {
    QNetworkAccessManager nam;
    QNetworkRequest req{QUrl(backend + QStringLiteral("/"))};
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-amz-json-1.1"));
    req.setRawHeader("X-Amz-Target", "AWSCognitoIdentityProviderService.InitiateAuth");
    const Json body = {{"AuthFlow", "USER_PASSWORD_AUTH"},
                       {"ClientId", "korvane-app"},
                       {"AuthParameters", {{"USERNAME", email.toStdString()}, {"PASSWORD", password.toStdString()}}}};
    QNetworkReply* reply = nam.post(req, QByteArray::fromStdString(body.dump()));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    const Json answer = Json::parse(reply->readAll().toStdString(), nullptr, false);
    reply->deleteLater();
    if (!answer.is_object() || !answer.contains("AuthenticationResult")) {
        importToolSay(QStringLiteral("Sign-in refused: ") +
                      QString::fromStdString(answer.is_object() ? answer.value("message", std::string("no answer"))
                                                                : std::string("no answer")));
        return std::nullopt;
    }
    return QString::fromStdString(answer["AuthenticationResult"].value("IdToken", std::string()));
}

// The user id in the token's payload.
QString importToolSubject(const QString& token) {
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() < 2) return {};
    const QByteArray payload =
        QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const Json claims = Json::parse(payload.toStdString(), nullptr, false);
    return claims.is_object() ? QString::fromStdString(claims.value("sub", std::string())) : QString();
}

QCoro::Task<int> importToolRun(ProviderContainer* container, QString path, QString sessionName, QString userId) {
    std::optional<GPSProvider> provider;
    try {
        provider = GPSDataProcessor::detectProviderFromHeaders(GPSCoreProcessor::readCsvFile(path, true).columnNames());
    } catch (const std::exception& e) {
        importToolSay(QStringLiteral("Cannot read the file: ") + exceptionText(e));
        co_return 1;
    }
    if (!provider) {
        importToolSay(QStringLiteral("Not a STATSports, Catapult or PlayerTek export."));
        co_return 1;
    }
    GPSImportNotifier& import = container->notifier(gPSImportProvider);
    import.reset();
    import.selectProvider(*provider);
    const QFileInfo info(path);
    const QString fileName = info.fileName();
    const QString filePath = info.absoluteFilePath();
    const int64_t size = info.size();
    co_await import.fileSelected(fileName, filePath, size);
    ImportState s = container->read(gPSImportProvider);
    if (s.status == ImportStatus::selectingSplit && !s.availableSplits.empty()) {
        import.selectSplit(s.availableSplits[0]);
        s = container->read(gPSImportProvider);
    }
    for (const PlayerMapping& m : s.playerMappings)
        importToolSay(QStringLiteral("  %1 -> %2").arg(m.importedName, m.playerName.value_or(QStringLiteral("(not mapped)"))));
    if (!s.canImport()) {
        for (const ImportError& e : s.errors) importToolSay(e.displayString());
        for (const ImportWarning& w : s.warnings) importToolSay(w.displayString());
        importToolSay(QStringLiteral("The file cannot be imported as it is."));
        co_return 1;
    }
    SessionService sessions;
    // Built in a plain function: braced temporaries in coroutine bodies are not safe with GCC 12.
    Json columns = [&] {
        return Json{{"name", sessionName.toStdString()},
                    {"user_id", userId.toStdString()},
                    {"date", Clock::instance().now().toUtc().toIso8601String().toStdString()},
                    {"activity", "Training"}};
    }();
    QString sessionId;
    try {
        sessionId = co_await sessions.addSession(std::move(columns));
    } catch (const std::exception& e) {
        importToolSay(QStringLiteral("Cannot create the session: ") + exceptionText(e));
        co_return 1;
    }
    co_await import.importData(sessionId);
    s = container->read(gPSImportProvider);
    for (const ImportWarning& w : s.warnings) importToolSay(w.displayString());
    for (const ImportError& e : s.errors) importToolSay(e.displayString());
    if (s.status != ImportStatus::completed) {
        importToolSay(QStringLiteral("Import failed (session %1 was created and left empty).").arg(sessionId));
        co_return 1;
    }
    importToolSay(QStringLiteral("Imported %1 row(s) into session \"%2\" (%3); %4 failed, %5 new personal best(s).")
                      .arg(s.successfulRows)
                      .arg(sessionName, sessionId)
                      .arg(s.failedRows)
                      .arg(s.summary ? s.summary->newPersonalBestCount : 0));
    co_return 0;
}

} // namespace
} // namespace kv

int main(int argc, char** argv) {
    using namespace kv;
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString file, email = QStringLiteral("coach@korvane.local"), passwords, name;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--email") && i + 1 < args.size()) email = args[++i];
        else if (a == QLatin1String("--passwords") && i + 1 < args.size()) passwords = args[++i];
        else if (a == QLatin1String("--name") && i + 1 < args.size()) name = args[++i];
        else file = a;
    }
    const QString backend = qEnvironmentVariable("KV_BACKEND_URL");
    if (file.isEmpty() || passwords.isEmpty() || backend.isEmpty()) {
        std::fprintf(stderr, "usage: KV_BACKEND_URL=… korvane_import FILE --passwords demo_passwords.json "
                             "[--email E] [--name NAME]\n");
        return 2;
    }
    QFile pw(passwords);
    if (!pw.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(passwords));
        return 2;
    }
    const Json kept = Json::parse(pw.readAll().toStdString(), nullptr, false);
    if (!kept.is_object() || !kept.contains(email.toStdString()) || !kept[email.toStdString()].is_string()) {
        std::fprintf(stderr, "no password for %s in %s\n", qPrintable(email), qPrintable(passwords));
        return 2;
    }
    const std::optional<QString> token =
        importToolSignIn(backend, email, QString::fromStdString(kept[email.toStdString()].get<std::string>()));
    if (!token || token->isEmpty()) return 1;
    const QString userId = importToolSubject(*token);

    F::setCurrentFlavor(Flavor::dev);
    AuthSessionSource::setInstance(std::make_shared<ImportToolSession>(*token));
    Graph::clearClient();
    ProviderContainer container;
    UserModel user;
    user.id = userId;
    user.email = email;
    container.notifier(userStateProvider).set(user);
    ProviderSubscription watch = container.listen(gPSImportProvider, [](const ImportState&) {});
    if (name.isEmpty()) name = QStringLiteral("Imported ") + QFileInfo(file).fileName();

    int code = 1;
    bool done = false;
    auto wrapper = [](ProviderContainer* c, QString f, QString n, QString u, int* out, bool* finished) -> QCoro::Task<void> {
        *out = co_await importToolRun(c, std::move(f), std::move(n), std::move(u));
        *finished = true;
    };
    QCoro::Task<void> running = wrapper(&container, file, name, userId, &code, &done);
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    watch.close();
    return code;
}
