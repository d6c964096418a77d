#pragma once

#include <QString>

namespace kv {

// The plural of an English noun, in the noun's own case: "entry" → "entries", "COACH" →
// "COACHES", "user" → "users", "person" → "people".
QString pluralOf(const QString& noun);

// The noun for a count: the noun itself for one, else its plural.
QString nounFor(qint64 count, const QString& noun);

// The count and its noun: "1 recording", "3 recordings", "2 COACHES".
QString countOf(qint64 count, const QString& noun);

} // namespace kv
