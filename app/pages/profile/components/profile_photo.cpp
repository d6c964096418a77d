/*
 * Runs the whole way from a tap to a changed profile photo. The menu and the sheet both get a
 * picture through pickProfileImage, and picking as well as removing end in saveProfilePhoto, where
 * an empty file means removal. Each step is a coroutine that waits on a picker, a dialog or the
 * save, during which the widget it was started from may be destroyed. Widgets are therefore held
 * in QPointers and tested after a wait before they are used again. The container is passed as a
 * plain pointer and has to outlive these tasks.
 */
#include "app/pages/profile/components/profile_photo.h"
#include "app/components/kv_desktop.h"

#include "app/pages/profile/components/profile_glyphs.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/kv_menu_icon.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/profile/profile_photo_controller.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace kv {

namespace {

// The QPointer is taken by value, so the coroutine keeps its own copy, which turns null if the
// widget dies while the picker is open.
QCoro::Task<void> pickAndSave(QPointer<QWidget> anchor, ProviderContainer* container, ImageSource source) {
    const std::optional<QString> file = co_await pickProfileImage(anchor, source);
    // An empty file has to stop here: saveProfilePhoto takes it as an order to remove the photo,
    // so a cancelled pick passed on would delete the current one.
    if (!file || !anchor) co_return; // a picture picked after the screen went is not saved
    co_await saveProfilePhoto(anchor, container, file);
}

// Asks first and removes only on an explicit yes. The anchor is tested twice: on entry, because
// the menu action may reach a widget that is gone, and again after the dialog.
QCoro::Task<void> confirmRemove(QPointer<QWidget> anchor, ProviderContainer* container) {
    if (!anchor) co_return;
    auto* body = KvLabel::wrapping(QStringLiteral("Are you sure you want to remove your profile photo?"), KvTheme::sansStyle({.fontSize = 14}),
                                   KvColor::ink);
    KvDialog::Options options;
    options.width = 420;
    options.primary = KvDialogAction{.label = QStringLiteral("REMOVE"), .destructive = true};
    options.secondary = KvDialogAction{.label = QStringLiteral("CANCEL")};
    auto* dialog = new KvDialog(QStringLiteral("Remove Photo?"), KvDialog::body(body), options);
    dialog->setObjectName(QStringLiteral("removePhotoDialog"));
    dialog->answerWithButtons();
    const std::optional<bool> remove = co_await dialog->show<bool>(anchor);
    // A dialog closed without an answer yields no value, which counts as CANCEL.
    if (!remove.value_or(false) || !anchor) co_return;
    // The empty file is what asks for removal. The save is spawned rather than awaited, so this
    // task ends while the save goes on and reports by itself.
    spawn(saveProfilePhoto(anchor, container, std::nullopt), "saveProfilePhoto");
}

// One row of the change-image sheet: icon, label and a forward chevron in a rounded box; the
// border takes the accent under the pointer and with keyboard focus.
KvTileButton* photoSourceRow(char32_t glyph, const QString& label, QWidget* parent) {
    // Starts from the shared list row look and changes only this copy: the hover fill is dropped,
    // so the border alone marks hover and focus.
    KvTileLook look = KvTileLooks::listRow();
    look.hoverFill.reset();
    look.hoverBorder = kvTone(KvColor::accent);
    look.focusBorder = kvTone(KvColor::accent);
    look.focus = KvTileFocus::border;
    look.radius = 8;
    look.padding = QMargins(16, 12, 12, 12);
    auto* row = new KvTileButton(look, parent);
    // The visible text belongs to a child label, so the button needs the name itself for screen
    // readers.
    row->setAccessibleName(label);
    row->setMinimumHeight(52);
    auto* h = row->hostLayout<QHBoxLayout>();
    h->setSpacing(12);
    h->addWidget(new KvIconView(KvIcon::material(glyph), 20, KvColor::ink, row));
    // The stretch of 1 gives the label the spare width, which pushes the chevron to the right
    // edge.
    h->addWidget(new KvLabel(label, KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600}), KvColor::ink, row), 1);
    h->addWidget(new KvIconView(KvIcon::material(MaterialIcons::chevronRight), 16, KvColor::inkSubtle, row));
    return row;
}

} // namespace

// Builds a new menu for each opening, so its colours are those of the theme at that moment. The
// caller gets a menu that deletes itself on closing and should not keep the bare pointer beyond
// that.
QMenu* openPhotoMenu(ProviderContainer& container, QWidget* anchor) {
    auto* menu = new QMenu(anchor);
    menu->setObjectName(QStringLiteral("photoMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const KvTokens& tk = KvTokens::of(anchor);
    // %3 is used twice, for the outer border and for the separator. QColor::name() gives #rrggbb,
    // so an alpha value in a token would be lost here.
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; padding: 4px 0; }"
                                       "QMenu::item { min-height: 36px; padding: 0 16px 0 12px; font-weight: 600; }"
                                       "QMenu::item:selected { background: %4; }"
                                       "QMenu::separator { height: 1px; background: %3; margin: 4px 0; }")
                            .arg(tk.surface.name(), tk.ink.name(), tk.line.name(), tk.raised.name()));
    // The handlers run after this function has returned, so they capture these two by value and
    // not the reference parameter or the locals.
    QPointer<QWidget> at(anchor);
    ProviderContainer* c = &container;
    // Captures by reference, which holds because it is called only within this function. The value
    // becomes the action's data, an id that does not depend on the label.
    auto add = [&](char32_t glyph, const QString& label, const char* value, const QColor& color) {
        QAction* a = menu->addAction(kvMenuIcon(KvIcon::material(glyph), color), label);
        a->setData(QString::fromLatin1(value));
        return a;
    };
    // With anchor as the context object, the connection goes away with it and the handler cannot
    // run for a destroyed widget.
    QObject::connect(add(ProfileGlyphs::camera, QStringLiteral("TAKE PHOTO"), "camera", tk.ink), &QAction::triggered, anchor,
                     [at, c] { spawn(pickAndSave(at, c, ImageSource::camera), "photoMenu.camera"); });
    QObject::connect(add(ProfileGlyphs::photoLibrary, QStringLiteral("CHOOSE FROM LIBRARY"), "gallery", tk.ink), &QAction::triggered, anchor,
                     [at, c] { spawn(pickAndSave(at, c, ImageSource::gallery), "photoMenu.gallery"); });
    menu->addSeparator();
    QAction* remove = add(ProfileGlyphs::deleteForever, QStringLiteral("REMOVE PHOTO"), "remove", tk.red);
    QObject::connect(remove, &QAction::triggered, anchor, [at, c] { spawn(confirmRemove(at, c), "photoMenu.remove"); });
    // popup() returns at once, unlike exec(), so the caller receives the menu while it is still
    // open. For an anchor 40 high the menu starts at y = 44 in the anchor's coordinates.
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
    return menu;
}

