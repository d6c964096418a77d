#pragma once

#include "platform/base/json.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace kv {

// One entry of a response's "errors" array.
struct GraphQLError {
    QString message;
    Json path;       // null when absent
    Json extensions; // null when absent ("code" lives here)
    QString code() const {
        return extensions.is_object() && extensions.contains("code") && extensions["code"].is_string()
                   ? toQString(extensions["code"].get<std::string>())
                   : QString();
    }
};

// A failure below GraphQL: the token, the connection, the HTTP status or the response body.
class LinkException : public std::runtime_error {
public:
    enum class Kind { network, timeout, http, parse, token, other };
    // address: the server the request went to (serverAddress), when known.
    LinkException(Kind kind, const QString& message, int statusCode = 0, QString address = {})
        : std::runtime_error(message.toStdString()), kind_(kind), statusCode_(statusCode), address_(std::move(address)) {}
    Kind kind() const { return kind_; }
    int statusCode() const { return statusCode_; }
    const QString& address() const { return address_; }
    bool isNetwork() const { return kind_ == Kind::network || kind_ == Kind::timeout; }

private:
    Kind kind_;
    int statusCode_;
    QString address_;
};

// What an operation failed with: GraphQL errors of the response, a link failure, or both.
class OperationException : public std::exception {
public:
    OperationException(QList<GraphQLError> errors, std::shared_ptr<const LinkException> link = nullptr)
        : graphqlErrors(std::move(errors)), linkException(std::move(link)) {
        text_ = toString().toStdString();
    }
    QList<GraphQLError> graphqlErrors;
    std::shared_ptr<const LinkException> linkException;

    // "OperationException(linkException: …, graphqlErrors: [message; message])"
    QString toString() const {
        QStringList messages;
        for (const auto& e : graphqlErrors) messages << e.message;
        QString s = QStringLiteral("OperationException(");
        if (linkException) s += QStringLiteral("linkException: ") + QString::fromStdString(linkException->what()) + QStringLiteral(", ");
        s += QStringLiteral("graphqlErrors: [") + messages.join(QStringLiteral("; ")) + QStringLiteral("])");
        return s;
    }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

// How a query uses the client's response cache. (No cache-then-network policy: a query gives one
// answer.)
enum class FetchPolicy { cacheFirst, networkOnly, cacheOnly, noCache };

// What query and mutate give back: data (null when none) and the exception, if any.
struct QueryResult {
    Json data;
    std::shared_ptr<const OperationException> exception;
    bool hasException() const { return exception != nullptr; }
};

} // namespace kv
