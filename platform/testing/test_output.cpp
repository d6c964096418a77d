#include "platform/testing/test_output.h"

#include "platform/testing/readability.h"

#include <QCoreApplication>
#include <QDir>
#include <QVariantAnimation>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>


namespace kv::test {

QString sourcePath(const char* relative) {
    return QStringLiteral(KV_SOURCE_DIR "/") + QString::fromUtf8(relative);
}

QString outputDir() {
    QString dir = qEnvironmentVariable("KV_TEST_OUTPUT");
    if (dir.isEmpty()) dir = QStringLiteral(KV_TEST_OUTPUT_DIR);
    QDir().mkpath(dir);
    return dir;
}

namespace {

QStringList snapshotTo(QWidget* widget, const QString& path) {
    // A snapshot shows where the widgets settle: hover fades and colour moves still running (a
    // loaded machine runs them late) end first; looping ones (spinners) are left as they are.
    for (QVariantAnimation* a : widget->window()->findChildren<QVariantAnimation*>())
        if (a->state() == QAbstractAnimation::Running && a->loopCount() == 1)
            a->setCurrentTime(a->direction() == QAbstractAnimation::Forward ? a->totalDuration() : 0);
    // Lay out what is pending first, as the event loop would before the next frame.
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QImage image = widget->grab().toImage();
    image.save(path);
    return readabilityProblems(widget, image);
}

} // namespace

QString saveSnapshot(QWidget* widget, const QString& name) {
    const QString path = QDir(outputDir()).filePath(name + QStringLiteral(".png"));
    for (const QString& problem : snapshotTo(widget, path))
        ADD_FAILURE() << "snapshot " << name.toStdString() << ": " << problem.toStdString();
    return path;
}

} // namespace kv::test
