/*
 * Fetches an update manifest over HTTP, downloads the package it names, and passes the saved file
 * to the desktop. Both downloads go through updateGet, which throws on a timeout or a broken
 * transfer but returns HTTP error statuses, so each caller can word its own failure. The package
 * is held in memory until its digest matches the manifest, and only then is a file created. The
 * steps are separate calls: the manifest from fetchManifest goes into downloadInstaller, and the
 * path that returns goes into startInstaller.
 */
#include "app/services/windows_update/windows_update_service.h"

#include "platform/base/json.h"
#include "platform/system/url_launcher.h"

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <chrono>

namespace kv {

namespace {

// A status of 0 means that no HTTP answer came at all.
struct UpdateReply {
    int status = 0;
    QByteArray body;
};

// GETs the address; the whole answer must arrive within timeoutMs.
QCoro::Task<UpdateReply> updateGet(QString address, int timeoutMs) {
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(address)};
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = nam.get(request);
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply.data(), [&timedOut, reply] {
        // Set before abort, because abort makes the reply finish and the waiting coroutine may
        // resume straight away and read the flag.
        timedOut = true;
        if (reply) reply->abort();
    });
    timer.start(std::chrono::milliseconds(timeoutMs));
    co_await qCoro(reply.data()).waitForFinished();
    timer.stop();
    // Frees the reply on every way out below, throws included. deleteLater is used because the
    // coroutine may be running inside one of the reply's own signals.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply.data(), [](QNetworkReply* r) { r->deleteLater(); });
    // Tested before the network error, since an aborted reply also reports an error and would
    // otherwise hide the timeout.
    if (timedOut) throw UpdateTimeoutException(QStringLiteral("No answer from ") + address + QStringLiteral(" within ") +
                                               QString::number(timeoutMs / 1000) + QStringLiteral(" s"));
    UpdateReply out;
    out.status = owned->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt also reports an error for answers such as 404. Those have a status and go on to the
    // caller; only a request without any status fails here.
    if (owned->error() != QNetworkReply::NoError && out.status == 0)
        throw std::runtime_error((QStringLiteral("Network error for ") + address + QStringLiteral(": ") + owned->errorString()).toStdString());
    out.body = owned->readAll();
    // Catches a transfer that broke off after a 200 header, so that a partial body isn't returned
    // as a whole one.
    if (out.status == 200 && owned->error() != QNetworkReply::NoError)
        throw std::runtime_error((QStringLiteral("Network error for ") + address + QStringLiteral(": ") + owned->errorString()).toStdString());
    co_return out;
}

} // namespace

WindowsUpdateService::WindowsUpdateService(QString manifestUrl) : manifestUrl_(std::move(manifestUrl)) {}

QCoro::Task<WindowsUpdateManifest> WindowsUpdateService::fetchManifest() {
    const QString address = manifestUrl_;
    UpdateReply reply = co_await updateGet(address, manifestTimeoutMs_);
    if (reply.status != 200)
        throw UpdateHttpException(QStringLiteral("Update check failed: ") + address + QStringLiteral(" returned ") +
                                      QString::number(reply.status),
                                  reply.status);
    // Parsing runs with exceptions off. Malformed text gives a discarded value, which is not an
    // object and so ends in the same format error as a list would.
    Json doc = Json::parse(reply.body.constData(), reply.body.constData() + reply.body.size(), nullptr, false);
    if (!doc.is_object()) throw WindowsUpdateFormatException(QStringLiteral("latest.json: expected a JSON object"));
    co_return WindowsUpdateManifest::fromJson(doc);
}

QCoro::Task<QString> WindowsUpdateService::downloadInstaller(WindowsUpdateManifest manifest, QString folder) {
    UpdateReply reply = co_await updateGet(manifest.url, downloadTimeoutMs_);
    if (reply.status != 200)
        throw UpdateHttpException(QStringLiteral("Update download failed: ") + manifest.url + QStringLiteral(" returned ") +
                                      QString::number(reply.status),
                                  reply.status);
    // toHex writes lowercase digits, and the manifest's rules demand lowercase too, so a plain
    // comparison is enough.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(reply.body, QCryptographicHash::Sha256).toHex());
    if (digest != manifest.sha256)
        throw UpdateStateException(QStringLiteral("Downloaded installer for ") + manifest.version + QStringLiteral(" (") +
                                   QString::number(manifest.build) + QStringLiteral(") failed its checksum"));
    const QDir dir(folder);
    const QString path = dir.absoluteFilePath(installerFileName(manifest));
    // The name has no separators; still, never write outside the folder.
    if (QFileInfo(path).absolutePath() != QFileInfo(dir.absolutePath()).absoluteFilePath())
        throw UpdateStateException(QStringLiteral("Installer path leaves the download folder"));
    // QSaveFile writes to a temporary file and renames it on commit. A failed write leaves no
    // partial installer under the final name and keeps a file that was already there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(reply.body) != reply.body.size() || !file.commit())
        throw UpdateStateException(QStringLiteral("Could not write ") + path + QStringLiteral(": ") + file.errorString());
    co_return path;
}

QCoro::Task<void> WindowsUpdateService::startInstaller(QString file) {
    // A true result means only that the desktop took the file, not that anything was installed.
    const bool taken = co_await UrlLauncher::instance().launch(QUrl::fromLocalFile(file));
    if (!taken) throw UpdateStateException(QStringLiteral("The desktop could not open ") + file);
}

} // namespace kv
