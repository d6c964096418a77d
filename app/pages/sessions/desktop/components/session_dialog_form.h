#pragma once
// The form of the session edit and duplicate dialogs: the frame with its header, a scrolled body
// written with the form builder, the session name with its error line, and the footer with
// CANCEL and the main action. CANCEL, the close button and Escape close the dialog.

#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"
#include "app/models/session_model.h"

#include <QString>
#include <functional>
#include <optional>

class QKeyEvent;

namespace kv {

class KvButton;
class KvFormField;
class KvLabel;
class ProviderContainer;
class SessionDialogFrame;
class SessionDialogSelector;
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

// What the edit and duplicate dialogs hold alike: the container and the session, the name with
// its error, the date selector, CANCEL and the close button. Escape closes them.
class SessionFormDialog : public KvWidget {
    Q_OBJECT
public:
    std::optional<QString> nameError() const { return nameError_; }
    // The error shown under the name field (empty while none is).
    QString shownNameError() const;
    KvFormField* nameField() const { return nameField_; }
    SessionDialogSelector* dateSelector() const { return dateSelector_; }
    KvButton* cancelButton() const { return cancel_; }
    KvButton* closeButton() const { return close_; }

signals:
    // The form changed (a field, a choice, the busy flag).
    void changed();

protected:
    SessionFormDialog(ProviderContainer* container, SessionModel session, QWidget* parent);
    void keyPressEvent(QKeyEvent*) override;

    ProviderContainer* container_;
    SessionModel session_;
    TextController* nameText_ = nullptr;
    std::optional<QString> nameError_;
    KvFormField* nameField_ = nullptr;
    KvLabel* nameErrorLine_ = nullptr;
    SessionDialogSelector* dateSelector_ = nullptr;
    KvButton* cancel_ = nullptr;
    KvButton* close_ = nullptr;
};

} // namespace kv
