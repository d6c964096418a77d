/*
 * Turns exceptions into text, rethrowing a stored one because its type shows only in a catch
 * clause.
 */
#include "platform/base/exception_text.h"

namespace kv {

QString exceptionText(const std::exception& error) { return QString::fromUtf8(error.what()); }

QString exceptionText(const std::exception_ptr& error) {
    // rethrow_exception requires a non-null pointer.
    if (!error) return QString();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return exceptionText(e);
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace kv
