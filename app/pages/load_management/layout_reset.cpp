/*
 * Empties a layout from the front, deleting items at once and their widgets through the event
 * loop.
 */
#include "app/pages/load_management/layout_reset.h"

#include <QLayout>
#include <QWidget>

namespace kv {

void dropLayoutItems(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace kv
