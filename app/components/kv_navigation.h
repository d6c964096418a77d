#pragma once

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"
#include "app/theme/kv/kv_design_enums.h"

#include <QList>
#include <functional>

class QTimer;

namespace kv {

struct KvNavItem {
    KvNavId id;
    QString glyph; // one character, shown when there is no icon
    KvIcon icon;
    QString label;
    QString path;
    bool operator==(const KvNavItem&) const = default;
};

using KvNavHandler = std::function<void(const KvNavItem&)>;

// An entry's icon at 18, else its glyph in the mono face.
class KvNavGlyph : public KvWidget {
    Q_OBJECT
public:
    KvNavGlyph(const KvNavItem& item, KvColor color, QWidget* parent = nullptr);
    void setColorRole(KvColor color);
    bool showsIcon() const { return !item_.icon.isNull(); }
    QSize sizeHint() const override { return QSize(22, 18); }
    static void paint(QPainter& p, const QRectF& box, const KvNavItem& item, const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KvNavItem item_;
    KvColor color_;
};

// One square slot of the rail.
class KvNavSlot : public KvWidget {
    Q_OBJECT
public:
    KvNavSlot(const KvNavItem& item, bool selected, int badge, KvNavHandler onTap, QWidget* parent = nullptr);
    const KvNavItem& item() const { return item_; }
    bool isSelected() const { return selected_; }
    // The badge text shown ("9+" from 10), empty when none.
    QString badgeText() const;
    static QString badgeTextFor(int count);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void hoverChanged() override;

private:
    KvNavItem item_;
    bool selected_;
    int badge_;
    KvNavHandler onTap_;
    QTimer* tooltip_;
    bool down_ = false;
};

// The 64-wide icon rail of the administration console.
class KvSidebar : public KvWidget {
    Q_OBJECT
public:
    KvSidebar(KvNavId selected, QList<KvNavItem> primary, QList<KvNavItem> secondary, int alertCount, const QString& avatarText,
              KvNavHandler onSelect, QWidget* parent = nullptr);
    QList<KvNavSlot*> slotWidgets() const;
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* content_;
};

// The bottom tab bar of mobile-type windows.
class KvMobileTab : public KvWidget {
    Q_OBJECT
public:
    KvMobileTab(KvNavId selected, QList<KvNavItem> items, KvNavHandler onSelect, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    int slotAt(QPoint pos) const;
    QRect slotRect(int index) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    KvNavId selected_;
    QList<KvNavItem> items_;
    KvNavHandler onSelect_;
};

// The admin console's entries, in order.
QList<KvNavItem> kvAdminNavItems();
// The five of them that the tab bar shows.
QList<KvNavItem> kvAdminTabItems();

} // namespace kv
