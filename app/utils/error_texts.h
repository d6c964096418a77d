#pragma once

#include "platform/base/exception_text.h"

#include <QString>
#include <exception>

namespace kv {

inline const QString kDefaultErrorSentence = QStringLiteral("Something went wrong. Please try again.");
inline const QString kNetworkErrorSentence = QStringLiteral("Check your connection and try again.");

// A MutationFailure's own message, the network sentence (isNetworkFailure), or the fallback. Logs the error.
QString friendlyMessage(const std::exception& error, const QString& fallback = kDefaultErrorSentence);
QString friendlyMessage(std::exception_ptr error, const QString& fallback = kDefaultErrorSentence);

// The GraphQL messages joined with "; ", else the transport failure's text, else the failure's.
QString friendlyGraphQLError(const std::exception& error);
QString friendlyGraphQLError(std::exception_ptr error);

// Entry points without a widget: they only write to the debug log.
namespace ToastHelper {
void showErrorToast(const QString& message);
void showToast(const QString& message);
} // namespace ToastHelper

} // namespace kv
