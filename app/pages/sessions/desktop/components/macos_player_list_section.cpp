#include "app/pages/sessions/desktop/components/macos_player_list_section.h"

namespace kv {

MacOSPlayerListSection::MacOSPlayerListSection(ProviderContainer& container, QString sessionId,
                                               std::function<void(const QString&)> onPlayerTap, bool isCollapsed,
                                               std::function<void()> onToggleCollapse, QWidget* parent)
    : KvWidget(parent), container_(container), sessionId_(std::move(sessionId)), onPlayerTap_(std::move(onPlayerTap)),
      isCollapsed_(isCollapsed), onToggleCollapse_(std::move(onToggleCollapse)) {}

void MacOSPlayerListSection::setCollapsed(bool collapsed) { isCollapsed_ = collapsed; }

} // namespace kv
