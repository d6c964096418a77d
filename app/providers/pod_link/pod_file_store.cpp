/*
 * Stores downloaded bytes on disk, one folder per pod, on a worker thread. keep() cleans both
 * names, runs fileStoreWrite through QtConcurrent and turns the outcome it returns into a path or
 * an exception.
 */
#include "app/providers/pod_link/pod_file_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace kv {
namespace {

// An empty error means success; only then does path hold the stored file.
struct FileStoreOutcome {
    QString path;
    QString error;
};

FileStoreOutcome fileStoreWrite(QString folder, QString name, QByteArray bytes) {
    if (!QDir().mkpath(folder)) return {{}, QStringLiteral("cannot create the folder %1").arg(folder)};
    const QFileInfo base(QDir(folder).filePath(name));
    QString path = base.filePath();
    // Identical content ends the search without a second copy. Otherwise the number goes before
    // the first dot: LOG.BIN, then LOG_2.BIN, then LOG_3.BIN.
    for (int n = 2; QFile::exists(path); ++n) {
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly) && existing.size() == bytes.size() && existing.readAll() == bytes)
            return {path, {}}; // the same file was kept before
        const QString suffix = base.completeSuffix();
        path = QDir(folder).filePath(base.baseName() + QStringLiteral("_%1").arg(n) + (suffix.isEmpty() ? QString() : "." + suffix));
    }
    // QSaveFile puts the file under its final name only at commit(), so a failed write leaves no
    // partial file there.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return {{}, QStringLiteral("cannot write %1: %2").arg(path, out.errorString())};
    return {path, {}};
}

} // namespace

LocalPodFileStore::LocalPodFileStore(QString root) : root_(std::move(root)) {}

QString LocalPodFileStore::defaultRoot() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("pod_files"));
}

QString LocalPodFileStore::safeName(const QString& name) {
    QString out;
    // Replaces other characters one for one: "c4:7f" becomes "c4_7f". Leading dots go next, so
    // ".." ends up empty and becomes "pod_file".
    for (QChar c : name) out += (c.isLetterOrNumber() && c.unicode() < 128) || c == '.' || c == '-' || c == '_' ? c : QChar('_');
    while (out.startsWith('.')) out.remove(0, 1);
    return out.isEmpty() ? QStringLiteral("pod_file") : out;
}

QCoro::Task<QString> LocalPodFileStore::keep(QString podId, QString fileName, QByteArray bytes) {
    const QString folder = QDir(root_).filePath(safeName(podId));
    QFuture<FileStoreOutcome> work = QtConcurrent::run(fileStoreWrite, folder, safeName(fileName), bytes);
    const FileStoreOutcome outcome = co_await work;
    if (!outcome.error.isEmpty()) throw PodFileStoreException(outcome.error.toStdString());
    co_return outcome.path;
}

} // namespace kv
