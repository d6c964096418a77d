// korvane_import: imports a GPS export into a new session of the signed-in coach, through the
// import holder the import sheet drives, against the backend named by KV_BACKEND_URL. The
// session takes the file's name (or --name), date and sport, and is completed once the rows are in.
//
//   korvane_import FILE --email E --passwords demo_passwords.json [--name "Session name"]
//
// Until the import sheet exists this is how a coach takes a vendor file in.

#include "app/flavors.h"
#include "app/graphql/client.h"
#include "app/providers/auth_providers.h"
#include "app/providers/gps_import/gps_import_provider.h"
#include "app/providers/gps_import/new_session_import.h"
#include "platform/base/json.h"
#include "platform/cloud/auth_session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace kv {
namespace {

// Serves one ID token, handed over at construction, as a signed-in session. The argument of
// fetchAuthSession is ignored and the token is never renewed, so the whole import has to finish
// while that token is still valid.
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
    // Qt::endl flushes as well as ending the line, so each message shows as soon as it is said,
    // even if the output goes to a pipe.
    QTextStream(stdout) << line << Qt::endl;
}

// The user pool's password sign-in; the ID token, or none.
std::optional<QString> importToolSignIn(const QString& backend, const QString& email, const QString& password) {
    QNetworkAccessManager nam;
    // The request goes to the backend's root path; the action is chosen by the X-Amz-Target
    // header, not by the URL.
    QNetworkRequest req{QUrl(backend + QStringLiteral("/"))};
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-amz-json-1.1"));
    req.setRawHeader("X-Amz-Target", "AWSCognitoIdentityProviderService.InitiateAuth");
    const Json body = {{"AuthFlow", "USER_PASSWORD_AUTH"},
                       {"ClientId", "korvane-app"},
                       {"AuthParameters", {{"USERNAME", email.toStdString()}, {"PASSWORD", password.toStdString()}}}};
    QNetworkReply* reply = nam.post(req, QByteArray::fromStdString(body.dump()));
    // A local event loop makes the asynchronous post look synchronous. It ends on whichever comes
    // first, the reply finishing or 20 seconds passing. After a timeout with nothing received, the
    // empty body fails to parse and is reported below as "no answer".
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    const Json answer = Json::parse(reply->readAll().toStdString(), nullptr, false);
    reply->deleteLater();
    // A refusal that arrives as a JSON object is shown with its own message; anything that is not
    // an object, or has no message, gives "no answer".
    if (!answer.is_object() || !answer.contains("AuthenticationResult")) {
        importToolSay(QStringLiteral("Sign-in refused: ") +
                      QString::fromStdString(answer.is_object() ? answer.value("message", std::string("no answer"))
                                                                : std::string("no answer")));
        return std::nullopt;
    }
    // An answer without an IdToken gives an empty string rather than nullopt, which is why main
    // checks for both.
    return QString::fromStdString(answer["AuthenticationResult"].value("IdToken", std::string()));
}

// The user id in the token's payload.
QString importToolSubject(const QString& token) {
    // The token's parts are joined by dots and the claims are in the second: "h.p.s" splits into
    // three and p is decoded. Text without a dot gives one part and so an empty id.
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() < 2) return {};
    // Token parts use the URL-safe Base64 alphabet without trailing padding, so both options are
    // needed to read them.
    const QByteArray payload =
        QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const Json claims = Json::parse(payload.toStdString(), nullptr, false);
    return claims.is_object() ? QString::fromStdString(claims.value("sub", std::string())) : QString();
}

