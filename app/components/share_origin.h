#pragma once

#include <QRect>
#include <optional>

class QWidget;

namespace kv {

// Where a share or save step comes from: the widget's box in global screen coordinates once it
// is shown and laid out; none before (or without a widget).
std::optional<QRect> shareOriginFor(const QWidget* context);

} // namespace kv
