/*
 * Holds what team dialogs have in common: the fields, their errors, the frame and the ways to
 * submit or cancel. A derived dialog calls the makers, then wireFields(), and only then may
 * check() or refreshErrors() run, as they use the stored field pointers. The three error members
 * are the source of what is shown: code changes them and refreshErrors() copies them to the
 * widgets. Submitting goes through the virtual requestSubmit(), and isBusy() tells whether Escape
 * may close.
 */
#include "app/pages/teams/team_form_dialog.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_form_dialog.h"
#include "app/components/kv_form_field.h"
#include "app/design_system/overlay_host.h"
#include "app/pages/teams/create_team_form.h"
#include "app/utils/form_validators.h"

#include <QApplication>
#include <QKeyEvent>

namespace kv {

TeamFormDialog::TeamFormDialog(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {}

// A coroutine that ends at once with none, so a caller without a container still has a task to
// return.
QCoro::Task<std::optional<bool>> TeamFormDialog::noContainer() { co_return std::nullopt; }

QCoro::Task<std::optional<bool>> TeamFormDialog::showModal(const QWidget* context, KvDialog* frame) {
    return showRoute<bool>(context, formDialogRoute(frame, false));
}

KvFormField* TeamFormDialog::makeName(TextController* text) {
    name_ = new KvFormField(QStringLiteral("Team Name"), {.controller = text, .hint = QStringLiteral("e.g. U16 Boys"), .autofocus = true}, this);
    name_->setObjectName(QStringLiteral("teamNameField"));
    return name_;
}

KvFormField* TeamFormDialog::makeLocation(TextController* text) {
    return location_ = new KvFormField(QStringLiteral("Location"), {.controller = text, .hint = QStringLiteral("City or venue")}, this);
}

KvFormField* TeamFormDialog::makeSeason(TextController* text) {
    return season_ = new KvFormField(QStringLiteral("Season"), {.controller = text, .hint = QStringLiteral("e.g. 2026")}, this);
}

KvFormField* TeamFormDialog::makeEmail(TextController* text) {
    email_ = new KvFormField(QStringLiteral("Contact Email"),
                             {.controller = text, .hint = QStringLiteral("coach@club.com"), .keyboardType = KeyboardType::emailAddress}, this);
    email_->setObjectName(QStringLiteral("teamEmailField"));
    return email_;
}

KvFormField* TeamFormDialog::makeDescription(TextController* text) {
    return description_ = new KvFormField(QStringLiteral("Description"),
                                          {.controller = text, .hint = QStringLiteral("Short note about the squad (optional)"), .maxLines = 3,
                                           .maxLength = 240, .keyboardType = KeyboardType::multiline},
                                          this);
}

// An edit takes away only its own field's error, and without one it returns early, so ordinary
// typing refreshes nothing. The multiline description is left out of the fields that submit on
// Enter.
void TeamFormDialog::wireFields(CreateTeamChoice* sport) {
    sport_ = sport;
    connect(name_, &KvFormField::changed, this, [this] {
        if (!nameError_) return;
        nameError_.reset();
        refreshErrors();
    });
    connect(email_, &KvFormField::changed, this, [this] {
        if (!emailError_) return;
        emailError_.reset();
        refreshErrors();
    });
    submitTeamOnEnter({name_, location_, season_, email_}, this, [this] { requestSubmit(); });
}

// The frame is made once and then reused, so the signals are connected a single time and the text
// of later calls has no effect.
KvDialog* TeamFormDialog::frameWith(const FrameText& text) {
    if (frame_) return frame_;
    frame_ = makeFormDialogFrame(this, {.title = text.title, .primary = text.primary, .objectName = text.objectName,
                                        .scrollName = text.scrollName, .busy = isBusy()});
    connect(frame_, &KvDialog::primaryPressed, this, [this] { requestSubmit(); });
    connect(frame_, &KvDialog::secondaryPressed, this, [this] { closeRouteOf(frame_, false); });
    frame_->installEventFilter(this);
    return frame_;
}

bool TeamFormDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (!isBusy()) closeRouteOf(frame_, false);
        // The key is consumed even while busy; passed on, it could still close the dialog during a
        // save.
        return true;
    }
    return KvWidget::eventFilter(watched, event);
}

void TeamFormDialog::refreshErrors() {
    name_->setErrorText(nameError_);
    sport_->setErrorText(sportError_);
    email_->setErrorText(emailError_);
}

// Called by the derived dialog when a sport is chosen, since the sport is not watched in
// wireFields().
void TeamFormDialog::clearSportError() {
    sportError_.reset();
    refreshErrors();
}

// Only a focused widget inside this dialog loses its focus.
void TeamFormDialog::dropFocus() {
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
}

// Takes the sport's error from the caller, which knows the form, and works out the other two
// itself. All three are set before the result, so every problem shows at once.
bool TeamFormDialog::check(std::optional<QString> sportError) {
    nameError_ = CreateTeamForm::nameError(name_->text());
    sportError_ = std::move(sportError);
    // A contact e-mail of blanks counts as empty.
    const QString email = email_->text();
    emailError_ = email.trimmed().isEmpty() ? std::nullopt : FormValidators::emailValidator(email);
    refreshErrors();
    return !nameError_ && !sportError_ && !emailError_;
}

} // namespace kv
