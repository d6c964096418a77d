#include "app/components/kv_nav_item.h"

#include "app/design_system/kv_icon.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

QList<KvNavItem> kvAdminNavItems() {
    return {
        {KvNavId::adminDashboard, QStringLiteral("\u25F0"), {}, QStringLiteral("Dashboard"), QStringLiteral("/admin")},
        {KvNavId::adminUsers, QStringLiteral("\u25C9"), {}, QStringLiteral("Users"), QStringLiteral("/admin/users")},
        {KvNavId::adminAccounts, QStringLiteral("\u25A3"), {}, QStringLiteral("Accounts"), QStringLiteral("/admin/accounts")},
        {KvNavId::adminOversight, QStringLiteral("\u232C"), {}, QStringLiteral("Oversight"), QStringLiteral("/admin/oversight")},
        {KvNavId::adminPods, QStringLiteral("\u23E3"), {}, QStringLiteral("Pods"), QStringLiteral("/admin/pods")},
        {KvNavId::adminEmail, QStringLiteral("\u2709"), KvIcon::svg(QStringLiteral("mail_24_regular"), MaterialIcons::mailOutline),
         QStringLiteral("Email"), QStringLiteral("/admin/email")},
        {KvNavId::adminSettings, QStringLiteral("\u2699"), KvIcon::svg(QStringLiteral("settings_24_regular"), MaterialIcons::settings),
         QStringLiteral("Settings"), QStringLiteral("/admin/settings")},
        {KvNavId::adminProfile, QStringLiteral("\u25D0"), {}, QStringLiteral("Profile"), QStringLiteral("/admin/profile")},
    };
}

KvNavItem kvSignOutNavItem() {
    return {KvNavId::signOut, QStringLiteral("\u21E5"), KvIcon::material(char32_t(0xe9ba)), QStringLiteral("Log Out"), QString()};
}

QList<KvNavItem> kvAdminTabItems() {
    QList<KvNavItem> tabs;
    for (const KvNavItem& i : kvAdminNavItems())
        if (i.id == KvNavId::adminDashboard || i.id == KvNavId::adminUsers || i.id == KvNavId::adminAccounts ||
            i.id == KvNavId::adminSettings || i.id == KvNavId::adminProfile)
            tabs << i;
    return tabs;
}

} // namespace kv
