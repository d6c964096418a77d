#pragma once

#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QString>
#include <functional>

namespace kv {

// The players of one session on its details page: lineup filter, search, sort, a row per player
// with its pod sync and actions.
class MacOSPlayerListSection : public KvWidget {
    Q_OBJECT
public:
    MacOSPlayerListSection(ProviderContainer& container, QString sessionId,
                           std::function<void(const QString& playerId)> onPlayerTap, bool isCollapsed,
                           std::function<void()> onToggleCollapse, QWidget* parent = nullptr);

    QString sessionId() const { return sessionId_; }
    void setCollapsed(bool collapsed);

private:
    ProviderContainer& container_;
    QString sessionId_;
    std::function<void(const QString&)> onPlayerTap_;
    bool isCollapsed_ = false;
    std::function<void()> onToggleCollapse_;
};

} // namespace kv
