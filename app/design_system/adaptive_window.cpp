/*
 * Sorts windows into tablet-sized or not by their shorter side alone, so 1400 × 599 fails and 600
 * × 600 passes.
 */
#include "app/design_system/adaptive_window.h"

#include "app/theme/kv/kv_theme.h"

#include <algorithm>

namespace kv {

bool isTabletSize(double width, double height) { return std::min(width, height) >= 600; }

bool isTabletWindow(const QWidget* context) {
    const QSizeF s = displaySize(context);
    return isTabletSize(s.width(), s.height());
}

} // namespace kv
