/*
 * Turns failures into sentences for the user, choosing by the exception's type and then, for
 * backend texts, by their wording. The exception_ptr overloads rethrow to reach the reference
 * overloads, which hold the decisions. Backend texts all pass through sentenceFor, which yields a
 * known sentence, the text itself or nothing, and nothing becomes the caller's fallback.
 * friendlyMessage uses only the first two type checks and writes the error to the debug log.
 */
#include "app/utils/error_texts.h"
#include "platform/base/log_categories.h"

#include "app/graphql/network_failure.h"
#include "app/graphql/operation_exception.h"
#include "app/utils/file_failure.h"
#include "app/utils/mutation_failure.h"

#include <QDebug>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace kv {

namespace {

// Calls f with the exception held by the pointer and returns its result; a null pointer or an
// exception not derived from std::exception gives `otherwise`. Its type is taken from f's result,
// so both paths return the same type.
template <typename F>
auto withException(std::exception_ptr error, F f, decltype(f(std::declval<const std::exception&>())) otherwise) {
    // Rethrowing a null exception_ptr is undefined behaviour, so it is answered first.
    if (!error) return otherwise;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // The reference is good only inside this handler, so f must return a value that does not
        // point into the exception.
        return f(e);
    } catch (...) {
    }
    return otherwise;
}

// The sentence our own user-facing failures carry, if the error is one.
const QString* ownSentence(const std::exception& error) {
    // The pointer leads into the exception itself; callers copy the text while the exception is
    // alive.
    if (const auto* mf = dynamic_cast<const MutationFailure*>(&error)) return &mf->message;
    if (const auto* ff = dynamic_cast<const FileFailure*>(&error)) return &ff->message;
    return nullptr;
}

// Backend wordings and the sentence a coach is shown for each (matched case-insensitively).
struct BackendWording {
    // Must be written in lower case, because it is searched for in lower-cased text.
    const char* marker;
    const char* sentence;
};
// The first marker found decides. A new wording belongs here even if it holds a word from
// readsAsMachinery, as this table is consulted first.
constexpr BackendWording kBackendWordings[] = {
    {"uniqueness violation", "That already exists. Use a different name or value."},
    {"duplicate key value", "That already exists. Use a different name or value."},
    {"foreign key violation", "This is still linked to other records, so it cannot be changed or removed."},
    {"violates foreign key constraint", "This is still linked to other records, so it cannot be changed or removed."},
    {"not-null constraint", "A required value is missing. Fill in every required field and try again."},
    {"null value in column", "A required value is missing. Fill in every required field and try again."},
    {"check constraint", "One of the values is not allowed. Check the form and try again."},
    {"invalid input syntax", "One of the values is not in the right form. Check the form and try again."},
    {"permission denied", "You do not have permission to do that."},
    {"access-denied", "You do not have permission to do that."},
    {"jwtexpired", "Your session has expired. Please sign in again."},
    {"jwt expired", "Your session has expired. Please sign in again."},
    {"could not verify jwt", "Your session has expired. Please sign in again."},
};

// Words that only the backend's own machinery uses: such a text is never shown as it is.
bool readsAsMachinery(const QString& text) {
    // Fragments match anywhere in the text: "violat" covers both "violates" and "violation". Each
    // one added also withholds plain sentences that happen to contain it.
    static const char* const markers[] = {"constraint", "violat",    "column",  "relation", "field '", "not found in type",
                                          "query",      "mutation",  "graphql", "uuid",     "jwt",     "exception",
                                          "sql",        "postgres",  "http ",   "json",     "{",       "$"};
    const QString lower = text.toLower();
    for (const char* m : markers)
        if (lower.contains(QLatin1String(m))) return true;
    return false;
}

// The sentence for one backend text: its known wording's sentence, the text itself when it reads
// as a plain sentence, else none.
std::optional<QString> sentenceFor(QString text) {
    // Prefixes are removed repeatedly, so "Exception: Exception: Team is full" becomes "Team is
    // full"; 11 is the length of "Exception: ".
    text = text.trimmed();
    while (text.startsWith(QLatin1String("Exception: "))) text = text.mid(11).trimmed();
    if (text.isEmpty()) return std::nullopt;
    // "permission denied: this invitation was sent to another e-mail address; …": the backend's
    // own explanation after its code word says more than the code word's sentence.
    for (const char* code : {"permission denied: ", "access-denied: "}) {
        // Only a code word at the very start counts; elsewhere in the text it is left to the table
        // below.
        if (!text.toLower().startsWith(QLatin1String(code))) continue;
        QString rest = text.mid(int(qstrlen(code))).trimmed();
        // Leaving the loop hands the text to the table, where the code word still gives its
        // general sentence. The check also guarantees a first character for the next step.
        if (rest.isEmpty() || readsAsMachinery(rest)) break;
        // "permission denied: this team is closed" comes out as "This team is closed."
        rest[0] = rest[0].toUpper();
        if (!rest.endsWith(QLatin1Char('.'))) rest += QLatin1Char('.');
        return rest;
    }
    const QString lower = text.toLower();
    // Has to run before the machinery check: "not-null constraint" contains "constraint" and would
    // otherwise lose its sentence.
    for (const BackendWording& w : kBackendWordings)
        if (lower.contains(QLatin1String(w.marker))) return QString::fromLatin1(w.sentence);
    if (readsAsMachinery(text)) return std::nullopt;
    return text;
}

