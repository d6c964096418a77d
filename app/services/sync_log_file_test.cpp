/*
 * Checks the log's default location, permissions, link refusal and rotation against real files in
 * temporary folders. Environment variables are changed through a scoped helper, so each test
 * leaves the process environment as it found it.
 */
#include "app/services/sync_log_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kv {
namespace {

// Sets or unsets one environment variable and restores it on destruction. Two instances for the
// same name unwind in reverse order, so the outer one puts back the original value.
class SyncLogEnv {
public:
    // The earlier presence is stored apart from the value, because a variable that was set but
    // empty must come back as empty, not as unset.
    SyncLogEnv(const char* name, const QByteArray& value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        if (value.isNull()) qunsetenv(name);
        else qputenv(name, value);
    }
    ~SyncLogEnv() {
        if (had_) qputenv(name_, old_);
        else qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

TEST(SyncLogFileTest, LivesInTheStateFolderOwnerOnly) {
    QTemporaryDir dir;
    // A null array unsets the variable; if it were set, it would win over the state folder tested
    // here.
    SyncLogEnv custom("KV_SYNC_LOG", QByteArray());
    SyncLogEnv state("XDG_STATE_HOME", dir.path().toLocal8Bit());
    const QString path = SyncLogFile::defaultPath();
    EXPECT_EQ(path, dir.path() + QStringLiteral("/korvane/sync.log"));
    ASSERT_TRUE(SyncLogFile::append(path, QStringLiteral("first")));
    ASSERT_TRUE(SyncLogFile::append(path, QStringLiteral("second")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("first\nsecond\n"));
    // A relative state folder is not taken.
    SyncLogEnv relative("XDG_STATE_HOME", QByteArray("rel"));
    EXPECT_TRUE(SyncLogFile::defaultPath().startsWith(QDir::homePath() + QStringLiteral("/.local/state/")));
}

TEST(SyncLogFileTest, NeverFollowsALinkAndRotatesAtTheCap) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("victim"));
    QFile victim(target);
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("keep");
    victim.close();
    const QString link = dir.filePath(QStringLiteral("sync.log"));
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_FALSE(SyncLogFile::append(link, QStringLiteral("line")));
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), QByteArray("keep"));
    victim.close();

    const QString path = dir.filePath(QStringLiteral("capped.log"));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(SyncLogFile::append(path, QStringLiteral("0123456789"), 40));
    EXPECT_LE(QFileInfo(path).size(), 40);
    EXPECT_LE(QFileInfo(path + QStringLiteral(".1")).size(), 40);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".2")));
    QFile last(path);
    ASSERT_TRUE(last.open(QIODevice::ReadOnly));
    EXPECT_TRUE(last.readAll().endsWith("0123456789\n"));
}

} // namespace
} // namespace kv
