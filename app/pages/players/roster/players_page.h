#pragma once
// The page of "/players": the desktop roster.

#include "app/pages/sessions/desktop/session_page_navigation.h"
#include "platform/state/provider.h"

#include <QWidget>

namespace kv {

class MacOSPlayersPage;

class PlayersPage : public QWidget {
    Q_OBJECT
public:
    PlayersPage(ProviderContainer& container, SessionPageNavigation navigation, QWidget* parent = nullptr);
    MacOSPlayersPage* page() const { return page_; }

private:
    MacOSPlayersPage* page_;
};

} // namespace kv
