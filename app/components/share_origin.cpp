/*
 * Turns a visible, non-empty widget into its global rectangle by mapping its top-left corner.
 */
#include "app/components/share_origin.h"

#include <QWidget>

namespace kv {

std::optional<QRect> shareOriginFor(const QWidget* context) {
    if (!context || !context->isVisible() || context->size().isEmpty()) return std::nullopt;
    return QRect(context->mapToGlobal(QPoint(0, 0)), context->size());
}

} // namespace kv
