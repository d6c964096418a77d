#pragma once
// The page of "/teams": the desktop team list.

#include "app/design_system/kv_navigator.h"
#include "platform/state/provider.h"

#include <QWidget>

namespace kv {

class MacOSTeamsPage;

class TeamsPage : public QWidget {
    Q_OBJECT
public:
    TeamsPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);
    MacOSTeamsPage* page() const { return page_; }

private:
    MacOSTeamsPage* page_;
};

} // namespace kv
