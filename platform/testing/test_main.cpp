#include <QApplication>
#include <QLoggingCategory>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // The program's debug lines are off by default; tests read some of them.
    QLoggingCategory::setFilterRules(QStringLiteral("kv.*.debug=true"));
    return RUN_ALL_TESTS();
}
