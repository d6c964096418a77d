#pragma once
// The team list's top bar: the DASHBOARD crumb on the left, CARD VIEW (the compact list of cards)
// and NEW TEAM on the right.

#include "app/design_system/kv_widget.h"

#include <functional>

namespace kv {

class KvButton;
class TeamsDashboardCrumb;

class MacOSTeamsToolbar : public KvWidget {
    Q_OBJECT
public:
    explicit MacOSTeamsToolbar(QWidget* parent = nullptr);
    TeamsDashboardCrumb* crumb() const { return crumb_; }
    KvButton* newTeamButton() const { return newTeam_; }
    KvButton* cardViewButton() const { return cardView_; }

signals:
    void newTeamRequested();
    void cardViewRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TeamsDashboardCrumb* crumb_;
    KvButton* newTeam_;
    KvButton* cardView_;
};

} // namespace kv
