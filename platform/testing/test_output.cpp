#include "platform/testing/test_output.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace kv::test {

QString outputDir() {
    QString dir = qEnvironmentVariable("KV_TEST_OUTPUT");
    if (dir.isEmpty()) dir = QStringLiteral(KV_TEST_OUTPUT_DIR);
    QDir().mkpath(dir);
    return dir;
}

QString saveSnapshot(QWidget* widget, const QString& name) {
    const QString path = QDir(outputDir()).filePath(name + QStringLiteral(".png"));
    widget->grab().save(path);
    return path;
}

} // namespace kv::test
