#pragma once

#include "app/components/kv_nav_item.h"
#include "app/design_system/kv_widget.h"

#include <QList>

namespace kv {

class KvNavSlot;

// The 64-wide icon rail of the administration console.
class KvSidebar : public KvWidget {
    Q_OBJECT
public:
    KvSidebar(KvNavId selected, QList<KvNavItem> primary, QList<KvNavItem> secondary, int alertCount, const QString& avatarText,
              QWidget* parent = nullptr);
    QList<KvNavSlot*> slotWidgets() const;
    QWidget* content() const { return content_; }

signals:
    // A slot was tapped.
    void selected(const kv::KvNavItem& item);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* content_;
};

} // namespace kv
