#pragma once

class QWidget;

namespace kv {

// A place in a session page for one child that is replaced as the page rebuilds: no margins,
// no spacing.
QWidget* sessionPageSlot(QWidget* parent);
// Puts child (or nothing) in the slot in place of what it held; the old content goes after this
// event.
void sessionPageFillSlot(QWidget* slot, QWidget* child);

} // namespace kv
