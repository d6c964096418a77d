/*
 * Builds form dialogs and the routes that present them, and asks for confirmation before a
 * destructive action. A form is wrapped in a scroll area, then in a dialog, and the caller passes
 * that dialog to formDialogRoute(). confirmDestructive() needs no such route from its caller: it
 * shows its own dialog and suspends until the answer arrives.
 */
#include "app/components/kv_form_dialog.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/overlay_host.h"
#include "app/theme/kv/kv_theme.h"

namespace kv {

KvDialog* makeFormDialogFrame(QWidget* form, const KvFormDialogFrame& frame) {
    KvDialog::Options options;
    options.width = frame.width;
    options.primary = KvDialogAction{.label = frame.primary};
    options.secondary = KvDialogAction{.label = QStringLiteral("CANCEL")};
    options.busy = frame.busy;
    auto* scroll = new KvScrollArea(form, Qt::Vertical);
    scroll->setObjectName(frame.scrollName);
    scroll->setMaximumHeight(frame.maxHeight);
    auto* dialog = new KvDialog(frame.title, KvDialog::body(scroll), options);
    dialog->setObjectName(frame.objectName);
    return dialog;
}

// Takes the width from the options the frame was built with, so dialog and route cannot disagree.
OverlayRoute* formDialogRoute(KvDialog* frame, bool barrierDismissible) {
    return formDialogRoute(static_cast<QWidget*>(frame), frame->options().width, barrierDismissible);
}

OverlayRoute* formDialogRoute(QWidget* content, double width, bool barrierDismissible) {
    RouteStyle style;
    style.kind = RouteStyle::Kind::dialog;
    style.insets = QMargins(40, 32, 40, 32);
    style.fixedWidth = width;
    style.barrierDismissible = barrierDismissible;
    return new OverlayRoute(content, style);
}

QCoro::Task<bool> confirmDestructive(const QWidget* context, KvConfirmQuestion question) {
    auto* text = KvLabel::wrapping(question.text, KvTheme::sansStyle({.fontSize = 13, .height = 1.5}), KvColor::inkMuted);
    text->setReadableOn(KvColor::surface);
    KvDialog::Options options;
    options.width = question.width;
    options.primary = KvDialogAction{.label = question.confirm, .destructive = true};
    options.secondary = KvDialogAction{.label = question.cancel};
    auto* dialog = new KvDialog(question.title, KvDialog::body(text), options);
    dialog->setObjectName(question.objectName);
    dialog->answerWithButtons();
    const std::optional<bool> confirmed = co_await dialog->show<bool>(context);
    // A dialog that ends without an answer yields an empty optional, which counts as a refusal.
    // Callers therefore cannot tell CANCEL from a dismissal, and must act only on true.
    co_return confirmed.value_or(false);
}

} // namespace kv
