#pragma once

#include "app/components/kv_nav_item.h"
#include "app/design_system/kv_tap_widget.h"

class QTimer;

namespace kv {

// One square slot of the rail.
class KvNavSlot : public KvTapWidget {
    Q_OBJECT
public:
    KvNavSlot(const KvNavItem& item, bool selected, int badge, QWidget* parent = nullptr);
    const KvNavItem& item() const { return item_; }
    bool isSelected() const { return selected_; }
    // The badge text shown ("9+" from 10), empty when none.
    QString badgeText() const;
    static QString badgeTextFor(int count);

signals:
    void tapped(const kv::KvNavItem& item);

protected:
    void paintEvent(QPaintEvent*) override;
    void hoverChanged() override;

private:
    KvNavItem item_;
    bool selected_;
    int badge_;
    QTimer* tooltip_;
};

} // namespace kv
