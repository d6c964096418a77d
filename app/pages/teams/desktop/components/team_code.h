#pragma once

#include <QString>
#include <optional>

namespace kv {

// The short code of a team's chip: up to three letters from its name, "—" when it has none.
// One word gives its first three letters, several give the first letter of each of the first
// three (words split at blanks, "-", "_" and "/").
QString teamCode(const std::optional<QString>& name);

} // namespace kv
