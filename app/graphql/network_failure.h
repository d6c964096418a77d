#pragma once

#include <exception>

namespace kv {

// True when a failure is a connection problem (no connection, reset, time-out), judged by the
// exception's kind alone: a LinkException of kind network or timeout, an AuthNetworkException, or
// an OperationException whose link failed so. Both the token retry and the user-facing error
// text ask this one question.
bool isNetworkFailure(const std::exception& error);
bool isNetworkFailure(const std::exception_ptr& error);

} // namespace kv
