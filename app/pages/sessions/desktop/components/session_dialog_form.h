#pragma once
// The form of the session edit and duplicate dialogs: the frame with its header, a scrolled body
// written with the form builder, the session name with its error line, and the footer with
// CANCEL and the main action. CANCEL, the close button and Escape close the dialog.

#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_icon.h"

#include <QString>
#include <functional>
#include <optional>

class QKeyEvent;

namespace kv {

class KvButton;
class KvFormField;
class KvLabel;
class SessionDialogFrame;
class TextController;

struct SessionDialogForm {
    SessionDialogFrame* frame;
    KvButton* close;
    QWidget* body;
    KvFormBuilder form; // the body's column, 20 inside
};
// Frames dialog and adds the header; the body is filled through form, then endSessionDialogForm.
SessionDialogForm beginSessionDialogForm(QWidget* dialog, KvIcon icon, const QString& title, const QString& subtitle);

struct SessionDialogActions {
    KvButton* cancel;
    KvButton* primary;
};
// Puts the body in a scroll area and adds the footer (named footerName) with CANCEL and the main
// action at the right.
SessionDialogActions endSessionDialogForm(QWidget* dialog, SessionDialogForm& form, const QString& primaryLabel,
                                          std::optional<KvIcon> primaryIcon, const QString& footerName = {});

struct SessionDialogNameField {
    KvFormField* field;
    KvLabel* errorLine;
};
// SESSION NAME (focused first) with its error line; an edit runs edited, Enter runs submit.
SessionDialogNameField addSessionDialogNameField(KvFormBuilder& form, TextController* text, const QString& hint, const QString& objectName,
                                                 std::function<void()> edited, std::function<void()> submit);

// Whether the dialog (or its route) is still open.
bool sessionDialogIsOpen(const QWidget* dialog);
// Escape closes the dialog; true when the key was Escape.
bool closeSessionDialogOnEscape(QWidget* dialog, QKeyEvent* e);

} // namespace kv
