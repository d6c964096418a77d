/*
 * Two sign-in pages: one mails a reset code and sets a new password with it, the other finishes a
 * pending sign-in by choosing a password. On both, a submit method returns while a request runs,
 * checks the fields, then turns busy on, clears the banner and spawns a coroutine. The coroutine
 * awaits the cloud, makes sure through a QPointer that the page still exists, and hands the caught
 * failure, or null, to endRequest. When that reports no failure, the page moves on with a
 * snackbar, a new step or a new route.
 */
#include "app/pages/auth/reset_pages.h"
#include "app/config/route_paths.h"
#include "platform/base/log_categories.h"

#include "app/components/kv_label.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/auth/auth_pages.h"
#include "app/pages/auth/auth_text.h"
#include "app/providers/auth/auth_flow.h"
#include "app/providers/auth_providers.h"
#include "app/utils/form_validators.h"
#include "platform/base/task_guard.h"
#include "platform/cloud/cloud_auth.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace kv {

namespace {

// The cloud client's message for its authentication errors; anything else goes to the debug
// log only and the page shows nothing.
std::optional<QString> resetPagesFailureText(const char* request, std::exception_ptr failure) {
    if (auto message = cloudAuthErrorText(failure)) return message;
    try {
        // An exception_ptr gives no direct access to its exception, so it is thrown again and
        // caught by type. The second handler takes whatever does not derive from std::exception
        // and so has no text to log. The pointer must not be null: rethrowing a null one is
        // undefined.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        qCDebug(kvApp).noquote() << QString::fromLatin1(request) << QStringLiteral("failed:") << QString::fromUtf8(e.what());
    } catch (...) {
        qCDebug(kvApp).noquote() << QString::fromLatin1(request) << QStringLiteral("failed");
    }
    // Both handlers fall through to here, so a logged failure yields no banner text.
    return std::nullopt;
}

// Digits only, six at most: a pasted "123 456" or "123-456" becomes "123456".
QString resetPagesCodeDigits(const QString& text) {
    QString digits;
    // The explicit range takes ASCII digits alone, where QChar::isDigit would also accept those of
    // other scripts. Digits after the sixth are skipped: "12a34567" gives "123456".
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && digits.size() < 6) digits += c;
    return digits;
}

// A small square, green when its requirement is met.
class ResetPagesRequirementMark : public KvWidget {
public:
    explicit ResetPagesRequirementMark(QWidget* parent) : KvWidget(parent) { setFixedSize(10, 10); }
    void setMet(bool met) {
        met_ = met;
        // Only schedules a repaint; paintEvent picks the colour from met_ when it runs.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), met_ ? tokens().green : tokens().lineStrong);
    }

private:
    bool met_ = false;
};

} // namespace

// ---- Reset

