/*
 * Gets one picture from a file dialog or a camera dialog and gives back the path of a local image
 * file. pickImage() chooses the route; each opens its dialog without blocking and suspends until
 * the dialog's finished signal. A picture that is too large, or that comes from the camera, goes
 * through storeFitted() into a temporary file. Cancelling gives an empty optional, while camera,
 * decoding and writing failures are thrown.
 */
#include "platform/image_picker/image_picker.h"

#include <QApplication>
#include <QCamera>
#include <QCameraDevice>
#include <QCoroSignal>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QImageCapture>
#include <QImageReader>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace kv {

namespace {
ImagePicker* g_imagePicker = nullptr;

// The size check keeps small images from being enlarged, which scaled() would do. A 1600 by 1000
// image comes out as 800 by 500.
QImage fitImage(const QImage& image) {
    const int side = ImagePicker::maxImageSide;
    if (image.width() <= side && image.height() <= side) return image;
    return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
} // namespace

// The static is set up before g_imagePicker is read, so the desktop picker exists after the first
// call even when another one is installed.
ImagePicker& ImagePicker::instance() {
    static DesktopImagePicker desktop;
    return g_imagePicker ? *g_imagePicker : desktop;
}

void ImagePicker::setInstance(ImagePicker* picker) { g_imagePicker = picker; }

QString ImagePicker::storeFitted(const QImage& image, const QString& extension) {
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/kv-picked-XXXXXX.") + extension);
    // The file has to outlive this object, since only its path is returned; from here on nothing
    // in this class deletes it.
    file.setAutoRemove(false);
    if (!file.open()) throw std::runtime_error("Could not write the picked image");
    // Saving to an open device gives no file name to infer the format from, so it is taken from
    // the extension: "JPG" becomes "jpeg", "PNG" becomes "png".
    const QByteArray format = extension.toLower() == QStringLiteral("jpg") ? QByteArrayLiteral("jpeg") : extension.toLower().toLatin1();
    if (!fitImage(image).save(&file, format.constData())) {
        // With automatic removal off, a half-written file has to be deleted by hand.
        file.remove();
        throw std::runtime_error("Could not write the picked image");
    }
    return file.fileName();
}

QString ImagePicker::fitted(const QString& path) {
    QImageReader reader(path);
    // Applies the orientation stored in the file, so a scaled copy has its pixels the right way
    // up. It must be set before read().
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) throw std::runtime_error("The picked file is not an image");
    if (image.width() <= maxImageSide && image.height() <= maxImageSide) return path;
    const QString ext = QFileInfo(path).suffix();
    return storeFitted(image, ext.isEmpty() ? QStringLiteral("png") : ext);
}

QCoro::Task<std::optional<QString>> DesktopImagePicker::pickImage(ImageSource source) {
    if (source == ImageSource::camera) co_return co_await fromCamera();
    co_return co_await fromLibrary();
}

QCoro::Task<std::optional<QString>> DesktopImagePicker::fromLibrary() {
    // The dialog belongs to the active window and can be destroyed with it during the wait, so the
    // pointer is tested again before use; a vanished dialog counts as cancelled.
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), QStringLiteral("Choose a photo"));
    dialog->setObjectName(QStringLiteral("imagePickerDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Images (*.jpg *.jpeg *.png *.webp *.heic *.JPG *.JPEG *.PNG *.WEBP *.HEIC)"));
    dialog->open();
    // finished is emitted for accepting and rejecting alike, so one wait covers both, and its
    // argument tells them apart.
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog) co_return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    // The selection is copied out first. Deferred deletion keeps the dialog alive in case the
    // coroutine is resumed from inside its own signal.
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty() || chosen.front().isEmpty()) co_return std::nullopt;
    co_return fitted(chosen.front());
}

QCoro::Task<std::optional<QString>> DesktopImagePicker::fromCamera() {
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (cameras.isEmpty()) throw CameraUnavailable("No camera is available on this computer.");
    QCameraDevice device = cameras.front();
    // The last back-facing device wins; when none reports that position, the first in the list
    // stays.
    for (const QCameraDevice& c : cameras)
        if (c.position() == QCameraDevice::BackFace) device = c;

    QPointer<QDialog> dialog = new QDialog(QApplication::activeWindow());
    dialog->setObjectName(QStringLiteral("cameraDialog"));
    dialog->setWindowTitle(QStringLiteral("Take a photo"));
    auto* view = new QVideoWidget(dialog);
    view->setMinimumSize(480, 360);
    auto* take = new QPushButton(QStringLiteral("Take photo"), dialog);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(take);
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(view, 1);
    column->addLayout(buttons);
    // Camera, capture and session are children of the dialog, so deleting it releases them too.
    auto* camera = new QCamera(device, dialog);
    auto* capture = new QImageCapture(dialog);
    auto* session = new QMediaCaptureSession(dialog);
    session->setCamera(camera);
    session->setImageCapture(capture);
    session->setVideoOutput(view);
    // Shared between the slots and the coroutine, so the results can still be read if the dialog
    // and its connections are gone.
    auto taken = std::make_shared<std::optional<QString>>();
    auto failed = std::make_shared<QString>();
    QObject::connect(take, &QPushButton::clicked, capture, [capture] { capture->capture(); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // An exception must not escape into Qt's signal delivery, so a failed write is kept as text
    // and thrown after the wait. The dialog is accepted either way.
    QObject::connect(capture, &QImageCapture::imageCaptured, dialog, [d = dialog.data(), taken, failed](int, const QImage& image) {
        try {
            *taken = storeFitted(image, QStringLiteral("jpg"));
        } catch (const std::exception& e) {
            *failed = QString::fromUtf8(e.what());
        }
        d->accept();
    });
    // An empty failure text means "no error" below, so an error without a description gets a
    // default one.
    QObject::connect(camera, &QCamera::errorOccurred, dialog, [d = dialog.data(), failed](QCamera::Error, const QString& text) {
        *failed = text.isEmpty() ? QStringLiteral("The camera could not be started.") : text;
        d->reject();
    });
    camera->start();
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog) dialog->deleteLater();
    // A failure takes precedence over a stored image. After a plain cancel both are empty and the
    // result is none.
    if (!failed->isEmpty()) throw CameraUnavailable(failed->toStdString());
    co_return *taken;
}

// The request is recorded before the failure check, so requests also holds the ones that threw.
QCoro::Task<std::optional<QString>> ScriptedImagePicker::pickImage(ImageSource source) {
    requests.push_back(source);
    if (failure) throw CameraUnavailable(failure->toStdString());
    std::optional<QString> given = answer;
    co_return given;
}

} // namespace kv
