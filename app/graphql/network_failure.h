#pragma once

#include <QString>

#include <exception>

namespace kv {

// True when a failure is a connection problem (no connection, reset, time-out), judged by the
// exception's kind alone: a LinkException of kind network or timeout, an AuthNetworkException, or
// an OperationException whose link failed so. Both the token retry and the user-facing error
// text ask this one question.
bool isNetworkFailure(const std::exception& error);
bool isNetworkFailure(const std::exception_ptr& error);

// The server a network failure did not reach ("http://127.0.0.1:8787"); empty when the failure
// is not a network one or does not know it.
QString unreachedServer(const std::exception& error);

} // namespace kv
