#pragma once
// The page of the home branch: the coach's dashboard.

#include "app/design_system/kv_widget.h"
#include "app/pages/sessions/desktop/session_page_navigation.h"
#include "platform/state/provider.h"

namespace kv {

class MacOSDashboard;

class HomePage : public KvWidget {
    Q_OBJECT
public:
    HomePage(ProviderContainer& container, SessionPageNavigation navigation, QWidget* parent = nullptr);
    MacOSDashboard* dashboard() const { return dashboard_; }

private:
    MacOSDashboard* dashboard_;
};

} // namespace kv
