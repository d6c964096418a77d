#pragma once

class QWidget;

namespace kv {

// Whether the window around the widget is phone-sized (its shorter side under 600).
bool isPhoneWindow(const QWidget* context);

} // namespace kv
