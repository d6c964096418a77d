/*
 * Gives tests their file paths and turns a rendered widget into a checked PNG. saveSnapshot picks
 * the path, and snapshotTo settles the layout, saves one render and has readabilityProblems judge
 * that same image.
 */
#include "platform/testing/test_output.h"

#include "platform/testing/readability.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>


namespace kv::test {

QString sourcePath(const char* relative) {
    return QStringLiteral(KV_SOURCE_DIR "/") + QString::fromUtf8(relative);
}

// KV_TEST_OUTPUT wins over the built-in folder when it is set and not empty.
QString outputDir() {
    QString dir = qEnvironmentVariable("KV_TEST_OUTPUT");
    if (dir.isEmpty()) dir = QStringLiteral(KV_TEST_OUTPUT_DIR);
    QDir().mkpath(dir);
    return dir;
}

namespace {

QStringList snapshotTo(QWidget* widget, const QString& path) {
    // Lay out what is pending first, as the event loop would before the next frame.
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QImage image = widget->grab().toImage();
    image.save(path);
    return readabilityProblems(widget, image);
}

} // namespace

QString saveSnapshot(QWidget* widget, const QString& name) {
    const QString path = QDir(outputDir()).filePath(name + QStringLiteral(".png"));
    // ADD_FAILURE does not end the test, so each problem is reported and the path still comes
    // back.
    for (const QString& problem : snapshotTo(widget, path))
        ADD_FAILURE() << "snapshot " << name.toStdString() << ": " << problem.toStdString();
    return path;
}

} // namespace kv::test
