#pragma once
// The frame of a form dialog: a title, the primary action beside CANCEL and the form in a
// vertical scroll area of a bounded height; and the modal route that shows it.

#include <QString>

class QWidget;

namespace kv {

class KvDialog;
class OverlayRoute;

struct KvFormDialogFrame {
    QString title;
    QString primary;
    QString objectName;
    QString scrollName;
    double width = 520;
    int maxHeight = 560;
    bool busy = false;
};

// The frame around form (the scroll area takes it).
KvDialog* makeFormDialogFrame(QWidget* form, const KvFormDialogFrame& frame);
// A dialog route of the frame's width, 40 × 32 from the window's edges; a click beside it closes
// it when barrierDismissible.
OverlayRoute* formDialogRoute(KvDialog* frame, bool barrierDismissible);

} // namespace kv