DesktopResetPasswordPage::DesktopResetPasswordPage(CloudAuth& auth, KvNavigator& navigation, QString email, bool codeSent, QWidget* parent)
    : DesktopAuthPage(QStringLiteral("DesktopResetPasswordPage"), navigation, parent), auth_(auth) {
    QVBoxLayout* v = form();
    QWidget* column = formWidget();
    addAuthHeading(v, QStringLiteral("STEP 03 · FORGOT PASSWORD"), QStringLiteral("Reset your password."),
                   QStringLiteral("Enter the email on your account to receive a reset code."));
    // An empty password is put through the rule just to get its message; value_or covers a rule
    // that returns none.
    addErrorBanner(FormValidators::passwordRule(QString()).value_or(QString()));

    // Both steps are built now and one is kept hidden. The address field therefore lives on
    // through the code step, where resending and resetting still read it.
    emailStep_ = new QWidget(column);
    KvFormBuilder first(emailStep_);
    email_ = new DesktopAuthTextField(QStringLiteral("EMAIL"), QString::fromLatin1(kAuthEmailHint), false, KeyboardType::emailAddress,
                                      KeyboardAction::done, emailStep_);
    email_->setObjectName(QStringLiteral("resetEmail"));
    email_->setText(email);
    connect(email_, &DesktopAuthTextField::submitted, this, &DesktopResetPasswordPage::sendCode);
    first.add(email_);
    first.gap(24);
    send_ = addBusyButton(first.column(), emailStep_, QStringLiteral("Send reset code"), QStringLiteral("resetSend"), [this] { sendCode(); });
    v->addWidget(emailStep_);

    codeStep_ = new QWidget(column);
    KvFormBuilder second(codeStep_);
    code_ = new DesktopAuthTextField(QStringLiteral("RESET CODE"), QStringLiteral("Enter 6-digit code"), false, KeyboardType::number,
                                     KeyboardAction::next, codeStep_);
    code_->setObjectName(QStringLiteral("resetCode"));
    // This is a hint to on-screen keyboards and input methods; it filters nothing typed or pasted,
    // which the handler below does.
    code_->input()->setInputMethodHints(Qt::ImhDigitsOnly);
    // Typed or pasted, the field keeps the code's digits only.
    connect(code_->input(), &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString digits = resetPagesCodeDigits(text);
        // Writing the cleaned text back raises textChanged again, and the comparison stops the
        // loop. "12a" is replaced by "12"; the nested call finds "12" already clean and does
        // nothing.
        if (digits != text) code_->setText(digits);
    });
    second.add(code_);
    second.gap(16);
    // The one password rule, shown before anything is typed.
    password_ = new DesktopAuthTextField(QStringLiteral("NEW PASSWORD"), FormValidators::passwordRuleHint(), true, KeyboardType::text,
                                         KeyboardAction::done, codeStep_);
    password_->setObjectName(QStringLiteral("resetPassword"));
    connect(password_, &DesktopAuthTextField::submitted, this, &DesktopResetPasswordPage::resetPassword);
    second.add(password_);
    second.gap(24);
    // The button and Enter in the password field lead to the same method, so the busy check there
    // covers both.
    reset_ = addBusyButton(second.column(), codeStep_, QStringLiteral("Reset password"), QStringLiteral("resetSubmit"), [this] { resetPassword(); });
    second.gap(12);
    resend_ = authButton(AuthButtonLook::link, QStringLiteral("DIDN'T RECEIVE IT? RESEND CODE"), {}, codeStep_);
    resend_->setObjectName(QStringLiteral("resetResend"));
    connect(resend_, &KvButtonBase::tapped, this, &DesktopResetPasswordPage::resendCode);
    second.add(resend_, 0, Qt::AlignHCenter);
    codeStep_->hide();
    v->addWidget(codeStep_);

    v->addSpacing(16);
    signIn_ = authButton(AuthButtonLook::link, QStringLiteral("BACK TO SIGN IN"), {}, column);
    signIn_->setObjectName(QStringLiteral("resetBackToSignIn"));
    connect(signIn_, &KvButtonBase::tapped, this, [this] { go(paths::login()); });
    v->addWidget(signIn_, 0, Qt::AlignHCenter);
    // With true the page has a back chip and Escape pops it; the new-password page passes false
    // and has neither.
    placeInFrame(true);
    // Needs the address as well, because the code step has no field for it and both of its
    // requests send it. This stays last, since it changes the heading labels and both step
    // widgets, which must exist by then.
    if (codeSent && !email.isEmpty()) showCodeStep();
}

DesktopResetPasswordPage::~DesktopResetPasswordPage() = default;

void DesktopResetPasswordPage::showCodeStep() {
    codeSent_ = true;
    auto* column = formWidget();
    // The labels are found by object name and used unchecked, so these three names must match the
    // ones given when the heading was built.
    column->findChild<KvLabel*>(QStringLiteral("authStep"))->setText(QStringLiteral("STEP 03 · RESET PASSWORD"));
    column->findChild<KvLabel*>(QStringLiteral("authTitle"))->setText(QStringLiteral("Set a new password."));
    column->findChild<KvLabel*>(QStringLiteral("authLead"))->setText(QStringLiteral("Enter the code from your email and choose a new password."));
    emailStep_->hide();
    codeStep_->show();
    code_->input()->setFocus();
}

void DesktopResetPasswordPage::sendCode() {
    // Enter in the field can arrive while a request runs; this return keeps a second code from
    // being mailed.
    if (isBusy()) return;
    const QString email = email_->text().trimmed();
    // A light check that leaves the rest to the cloud: "obi.club.com" is refused here, "a@b"
    // passes. The page has not turned busy yet, so it stays ready for another try.
    if (email.isEmpty() || !email.contains(QLatin1Char('@'))) {
        setError(QStringLiteral("Please enter a valid email"));
        return;
    }
    start(Request::send, email, QString(), QString());
}

void DesktopResetPasswordPage::resendCode() {
    if (isBusy()) return;
    const QString email = email_->text().trimmed();
    // The address comes from the first step's field, hidden by now but still holding its text.
    // When it is blank, nothing is sent and no banner appears.
    if (email.isEmpty()) return;
    start(Request::resend, email, QString(), QString());
}

void DesktopResetPasswordPage::resetPassword() {
    if (isBusy()) return;
    const QString code = code_->text().trimmed();
    // Only a missing code is caught here; a short one such as "4821" goes on to the cloud, which
    // judges it. The code is checked before the password, so with both missing the banner asks for
    // the code.
    if (code.isEmpty()) {
        setError(QStringLiteral("Please enter the reset code"));
        return;
    }
    // Taken as typed, unlike the address and the code: trimming it here would change the password
    // that gets set.
    const QString password = password_->text();
    if (auto message = FormValidators::passwordValidator(password)) {
        setError(*message);
        return;
    }
    start(Request::reset, email_->text().trimmed(), password, code);
}

