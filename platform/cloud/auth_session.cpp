/*
 * Holds the process-wide session source, which starts as the signed-out one and returns to it when
 * setInstance gets null.
 */
#include "platform/cloud/auth_session.h"

namespace kv {

namespace {
std::shared_ptr<AuthSessionSource>& slot() {
    static std::shared_ptr<AuthSessionSource> s = std::make_shared<SignedOutAuthSessionSource>();
    return s;
}
} // namespace

QString serverAddress(const QUrl& url) {
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString(QUrl::StripTrailingSlash);
}

AuthSessionSource& AuthSessionSource::instance() { return *slot(); }
void AuthSessionSource::setInstance(std::shared_ptr<AuthSessionSource> source) {
    slot() = source ? std::move(source) : std::make_shared<SignedOutAuthSessionSource>();
}

QCoro::Task<void> AuthSessionSource::endRefusedSession(SessionEnd) { co_return; }

QCoro::Task<AuthSession> SignedOutAuthSessionSource::fetchAuthSession(bool) {
    throw SignedOutException();
    // Never reached, but it makes this function a coroutine, so the exception is kept in the task
    // and thrown where it is awaited.
    co_return AuthSession{};
}

} // namespace kv
