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

template <typename F>
auto withException(std::exception_ptr error, F f, decltype(f(std::declval<const std::exception&>())) otherwise) {
    if (!error) return otherwise;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return f(e);
    } catch (...) {
    }
    return otherwise;
}

// The sentence our own user-facing failures carry, if the error is one.
const QString* ownSentence(const std::exception& error) {
    if (const auto* mf = dynamic_cast<const MutationFailure*>(&error)) return &mf->message;
    if (const auto* ff = dynamic_cast<const FileFailure*>(&error)) return &ff->message;
    return nullptr;
}

} // namespace

QString networkErrorText(const std::exception& error) {
    const QString server = unreachedServer(error);
    if (server.isEmpty()) return kNetworkErrorSentence;
    return QStringLiteral("Cannot reach the server at %1.").arg(server);
}

QString userErrorText(const std::exception& error, const QString& fallback) {
    if (const QString* own = ownSentence(error)) return *own;
    if (isNetworkFailure(error)) return networkErrorText(error);
    if (const auto* op = dynamic_cast<const OperationException*>(&error)) return op->toString();
    if (dynamic_cast<const std::runtime_error*>(&error)) return exceptionText(error);
    return fallback;
}

QString userErrorText(std::exception_ptr error, const QString& fallback) {
    return withException(error, [&fallback](const std::exception& e) { return userErrorText(e, fallback); }, fallback);
}

QString friendlyMessage(const std::exception& error, const QString& fallback) {
    qCDebug(kvApp).noquote() << QStringLiteral("Handled error: ") + exceptionText(error);
    if (const QString* own = ownSentence(error)) return *own;
    if (isNetworkFailure(error)) return networkErrorText(error);
    return fallback;
}

QString friendlyMessage(std::exception_ptr error, const QString& fallback) {
    if (!error) {
        qCDebug(kvApp).noquote() << QStringLiteral("Handled error: null");
        return fallback;
    }
    std::optional<QString> text = withException(
        error, [&fallback](const std::exception& e) { return std::optional(friendlyMessage(e, fallback)); }, std::optional<QString>());
    if (!text) qCDebug(kvApp).noquote() << QStringLiteral("Handled error: unknown");
    return text.value_or(fallback);
}

QString friendlyGraphQLError(const std::exception& error) {
    if (!unreachedServer(error).isEmpty()) return networkErrorText(error);
    if (const auto* op = dynamic_cast<const OperationException*>(&error)) {
        QStringList messages;
        for (const auto& e : op->graphqlErrors) {
            const QString m = e.message.trimmed();
            if (!m.isEmpty()) messages << m;
        }
        if (!messages.isEmpty()) return messages.join(QStringLiteral("; "));
        if (op->linkException) return QString::fromUtf8(op->linkException->what());
        return op->toString();
    }
    return exceptionText(error);
}

QString friendlyGraphQLError(std::exception_ptr error) {
    return withException(error, [](const std::exception& e) { return friendlyGraphQLError(e); }, QString());
}

namespace ToastHelper {
namespace {
void logWithoutContext(const char* what, const QString& message) {
    qCDebug(kvApp).noquote() << QStringLiteral("\u26A0\uFE0F ToastHelper.%1 called without context: ").arg(QLatin1String(what)) + message;
    qCDebug(kvApp).noquote() << QStringLiteral("   Please provide context or use StandardSnackbar directly");
}
} // namespace
void showErrorToast(const QString& message) { logWithoutContext("showErrorToast", message); }
void showToast(const QString& message) { logWithoutContext("showToast", message); }
} // namespace ToastHelper

} // namespace kv