void DesktopResetPasswordPage::start(Request request, const QString& email, const QString& password, const QString& code) {
    // Busy goes on before the coroutine is created, because a QCoro task starts running at once.
    // In the other order, a request that ended without suspending would have its busy state turned
    // on after its end.
    setBusy(true);
    setError(QString());
    spawn(run(request, email, password, code), "DesktopResetPasswordPage.request");
}

// The texts are taken by value so that the coroutine frame owns them; the caller's locals are gone
// once it first suspends.
QCoro::Task<void> DesktopResetPasswordPage::run(Request request, QString email, QString password, QString code) {
    QPointer<DesktopResetPasswordPage> self(this);
    // Held in a local because the page may be destroyed during an await, and the second await must
    // not reach auth_ through it. The CloudAuth object itself has to outlive the request.
    CloudAuth& auth = auth_;
    std::exception_ptr failure;
    try {
        if (request == Request::reset) {
            // A refused code throws here and skips the sign-out, so a failed reset leaves the
            // current session alone.
            co_await auth.confirmResetPassword(email, password, code);
            // Whoever was signed in on this machine is signed out; the new password signs in next.
            co_await auth.signOut();
        } else {
            co_await auth.resetPassword(email);
        }
    } catch (...) {
        // Kept rather than handled on the spot, so that failure and success share the check for a
        // deleted page below.
        failure = std::current_exception();
    }
    // Must come before anything that touches the page: it may have been closed during the awaits,
    // and the QPointer is null then.
    if (!self) co_return;
    // A true result means the request failed, and the success steps below are skipped. The lambda
    // adds the request's name for the log.
    if (self->endRequest(failure, [](std::exception_ptr f) { return resetPagesFailureText("Password reset request", f); })) co_return;
    switch (request) {
    case Request::send:
        self->showCodeStep();
        StandardSnackbarVariants::success(self, QStringLiteral("Reset code sent to your email"));
        break;
    case Request::resend:
        StandardSnackbarVariants::success(self, QStringLiteral("Verification code resent to your email"));
        break;
    case Request::reset:
        StandardSnackbarVariants::success(self, QStringLiteral("Password reset successfully!"));
        self->go(paths::login());
        break;
    }
}

// ---- New password

// "PASSWORD REQUIREMENTS" and one marked line per requirement.
class DesktopConfirmPasswordPage::RequirementList : public KvWidget {
public:
    explicit RequirementList(QWidget* parent) : KvWidget(parent) {
        setObjectName(QStringLiteral("passwordRequirements"));
        KvFormBuilder v(this, QMargins(14, 12, 14, 12));
        v.add(new KvLabel(QStringLiteral("PASSWORD REQUIREMENTS"), authTextStyle(true, 10, 700, 1.2, std::nullopt, false),
                                 KvColor::inkSubtle, this));
        v.gap(8);
        // The empty password serves to obtain the labels; its met flags are ignored and each row
        // starts as unmet.
        for (const PasswordRequirement& r : requirements(QString())) {
            auto* mark = new ResetPagesRequirementMark(this);
            auto* label = new KvLabel(r.label, style(false), KvColor::inkMuted, this);
            v.row(10, [&](KvFormBuilder& row) { row.add(mark, 0, Qt::AlignVCenter).add(label, 1); }, 0, QMargins(0, 3, 0, 3));
            // The row borrows its widgets; as children of this list they are deleted with it.
            rows_ << Row{mark, label, false};
        }
    }
    void follow(const QString& password) {
        const QList<PasswordRequirement> now = requirements(password);
        for (int i = 0; i < rows_.size(); ++i) {
            Row& row = rows_[i];
            // Rows and requirements are paired by position, so requirements() must return the same
            // count in the same order for every password; a shorter list would be read past its
            // end.
            row.met = now[i].met;
            row.mark->setMet(row.met);
            row.label->setStyle(style(row.met));
            row.label->setColorRole(row.met ? KvColor::ink : KvColor::inkMuted);
        }
    }
    QList<PasswordRequirement> shown() const {
        QList<PasswordRequirement> out;
        // Read back from the label on screen and the flag kept in the row, so a caller sees what
        // the list displays rather than a fresh evaluation.
        for (const Row& row : rows_) out << PasswordRequirement{row.label->text(), row.met};
        return out;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tokens().line, 1));
        p.setBrush(tokens().surface);
        // A one-pixel pen is centred on its path, so the half-pixel inset makes the border fill
        // whole pixels. In a widget 100 wide the path runs from 0.5 to 99.5 and the line covers 0
        // to 100 without being clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    struct Row {
        ResetPagesRequirementMark* mark;
        KvLabel* label;
        bool met;
    };
    static TextStyle style(bool met) { return authTextStyle(true, 11, met ? 700 : 500, 0.8, std::nullopt, false); }
    QList<Row> rows_;
};

