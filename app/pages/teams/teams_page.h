#pragma once
// The page of "/teams": the desktop team list.

#include "app/pages/sessions/desktop/session_page_navigation.h"
#include "platform/state/provider.h"

#include <QWidget>

namespace kv {

class MacOSTeamsPage;

class TeamsPage : public QWidget {
    Q_OBJECT
public:
    TeamsPage(ProviderContainer& container, SessionPageNavigation navigation, QWidget* parent = nullptr);
    MacOSTeamsPage* page() const { return page_; }

private:
    MacOSTeamsPage* page_;
};

} // namespace kv
