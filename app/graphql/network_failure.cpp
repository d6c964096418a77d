/*
 * Sorts exceptions into connection failures and all others by their dynamic type, and gives the
 * address of the server such a failure did not reach.
 */
#include "app/graphql/network_failure.h"

#include "app/graphql/operation_exception.h"
#include "platform/cloud/auth_session.h"

namespace kv {

bool isNetworkFailure(const std::exception& error) {
    if (dynamic_cast<const AuthNetworkException*>(&error)) return true;
    if (const auto* link = dynamic_cast<const LinkException*>(&error)) return link->isNetwork();
    if (const auto* op = dynamic_cast<const OperationException*>(&error))
        return op->linkException && op->linkException->isNetwork();
    return false;
}

QString unreachedServer(const std::exception& error) {
    if (!isNetworkFailure(error)) return {};
    if (const auto* auth = dynamic_cast<const AuthNetworkException*>(&error)) return auth->address();
    if (const auto* link = dynamic_cast<const LinkException*>(&error)) return link->address();
    // The pointer needs no null check here: isNetworkFailure returned true above, and for an
    // OperationException it does so only with a link exception present.
    if (const auto* op = dynamic_cast<const OperationException*>(&error)) return op->linkException->address();
    return {};
}

// A null pointer holds no failure, and a thrown object not derived from std::exception also counts
// as no network failure.
bool isNetworkFailure(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return isNetworkFailure(e);
    } catch (...) {
    }
    return false;
}

} // namespace kv
