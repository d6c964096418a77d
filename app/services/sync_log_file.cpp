/*
 * Appends single lines to a log file that belongs to the user and moves a full file aside. The
 * append method makes the folder, opens the file through the checked open, compares its size with
 * the cap, rotates if needed, then writes and closes. No descriptor or other state is kept between
 * calls.
 */
#include "app/services/sync_log_file.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

// Opens for appending without following a link; -1 unless it is a regular file of ours.
int syncLogOpen(const QByteArray& path) {
    int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    // The checks run on the open descriptor, not on the path, so the file examined is the file
    // written. The 0600 given at open counts only on creation, hence the fchmod for an older file.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    ::fchmod(fd, 0600);
    return fd;
}

bool syncLogWriteAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, size_t(left));
        // An interrupted write moved no bytes, so the same range is tried again; a partial write
        // only advances the pointer.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

QString SyncLogFile::defaultPath() {
    const QByteArray custom = qgetenv("KV_SYNC_LOG");
    if (!custom.isEmpty()) return QString::fromLocal8Bit(custom);
    QString state = QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME"));
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/korvane/sync.log");
}

bool SyncLogFile::append(const QString& path, const QString& line, int64_t maxBytes) {
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) return false;
    const QByteArray name = QFile::encodeName(path);
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    int fd = syncLogOpen(name);
    if (fd < 0) return false;
    struct stat st {};
    // With a cap of 40 and 11-byte lines, 33 + 11 = 44 rotates before the fourth line. An empty
    // file is not rotated, so a line longer than the cap is still written.
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size + bytes.size() > maxBytes) {
        // Rotate: the full file becomes "<name>.1" (rename never follows a link at the target).
        ::close(fd);
        if (::rename(name.constData(), (name + ".1").constData()) != 0) return false;
        // A descriptor follows its file through a rename, so the new file needs its own open.
        fd = syncLogOpen(name);
        if (fd < 0) return false;
    }
    const bool ok = syncLogWriteAll(fd, bytes);
    ::close(fd);
    return ok;
}

} // namespace kv
