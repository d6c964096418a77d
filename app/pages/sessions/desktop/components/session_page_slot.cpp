/*
 * Keeps a single child in a plain layout and swaps it on request.
 */
#include "app/pages/sessions/desktop/components/session_page_slot.h"

#include <QVBoxLayout>
#include <QWidget>

namespace kv {

QWidget* sessionPageSlot(QWidget* parent) {
    auto* slot = new QWidget(parent);
    auto* l = new QVBoxLayout(slot);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return slot;
}

void sessionPageFillSlot(QWidget* slot, QWidget* child) {
    auto* l = slot->layout();
    // A layout item does not own its widget, so the two are disposed of separately.
    while (QLayoutItem* item = l->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (!child) return;
    l->addWidget(child);
    // A hidden slot shows its child later, when it is shown itself.
    if (slot->isVisible()) child->show();
}

} // namespace kv
