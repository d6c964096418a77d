#pragma once

#include <QString>
#include <exception>

namespace kv {

// The text of a failure: what() of a std::exception (UTF-8), "unknown error" for anything else,
// empty for no exception.
QString exceptionText(const std::exception& error);
QString exceptionText(const std::exception_ptr& error);

} // namespace kv
