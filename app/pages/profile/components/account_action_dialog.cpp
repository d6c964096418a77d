/*
 * Asks the user to confirm an irreversible account action, runs it as a coroutine, then either
 * closes and hands over to the caller's follow-up or shows the failure in place. Enter goes
 * through the primary button, so both lead to the one guarded start of run(). running_, error_ and
 * the typed text are the whole state: code changes them first and then calls sync(), which derives
 * the look of the controls from them. The dialog may be destroyed while the action is awaited, so
 * run() carries on from copies and a guarded pointer.
 */
#include "app/pages/profile/components/account_action_dialog.h"
#include "app/components/kv_desktop.h"

#include "app/components/kv_form_dialog.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/config/route_paths.h"
#include "app/design_system/accessibility_announcer.h"
#include "app/design_system/kv_navigator.h"
#include "app/providers/auth/auth_flow.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/exception_text.h"
#include "platform/base/log_categories.h"
#include "platform/base/task_guard.h"
#include "platform/state/provider.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

namespace {

// The primary button starts disabled. The constructor's closing sync() enables it at once when no
// word has to be typed.
KvDialog::Options accountActionOptions(const QString& actionLabel) {
    KvDialog::Options o;
    o.width = 440;
    o.primary = KvDialogAction{.label = actionLabel, .destructive = true, .enabled = false};
    o.secondary = KvDialogAction{.label = QStringLiteral("CANCEL")};
    return o;
}

} // namespace

// The content widget is created here so that the base class and the private constructor's body,
// which fills it, receive the same pointer.
AccountActionDialog::AccountActionDialog(Arguments arguments, QWidget* parent) : AccountActionDialog(std::move(arguments), new QWidget, parent) {}

// The base is initialised before args_, so the title and label are read while arguments is still
// intact. After the move only args_ may be used, as the body does.
AccountActionDialog::AccountActionDialog(Arguments arguments, QWidget* content, QWidget* parent)
    : KvDialog(arguments.title, content, accountActionOptions(arguments.actionLabel), parent), args_(std::move(arguments)) {
    setObjectName(QStringLiteral("AccountActionDialog"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(20, 18, 20, 18);
    v->setSpacing(12);
    auto* message = KvLabel::wrapping(args_.message, KvTheme::sansStyle({.fontSize = 13, .height = 1.5}), KvColor::inkMuted, content);
    message->setReadableOn(KvColor::surface);
    v->addWidget(message);
    if (args_.confirmWord) {
        // The shared field, so focus and disabled looks are those of every other text field.
        confirmBox_ = new KvFormField(QStringLiteral("Type ") + *args_.confirmWord + QStringLiteral(" to confirm"),
                                      {.hint = *args_.confirmWord}, content);
        // The cast is unchecked: it relies on a KvFormField built with these options having a
        // QLineEdit as its editor.
        field_ = static_cast<QLineEdit*>(confirmBox_->editor());
        field_->setObjectName(QStringLiteral("confirmField"));
        // These hints only advise an input method. Lower case can still be typed, and confirmed()
        // then rejects it.
        field_->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
        v->addWidget(confirmBox_);
        connect(field_, &QLineEdit::textChanged, this, [this] { sync(); });
        // Enter acts only through an active button, so it can't get past the word check or start a
        // second run.
        connect(field_, &QLineEdit::returnPressed, this, [this] {
            if (primaryButton() && primaryButton()->isActive()) primaryButton()->activate();
        });
    }
    errorLabel_ = KvLabel::wrapping(QString(), KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}), KvColor::red, content);
    errorLabel_->setObjectName(QStringLiteral("accountActionError"));
    errorLabel_->setReadableOn(KvColor::surface);
    errorLabel_->hide();
    v->addWidget(errorLabel_);
    connect(this, &KvDialog::secondaryPressed, this, [this] {
        if (!running_) closeRouteOf(this);
    });
    // Checks again instead of relying on the button's looks. run() sets running_ before it first
    // suspends, so a second press finds it set and starts nothing.
    connect(this, &KvDialog::primaryPressed, this, [this] {
        if (!running_ && confirmed(args_.confirmWord, field_ ? field_->text() : QString())) spawn(run(), "AccountActionDialog.run");
    });
    sync();
}

