#pragma once

#include <QString>

namespace kv {

// A glyph of the Material icon font, by its ligature name.
struct MaterialIcon {
    QString name;         // "sports_rugby"
    bool rounded = false; // the rounded style of the set
    bool operator==(const MaterialIcon&) const = default;
};

} // namespace kv
