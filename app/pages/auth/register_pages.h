#pragma once
// The registration page and the e-mail code page.

#include "app/pages/auth/desktop_auth_layout.h"

#include <QCoroTask>
#include <QList>
#include <memory>
#include <optional>

class QLineEdit;

namespace kv {

class AuthFlow;
class KvAuthCheckbox;
class KvLabel;
class KvSpinner;
class ProviderContainer;

// Full name, e-mail, password twice and the terms; creates the account and asks for the code.
class DesktopRegisterPage : public DesktopAuthPage {
    Q_OBJECT
public:
    DesktopRegisterPage(ProviderContainer& container, AuthFlow& flow, KvNavigator& navigation, QWidget* parent = nullptr);
    ~DesktopRegisterPage() override;
    DesktopAuthTextField* nameField() const { return name_; }
    DesktopAuthTextField* emailField() const { return email_; }
    DesktopAuthTextField* passwordField() const { return password_; }
    DesktopAuthTextField* confirmField() const { return confirm_; }
    KvAuthCheckbox* termsBox() const { return terms_; }
    KvTileButton* createButton() const { return button_; }
    // Runs the registration as the button does (nothing while one runs).
    void submit();

    // The first rule the form breaks, as the sentence to show; none when it may be sent.
    static std::optional<QString> formError(const QString& name, const QString& email, const QString& password,
                                            const QString& confirmation, bool termsAccepted);

private:
    QCoro::Task<void> signUp(QString name, QString email, QString password);

    ProviderContainer& container_;
    AuthFlow& flow_;
    DesktopAuthTextField* name_;
    DesktopAuthTextField* email_;
    DesktopAuthTextField* password_;
    DesktopAuthTextField* confirm_;
    KvAuthCheckbox* terms_;
    KvTileButton* button_;
};

// Six digit cells; confirms the account with the mailed code and signs the user in. Opened for
// a sign-in the pool answered with a custom challenge, it sends the code as the challenge's
// answer instead and goes on as a sign-in does.
class DesktopOTPPage : public DesktopAuthPage {
    Q_OBJECT
public:
    DesktopOTPPage(ProviderContainer& container, AuthFlow& flow, KvNavigator& navigation, QString email,
                   QWidget* parent = nullptr);
    ~DesktopOTPPage() override;
    QList<QLineEdit*> cells() const { return cells_; }
    QString code() const;
    QString leadText() const;
    // The address the route gave (empty when none or not text).
    QString routeEmail() const { return email_; }
    KvTileButton* verifyButton() const { return verify_; }
    KvTileButton* resendButton() const { return resend_; }
    bool isVerifying() const { return isBusy(); }
    bool isResending() const { return resending_; }
    void verify();
    void resend();

protected:
    void keyPressEvent(QKeyEvent*) override;

private:
    struct Watch;
    void cellChanged(int index, const QString& text);
    void pasteDigits(int index, const QString& text);
    QString knownEmail() const;
    void refreshLead();
    QCoro::Task<void> confirm(QString email, QString code);
    QCoro::Task<void> sendAgain(QString email);
    QCoro::Task<void> answerChallenge(QString code);
    QCoro::Task<void> challengeAgain();
    void resendEnded(std::exception_ptr failure);
    void signedInTo(const QString& landing);

    ProviderContainer& container_;
    AuthFlow& flow_;
    QString email_;
    KvLabel* lead_;
    QList<QLineEdit*> cells_;
    KvTileButton* verify_;
    KvTileButton* resend_;
    KvSpinner* resendSpinner_;
    bool resending_ = false;
    // The code answers a sign-in challenge (else it confirms a sign-up).
    bool challenge_;
    std::unique_ptr<Watch> watch_;
};

} // namespace kv
