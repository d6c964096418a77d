/*
 * Builds the sign-out confirmation, shows it over the caller's context and suspends the coroutine
 * until the dialog ends, with an answer or without one.
 */
#include "app/components/sign_out_question.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_label.h"
#include "app/theme/kv/kv_theme.h"

namespace kv {

QCoro::Task<bool> askSignOut(QWidget* context) {
    auto* text = KvLabel::wrapping(QStringLiteral("Are you sure you want to sign out? You will need to re-enter your credentials on next launch."),
                                   KvTheme::sansStyle({.fontSize = 13, .height = 1.5}), KvColor::inkMuted);
    text->setReadableOn(KvColor::surface);
    KvDialog::Options options;
    options.width = 420;
    options.primary = KvDialogAction{.label = QStringLiteral("SIGN OUT"), .destructive = true};
    options.secondary = KvDialogAction{.label = QStringLiteral("CANCEL")};
    auto* dialog = new KvDialog(QStringLiteral("Sign Out?"), KvDialog::body(text), options);
    dialog->setObjectName(QStringLiteral("signOutDialog"));
    dialog->answerWithButtons();
    const std::optional<bool> confirmed = co_await dialog->show<bool>(context);
    // A missing answer counts as false, so leaving the dialog without choosing never reads as
    // consent to sign out.
    co_return confirmed.value_or(false);
}

} // namespace kv
