#pragma once

class QWidget;

namespace kv {

// True when the shorter side of the window is at least 600.
bool isTabletWindow(const QWidget* context);
bool isTabletSize(double width, double height);

} // namespace kv
