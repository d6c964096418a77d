/*
 * Builds the registration page and the e-mailed code page, and runs their requests to the cloud
 * sign-in pool. Registration checks the form locally, saves address and password in the shared
 * login state, signs up through the flow, then opens the code page. That page gathers six
 * one-digit cells into a code and either confirms a sign-up or answers a sign-in challenge, as the
 * flow stood when the page was built. Requests are coroutines that can outlive their page, so each
 * holds a guarded pointer and stops once the page is gone. Busy flags are set before a request
 * starts, which blocks repeats.
 */
#include "app/pages/auth/register_pages.h"
#include "app/config/route_paths.h"
#include "platform/base/log_categories.h"

#include "app/components/kv_label.h"
#include "app/components/legal_consent_label.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/auth/auth_pages.h"
#include "app/pages/auth/auth_text.h"
#include "app/pages/auth/kv_auth_checkbox.h"
#include "app/providers/auth/auth_flow.h"
#include "app/providers/auth_providers.h"
#include "app/utils/form_validators.h"
#include "platform/base/task_guard.h"
#include "platform/state/async_value.h"

#include <QClipboard>
#include <QDebug>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

namespace {

// One digit of the code: digits only, one at most; a pasted code is handed to the page whole.
class OtpCellInput : public QLineEdit {
public:
    explicit OtpCellInput(std::function<void(const QString&)> onPaste, QWidget* parent)
        : QLineEdit(parent), onPaste_(std::move(onPaste)) {
        // With a length of one, typing into a full cell changes nothing, so a digit must be
        // deleted before another can take its place.
        setMaxLength(1);
        // The question mark in the pattern lets the cell be empty again after a deletion.
        setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]?")), this));
        setAlignment(Qt::AlignCenter);
        setFrame(false);
        setInputMethodHints(Qt::ImhDigitsOnly);
    }
    // Room for one digit, not for the font's widest glyph.
    QSize minimumSizeHint() const override {
        // The base hint reserves the font's widest glyph. Taking off the difference to the widest
        // digit leaves frame and margins as they were: with a widest glyph of 40 and a digit of
        // 14, the hint shrinks by 26.
        QSize hint = QLineEdit::minimumSizeHint();
        const QFontMetrics fm = fontMetrics();
        int digit = 0;
        for (char c = '0'; c <= '9'; ++c) digit = std::max(digit, fm.horizontalAdvance(QLatin1Char(c)));
        hint.setWidth(hint.width() - std::max(0, fm.maxWidth() - digit));
        return hint;
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Left to the base class, a pasted code would be cut to its first character by the length
        // limit, so the shortcut is caught before it.
        if (e->matches(QKeySequence::Paste)) {
            if (onPaste_) onPaste_(QGuiApplication::clipboard()->text());
            return;
        }
        QLineEdit::keyPressEvent(e);
    }

private:
    std::function<void(const QString&)> onPaste_;
};