QList<PasswordRequirement> DesktopConfirmPasswordPage::requirements(const QString& password) {
    // The shared requirements, in the list's capitals.
    QList<PasswordRequirement> out;
    // Keeps the order of the shared checks, which RequirementList relies on to match its rows.
    for (const FormValidators::PasswordRequirementCheck& r : FormValidators::passwordRequirements(password)) out.push_back({r.label.toUpper(), r.met});
    return out;
}

DesktopConfirmPasswordPage::DesktopConfirmPasswordPage(ProviderContainer& container, AuthFlow& flow, KvNavigator& navigation,
                                                       QWidget* parent)
    : DesktopAuthPage(QStringLiteral("DesktopConfirmPasswordPage"), navigation, parent), container_(container), flow_(flow) {
    QVBoxLayout* v = form();
    QWidget* column = formWidget();
    addAuthHeading(v, QStringLiteral("STEP 04 · NEW PASSWORD"), QStringLiteral("Set your new password."),
                   QStringLiteral("Your account was created by an admin. Pick a secure password to continue."));
    addErrorBanner(FormValidators::passwordRule(QString()).value_or(QString()));
    password_ = new DesktopAuthTextField(QStringLiteral("NEW PASSWORD"), FormValidators::passwordRuleHint(), true, KeyboardType::text,
                                         KeyboardAction::next, column);
    password_->setObjectName(QStringLiteral("newPassword"));
    v->addWidget(password_);
    v->addSpacing(16);
    confirm_ = new DesktopAuthTextField(QStringLiteral("CONFIRM PASSWORD"), QStringLiteral("Re-enter your password"), true,
                                        KeyboardType::text, KeyboardAction::done, column);
    confirm_->setObjectName(QStringLiteral("newPasswordConfirm"));
    // Enter submits from this field alone; in the first one it moves the focus here.
    connect(confirm_, &DesktopAuthTextField::submitted, this, &DesktopConfirmPasswordPage::submit);
    v->addWidget(confirm_);
    v->addSpacing(18);
    requirements_ = new RequirementList(column);
    // The list follows the first field only; whether the two texts agree is checked on submit.
    connect(password_->input(), &QLineEdit::textChanged, this, [this](const QString& text) { requirements_->follow(text); });
    v->addWidget(requirements_);
    v->addSpacing(22);
    button_ = addBusyButton(v, column, QStringLiteral("Set password"), QStringLiteral("newPasswordSubmit"), [this] { submit(); });
    placeInFrame(false);
}

DesktopConfirmPasswordPage::~DesktopConfirmPasswordPage() = default;

QList<PasswordRequirement> DesktopConfirmPasswordPage::shownRequirements() const { return requirements_->shown(); }

void DesktopConfirmPasswordPage::submit() {
    if (isBusy()) return;
    const QString password = password_->text();
    if (auto message = FormValidators::passwordValidator(password)) {
        setError(*message);
        return;
    }
    // Compared after the rule, so a weak password is reported as weak even when the fields differ.
    // The comparison is exact, with case and spaces counting.
    if (password != confirm_->text()) {
        setError(QStringLiteral("Passwords do not match"));
        return;
    }
    // Same order as in the reset page's start: busy first, then the coroutine that ends it.
    setBusy(true);
    setError(QString());
    spawn(confirm(password), "DesktopConfirmPasswordPage.confirm");
}

QCoro::Task<void> DesktopConfirmPasswordPage::confirm(QString password) {
    QPointer<DesktopConfirmPasswordPage> self(this);
    // Local references again, so that the second await does not go through a page that may be
    // gone. Both objects must outlive the request.
    AuthFlow& flow = flow_;
    ProviderContainer& container = container_;
    std::exception_ptr failure;
    bool signedIn = false;
    try {
        const SignInResult result = co_await flow.confirmSignIn(container, password);
        signedIn = result.isSignedIn;
        // Awaited before the landing route is chosen, since that choice reads userStateProvider.
        if (signedIn) co_await flow.getUser(container);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (self->endRequest(failure, [](std::exception_ptr f) { return resetPagesFailureText("New password confirmation", f); }))
        co_return;
    // The call can return without throwing and still not be signed in; the page then stays where
    // it is, with no success message.
    if (!signedIn) co_return;
    StandardSnackbarVariants::success(self, QStringLiteral("Password set successfully!"));
    // The route depends on the loaded user, for example /home for role 2 and /admin for role 4.
    self->go(authLandingFor(container.read(userStateProvider)));
}

} // namespace kv
