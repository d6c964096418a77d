/*
 * The base class is built first, so the name is read for the message before it is moved into the
 * member.
 */
#include "app/models/desktop_sync.h"

#include <utility>

namespace kv {

ExistingDataException::ExistingDataException(QString name)
    : std::runtime_error((name + QStringLiteral(" already has synced data")).toStdString()),
      sourceFilename(std::move(name)) {}

} // namespace kv
