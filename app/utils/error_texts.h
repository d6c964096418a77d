#pragma once

#include "platform/base/exception_text.h"

#include <QString>
#include <exception>

namespace kv {

inline const QString kDefaultErrorSentence = QStringLiteral("Something went wrong. Please try again.");
inline const QString kNetworkErrorSentence = QStringLiteral("Check your connection and try again.");

// What a user is shown for a connection failure: "Cannot reach the server at ADDRESS." naming the
// server the request did not reach, else kNetworkErrorSentence.
QString networkErrorText(const std::exception& error);

// The text a user is shown for a failure, by its type: a MutationFailure's or FileFailure's
// sentence, a connection failure's networkErrorText, an OperationException's GraphQL errors and
// the message of our own failures (std::runtime_error and kin) through backendErrorText; the
// fallback for anything else (a logic error, a JSON error, no exception). Pages show failures
// through this, never what().
QString userErrorText(const std::exception& error, const QString& fallback = kDefaultErrorSentence);
QString userErrorText(std::exception_ptr error, const QString& fallback = kDefaultErrorSentence);

// A MutationFailure's own message, networkErrorText (isNetworkFailure), or the fallback. Logs the error.
QString friendlyMessage(const std::exception& error, const QString& fallback = kDefaultErrorSentence);
QString friendlyMessage(std::exception_ptr error, const QString& fallback = kDefaultErrorSentence);

// A backend's text as a coach reads it: known database and permission wordings become their
// sentence ("Uniqueness violation …" → "That already exists. …"), a leading "Exception: " is
// dropped, and a text in the backend's own terms (constraints, columns, queries) gives the
// fallback; a plain sentence is kept.
QString backendErrorText(const QString& text, const QString& fallback = kDefaultErrorSentence);

// The same as userErrorText (kept for the pages that name GraphQL failures).
QString friendlyGraphQLError(const std::exception& error);
QString friendlyGraphQLError(std::exception_ptr error);

// Entry points without a widget: they only write to the debug log.
namespace ToastHelper {
void showErrorToast(const QString& message);
void showToast(const QString& message);
} // namespace ToastHelper

} // namespace kv
