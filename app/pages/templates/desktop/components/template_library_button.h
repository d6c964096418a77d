#pragma once

#include "app/design_system/kv_icon.h"

#include <QString>
#include <optional>

class QWidget;

namespace kv {

class KvTileButton;

enum class TemplateButtonKind { toolbarIcon, tab, sidebarItem, primary, secondary, destructive };

// The painted buttons of the template library: toolbar icons, tabs, sidebar rows, filled and
// secondary buttons, named by their label (their title, object and accessible name; the tooltip
// of a toolbar icon). Hover colours follow the Windows or the macOS look; a tab or a sidebar row
// shows the tile's selection.
KvTileButton* templateLibraryButton(TemplateButtonKind kind, const QString& label, std::optional<KvIcon> icon,
                                    QWidget* parent = nullptr);

} // namespace kv
