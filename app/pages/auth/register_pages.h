#pragma once
// The registration page and the e-mail code page.

#include "app/design_system/kv_widget.h"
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
class DesktopRegisterPage : public KvWidget {
    Q_OBJECT
public:
    DesktopRegisterPage(ProviderContainer& container, AuthFlow& flow, AuthNavigation navigation, QWidget* parent = nullptr);
    ~DesktopRegisterPage() override;
    DesktopAuthLayout* frame() const { return frame_; }
    DesktopAuthTextField* nameField() const { return name_; }
    DesktopAuthTextField* emailField() const { return email_; }
    DesktopAuthTextField* passwordField() const { return password_; }
    DesktopAuthTextField* confirmField() const { return confirm_; }
    KvAuthCheckbox* termsBox() const { return terms_; }
    DesktopAuthButton* createButton() const { return button_; }
    QString errorMessage() const { return error_; }
    bool isBusy() const { return busy_; }
    // Runs the registration as the button does (nothing while one runs).
    void submit();

    // The first rule the form breaks, as the sentence to show; none when it may be sent.
    static std::optional<QString> formError(const QString& name, const QString& email, const QString& password,
                                            const QString& confirmation, bool termsAccepted);

protected:
    void keyPressEvent(QKeyEvent*) override;

private:
    QCoro::Task<void> signUp(QString name, QString email, QString password);
    void setError(const QString& message);
    void setBusy(bool busy);

    ProviderContainer& container_;
    AuthFlow& flow_;
    AuthNavigation nav_;
    DesktopAuthLayout* frame_;
    DesktopAuthErrorBanner* banner_;
    DesktopAuthTextField* name_;
    DesktopAuthTextField* email_;
    DesktopAuthTextField* password_;
    DesktopAuthTextField* confirm_;
    KvAuthCheckbox* terms_;
    DesktopAuthButton* button_;
    QString error_;
    bool busy_ = false;
};

// Six digit cells; confirms the account with the mailed code and signs the user in.
class DesktopOTPPage : public KvWidget {
    Q_OBJECT
public:
    DesktopOTPPage(ProviderContainer& container, AuthFlow& flow, AuthNavigation navigation, QString email,
                   QWidget* parent = nullptr);
    ~DesktopOTPPage() override;
    DesktopAuthLayout* frame() const { return frame_; }
    QList<QLineEdit*> cells() const { return cells_; }
    QString code() const;
    QString leadText() const;
    // The address the route gave (empty when none or not text).
    QString routeEmail() const { return email_; }
    DesktopAuthButton* verifyButton() const { return verify_; }
    DesktopAuthLinkButton* resendButton() const { return resend_; }
    QString errorMessage() const { return error_; }
    bool isVerifying() const { return verifying_; }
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
    void setError(const QString& message);

    ProviderContainer& container_;
    AuthFlow& flow_;
    AuthNavigation nav_;
    QString email_;
    DesktopAuthLayout* frame_;
    KvLabel* lead_;
    DesktopAuthErrorBanner* banner_;
    QList<QLineEdit*> cells_;
    DesktopAuthButton* verify_;
    DesktopAuthLinkButton* resend_;
    KvSpinner* resendSpinner_;
    QString error_;
    bool verifying_ = false;
    bool resending_ = false;
    std::unique_ptr<Watch> watch_;
};

} // namespace kv
