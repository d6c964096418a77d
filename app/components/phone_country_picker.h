#pragma once

#include "app/design_system/overlay_host.h"
#include "app/utils/phone_input.h"

#include <QRectF>
#include <QSizeF>

namespace kv {

// The drop-down country picker of a phone field's country button.
namespace CountryDropdownNavigator {

inline constexpr double kPanelWidth = 320;
inline constexpr double kMaxHeight = 360;

struct Placement {
    bool upwards = false;
    double left = 0;
    double top = 0;
    double height = 0;
    bool operator==(const Placement&) const = default;
};
// Where the panel goes for a button (in overlay coordinates) over an overlay of the given size.
Placement place(const QRectF& button, const QSizeF& overlay);

// The picker's route for a button; none when the button has no window.
OverlayRoute* makeRoute(const QWidget* button);
// The flag of a country as its regional-indicator pair; empty without a colour emoji face.
QString flagOf(const QString& isoCode);
// Opens the picker below or above the button; the chosen country, or none when dismissed.
QCoro::Task<std::optional<PhoneCountry>> show(const QWidget* button);

} // namespace CountryDropdownNavigator
} // namespace kv
