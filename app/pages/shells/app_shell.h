#pragma once

#include "app/design_system/kv_tap_widget.h"
#include "app/pages/shells/desktop_sidebar.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

namespace kv {

class ConnectivityService;
class GoRouter;
class NavigationShell;
class ProviderContainer;
struct StatefulShellRoute;

// The bottom tab bar of narrow windows: one equal-width tab per glyph and label.
class PhoneTabBar : public KvTapWidget {
    Q_OBJECT
public:
    PhoneTabBar(int currentTab, QStringList glyphs, QStringList labels, QWidget* parent = nullptr);
    int currentTab() const { return current_; }
    const QStringList& labels() const { return labels_; }
    QRect tabRect(int index) const;
    QSize sizeHint() const override;

signals:
    // A tab was clicked, or the arrow keys moved to it.
    void tabRequested(int index);

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    void keyPressEvent(QKeyEvent*) override;
    // The tab under pos.
    int partAt(const QPoint& pos) const override;

private:
    double cappedScale() const;
    int current_;
    QStringList glyphs_, labels_;
};

// A frame over a navigation shell's branches: it switches branch through the shell's router and
// lays its navigation out again for the width on every resize and show.
class BranchShell : public KvWidget {
    Q_OBJECT
public:
    void goBranch(int index);

protected:
    BranchShell(NavigationShell& shell, QWidget* parent);
    // Shows the navigation the width calls for.
    virtual void followWidth() = 0;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

    GoRouter* router_;
    const StatefulShellRoute* route_;
    int branch_;
};

// The frame of the coach workspace: the collapsible sidebar at the left on desktop-wide windows
// (1024 and more), the tab bar below on narrower ones, each with every destination and Log Out;
// refreshes the data holders when the connection comes back.
class AppShell : public BranchShell {
    Q_OBJECT
public:
    AppShell(ProviderContainer& container, NavigationShell& shell, QWidget* parent = nullptr);
    AppShell(ProviderContainer& container, NavigationShell& shell, ConnectivityService& connectivity, QWidget* parent = nullptr);
    ~AppShell() override;

    // The sidebar's sections; "Performance" only with load management on.
    static QList<SidebarSection> sidebarSections(bool loadManagementEnabled);
    // The flat index shown as selected for a branch and location.
    static int desktopSidebarIndex(int branch, const QString& path, bool loadManagementEnabled);
    static int branchToMobileIndex(int branch);

    void onDesktopSidebarSelected(int index);
    bool usesDesktopLayout() const;
    DesktopSidebar* sidebar() const { return sidebar_; }
    PhoneTabBar* tabBar() const { return tabs_; }
    QWidget* content() const { return content_; }

    // What a reconnect refreshes (the holders of other subsystems add theirs), in order.
    using Refresh = std::function<void(ProviderContainer&)>;
    static void addReconnectRefresh(Refresh refresh);
    // Registers, once, the coach's data holders that load again after a reconnect and after an
    // invitation is accepted (every shell does this when it is set up).
    static void registerDataRefreshes();

protected:
    void paintEvent(QPaintEvent*) override;
    void followWidth() override;

private:
    void onConnectivity(bool online);

    ProviderContainer& container_;
    QString path_;
    QWidget* content_;
    DesktopSidebar* sidebar_ = nullptr;
    PhoneTabBar* tabs_ = nullptr;
    QWidget* contentFrame_ = nullptr;
    bool wasOffline_ = false;
};

// The frame of the administration console: the rail on windows 600 and wider, the tab bar below
// on narrower ones; both end with Log Out, which runs the console's sign-out flow (the one its
// settings page runs, confirmation first) over the shell.
class AdminShell : public BranchShell {
    Q_OBJECT
public:
    using SignOutFlow = std::function<QCoro::Task<void>(QWidget* shell)>;
    AdminShell(NavigationShell& shell, SignOutFlow signOut, QWidget* parent = nullptr);
    bool usesRail() const;
    QWidget* rail() const { return rail_; }
    QWidget* tabBar() const { return tabs_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void followWidth() override;

private:
    QWidget* rail_;
    QWidget* tabs_;
};

} // namespace kv
