#pragma once
// The page of "/teams/:id": the team's desktop page for an id, else the "Invalid Team" page.

#include "app/design_system/kv_widget.h"
#include "app/design_system/kv_navigator.h"
#include "platform/state/provider.h"

#include <QString>
#include <optional>

namespace kv {

class MacOSTeamDetailsPage;

class TeamDetailsPage : public KvWidget {
    Q_OBJECT
public:
    TeamDetailsPage(ProviderContainer& container, std::optional<QString> teamId, KvNavigator& navigation, QWidget* parent = nullptr);
    // Null on the "Invalid Team" page.
    MacOSTeamDetailsPage* page() const { return page_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    MacOSTeamDetailsPage* page_ = nullptr;
};

} // namespace kv
