/*
 * Shows a form with three password fields beside a list of the password requirements, and runs the
 * change as a coroutine. A tap first goes through local checks that need no request; only input
 * that passes them reaches the auth flow. The outcome is either a text in the error box or cleared
 * fields and a success dialog. The panel may be destroyed while the coroutine waits, so the
 * coroutine tests a guarded pointer after each wait before it touches a member.
 */
#include "app/pages/profile/desktop/panels/password_panel.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/components/kv_section.h"
#include "app/components/kv_two_column.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_paint.h"
#include "app/pages/profile/components/password_change_parts.h"
#include "app/pages/profile/components/password_field.h"
#include "app/providers/auth/auth_flow.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/form_validators.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace kv {

// The order decides which text is shown when several checks fail: with all fields empty, only the
// current password is asked for. Nothing is trimmed, so spaces count as input. The length is
// counted in UTF-16 units: "abc1234" has 7 and is refused, "abcd1234" has 8 and goes on to the
// comparison with the confirmation.
std::optional<QString> passwordPanelCheck(const QString& current, const QString& next, const QString& confirmation) {
    if (current.isEmpty()) return QStringLiteral("Please enter your current password.");
    if (next.isEmpty()) return QStringLiteral("Please enter a new password.");
    if (next.size() < 8) return QStringLiteral("Password must be at least 8 characters.");
    if (next != confirmation) return QStringLiteral("Passwords do not match.");
    return std::nullopt;
}

PasswordPanel::PasswordPanel(ProviderContainer& container, AuthFlow& flow, QWidget* parent)
    : KvPanel(QStringLiteral("Password"), QStringLiteral("Update your password to keep your account secure."), {}, parent),
      container_(container), flow_(flow) {
    setObjectName(QStringLiteral("PasswordPanel"));
    auto* form = new QWidget;
    KvFormBuilder fv(form, {}, 14);
    const char* labels[] = {"Current Password", "New Password", "Confirm New Password"};
    // The order of the labels fixes the meaning of the indices: changePassword reads 0 as current,
    // 1 as new and 2 as confirmation.
    for (size_t i = 0; i < 3; ++i) {
        fields_[i] = new PasswordField(QString::fromLatin1(labels[i]), {}, true, form);
        fv.add(fields_[i]);
    }
    // The failure in semibold red.
    auto* bannerText = KvLabel::wrapping(QString(), KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}), KvColor::red);
    bannerText->setReadableOn(KvColor::surface);
    banner_ = new PasswordErrorBox(QStringLiteral("passwordError"), bannerText, form);
    fv.add(banner_);
    change_ = KvButton::primary(QStringLiteral("CHANGE PASSWORD"), {}, false, form);
    fv.add(change_, 0, Qt::AlignLeft);

    auto* rules = new QWidget;
    KvFormBuilder rv(rules, {}, 10);
    // The requirements the user pool enforces, from the one list every password form shows.
    for (const FormValidators::PasswordRequirementCheck& rule : FormValidators::passwordRequirements(QString())) {
        // Only the label of each requirement is used. The list is built once and does not react to
        // what is typed.
        auto* line = new KvLabel(rule.label, KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, rules);
        line->setObjectName(QStringLiteral("passwordRequirement"));
        rv.row(8, [&](KvFormBuilder& row) {
            row.add(new KvIconView(KvIcon::material(MaterialIcons::check), 16, KvColor::inkMuted, rules))
                .add(line, 1);
        });
    }
    rv.stretch(1);
    auto* two = new KvTwoColumn(new KvSection(QStringLiteral("Change Password"), form), new KvSection(QStringLiteral("Password Requirements"), rules),
                                800, 16, content());
    auto* column = static_cast<QVBoxLayout*>(content()->layout());
    // Inserted before the layout's last item, which stays at the end.
    column->insertWidget(column->count() - 1, two);
    connect(change_, &KvButtonBase::tapped, this, [this] { spawn(changePassword(), "PasswordPanel.changePassword"); });
}

QString PasswordPanel::errorText() const { return banner_->text(); }

void PasswordPanel::setError(const QString& text) { banner_->setText(text); }

QCoro::Task<void> PasswordPanel::changePassword() {
    QPointer<PasswordPanel> self(this);
    // Clears the failure of an earlier attempt, so that it does not stay on screen during this
    // one.
    setError(QString());
    // The texts are copied before the first wait, so typing during the request does not change
    // what is sent.
    const QString current = fields_[0]->text(), next = fields_[1]->text(), confirmation = fields_[2]->text();
    if (const std::optional<QString> refused = passwordPanelCheck(current, next, confirmation)) {
        setError(*refused);
        co_return;
    }
    // Set only after the local checks have passed, so a refusal there returns early and leaves the
    // button usable.
    busy_ = true;
    change_->setBusy(true);
    QCoro::Task<std::optional<QString>> change = changePasswordFailure(flow_, container_, current, next);
    const std::optional<QString> refusal = co_await std::move(change);
    // No value means that the change succeeded. An empty text is treated the same way, since only
    // the emptiness is tested below.
    const QString failure = refusal.value_or(QString());
    // The panel may be gone by now. Every line after this one uses its members, so the test has to
    // come first.
    if (!self) co_return;
    if (failure.isEmpty()) {
        // The passwords are removed before the dialog opens, not when it is closed.
        for (PasswordField* f : fields_) f->clear();
        auto* body = KvLabel::wrapping(QStringLiteral("Your password has been changed."), KvTheme::sansStyle({.fontSize = 14}), KvColor::ink);
        KvDialog::Options options;
        options.width = 420;
        options.primary = KvDialogAction{.label = QStringLiteral("OK")};
        auto* dialog = new KvDialog(QStringLiteral("Success"), KvDialog::body(body), options);
        dialog->setObjectName(QStringLiteral("passwordSuccessDialog"));
        // The dialog is its own context object, so this connection does not depend on the panel.
        connect(dialog, &KvDialog::primaryPressed, dialog, [dialog] { closeRouteOf(dialog, true); });
        // Waits until the dialog is closed, so the panel stays busy behind it. The panel can be
        // destroyed during this wait too, hence the second test.
        co_await dialog->show<bool>(this);
        if (!self) co_return;
    } else {
        setError(failure);
    }
    // Reached after both success and failure, which makes the button usable again.
    busy_ = false;
    change_->setBusy(false);
}

} // namespace kv
