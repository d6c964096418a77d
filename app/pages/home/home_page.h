#pragma once
// The page of the home branch: the coach's dashboard.

#include "app/design_system/kv_widget.h"
#include "app/design_system/kv_navigator.h"
#include "platform/state/provider.h"

namespace kv {

class MacOSDashboard;

class HomePage : public KvWidget {
    Q_OBJECT
public:
    HomePage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);
    MacOSDashboard* dashboard() const { return dashboard_; }

private:
    MacOSDashboard* dashboard_;
};

} // namespace kv
