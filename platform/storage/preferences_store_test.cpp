/*
 * Runs a preferences store over an ini file in a temporary folder through absence, writing,
 * reopening and removal of one key.
 */
#include "platform/storage/preferences_store.h"
#include "platform/testing/run_task.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(QSettingsPreferencesStore, StoresReadsAndRemovesText) {
    QTemporaryDir dir;
    const QString file = dir.filePath("prefs.ini");
    {
        // QSettings writes pending changes when destroyed, so this block ends the first store
        // before another opens the file.
        QSettingsPreferencesStore store(file);
        EXPECT_FALSE(test::runTask(store.getString("theme_mode")));
        test::runTask(store.setString("theme_mode", "dark"));
    }
    QSettingsPreferencesStore reopened(file);
    EXPECT_EQ(test::runTask(reopened.getString("theme_mode")), QString("dark"));
    test::runTask(reopened.remove("theme_mode"));
    EXPECT_FALSE(test::runTask(reopened.getString("theme_mode")));
}

} // namespace
} // namespace kv
