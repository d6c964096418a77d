#pragma once
// The team list's top bar: the DASHBOARD crumb on the left, NEW TEAM on the right.

#include "app/design_system/kv_widget.h"

#include <functional>

namespace kv {

class KvButton;
class TeamsDashboardCrumb;

class MacOSTeamsToolbar : public KvWidget {
    Q_OBJECT
public:
    explicit MacOSTeamsToolbar(std::function<void()> onNewTeam, QWidget* parent = nullptr);
    TeamsDashboardCrumb* crumb() const { return crumb_; }
    KvButton* newTeamButton() const { return newTeam_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TeamsDashboardCrumb* crumb_;
    KvButton* newTeam_;
};

} // namespace kv
