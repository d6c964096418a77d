/*
 * Builds the shared form of the session dialogs in two halves, with the caller's fields written in
 * between. beginSessionDialogForm sets the frame and header in the dialog and returns a builder
 * over a loose body; endSessionDialogForm puts that body in a scroll area and adds the footer. The
 * close button, CANCEL and Escape all go through closeRouteOf, while the main button is returned
 * unconnected for the caller to wire.
 */
#include "app/pages/sessions/desktop/components/session_dialog_form.h"

#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/overlay_host.h"
#include "app/pages/sessions/desktop/components/desktop_device_picker_dialog.h"
#include "app/pages/sessions/desktop/components/session_dialog_parts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kv {

SessionDialogForm beginSessionDialogForm(QWidget* dialog, KvIcon icon, const QString& title, const QString& subtitle) {
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new SessionDialogFrame(dialog);
    outer->addWidget(frame);
    auto* header = new SessionDialogHeader(icon, title, subtitle, frame);
    KvButton* close = header->closeButton();
    QObject::connect(close, &KvButtonBase::tapped, dialog, [dialog] { closeRouteOf(dialog); });
    frame->column()->addWidget(header);
    // Has no parent until endSessionDialogForm hands it to the scroll area, so a form that is
    // begun must also be ended.
    auto* body = new QWidget;
    return {frame, close, body, KvFormBuilder(body, QMargins(20, 20, 20, 20))};
}

SessionDialogActions endSessionDialogForm(QWidget* dialog, SessionDialogForm& form, const QString& primaryLabel,
                                          std::optional<KvIcon> primaryIcon, const QString& footerName) {
    // Holds the fields at the top when the body is shorter than its area. Fields added after this
    // would land below the gap.
    form.form.column()->addStretch(1);
    // The stretch of 1 gives the body the spare height; the footer is outside the scroll area and
    // stays in view.
    form.frame->column()->addWidget(new KvScrollArea(form.body, Qt::Vertical, form.frame), 1);
    auto* footer = new QWidget(form.frame);
    if (!footerName.isEmpty()) footer->setObjectName(footerName);
    QHBoxLayout* buttons = KvFormBuilder::rowLayout(footer, QMargins(20, 12, 20, 14), 12);
    buttons->addStretch(1);
    auto* cancel = sessionDialogButton(QStringLiteral("CANCEL"), false, std::nullopt, footer);
    QObject::connect(cancel, &KvButtonBase::tapped, dialog, [dialog] { closeRouteOf(dialog); });
    auto* primary = sessionDialogButton(primaryLabel, true, primaryIcon, footer);
    buttons->addWidget(cancel);
    buttons->addWidget(primary);
    form.frame->column()->addWidget(footer);
    return {cancel, primary};
}

SessionDialogNameField addSessionDialogNameField(KvFormBuilder& form, TextController* text, const QString& hint, const QString& objectName,
                                                 std::function<void()> edited, std::function<void()> submit) {
    auto* field = new KvFormField(QStringLiteral("SESSION NAME"), {.controller = text, .hint = hint, .autofocus = true}, form.form());
    field->setObjectName(objectName);
    // Both callbacks are copied and called unchecked, so neither may be empty. The connections end
    // with the field.
    QObject::connect(field, &KvFormField::changed, field, [edited](const QString&) { edited(); });
    if (auto* line = qobject_cast<QLineEdit*>(field->editor())) QObject::connect(line, &QLineEdit::returnPressed, field, [submit] { submit(); });
    form.add(field);
    // Takes its place in the column while still hidden, ready for showSessionDialogError.
    KvLabel* errorLine = sessionDialogErrorLine(form.form());
    form.gap(4).add(errorLine);
    return {field, errorLine};
}

bool sessionDialogIsOpen(const QWidget* dialog) {
    // Null counts as closed, and a dialog outside a route counts as open.
    if (!dialog) return false;
    const OverlayRoute* route = OverlayRoute::of(dialog);
    return !route || !route->isClosed();
}

bool closeSessionDialogOnEscape(QWidget* dialog, QKeyEvent* e) {
    if (e->key() != Qt::Key_Escape) return false;
    closeRouteOf(dialog);
    return true;
}

SessionFormDialog::SessionFormDialog(ProviderContainer* container, SessionModel session, QWidget* parent)
    : KvWidget(parent), container_(container), session_(std::move(session)) {}

// Asks relative to the dialog, so the error is reported even while the dialog itself is not on
// screen. The subclass must have set nameErrorLine_ by then.
QString SessionFormDialog::shownNameError() const { return nameErrorLine_->isVisibleTo(this) ? nameErrorLine_->text() : QString(); }

void SessionFormDialog::keyPressEvent(QKeyEvent* e) {
    if (!closeSessionDialogOnEscape(this, e)) KvWidget::keyPressEvent(e);
}

} // namespace kv
