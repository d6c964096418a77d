#pragma once
// One JSON call of the pool protocols: POST to the service's address with an X-Amz-Target header.

#include "platform/base/json_fwd.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <stdexcept>

class QNetworkAccessManager;

namespace kv {

// An error answer of a cloud service: its type ("NotAuthorizedException") and message.
class CloudAuthException : public std::runtime_error {
public:
    CloudAuthException(QString type, QString message)
        : std::runtime_error((type + QStringLiteral(": ") + message).toStdString()), type_(std::move(type)),
          message_(std::move(message)) {}
    const QString& type() const { return type_; }
    const QString& message() const { return message_; }

private:
    QString type_;
    QString message_;
};

// POSTs body to url with "X-Amz-Target: <target>"; returns the answer's JSON object. Throws
// CloudAuthException for an error answer and AuthNetworkException when the service cannot be
// reached or does not answer within timeoutMs.
QCoro::Task<Json> cloudJsonCall(QNetworkAccessManager* nam, QString url, QString target, Json body,
                                int timeoutMs = 30000);

} // namespace kv