// Path and name are taken by value so that the coroutine's frame owns them across suspensions. The
// container is only pointed to and must outlive the task. The result is the process's exit code.
QCoro::Task<int> importToolRun(ProviderContainer* container, QString path, std::optional<QString> sessionName) {
    const NewSessionImport done = co_await importGpsFileIntoNewSession(*container, std::move(path), std::move(sessionName));
    for (const PlayerMapping& m : done.state.playerMappings)
        importToolSay(QStringLiteral("  %1 -> %2").arg(m.importedName, m.playerName.value_or(QStringLiteral("(not mapped)"))));
    for (const ImportWarning& w : done.state.warnings) importToolSay(w.displayString());
    for (const QString& problem : done.problems) importToolSay(problem);
    // A session id without an import means that the session had been created before the failure,
    // so the coach is told which one was left empty. Without an id, nothing was created to name.
    if (!done.imported) {
        if (done.sessionId) importToolSay(QStringLiteral("Import failed (session %1 was created and left empty).").arg(*done.sessionId));
        else importToolSay(QStringLiteral("The file cannot be imported as it is."));
        co_return 1;
    }
    // Reached only after an import, where the session id is taken to be set. A missing summary
    // counts as 0 personal bests.
    importToolSay(QStringLiteral("Imported %1 row(s) into session \"%2\" (%3); %4 failed, %5 new personal best(s).")
                      .arg(done.state.successfulRows)
                      .arg(done.sessionName, *done.sessionId)
                      .arg(done.state.failedRows)
                      .arg(done.state.summary ? done.state.summary->newPersonalBestCount : 0));
    // Problems listed alongside a finished import still give exit code 1, so a script can see 1
    // although rows were written; the printed lines tell the two cases apart.
    co_return done.problems.isEmpty() ? 0 : 1;
}

} // namespace
} // namespace kv

int main(int argc, char** argv) {
    using namespace kv;
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString file, email = QStringLiteral("coach@korvane.local"), passwords, name;
    // Flags and the file may come in any order, because each flag takes the argument after it and
    // what is left is the file. With "a.csv --name Friday", a.csv becomes the file and Friday the
    // name. If several plain arguments are given, the last one wins.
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
    // Malformed text gives a discarded value instead of an exception, and the object check below
    // then rejects it.
    const Json kept = Json::parse(pw.readAll().toStdString(), nullptr, false);
    if (!kept.is_object() || !kept.contains(email.toStdString()) || !kept[email.toStdString()].is_string()) {
        std::fprintf(stderr, "no password for %s in %s\n", qPrintable(email), qPrintable(passwords));
        return 2;
    }
    const std::optional<QString> token =
        importToolSignIn(backend, email, QString::fromStdString(kept[email.toStdString()].get<std::string>()));
    // A refused sign-in has already been reported by importToolSignIn, so nothing more is printed
    // for it here.
    if (!token || token->isEmpty()) return 1;
    const QString userId = importToolSubject(*token);

    F::setCurrentFlavor(Flavor::dev);
    // The session source is installed before the container is used and the import starts, so that
    // requests made from there on find the coach's token.
    AuthSessionSource::setInstance(std::make_shared<ImportToolSession>(*token));
    Graph::clearClient();
    ProviderContainer container;
    UserModel user;
    user.id = userId;
    user.email = email;
    // No sign-in screen runs in this program, so the user state is filled by hand, with the id
    // from the token and the email from the arguments.
    container.notifier(userStateProvider).set(user);
    // The callback does nothing; the subscription is there to be held on the import provider from
    // before the import starts until it has ended.
    ProviderSubscription watch = container.listen(gPSImportProvider, [](const ImportState&) {});

    int code = 1;
    bool done = false;
    // As the lambda has no captures, the coroutine depends only on its own parameters and on
    // main's locals behind the pointers, which live until the loop below has seen done.
    auto wrapper = [](ProviderContainer* c, QString f, std::optional<QString> n, int* out, bool* finished) -> QCoro::Task<void> {
        *out = co_await importToolRun(c, std::move(f), std::move(n));
        *finished = true;
    };
    // An empty name is passed on as no name at all, which lets the session take the file's name
    // instead of a blank one.
    const std::optional<QString> sessionName = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    QCoro::Task<void> running = wrapper(&container, file, sessionName, &code, &done);
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // Closed only after the loop, when the import no longer needs the provider, and while the
    // container it belongs to still exists.
    watch.close();
    return code;
}
