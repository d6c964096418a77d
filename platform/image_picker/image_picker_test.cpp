/*
 * Writes generated images of known sizes to a temporary folder and checks the path, size and
 * suffix that ImagePicker::fitted() gives for each, then checks that a file which is no image is
 * refused.
 */
#include "platform/image_picker/image_picker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(ImagePicker, FittedKeepsTheAspectWithinTheLimit) {
    QTemporaryDir dir;
    // Expected sizes scale by 800 over the longer side: 900 by 1800 becomes 400 by 800. A side of
    // exactly 800 still fits, so no copy is made.
    struct Case {
        const char* file;
        QSize size, expected;
        bool copied;
    } cases[] = {
        {"wide.png", {1600, 1000}, {800, 500}, true},
        {"tall.jpg", {900, 1800}, {400, 800}, true},
        {"small.png", {640, 480}, {640, 480}, false},
        {"edge.png", {800, 800}, {800, 800}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        QImage image(c.size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(path));
        const QString out = ImagePicker::fitted(path);
        EXPECT_EQ(out != path, c.copied);
        EXPECT_EQ(QImageReader(out).size(), c.expected);
        EXPECT_EQ(QFileInfo(out).suffix(), QFileInfo(path).suffix()); // the upload takes its type from it
        // Copies are written to the system's temporary folder, outside dir, so its clean-up would
        // not reach them.
        if (out != path) QFile::remove(out);
    }
    // The name ends in .png, so the refusal has to come from the contents.
    QFile text(dir.filePath(QStringLiteral("notes.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    text.close();
    EXPECT_THROW(ImagePicker::fitted(text.fileName()), std::runtime_error);
}

} // namespace
} // namespace kv
