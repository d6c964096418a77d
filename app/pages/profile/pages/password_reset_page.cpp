/*
 * Checks the three password fields, asks the user pool for the change and reports the outcome.
 * Input passes three gates in submit(): the per-field validators, the comparison of the two new
 * passwords, then the pool itself. Field faults appear at the field, while a mismatch or a refusal
 * goes to the shared error box, the latter reworded by passwordChangeFriendlyError(). Because the
 * page may be destroyed while the pool answers, submit() looks at a guarded pointer before it
 * touches the page again.
 */
#include "app/pages/profile/pages/password_reset_page.h"
#include "app/components/kv_desktop.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/profile/components/password_change_parts.h"
#include "app/pages/profile/components/password_field.h"
#include "app/providers/auth/auth_flow.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace kv {

namespace {

// Builds a field validator that tests for emptiness before length, so an empty new password gets
// its own message and not the length one. A missing value counts as empty. With checkLength, 7
// characters are refused and 8 pass.
Validator requiredOrShort(const char* empty, bool checkLength) {
    // Converted once and captured by value, so the validator owns its text.
    const QString message = QString::fromLatin1(empty);
    return [message, checkLength](const std::optional<QString>& v) -> std::optional<QString> {
        const QString text = v.value_or(QString());
        if (text.isEmpty()) return message;
        if (checkLength && text.size() < 8) return QStringLiteral("Password must be at least 8 characters");
        return std::nullopt;
    };
}

} // namespace

// Matches keywords in the lower-cased text; the first group that hits wins, so a text with both
// "incorrect" and "too many" reads as a wrong password. Text without a keyword falls through to
// the general message.
QString passwordChangeFriendlyError(const QString& errorText) {
    const QString t = errorText.toLower();
    for (const char* s : {"notauthorized", "incorrect", "invalid password", "invalid_password"})
        if (t.contains(QLatin1String(s))) return QStringLiteral("Your current password is incorrect.");
    for (const char* s : {"limitexceeded", "too many"})
        if (t.contains(QLatin1String(s))) return QStringLiteral("Too many attempts. Please try again later.");
    return QStringLiteral("Could not change your password. Please try again.");
}

PasswordResetPage::PasswordResetPage(ProviderContainer& container, AuthFlow& flow, QWidget* parent)
    : KvWidget(parent), container_(container), flow_(flow) {
    setObjectName(QStringLiteral("PasswordResetPage"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(new AdaptiveAppBar({}, this));
    auto* form = new QWidget;
    auto* fv = new QVBoxLayout(form);
    fv->setContentsMargins(0, 0, 0, 0);
    fv->setSpacing(14);
    fv->addWidget(new KvLabel(QStringLiteral("Change Password"), KvTheme::sansStyle({.fontSize = 22, .fontWeight = 700}), KvColor::ink, form));
    fv->addWidget(KvLabel::wrapping(QStringLiteral("Enter your current password and choose a new one."), KvTheme::sansStyle({.fontSize = 14}),
                                    KvColor::inkMuted, form));
    fv->addSpacing(6);
    // The order is fixed: submit() reads index 0 as the current password, 1 as the new one and 2
    // as its confirmation. Only the new password has a length rule.
    fields_ = {new PasswordField(QStringLiteral("Current Password"), requiredOrShort("Enter your current password", false), false, form),
               new PasswordField(QStringLiteral("New Password"), requiredOrShort("Enter a new password", true), false, form),
               new PasswordField(QStringLiteral("Confirm New Password"), requiredOrShort("Confirm your new password", false), false, form)};
    for (PasswordField* f : fields_) fv->addWidget(f);
    // The failure in ink.
    errorBox_ = new PasswordErrorBox(QStringLiteral("passwordResetError"),
                                     KvLabel::wrapping(QString(), KvTheme::sansStyle({.fontSize = 13}), KvColor::ink), form);
    fv->addWidget(errorBox_);
    submit_ = KvButton::primary(QStringLiteral("Change Password"), {}, false, form);
    fv->addWidget(submit_);
    fv->addStretch(1);
    auto* holder = new QWidget;
    // Keeps the form at most 480 wide, centred at the top of the scroll area.
    auto* centred = new KvMaxWidthLayout(holder);
    centred->setMaxWidth(480);
    centred->setChildAlignment(Qt::AlignTop | Qt::AlignHCenter);
    centred->setContentsMargins(20, 24, 20, 24);
    centred->addWidget(form);
    v->addWidget(new KvScrollArea(holder), 1);
    connect(submit_, &KvButtonBase::tapped, this, [this] { spawn(submit(), "PasswordResetPage.submit"); });
}

void PasswordResetPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), tokens().background); }

QString PasswordResetPage::errorText() const { return errorBox_->text(); }

void PasswordResetPage::setError(const QString& text) { errorBox_->setText(text); }

QCoro::Task<void> PasswordResetPage::submit() {
    // Becomes null if the page is destroyed during the co_await below.
    QPointer<PasswordResetPage> self(this);
    if (QWidget* f = focusWidget()) f->clearFocus();
    // Removes the message of an earlier attempt, which would otherwise stay beside new field
    // messages when validation stops here.
    setError(QString());
    if (!KvForm::validate(this)) co_return;
    const QString current = fields_[0]->text(), next = fields_[1]->text();
    // Done here because a field's validator sees only its own text.
    if (next != fields_[2]->text()) {
        setError(QStringLiteral("New and confirm passwords do not match."));
        co_return;
    }
    busy_ = true;
    submit_->setBusy(true);
    QCoro::Task<std::optional<QString>> change = changePasswordFailure(flow_, container_, current, next);
    const std::optional<QString> refusal = co_await std::move(change);
    QString failure;
    // A refusal with empty text is still a refusal. Giving it the text "error" keeps an empty
    // failure meaning success, and as it matches no keyword the user sees the general message.
    if (refusal) failure = refusal->isEmpty() ? QStringLiteral("error") : *refusal;
    if (!self) co_return;
    if (failure.isEmpty()) {
        StandardSnackbarVariants::success(self, QStringLiteral("Password changed successfully"));
        KvNavigator* nav = navigatorFor(self);
        // With nothing beneath it the page stays open and keeps its fields.
        if (nav && nav->canPop()) nav->pop();
    } else {
        setError(passwordChangeFriendlyError(failure));
    }
    // Checked again because pop() may have destroyed the page.
    if (!self) co_return;
    busy_ = false;
    submit_->setBusy(false);
}

} // namespace kv
