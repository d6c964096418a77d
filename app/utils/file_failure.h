#pragma once

#include <QString>
#include <stdexcept>

namespace kv {

// A step on a file failed; message is the sentence to show to the user, path the file's.
class FileFailure : public std::runtime_error {
public:
    FileFailure(const QString& message, QString filePath) : std::runtime_error(message.toStdString()), message(message), path(std::move(filePath)) {}
    QString message;
    QString path;
};

} // namespace kv