// The box around a digit: the focus colour while focused, half accent while it holds a digit.
class OtpCell : public KvWidget {
public:
    OtpCell(int index, std::function<void(int, const QString&)> onChange, std::function<void(int, const QString&)> onPaste,
            QWidget* parent)
        : KvWidget(parent) {
        setObjectName(QStringLiteral("otpCell%1").arg(index));
        setFixedSize(56, 64);
        input_ = new OtpCellInput([index, onPaste](const QString& text) { onPaste(index, text); }, this);
        input_->setObjectName(QStringLiteral("otpInput%1").arg(index));
        KvFormBuilder v(this, QMargins(1, 1, 1, 1), -1);
        v.add(input_);
        input_->installEventFilter(this);
        // textEdited fires for the user's edits but not for setText(), so filling the cells from
        // pasteDigits() does not come back through cellChanged(). The box repaints here because
        // its border depends on whether the digit is there.
        connect(input_, &QLineEdit::textEdited, this, [this, index, onChange](const QString& text) {
            update();
            onChange(index, text);
        });
        style();
    }
    QLineEdit* input() const { return input_; }

protected:
    // The cell draws the focus border although the focus belongs to the input inside it, so it has
    // to watch the input's focus events. update() merely schedules a paint, and by then hasFocus()
    // gives the new state. The event itself goes on to the input.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == input_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
        return KvWidget::eventFilter(watched, event);
    }
    void themeChanged() override { style(); }
    void paintBody(QPainter& p, const KvTokens& t) override {
        // Focus wins over content: a focused cell that holds a digit still gets the focus colour.
        const QColor border = input_->hasFocus() ? t.focus : !input_->text().isEmpty() ? withOpacity(t.accent, 0.5) : t.lineStrong;
        p.setPen(QPen(border, 1));
        p.setBrush(t.surface);
        // The half-pixel inset centres the one-pixel pen inside the widget; on the 56 by 64 cell
        // the outline measures 55 by 63 and no edge is clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    // Runs at construction and on each theme change, since font and palette are copied into the
    // input. The transparent base lets the surface painted by the cell show through.
    void style() {
        const KvTokens& t = tokens();
        input_->setFont(fontFor(authTextStyle(false, 24, 900, std::nullopt, std::nullopt, true)));
        QPalette pal = input_->palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Window, Qt::transparent);
        pal.setColor(QPalette::Text, t.ink);
        input_->setPalette(pal);
        input_->setAutoFillBackground(false);
    }
    QLineEdit* input_;
};

// The banner's text for a failed request: the cloud's own text, else the fallback.
std::function<std::optional<QString>(std::exception_ptr)> registerFailureText(QString fallback) {
    // The fallback is captured by value, as the function is called after the request, when the
    // caller's string may be gone. The result is never empty, so a failure always has a sentence
    // to show.
    return [fallback](std::exception_ptr f) { return std::optional<QString>(cloudAuthErrorText(f).value_or(fallback)); };
}

} // namespace

// ---- Registration

DesktopRegisterPage::DesktopRegisterPage(ProviderContainer& container, AuthFlow& flow, KvNavigator& navigation, QWidget* parent)
    : DesktopAuthPage(QStringLiteral("DesktopRegisterPage"), navigation, parent), container_(container), flow_(flow) {
    QVBoxLayout* v = form();
    QWidget* column = formWidget();
    addAuthHeading(v, QStringLiteral("STEP 02 · CREATE LOCKER"), QStringLiteral("Open your account."), QString());
    v->addSpacing(6);
    auto* line = new AuthSwitchLine(QStringLiteral("Already on the roster?"), QStringLiteral("SIGN IN →"), column);
    connect(line, &KvButtonBase::clicked, this, [this] { open(paths::login()); });
    v->addWidget(line);
    v->addSpacing(24);
    // The rule applied to an empty password yields its own sentence. The banner is given this long
    // text in advance so that its place is kept and showing it later does not push the fields
    // down.
    addErrorBanner(FormValidators::passwordRule(QString()).value_or(QString()));
    name_ = new DesktopAuthTextField(QStringLiteral("FULL NAME"), QStringLiteral("Dana Whitlow"), false, KeyboardType::text,
                                     KeyboardAction::next, column);
    name_->setObjectName(QStringLiteral("registerName"));
    v->addWidget(name_);
    v->addSpacing(16);
    email_ = new DesktopAuthTextField(QStringLiteral("EMAIL"), QString::fromLatin1(kAuthEmailHint), false, KeyboardType::emailAddress,
                                      KeyboardAction::next, column);
    email_->setObjectName(QStringLiteral("registerEmail"));
    v->addWidget(email_);
    v->addSpacing(16);
    // The one password rule, shown before anything is typed.
    password_ = new DesktopAuthTextField(QStringLiteral("PASSWORD"), FormValidators::passwordRuleHint(), true, KeyboardType::text,
                                         KeyboardAction::next, column);
    password_->setObjectName(QStringLiteral("registerPassword"));
    v->addWidget(password_);
    v->addSpacing(16);
    confirm_ = new DesktopAuthTextField(QStringLiteral("CONFIRM PASSWORD"), QStringLiteral("Re-enter your password"), true,
                                        KeyboardType::text, KeyboardAction::done, column);
    confirm_->setObjectName(QStringLiteral("registerConfirm"));
    // Return in the last field takes the same path as the button, including its busy check.
    connect(confirm_, &DesktopAuthTextField::submitted, this, &DesktopRegisterPage::submit);
    v->addWidget(confirm_);
    v->addSpacing(18);
    auto* consent = new QHBoxLayout();
    consent->setContentsMargins(0, 0, 0, 0);
    consent->setSpacing(10);
    terms_ = new KvAuthCheckbox(false, 14, column);
    // The box reports the wanted value and the page writes it back; submit() later reads the terms
    // from the box.
    connect(terms_, &KvAuthCheckbox::changed, this, [this](bool value) { terms_->setValue(value); });
    consent->addWidget(terms_, 0, Qt::AlignTop);
    consent->addWidget(new LegalConsentLabel(10, column), 1);
    v->addLayout(consent);
    v->addSpacing(22);
    button_ = addBusyButton(v, column, QStringLiteral("Create account"), QStringLiteral("registerSubmit"), [this] { submit(); });
    placeInFrame(true);
}

