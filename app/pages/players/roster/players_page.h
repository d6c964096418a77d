#pragma once
// The page of "/players": the desktop roster.

#include "app/design_system/kv_navigator.h"
#include "platform/state/provider.h"

#include <QWidget>

namespace kv {

class MacOSPlayersPage;

class PlayersPage : public QWidget {
    Q_OBJECT
public:
    PlayersPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);
    MacOSPlayersPage* page() const { return page_; }

private:
    MacOSPlayersPage* page_;
};

} // namespace kv