// The sentences of an operation's GraphQL errors, each once, joined with "; ".
std::optional<QString> operationSentence(const OperationException& op) {
    // Duplicates are judged by the finished sentence, not the raw text: a "duplicate key value"
    // error and a "uniqueness violation" error together give one sentence.
    QStringList sentences;
    for (const auto& e : op.graphqlErrors)
        if (std::optional<QString> s = sentenceFor(e.message); s && !sentences.contains(*s)) sentences << *s;
    // None of the errors had a text fit to show, so the caller's fallback applies.
    if (sentences.isEmpty()) return std::nullopt;
    return sentences.join(QStringLiteral("; "));
}

} // namespace

QString backendErrorText(const QString& text, const QString& fallback) { return sentenceFor(text).value_or(fallback); }

QString networkErrorText(const std::exception& error) {
    // An empty name means the server is not known, and the general connection sentence is used.
    const QString server = unreachedServer(error);
    if (server.isEmpty()) return kNetworkErrorSentence;
    return QStringLiteral("Cannot reach the server at %1.").arg(server);
}

// The order of the checks matters: FileFailure is itself a runtime_error, so without the first
// check its ready sentence would go through the backend wording rules and could be replaced.
QString userErrorText(const std::exception& error, const QString& fallback) {
    if (const QString* own = ownSentence(error)) return *own;
    if (isNetworkFailure(error)) return networkErrorText(error);
    if (const auto* op = dynamic_cast<const OperationException*>(&error)) return operationSentence(*op).value_or(fallback);
    // Other std::exception types, such as std::logic_error, skip this branch and get the fallback,
    // so their text is not shown.
    if (dynamic_cast<const std::runtime_error*>(&error)) return backendErrorText(exceptionText(error), fallback);
    return fallback;
}

QString userErrorText(std::exception_ptr error, const QString& fallback) {
    return withException(error, [&fallback](const std::exception& e) { return userErrorText(e, fallback); }, fallback);
}

// The raw text is logged before a sentence is chosen, because the fallback tells nothing about the
// cause.
QString friendlyMessage(const std::exception& error, const QString& fallback) {
    qCDebug(kvApp).noquote() << QStringLiteral("Handled error: ") + exceptionText(error);
    if (const QString* own = ownSentence(error)) return *own;
    if (isNetworkFailure(error)) return networkErrorText(error);
    return fallback;
}

QString friendlyMessage(std::exception_ptr error, const QString& fallback) {
    // Handled apart from withException, which gives the same result for null and for an unknown
    // type; the log tells them apart.
    if (!error) {
        qCDebug(kvApp).noquote() << QStringLiteral("Handled error: null");
        return fallback;
    }
    // Wrapping the result in an optional keeps "not a std::exception" distinct from a fallback
    // that was really chosen.
    std::optional<QString> text = withException(
        error, [&fallback](const std::exception& e) { return std::optional(friendlyMessage(e, fallback)); }, std::optional<QString>());
    if (!text) qCDebug(kvApp).noquote() << QStringLiteral("Handled error: unknown");
    return text.value_or(fallback);
}

QString friendlyGraphQLError(const std::exception& error) { return userErrorText(error); }

QString friendlyGraphQLError(std::exception_ptr error) {
    // The lambda calls the reference overload, so both forms give the same sentence for the same
    // exception.
    return withException(error, [](const std::exception& e) { return friendlyGraphQLError(e); }, kDefaultErrorSentence);
}

namespace ToastHelper {
namespace {
void logWithoutContext(const char* what, const QString& message) {
    // The message is appended after arg() has run, so a "%1" inside it stays as it is.
    qCDebug(kvApp).noquote() << QStringLiteral("\u26A0\uFE0F ToastHelper.%1 called without context: ").arg(QLatin1String(what)) + message;
    qCDebug(kvApp).noquote() << QStringLiteral("   Please provide context or use StandardSnackbar directly");
}
} // namespace
void showErrorToast(const QString& message) { logWithoutContext("showErrorToast", message); }
void showToast(const QString& message) { logWithoutContext("showToast", message); }
} // namespace ToastHelper

} // namespace kv
