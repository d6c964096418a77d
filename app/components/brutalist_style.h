#pragma once
// What the brutalist template controls share: the fixed accent, the section label's text styles
// and the durations of their changes.

#include "app/theme/kv/text_style.h"

#include <QColor>

namespace kv::BrutalistStyle {

// The accent of the template sheets in both themes.
QColor accent();
// The error red of the create and edit template sheet's fields.
QColor errorRed();
// Section labels: capitals, size 11, heavy, letter spacing 1; the suffix smaller and muted.
TextStyle labelStyle();
TextStyle suffixStyle();
// The buttons' labels: 12 pixels, heavy, letter spacing 1.
TextStyle buttonStyle();
inline constexpr int kRadius = 6;
inline constexpr int kButtonMs = 150;
inline constexpr int kCheckboxMs = 120;

} // namespace kv::BrutalistStyle
