/*
 * Gives the load panels' charts and placeholders a height that suits the window.
 */
#include "app/pages/load_management/chart_sizing.h"

#include "app/design_system/adaptive_window.h"

#include <QWidget>
#include <algorithm>

namespace kv::chart_sizing {

double chartPlaceholderHeight(const QWidget* context, double tabletHeight, double phone) {
    return isTabletWindow(context) ? tabletHeight : phone;
}

double phoneChartHeightFor(double width, double windowHeight) {
    // A width of 400 in a window 800 high gives min(300, 480) = 300.
    return std::clamp(std::min(0.75 * width, 0.6 * windowHeight), 180.0, 340.0);
}

double phoneChartHeight(const QWidget* context, double width) {
    // Without a context the window height counts as 0, which the clamp raises to 180.
    const QWidget* window = context ? context->window() : nullptr;
    return phoneChartHeightFor(width, window ? window->height() : 0);
}

} // namespace kv::chart_sizing
