#pragma once
// Chart and placeholder heights of the load panels by window size.

class QWidget;

namespace kv::chart_sizing {

// tabletHeight when the window's shorter side is at least 600, else phone.
double chartPlaceholderHeight(const QWidget* context, double tabletHeight, double phone = 240);
// The smaller of 0.75 × width and 0.6 × the window height, within 180 … 340.
double phoneChartHeight(const QWidget* context, double width);
// The same from the window height.
double phoneChartHeightFor(double width, double windowHeight);

} // namespace kv::chart_sizing