DesktopRegisterPage::~DesktopRegisterPage() = default;

// Checks run from the top of the form to the bottom and stop at the first failure, so mismatched
// passwords are reported before unaccepted terms. Name and address are trimmed just to test for
// emptiness, while passwords are compared exactly, spaces included. The address needs no more than
// an @: "d@" passes and is left to the pool.
std::optional<QString> DesktopRegisterPage::formError(const QString& name, const QString& email, const QString& password,
                                                      const QString& confirmation, bool termsAccepted) {
    if (name.trimmed().isEmpty()) return QStringLiteral("Please enter your name");
    if (email.trimmed().isEmpty()) return QStringLiteral("Please enter your email");
    if (!email.contains(QLatin1Char('@'))) return QStringLiteral("Please enter a valid email");
    if (password.isEmpty()) return QStringLiteral("Please enter a password");
    if (auto rule = FormValidators::passwordRule(password)) return rule;
    if (password != confirmation) return QStringLiteral("Passwords do not match");
    if (!termsAccepted) return QStringLiteral("Please accept the terms and conditions");
    return std::nullopt;
}

void DesktopRegisterPage::submit() {
    if (isBusy()) return;
    if (auto message = formError(name_->text(), email_->text(), password_->text(), confirm_->text(), terms_->value())) {
        setError(*message);
        return;
    }
    // Busy is set before the task starts, so a second Return or click finds isBusy() true and
    // sends nothing.
    setBusy(true);
    setError(QString());
    // The address loses its outer spaces here because formError() does not change its input. The
    // password is sent as typed.
    const QString email = email_->text().trimmed();
    const QString password = password_->text();
    // Saved before the request because the code page is opened without an address and reads it
    // from this state in knownEmail().
    container_.notifier(loginStateProvider).saveEmail(email);
    container_.notifier(loginStateProvider).savePassword(password);
    spawn(signUp(name_->text().trimmed(), email, password), "DesktopRegisterPage.signUp");
}

// The strings are taken by value: the coroutine goes on after submit() has returned and its locals
// are gone.
QCoro::Task<void> DesktopRegisterPage::signUp(QString name, QString email, QString password) {
    // The pointer turns null if the page is destroyed during the wait. Flow and container are
    // bound to locals so that nothing after the wait has to go through this; both must outlive the
    // page.
    QPointer<DesktopRegisterPage> self(this);
    AuthFlow& flow = flow_;
    ProviderContainer& container = container_;
    // guard() turns a thrown failure into an error value, so the page check below runs for success
    // and failure alike.
    const auto outcome = co_await AsyncValue<SignUpResult>::guard(flow.signUp(container, email, name, password));
    if (!self) co_return;
    // endRequest() returning true means the failure has been dealt with, so requireValue() below
    // is reached with a value present.
    if (self->endRequest(outcome.error(), registerFailureText(QStringLiteral("An error occurred. Please try again.")))) co_return;
    const SignUpResult& result = outcome.requireValue();
    if (result.nextStep == QLatin1String("CONFIRM_SIGN_UP")) {
        StandardSnackbarVariants::success(self, QStringLiteral("Verification code sent to your email"));
        // The code page is pushed on top of this one, whereas a finished sign-up goes to the login
        // page instead.
        self->open(paths::otp());
    } else if (result.isSignUpComplete) {
        StandardSnackbarVariants::success(self, QStringLiteral("Account created! Please sign in."));
        self->go(paths::login());
    }
}

