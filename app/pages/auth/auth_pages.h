#pragma once
// The welcome page and the sign-in page.

#include "app/design_system/kv_widget.h"
#include "app/models/user_model.h"
#include "app/pages/auth/desktop_auth_layout.h"

#include <QCoroTask>
#include <QPointer>
#include <optional>

namespace kv {

class AuthFlow;
class ProviderContainer;

// The two doors of a signed-out user: sign in or create an account.
class DesktopWelcomePage : public KvWidget {
    Q_OBJECT
public:
    explicit DesktopWelcomePage(AuthNavigation navigation, QWidget* parent = nullptr);
    DesktopAuthLayout* frame() const { return frame_; }

private:
    DesktopAuthLayout* frame_;
};

// E-mail and password; signs in and sends the user on by the result.
class DesktopLoginPage : public KvWidget {
    Q_OBJECT
public:
    DesktopLoginPage(ProviderContainer& container, AuthFlow& flow, AuthNavigation navigation, QWidget* parent = nullptr);
    DesktopAuthLayout* frame() const { return frame_; }
    DesktopAuthTextField* emailField() const { return email_; }
    DesktopAuthTextField* passwordField() const { return password_; }
    DesktopAuthButton* signInButton() const { return button_; }
    // The banner's message, empty while none is held.
    QString errorMessage() const { return error_; }
    bool isBusy() const { return busy_; }
    // Runs the sign-in as the button does (nothing while one runs).
    void submit();

protected:
    void keyPressEvent(QKeyEvent*) override;

private:
    QCoro::Task<void> signIn(QString email, QString password);
    void setError(const QString& message);
    void setBusy(bool busy);

    ProviderContainer& container_;
    AuthFlow& flow_;
    AuthNavigation nav_;
    DesktopAuthLayout* frame_;
    DesktopAuthErrorBanner* banner_;
    DesktopAuthTextField* email_;
    DesktopAuthTextField* password_;
    DesktopAuthButton* button_;
    QString error_;
    bool busy_ = false;
};

// Where a signed-in user goes from the signed-out pages: the console (role 4), role selection
// (no user or no role yet) or home.
QString authLandingFor(const std::optional<UserModel>& user);

// The example address the e-mail fields show.
inline constexpr const char* kAuthEmailHint = "coach@club.com";

} // namespace kv
