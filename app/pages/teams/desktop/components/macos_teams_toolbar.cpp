/*
 * Lays the crumb and the two buttons out in one row and paints the strip behind them. Taps on the
 * buttons leave as the bar's own signals, so the owner decides what opens.
 */
#include "app/pages/teams/desktop/components/macos_teams_toolbar.h"

#include "app/components/kv_button.h"
#include "app/design_system/desktop_icons.h"
#include "app/pages/teams/desktop/components/team_screen_components.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace kv {

MacOSTeamsToolbar::MacOSTeamsToolbar(QWidget* parent)
    : KvWidget(parent), crumb_(new TeamsDashboardCrumb(this)),
      newTeam_(teamPrimaryButton(QStringLiteral("NEW TEAM"), DesktopIcons::add(), this)),
      cardView_(KvButton::secondary(QStringLiteral("CARD VIEW"), DesktopIcons::grid(), true, this)) {
    setObjectName(QStringLiteral("MacOSTeamsToolbar"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(12, 6, 20, 6);
    h->addWidget(crumb_);
    // The stretch takes all spare width, which keeps the crumb at the left and both buttons at the
    // right.
    h->addStretch(1);
    cardView_->setObjectName(QStringLiteral("teamsCardView"));
    cardView_->setToolTip(QStringLiteral("All teams as cards"));
    h->addWidget(cardView_);
    h->addSpacing(8);
    h->addWidget(newTeam_);
    connect(newTeam_, &KvButtonBase::tapped, this, &MacOSTeamsToolbar::newTeamRequested);
    connect(cardView_, &KvButtonBase::tapped, this, &MacOSTeamsToolbar::cardViewRequested);
}

void MacOSTeamsToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), t.background);
    // Drawn after the fill, which would otherwise cover this bottom row of pixels.
    p.fillRect(QRect(0, height() - 1, width(), 1), t.line);
}

} // namespace kv
