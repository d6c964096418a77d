/*
 * Chooses a spot for a menu from plain rectangles, then opens a QMenu there once the anchor and
 * its window are mapped to global coordinates.
 */
#include "app/design_system/kv_menu_popup.h"

#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace kv {

QPoint menuPopupPosition(const QRect& anchor, const QSize& menu, const QRect& area, int gap) {
    // QRect::bottom() is top + height - 1, so an anchor at 100, 30 high, ends at 129 and the menu
    // starts at 130 + gap.
    const int below = anchor.bottom() + 1 + gap;
    const int above = anchor.top() - gap - menu.height();
    const int roomBelow = area.bottom() + 1 - below;
    const int roomAbove = anchor.top() - gap - area.top();
    int y = below;
    if (menu.height() > roomBelow && (menu.height() <= roomAbove || roomAbove > roomBelow)) y = std::max(above, area.top());
    int x = anchor.left();
    if (x + menu.width() > area.right() + 1) x = area.right() + 1 - menu.width();
    // Runs last so that a menu wider than the area keeps its left edge visible.
    x = std::max(x, area.left());
    return {x, y};
}

void popupMenuBeside(QMenu* menu, const QWidget* anchor, int gap) {
    const QWidget* window = anchor->window();
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect at(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    // The style affects sizeHint(), so it must be applied before measuring.
    menu->ensurePolished();
    menu->popup(menuPopupPosition(at, menu->sizeHint(), area, gap));
}

} // namespace kv