// ---- E-mail code

struct DesktopOTPPage::Watch {
    ProviderSubscription login;
};

// challenge_ is read from the flow once, here, so the sign-in that leads to a challenge must have
// run before the page is built. verify() and resend() both branch on it for the page's whole life.
DesktopOTPPage::DesktopOTPPage(ProviderContainer& container, AuthFlow& flow, KvNavigator& navigation, QString email, QWidget* parent)
    : DesktopAuthPage(QStringLiteral("DesktopOTPPage"), navigation, parent), container_(container), flow_(flow),
      email_(std::move(email)), challenge_(flow.awaitsSignInChallenge()), watch_(std::make_unique<Watch>()) {
    QVBoxLayout* v = form();
    QWidget* column = formWidget();
    // The lead is a single space so that there is a label to find by name on the next line;
    // refreshLead() gives it its real text.
    addAuthHeading(v, QStringLiteral("STEP 02 · CONFIRM EMAIL"), QStringLiteral("Verify your email."), QStringLiteral(" "));
    lead_ = column->findChild<KvLabel*>(QStringLiteral("authLead"));
    addErrorBanner();
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 6; ++i) {
        // Stretch goes between cells but not at the ends: six cells of 56 take 336 pixels and five
        // equal gaps share the rest of the row.
        if (i > 0) row->addStretch(1);
        auto* cell = new OtpCell(i, [this](int index, const QString& text) { cellChanged(index, text); },
                                 [this](int index, const QString& text) { pasteDigits(index, text); }, column);
        // The list order is the digit order. code(), the focus moves and pasting all index into
        // it.
        cells_ << cell->input();
        row->addWidget(cell);
    }
    v->addLayout(row);
    v->addSpacing(24);
    verify_ = addBusyButton(v, column, QStringLiteral("Verify"), QStringLiteral("otpVerify"), [this] { verify(); });
    v->addSpacing(16);
    resend_ = authButton(AuthButtonLook::link, QStringLiteral("DIDN'T RECEIVE IT? RESEND CODE"), {}, column);
    resend_->setObjectName(QStringLiteral("otpResend"));
    connect(resend_, &KvButtonBase::tapped, this, &DesktopOTPPage::resend);
    v->addWidget(resend_, 0, Qt::AlignHCenter);
    resendSpinner_ = new KvSpinner(18, 2, column);
    resendSpinner_->hide();
    v->addWidget(resendSpinner_, 0, Qt::AlignHCenter);
    setInitialFocus(cells_.front());
    placeInFrame(true);
    // An address saved while the page is open reaches the lead through this subscription; the
    // direct call after it sets the first text.
    watch_->login = container_.listen(loginStateProvider, [this](const LoginModel&) { refreshLead(); });
    refreshLead();
}

// Defined here because Watch is complete only in this file, and the unique_ptr needs the full type
// to delete it.
DesktopOTPPage::~DesktopOTPPage() = default;

// An empty cell adds nothing, so gaps close up: 4, 2, empty, 7 gives "427". As a cell holds at
// most one digit, a length of six means every cell is filled.
QString DesktopOTPPage::code() const {
    QString joined;
    for (const QLineEdit* cell : cells_) joined += cell->text();
    return joined;
}

