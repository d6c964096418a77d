#include "app/pages/teams/team_form_dialog.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_form_dialog.h"
#include "app/components/kv_form_field.h"
#include "app/design_system/overlay_host.h"
#include "app/pages/teams/create_team_form.h"
#include "app/utils/form_validators.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace kv {

namespace {

KvFormField* teamDialogText(const QString& label, TextController* controller, const QString& hint, QWidget* parent,
                            KeyboardType keyboard = KeyboardType::text, int lines = 1, std::optional<int> maxLength = {}) {
    KvFormField::Options o;
    o.controller = controller;
    o.hint = hint;
    o.keyboardType = keyboard;
    o.maxLines = lines;
    o.maxLength = maxLength;
    return new KvFormField(label, o, parent);
}

} // namespace

TeamFormDialog::TeamFormDialog(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {}

QCoro::Task<std::optional<bool>> TeamFormDialog::noContainer() { co_return std::nullopt; }

QCoro::Task<std::optional<bool>> TeamFormDialog::showModal(const QWidget* context, KvDialog* frame) {
    return showRoute<bool>(context, formDialogRoute(frame, false));
}

KvFormField* TeamFormDialog::makeName(TextController* text) {
    KvFormField::Options options;
    options.controller = text;
    options.hint = QStringLiteral("e.g. U16 Boys");
    options.autofocus = true;
    name_ = new KvFormField(QStringLiteral("Team Name"), options, this);
    name_->setObjectName(QStringLiteral("teamNameField"));
    return name_;
}

KvFormField* TeamFormDialog::makeLocation(TextController* text) {
    return location_ = teamDialogText(QStringLiteral("Location"), text, QStringLiteral("City or venue"), this);
}

KvFormField* TeamFormDialog::makeSeason(TextController* text) {
    return season_ = teamDialogText(QStringLiteral("Season"), text, QStringLiteral("e.g. 2026"), this);
}

KvFormField* TeamFormDialog::makeEmail(TextController* text) {
    email_ = teamDialogText(QStringLiteral("Contact Email"), text, QStringLiteral("coach@club.com"), this, KeyboardType::emailAddress);
    email_->setObjectName(QStringLiteral("teamEmailField"));
    return email_;
}

KvFormField* TeamFormDialog::makeDescription(TextController* text) {
    return description_ = teamDialogText(QStringLiteral("Description"), text, QStringLiteral("Short note about the squad (optional)"), this,
                                         KeyboardType::multiline, 3, 240);
}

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
    // Enter in a one-line field submits.
    for (KvFormField* f : {name_, location_, season_, email_})
        if (auto* line = qobject_cast<QLineEdit*>(f->editor())) connect(line, &QLineEdit::returnPressed, this, [this] { requestSubmit(); });
}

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
        return true;
    }
    return KvWidget::eventFilter(watched, event);
}

void TeamFormDialog::refreshErrors() {
    name_->setErrorText(nameError_);
    sport_->setErrorText(sportError_);
    email_->setErrorText(emailError_);
}

void TeamFormDialog::clearSportError() {
    sportError_.reset();
    refreshErrors();
}

void TeamFormDialog::dropFocus() {
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
}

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
