#pragma once
// The welcome page and the sign-in page.

#include "app/models/user_model.h"
#include "app/pages/auth/desktop_auth_layout.h"
#include "platform/state/provider_element.h"

#include <QCoroTask>
#include <QPointer>
#include <optional>

namespace kv {

class AuthFlow;
class ProviderContainer;

// The two doors of a signed-out user: sign in or create an account.
class DesktopWelcomePage : public DesktopAuthPage {
    Q_OBJECT
public:
    explicit DesktopWelcomePage(KvNavigator& navigation, QWidget* parent = nullptr);
};

// E-mail and password; signs in and sends the user on by the result.
class DesktopLoginPage : public DesktopAuthPage {
    Q_OBJECT
public:
    DesktopLoginPage(ProviderContainer& container, AuthFlow& flow, KvNavigator& navigation, QWidget* parent = nullptr);
    DesktopAuthTextField* emailField() const { return email_; }
    DesktopAuthTextField* passwordField() const { return password_; }
    KvTileButton* signInButton() const { return button_; }
    // The note that this machine cannot keep the sign-in (shown only then).
    QWidget* keepNote() const { return keepNote_; }
    // Runs the sign-in as the button does (nothing while one runs).
    void submit();

private:
    QCoro::Task<void> signIn(QString email, QString password);

    ProviderContainer& container_;
    AuthFlow& flow_;
    DesktopAuthTextField* email_;
    DesktopAuthTextField* password_;
    KvTileButton* button_;
    QWidget* keepNote_;
    ProviderSubscription reasonWatch_;
};

// Where a signed-in user goes from the signed-out pages: the console (role 4), role selection
// (no user or no role yet) or home.
QString authLandingFor(const std::optional<UserModel>& user);

// The example address the e-mail fields show.
inline constexpr const char* kAuthEmailHint = "coach@club.com";

// What the sign-in page says on a machine whose secret store cannot keep the sign-in.
inline constexpr const char* kAuthCannotKeepSignIn =
    "This computer has no secret store, so it cannot keep your sign-in: you will be asked to sign in each time Korvane starts.";

} // namespace kv
