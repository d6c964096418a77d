#pragma once

#include <QString>
#include <stdexcept>

namespace kv {

// A change sent to the backend failed; message is the sentence to show to the user.
class MutationFailure : public std::runtime_error {
public:
    explicit MutationFailure(const QString& message) : std::runtime_error(message.toStdString()), message(message) {}
    QString message;
    QString toString() const { return message; }
};

} // namespace kv