void AccountActionDialog::keyPressEvent(QKeyEvent* e) {
    // While the action runs Escape stays here: the dialog closes only with the outcome.
    if (e->key() == Qt::Key_Escape && running_) {
        e->accept();
        return;
    }
    KvDialog::keyPressEvent(e);
}

// Only the typed side is trimmed, and case counts: for the word DELETE, " DELETE " passes and
// "Delete" does not.
bool AccountActionDialog::confirmed(const std::optional<QString>& word, const QString& typed) {
    return !word || typed.trimmed() == *word;
}

void AccountActionDialog::sync() {
    setBusy(running_);
    if (confirmBox_) confirmBox_->setFieldEnabled(!running_);
    // Without a field the typed text counts as empty, which matters only when a word is asked for,
    // and then the field exists.
    if (primaryButton()) primaryButton()->setActive(!running_ && confirmed(args_.confirmWord, field_ ? field_->text() : QString()));
    if (secondaryButton()) secondaryButton()->setActive(!running_);
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setVisible(error_.has_value());
}

QCoro::Task<void> AccountActionDialog::run() {
    QPointer<AccountActionDialog> self(this);
    running_ = true;
    error_.reset();
    sync();
    // Copied because the dialog, and args_ with it, may be gone when the await returns. The copy
    // of action also keeps its captures alive while the task it returned is running.
    std::function<void()> done = args_.done;
    std::function<QCoro::Task<void>()> action = args_.action;
    const QString title = args_.title;
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The dialog closes before done() runs, since done() may navigate elsewhere. done() runs
        // even if the dialog has already gone, because the action itself succeeded.
        if (self) closeRouteOf(self);
        if (done) done();
        co_return;
    }
    // Logged before the check on self, so a failure leaves a trace even when no dialog is left to
    // show it.
    qCDebug(kvApp).noquote() << title + QStringLiteral(" failed: ") + exceptionText(failure);
    if (!self) co_return;
    // A refusal the caller can explain takes precedence. Without a refusalReason function, or when
    // it returns none, failureText is shown.
    std::optional<QString> reason = args_.refusalReason ? args_.refusalReason(failure) : std::nullopt;
    // Cleared before sync() so the controls come back to life. The typed word is still there, so
    // the user can retry directly.
    running_ = false;
    error_ = reason.value_or(args_.failureText);
    sync();
    AccessibilityAnnouncer::announceError(*error_);
}

QCoro::Task<void> AccountActionDialog::show(const QWidget* context) {
    // Typing goes to the confirmation field at once.
    if (field_) QTimer::singleShot(0, field_, [f = field_] { f->setFocus(Qt::OtherFocusReason); });
    co_await showRoute<bool>(context, formDialogRoute(this, false));
}

void showRemoveAccountDialog(const QWidget* context, ProviderContainer& container) {
    // The action keeps this pointer, so the container must outlive the removal. The page is held
    // by a QPointer instead, as it may close in the meantime.
    ProviderContainer* c = &container;
    QPointer<const QWidget> screen(context);
    AccountActionDialog::Arguments a;
    a.title = QStringLiteral("Remove Account?");
    a.message = QStringLiteral("This permanently removes your login and personal information. Team and session statistics are kept in anonymised form.");
    a.actionLabel = QStringLiteral("REMOVE");
    a.failureText = QStringLiteral("Couldn't remove your account. Please try again.");
    a.confirmWord = QStringLiteral("DELETE");
    a.refusalReason = &removeAccountRefusalReason;
    a.action = [c]() -> QCoro::Task<void> { return AuthFlow::instance().removeAccount(*c); };
    a.done = [screen] {
        if (KvNavigator* nav = navigatorFor(screen.data())) nav->go(paths::welcome());
    };
    auto* dialog = new AccountActionDialog(std::move(a));
    spawn(dialog->show(context), "showRemoveAccountDialog");
}

} // namespace kv
