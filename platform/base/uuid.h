#pragma once

#include <QString>

namespace kv {

// A random (version 4) UUID in lower-case 8-4-4-4-12 form.
QString uuidV4();
// Whether the text is a UUID in 8-4-4-4-12 hex form.
bool isUuid(const QString& text);

} // namespace kv
