#pragma once

#include "app/design_system/kv_icon.h"
#include "app/theme/kv/kv_design_enums.h"

#include <QList>
#include <QMetaType>
#include <QString>

namespace kv {

// An entry of the rail and the tab bar.
struct KvNavItem {
    KvNavId id{};
    QString glyph{}; // one character, shown when there is no icon
    KvIcon icon{};
    QString label{};
    QString path{};
    bool operator==(const KvNavItem&) const = default;
};

// The admin console's entries, in order.
QList<KvNavItem> kvAdminNavItems();
// The five of them that the tab bar shows.
QList<KvNavItem> kvAdminTabItems();
// The entry that signs out ("Log Out"), after the destinations.
KvNavItem kvSignOutNavItem();

} // namespace kv

Q_DECLARE_METATYPE(kv::KvNavItem)
