#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

class QImage;

namespace kv {

enum class ImageSource { camera, gallery };

// The camera could not be used (none attached, or it failed); what() is the text to show.
class CameraUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's image picker: one image from the camera or the photo library, scaled down so
// that neither side exceeds maxImageSide pixels.
class ImagePicker {
public:
    static constexpr int maxImageSide = 800;
    virtual ~ImagePicker() = default;
    // The picked image's local path, or none when the user cancels.
    virtual QCoro::Task<std::optional<QString>> pickImage(ImageSource source) = 0;
    // The process-wide picker (the desktop's unless a test installed another).
    static ImagePicker& instance();
    // Installs a picker (not owned; nullptr restores the desktop's).
    static void setInstance(ImagePicker* picker);

    // The image at path within maxImageSide (aspect kept): the path itself when it already fits,
    // else a scaled copy in the temporary folder with the same extension. Throws for a file that
    // is not a readable image.
    static QString fitted(const QString& path);
    // Writes image (scaled to fit) to a new temporary file with the extension; gives its path.
    static QString storeFitted(const QImage& image, const QString& extension);
};

// The library through Qt's file dialog, the camera through Qt Multimedia (the back camera
// preferred); without a camera pickImage(camera) throws CameraUnavailable.
class DesktopImagePicker : public ImagePicker {
public:
    QCoro::Task<std::optional<QString>> pickImage(ImageSource source) override;

private:
    QCoro::Task<std::optional<QString>> fromLibrary();
    QCoro::Task<std::optional<QString>> fromCamera();
};

// Records every request and answers with `answer` (none: cancelled), or throws `failure`
// (a CameraUnavailable) when set.
class ScriptedImagePicker : public ImagePicker {
public:
    QCoro::Task<std::optional<QString>> pickImage(ImageSource source) override;
    std::vector<ImageSource> requests;
    std::optional<QString> answer;
    std::optional<QString> failure;
};

} // namespace kv