// The route's address wins; the login state is asked just when the route gave none. An empty
// result means that neither has one.
QString DesktopOTPPage::knownEmail() const {
    if (!email_.isEmpty()) return email_;
    return container_.read(loginStateProvider).email.value_or(QString());
}

QString DesktopOTPPage::leadText() const { return lead_ ? lead_->text() : QString(); }

void DesktopOTPPage::refreshLead() {
    const QString email = knownEmail();
    if (lead_) lead_->setText(QStringLiteral("Enter the 6-digit code sent to ") + (email.isEmpty() ? QStringLiteral("your email") : email));
}

void DesktopOTPPage::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        verify();
        return;
    }
    DesktopAuthPage::keyPressEvent(e);
}

// Moves on after a digit and back after a deletion, staying inside the row at both ends. The code
// is sent once all six cells are full, whichever cell was filled last.
void DesktopOTPPage::cellChanged(int index, const QString& text) {
    if (!text.isEmpty() && index < 5) cells_[index + 1]->setFocus();
    if (text.isEmpty() && index > 0) cells_[index - 1]->setFocus();
    update();
    if (code().size() == 6 && !isBusy()) verify();
}

void DesktopOTPPage::pasteDigits(int index, const QString& text) {
    QString digits;
    // Spaces, dashes and letters are dropped, so "123 456" counts as a whole code.
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    if (digits.isEmpty()) return;
    // A whole code fills the row from the first cell; a part fills on from the cell pasted into.
    int at = digits.size() >= 6 ? 0 : index;
    // Stops at the end of the digits or of the row. "12" pasted into cell 3 fills cells 3 and 4
    // and puts the focus on cell 5; of eight digits the first six are used.
    for (int i = 0; i < digits.size() && at < 6; ++i, ++at) cells_[at]->setText(digits.mid(i, 1));
    // After a fill up to the last cell the index is 6, which is past the list, so it is held at 5.
    cells_[std::min(at, 5)]->setFocus();
    // setText() does not emit textEdited, so the boxes around the inputs must be told to repaint,
    // and the full-row check of cellChanged() is repeated below.
    for (QLineEdit* cell : cells_) cell->parentWidget()->update();
    if (code().size() == 6 && !isBusy()) verify();
}

void DesktopOTPPage::verify() {
    if (isBusy()) return;
    const QString joined = code();
    if (joined.size() != 6) {
        setError(QStringLiteral("Please enter the 6-digit code"));
        return;
    }
    // A challenge is answered with the code alone, so this branch comes before the address check.
    if (challenge_) {
        setBusy(true);
        setError(QString());
        spawn(answerChallenge(joined), "DesktopOTPPage.answerChallenge");
        return;
    }
    const QString email = knownEmail();
    if (email.isEmpty()) {
        setError(QStringLiteral("Session expired. Please login again."));
        return;
    }
    setBusy(true);
    setError(QString());
    spawn(confirm(email, joined), "DesktopOTPPage.confirm");
}

QCoro::Task<void> DesktopOTPPage::answerChallenge(QString code) {
    QPointer<DesktopOTPPage> self(this);
    AuthFlow& flow = flow_;
    ProviderContainer& container = container_;
    const auto outcome = co_await AsyncValue<SignInResult>::guard(flow.answerSignInChallenge(container, code));
    if (!self) co_return;
    if (self->endRequest(outcome.error(), registerFailureText(QStringLiteral("Verification failed. Please try again.")))) co_return;
    const SignInResult& result = outcome.requireValue();
    // A request can succeed without signing in, so the result is checked as well as the error. The
    // digits stay in the cells for correction.
    if (!result.isSignedIn) {
        // The pool asks again: this answer did not do.
        self->setError(QStringLiteral("Verification failed. Please try again."));
        co_return;
    }
    // The user state is read after the answer has come back, since the landing page depends on who
    // has just signed in.
    self->signedInTo(authLandingFor(container.read(userStateProvider)));
}

// The message is shown for the home page alone; any other landing, such as role selection, opens
// without it.
void DesktopOTPPage::signedInTo(const QString& landing) {
    if (landing == paths::home()) StandardSnackbarVariants::success(this, QStringLiteral("Logged in successfully"));
    go(landing);
}

