#pragma once
// Changing the profile photo from the screens: the photo menu, the change-image sheet and the
// save with its messages.

#include "app/design_system/kv_widget.h"
#include "platform/image_picker/image_picker.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <optional>

class QMenu;

namespace kv {

class KvTappableRow;

// The photo menu under anchor (left edges aligned, 4 below it): take a photo, choose one from
// the library, remove the photo (after a confirmation).
QMenu* openPhotoMenu(ProviderContainer& container, QWidget* anchor);

// Saves file (none: removes the photo) and reports the outcome over context; never fails.
QCoro::Task<void> saveProfilePhoto(QWidget* context, ProviderContainer* container, std::optional<QString> file);

// Opens the change-image sheet and saves the picked picture.
QCoro::Task<void> pickAndSaveProfilePhoto(QWidget* context, ProviderContainer* container);

// Picks from source; a camera that cannot be used is reported over context. None when nothing
// was picked.
QCoro::Task<std::optional<QString>> pickProfileImage(QWidget* context, ImageSource source);

// The change-image sheet: "Take a picture" and "Select from gallery"; closes with the picked
// file, stays open when the picker is cancelled.
class ImageOptionsBottomSheet : public KvWidget {
    Q_OBJECT
public:
    explicit ImageOptionsBottomSheet(QWidget* parent = nullptr);
    QWidget* cameraRow() const { return camera_; }
    QWidget* galleryRow() const { return gallery_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QCoro::Task<void> pick(ImageSource source);
    QWidget* camera_;
    QWidget* gallery_;
};

} // namespace kv