// A failure and a cancelled pick both return none; they differ only in that a failure shows a
// message first. Callers can thus treat none as nothing to do.
QCoro::Task<std::optional<QString>> pickProfileImage(QWidget* context, ImageSource source) {
    QPointer<QWidget> screen(context);
    std::optional<QString> file;
    QString failure;
    // Finding the desktop service is inside the try too, so its failure is reported like one of
    // the picker. The shared pointer keeps the service alive while the picker is open.
    try {
        const std::shared_ptr<KvDesktop> desktop = desktopFor(context);
        file = co_await desktop->pickImage(source);
    } catch (const std::exception& e) {
        failure = userErrorText(e);
    }
    if (!failure.isEmpty() && screen) StandardSnackbarVariants::error(screen, failure);
    co_return file;
}

// Catches whatever the controller throws and turns it into a message, so callers can await or
// spawn it without handling errors.
QCoro::Task<void> saveProfilePhoto(QWidget* context, ProviderContainer* container, std::optional<QString> file) {
    QPointer<QWidget> screen(context);
    // Noted before file is moved into the controller, since the success message still has to tell
    // removal from update.
    const bool removing = !file;
    std::exception_ptr failure;
    try {
        std::shared_ptr<ProfilePhotoController> controller = container->read(profilePhotoControllerProvider);
        co_await controller->setPhoto(std::move(file));
    } catch (...) {
        failure = std::current_exception();
    }
    // Without the screen there is nowhere to show a message, so the outcome is dropped; the save
    // itself has already run by then.
    if (!screen) co_return;
    if (failure)
        StandardSnackbarVariants::error(screen, friendlyMessage(failure, QStringLiteral("Could not save photo. Please try again.")));
    else
        StandardSnackbarVariants::success(screen, removing ? QStringLiteral("Photo removed") : QStringLiteral("Photo updated"));
}

QCoro::Task<void> pickAndSaveProfilePhoto(QWidget* context, ProviderContainer* container) {
    QPointer<QWidget> screen(context);
    WidgetBuilder build = [] { return new ImageOptionsBottomSheet; };
    AdaptiveSheetOptions options;
    options.dialogMaxWidth = 420;
    // The value is the path that ImageOptionsBottomSheet::pick closes the sheet with; a sheet
    // dismissed without a pick gives none, and nothing is saved.
    const std::optional<QString> file = co_await showAdaptiveSheet<QString>(context, std::move(build), options);
    if (!file || !screen) co_return;
    co_await saveProfilePhoto(screen, container, file);
}

ImageOptionsBottomSheet::ImageOptionsBottomSheet(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("ImageOptionsBottomSheet"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 12, 16, 20);
    v->setSpacing(10);
    auto* handle = new QWidget;
    handle->setObjectName(QStringLiteral("grabHandle"));
    handle->setFixedSize(36, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(tokens().lineStrong.name()));
    v->addWidget(new HideOnTablet(handle, this), 0, Qt::AlignHCenter);
    camera_ = photoSourceRow(ProfileGlyphs::camera, QStringLiteral("Take a picture"), this);
    gallery_ = photoSourceRow(ProfileGlyphs::photoLibrary, QStringLiteral("Select from gallery"), this);
    v->addWidget(camera_);
    v->addWidget(gallery_);
    // The members are plain QWidget pointers, so the cast is needed to reach the signal. It holds
    // because photoSourceRow returns a KvTileButton.
    connect(static_cast<KvButtonBase*>(camera_), &KvButtonBase::tapped, this, [this] { spawn(pick(ImageSource::camera), "ImageOptionsBottomSheet.pick"); });
    connect(static_cast<KvButtonBase*>(gallery_), &KvButtonBase::tapped, this, [this] { spawn(pick(ImageSource::gallery), "ImageOptionsBottomSheet.pick"); });
}

QCoro::Task<void> ImageOptionsBottomSheet::pick(ImageSource source) {
    // The sheet can be dismissed while the picker is open, after which this would dangle; the code
    // after the wait goes through self instead.
    QPointer<ImageOptionsBottomSheet> self(this);
    const std::optional<QString> file = co_await pickProfileImage(this, source);
    if (!self || !file) co_return; // cancelled: the sheet stays open
    // Closing with the path ends the wait in pickAndSaveProfilePhoto, which then does the saving.
    // The sheet itself only picks.
    closeRouteOf(self, *file);
}

void ImageOptionsBottomSheet::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), tokens().background); }

} // namespace kv
