#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QMenu;
class QWidget;

namespace kv {

// Where a menu of `menu` size opens beside an anchor (all in global coordinates): below it when
// it fits inside `area`, else above it when that fits, else on the side with more room; its
// left edge moved so that the menu stays inside `area` where it can.
QPoint menuPopupPosition(const QRect& anchor, const QSize& menu, const QRect& area, int gap = 0);

// Opens the menu beside the anchor, inside the anchor's window.
void popupMenuBeside(QMenu* menu, const QWidget* anchor, int gap = 0);

} // namespace kv
