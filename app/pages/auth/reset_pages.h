#pragma once
// The forgotten-password page and the page that sets the password an administrator's account
// must choose at its first sign-in.

#include "app/pages/auth/desktop_auth_layout.h"

#include <QCoroTask>
#include <QList>

namespace kv {

class AuthFlow;
class CloudAuth;
class KvLabel;
class ProviderContainer;

// Two steps on one page: mail a reset code to an address, then set a new password with it.
class DesktopResetPasswordPage : public DesktopAuthPage {
    Q_OBJECT
public:
    // codeSent: a code is already on its way (an administrator's reset); the page opens at the code step.
    DesktopResetPasswordPage(CloudAuth& auth, KvNavigator& navigation, QString email, bool codeSent = false, QWidget* parent = nullptr);
    ~DesktopResetPasswordPage() override;
    DesktopAuthTextField* emailField() const { return email_; }
    DesktopAuthTextField* codeField() const { return code_; }
    DesktopAuthTextField* passwordField() const { return password_; }
    KvTileButton* sendButton() const { return send_; }
    KvTileButton* resetButton() const { return reset_; }
    KvTileButton* resendButton() const { return resend_; }
    KvTileButton* signInButton() const { return signIn_; }
    bool isCodeSent() const { return codeSent_; }
    void sendCode();
    void resendCode();
    void resetPassword();

private:
    enum class Request { send, resend, reset };
    void start(Request request, const QString& email, const QString& password, const QString& code);
    QCoro::Task<void> run(Request request, QString email, QString password, QString code);
    void showCodeStep();

    CloudAuth& auth_;
    DesktopAuthTextField* email_;
    DesktopAuthTextField* code_;
    DesktopAuthTextField* password_;
    KvTileButton* send_;
    KvTileButton* reset_;
    KvTileButton* resend_;
    KvTileButton* signIn_;
    QWidget* emailStep_;
    QWidget* codeStep_;
    bool codeSent_ = false;
};

// One line of the requirement list under the new password.
struct PasswordRequirement {
    QString label;
    bool met = false;
    bool operator==(const PasswordRequirement&) const = default;
};

// The new password twice, with the requirements following the typing; completes the pending
// sign-in and sends the user on.
class DesktopConfirmPasswordPage : public DesktopAuthPage {
    Q_OBJECT
public:
    DesktopConfirmPasswordPage(ProviderContainer& container, AuthFlow& flow, KvNavigator& navigation, QWidget* parent = nullptr);
    ~DesktopConfirmPasswordPage() override;
    DesktopAuthTextField* passwordField() const { return password_; }
    DesktopAuthTextField* confirmField() const { return confirm_; }
    KvTileButton* setButton() const { return button_; }
    // The list as it stands for the typed password.
    QList<PasswordRequirement> shownRequirements() const;
    // Runs the confirmation as the button does (nothing while one runs).
    void submit();

    // The requirements of the one password rule and whether the text meets each.
    static QList<PasswordRequirement> requirements(const QString& password);

private:
    class RequirementList;
    QCoro::Task<void> confirm(QString password);

    ProviderContainer& container_;
    AuthFlow& flow_;
    DesktopAuthTextField* password_;
    DesktopAuthTextField* confirm_;
    KvTileButton* button_;
    RequirementList* requirements_;
};

} // namespace kv
