#pragma once

#include "app/components/kv_tile_button.h"
#include "app/design_system/kv_icon.h"

namespace kv {

// A clickable row of the help panels: icon, title (its title()), an optional second line and a
// chevron; while hovered the icon and chevron (and the icon box, when boxed) take the accent
// colour.
KvTileButton* profileLinkRow(KvIcon icon, const QString& title, const QString& subtitle, bool boxed, QWidget* parent = nullptr);

// The one-pixel divider between rows, 4 above and 4 below.
QWidget* profileRowDivider(QWidget* parent = nullptr);

} // namespace kv
