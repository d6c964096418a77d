#pragma once

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_tap_widget.h"

#include <QList>
#include <QString>
#include <functional>

class QVariantAnimation;
class QVBoxLayout;

namespace kv {

class ProviderContainer;

struct SidebarItem {
    QString label;
    KvIcon icon;
    KvIcon selectedIcon;
};

struct SidebarSection {
    QString title;
    QList<SidebarItem> items;
};

// One item of the sidebar: selected, hovered or idle; label in capitals while wider than 64.
class SidebarItemTile : public KvTapWidget {
    Q_OBJECT
public:
    SidebarItemTile(const SidebarItem& item, int index, bool selected, QWidget* parent = nullptr);
    const SidebarItem& item() const { return item_; }
    bool isSelected() const { return selected_; }
    bool showsLabel() const { return width() > 64; }
    QSize sizeHint() const override { return QSize(200, 36); }

signals:
    void itemSelected(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent*) override;

private:
    SidebarItem item_;
    int index_;
    bool selected_;
};

// The collapsible sidebar of the coach workspace: header, toggle, sections, footer. Its width
// runs between 200 and 56 over 200 ms with the stored collapsed flag.
class DesktopSidebar : public KvWidget {
    Q_OBJECT
public:
    static constexpr int kExpandedWidth = 200;
    static constexpr int kCollapsedWidth = 56;

    DesktopSidebar(ProviderContainer& container, QList<SidebarSection> sections, int selectedIndex,
                   QWidget* header, QWidget* footer, QWidget* parent = nullptr);
    ~DesktopSidebar() override;
    QList<SidebarItemTile*> tiles() const { return tiles_; }
    QWidget* toggleButton() const { return toggle_; }
    // The width the sidebar is heading to.
    int targetWidth() const;

signals:
    // An item was clicked (its index over all sections).
    void itemSelected(int index);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Watch;
    ProviderContainer& container_;
    QList<SidebarItemTile*> tiles_;
    QList<QWidget*> sectionHeaders_; // shown only while expanded
    QWidget* toggle_;
    QVariantAnimation* width_;
    std::unique_ptr<Watch> watch_;
    bool collapsed_ = false;
};

// The sidebar header: the logo square and, while expanded, the product name.
class DesktopSidebarHeader : public KvWidget {
    Q_OBJECT
public:
    explicit DesktopSidebarHeader(bool collapsed, QWidget* parent = nullptr);
    bool showsName() const { return !collapsed_; }
    QSize sizeHint() const override { return QSize(200, 56); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool collapsed_;
};

// The "Log Out" row at the bottom.
class DesktopSidebarFooter : public KvTapWidget {
    Q_OBJECT
public:
    explicit DesktopSidebarFooter(bool collapsed, QWidget* parent = nullptr);
    QSize sizeHint() const override;

signals:
    void signOutRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool collapsed_;
};

} // namespace kv
