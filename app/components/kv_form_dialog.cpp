#include "app/components/kv_form_dialog.h"

#include "app/components/kv_dialog.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/overlay_host.h"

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

OverlayRoute* formDialogRoute(KvDialog* frame, bool barrierDismissible) {
    RouteStyle style;
    style.kind = RouteStyle::Kind::dialog;
    style.insets = QMargins(40, 32, 40, 32);
    style.fixedWidth = frame->options().width;
    style.barrierDismissible = barrierDismissible;
    return new OverlayRoute(frame, style);
}

} // namespace kv
