#pragma once
// The frame of a form dialog: a title, the primary action beside CANCEL and the form in a
// vertical scroll area of a bounded height; the modal route that shows it; and the question
// before a destructive action.

#include <QCoroTask>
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
// The same route around any dialog content of this width.
OverlayRoute* formDialogRoute(QWidget* content, double width, bool barrierDismissible);

struct KvConfirmQuestion {
    QString title;
    QString text;
    QString confirm;    // the destructive action's label
    QString objectName; // the dialog's
    QString cancel = QStringLiteral("CANCEL");
};
// A 420 wide dialog over context asking the question, CANCEL beside the destructive action;
// true when confirmed.
QCoro::Task<bool> confirmDestructive(const QWidget* context, KvConfirmQuestion question);

} // namespace kv
