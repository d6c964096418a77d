/*
 * Declares the account calls of the app: all but removeAccount go to one shared user pool client,
 * and removeAccount goes to the backend client.
 */
#pragma once

#include "app/services/cloud_clients.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <stdexcept>

namespace kv {

// A sign-in that did not answer in time.
class SignInTimeoutException : public std::runtime_error {
public:
    SignInTimeoutException() : std::runtime_error("Sign in timed out. Please check your connection and try again.") {}
};

// The thin layer over the user pool, and the account removal.
class AuthService {
public:
    // The pool must not be null, since the methods use it without a check.
    AuthService(ClientSource client, std::shared_ptr<UserPoolClient> pool) : client_(std::move(client)), pool_(std::move(pool)) {}
    QCoro::Task<SignInResult> signIn(QString email, QString password);
    QCoro::Task<SignInResult> verifyOTP(QString answer);
    QCoro::Task<SignUpResult> confirmSignUp(QString email, QString code);
    QCoro::Task<CodeDeliveryResult> resendSignUpCode(QString email);
    QCoro::Task<void> changePassword(QString oldPassword, QString newPassword);
    QCoro::Task<SignOutResult> signOut();
    QCoro::Task<QString> getAmplifyUserId();
    QCoro::Task<QString> getAmplifyUserRole();
    QCoro::Task<void> removeAccount(QString userId);

    // How long signIn waits before it throws SignInTimeoutException; the pool's own call is not
    // cancelled by it.
    static constexpr int signInTimeoutSeconds = 30;

private:
    ClientSource client_;
    // Shared, so that a sign-in still running after its limit keeps the pool alive.
    std::shared_ptr<UserPoolClient> pool_;
};

} // namespace kv
