#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kv {

// No user is signed in to the user pool.
class SignedOutException : public std::runtime_error {
public:
    SignedOutException() : std::runtime_error("SignedOutException: No user is currently signed in") {}
};

// The signed-in session has expired and cannot be refreshed.
class SessionExpiredException : public std::runtime_error {
public:
    SessionExpiredException() : std::runtime_error("SessionExpiredException: The session has expired") {}
};

// A failure reaching the sign-in service (no connection, reset, time-out), with the address of
// the server that was not reached (serverAddress; empty when not known).
class AuthNetworkException : public std::runtime_error {
public:
    explicit AuthNetworkException(const std::string& what, QString address = {})
        : std::runtime_error(what), address_(std::move(address)) {}
    const QString& address() const { return address_; }

private:
    QString address_;
};

// A server's address as failures name it: the scheme, host and port of a URL
// ("http://127.0.0.1:8787").
QString serverAddress(const QUrl& url);

// Why the backend ended a session: the user's sessions were ended (a sign-out elsewhere, a new
// password), the account was disabled or removed, or the user's role changed.
enum class SessionEnd { signedOut, disabled, accessChanged };

// The current sign-in session: the user-pool tokens, or the error getting them.
struct AuthSession {
    bool isSignedIn = false;
    std::optional<QString> idToken; // the compact JWT text
    std::optional<QString> accessToken;
    std::optional<QString> userSub; // the user id
    std::exception_ptr userPoolTokensError;
};

// Where the session comes from. The sign-in subsystem installs the real source; until then the
// default one reports that nobody is signed in.
class AuthSessionSource {
public:
    virtual ~AuthSessionSource() = default;
    // Throws SignedOutException when nobody is signed in, or a network/other error.
    virtual QCoro::Task<AuthSession> fetchAuthSession(bool forceRefresh) = 0;
    // The backend refused the session's token for good: the session is forgotten and its end
    // announced once. The default source has no session to end.
    virtual QCoro::Task<void> endRefusedSession(SessionEnd why);

    static AuthSessionSource& instance();
    static void setInstance(std::shared_ptr<AuthSessionSource> source); // nullptr: signed out
};

class SignedOutAuthSessionSource final : public AuthSessionSource {
public:
    QCoro::Task<AuthSession> fetchAuthSession(bool forceRefresh) override;
};

} // namespace kv
