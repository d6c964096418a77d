/*
 * Declares a tab bar that plugs its slots into the tap base class through partAt and announces the
 * chosen item by signal.
 */
#pragma once

#include "app/components/kv_nav_item.h"
#include "app/design_system/kv_tap_widget.h"

#include <QList>

namespace kv {

// The bottom tab bar of mobile-type windows.
class KvMobileTab : public KvTapWidget {
    Q_OBJECT
public:
    KvMobileTab(KvNavId selected, QList<KvNavItem> items, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    int slotAt(QPoint pos) const;
    const QList<KvNavItem>& items() const { return items_; }
    QRect slotRect(int index) const;

signals:
    void selected(const kv::KvNavItem& item);

protected:
    void paintEvent(QPaintEvent*) override;
    // The slot under pos.
    int partAt(const QPoint& pos) const override { return slotAt(pos); }

private:
    // Set once; a tap emits the signal but does not move the highlight.
    KvNavId selected_;
    QList<KvNavItem> items_;
};

} // namespace kv
