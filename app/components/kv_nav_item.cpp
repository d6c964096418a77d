/*
 * Supplies the fixed navigation entries of the admin console: the full list, the shorter selection
 * for the tab bar, and the separate sign-out entry. The tab list is filtered from the full one, so
 * labels, icons and paths are written once.
 */
#include "app/components/kv_nav_item.h"

#include "app/config/route_paths.h"
#include "app/design_system/kv_icon.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

// Values follow the field order of KvNavItem: id, glyph, icon, label, path. An empty icon means
// the glyph is shown; Email and Settings carry both, and there the icon wins.
QList<KvNavItem> kvAdminNavItems() {
    return {
        {KvNavId::adminDashboard, QStringLiteral("\u25F0"), {}, QStringLiteral("Dashboard"), paths::admin()},
        {KvNavId::adminUsers, QStringLiteral("\u25C9"), {}, QStringLiteral("Users"), paths::adminUsers()},
        {KvNavId::adminAccounts, QStringLiteral("\u25A3"), {}, QStringLiteral("Accounts"), paths::adminAccounts()},
        {KvNavId::adminOversight, QStringLiteral("\u232C"), {}, QStringLiteral("Oversight"), paths::adminOversight()},
        {KvNavId::adminPods, QStringLiteral("\u23E3"), {}, QStringLiteral("Pods"), paths::adminPods()},
        {KvNavId::adminEmail, QStringLiteral("\u2709"), KvIcon::svg(QStringLiteral("mail_24_regular"), MaterialIcons::mailOutline),
         QStringLiteral("Email"), paths::adminEmail()},
        {KvNavId::adminSettings, QStringLiteral("\u2699"), KvIcon::svg(QStringLiteral("settings_24_regular"), MaterialIcons::settings),
         QStringLiteral("Settings"), paths::adminSettings()},
        {KvNavId::adminProfile, QStringLiteral("\u25D0"), {}, QStringLiteral("Profile"), paths::adminProfile()},
    };
}

// The path is empty, so a receiver has to recognise this entry by its id rather than navigate to
// it.
KvNavItem kvSignOutNavItem() {
    return {KvNavId::signOut, QStringLiteral("\u21E5"), KvIcon::material(char32_t(0xe9ba)), QStringLiteral("Log Out"), QString()};
}

// Keeps the order of the full list and leaves out Oversight, Pods and Email. A new entry stays off
// the tab bar until its id is added to this test.
QList<KvNavItem> kvAdminTabItems() {
    QList<KvNavItem> tabs;
    for (const KvNavItem& i : kvAdminNavItems())
        if (i.id == KvNavId::adminDashboard || i.id == KvNavId::adminUsers || i.id == KvNavId::adminAccounts ||
            i.id == KvNavId::adminSettings || i.id == KvNavId::adminProfile)
            tabs << i;
    return tabs;
}

} // namespace kv