QCoro::Task<void> DesktopOTPPage::confirm(QString email, QString code) {
    QPointer<DesktopOTPPage> self(this);
    AuthFlow& flow = flow_;
    ProviderContainer& container = container_;
    std::exception_ptr failure;
    // The failure is stored rather than handled in the catch block, so that success and failure
    // both pass the page check before the page is touched.
    try {
        co_await flow.confirmSignUpAndSignIn(container, email, code);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (self->endRequest(failure, registerFailureText(QStringLiteral("Verification failed. Please try again.")))) co_return;
    StandardSnackbarVariants::success(self, QStringLiteral("Account verified successfully!"));
    // Confirming may succeed without a sign-in, so the landing is worked out from the user state
    // as it is now.
    self->go(authLandingFor(container.read(userStateProvider)));
}

void DesktopOTPPage::resend() {
    // Resending has its own flag, apart from the busy state of verify(). The link is swapped for
    // the spinner until the request ends.
    if (resending_) return;
    resending_ = true;
    resend_->hide();
    resendSpinner_->show();
    setError(QString());
    if (challenge_) {
        spawn(challengeAgain(), "DesktopOTPPage.challengeAgain");
        return;
    }
    const QString email = knownEmail();
    if (email.isEmpty()) {
        setError(QStringLiteral("Email not found. Please try again."));
        // No request starts here, so resendEnded() will not run and the controls are put back by
        // hand.
        resending_ = false;
        resendSpinner_->hide();
        resend_->show();
        return;
    }
    spawn(sendAgain(email), "DesktopOTPPage.resend");
}

QCoro::Task<void> DesktopOTPPage::sendAgain(QString email) {
    QPointer<DesktopOTPPage> self(this);
    std::exception_ptr failure;
    try {
        co_await self->flow_.resendSignUpCode(self->container_, email);
    } catch (...) {
        failure = std::current_exception();
    }
    // If the page has gone, the outcome is dropped; there is nothing left to update.
    if (self) self->resendEnded(failure);
}

// A new challenge comes with a new code: the sign-in runs again.
QCoro::Task<void> DesktopOTPPage::challengeAgain() {
    QPointer<DesktopOTPPage> self(this);
    AuthFlow& flow = flow_;
    ProviderContainer& container = container_;
    const auto outcome = co_await AsyncValue<SignInResult>::guard(flow.restartSignInChallenge(container));
    if (!self) co_return;
    // The error is tested first, because requireValue() needs a value. resendEnded() takes both
    // cases: a failure, or no failure and therefore a new code.
    if (outcome.hasError() || outcome.requireValue().nextStep == QLatin1String("CONFIRM_SIGN_IN_WITH_CUSTOM_CHALLENGE")) {
        self->resendEnded(outcome.error());
        co_return;
    }
    const SignInResult& result = outcome.requireValue();
    // The pool no longer asks for a code.
    self->resending_ = false;
    // Puts the controls back without the "New code" message, as no new challenge was issued.
    self->resendSpinner_->hide();
    self->resend_->show();
    if (result.isSignedIn) self->signedInTo(authLandingFor(container.read(userStateProvider)));
}

// Common end of both kinds of resend. No failure shows the success message, a failure with a cloud
// text goes to the banner, and other failures are just logged.
void DesktopOTPPage::resendEnded(std::exception_ptr failure) {
    resending_ = false;
    resendSpinner_->hide();
    resend_->show();
    if (!failure) {
        StandardSnackbarVariants::success(this, QStringLiteral("New code sent to your email"));
    } else if (auto message = cloudAuthErrorText(failure)) {
        setError(*message);
    } else {
        try {
            // An exception_ptr gives no access to its content, so it is thrown again to read
            // what().
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            qCDebug(kvApp).noquote() << QStringLiteral("Resend code failed: ") + QString::fromUtf8(e.what());
        }
    }
}

} // namespace kv
