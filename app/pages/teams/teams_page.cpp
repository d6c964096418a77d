/*
 * Hosts the desktop team list in a margin-free layout, so the list fills the whole page and
 * belongs to it as a child.
 */
#include "app/pages/teams/teams_page.h"

#include "app/pages/teams/desktop/macos_teams_page.h"

#include <QVBoxLayout>

namespace kv {

TeamsPage::TeamsPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : QWidget(parent), page_(new MacOSTeamsPage(container, navigation, this)) {
    setObjectName(QStringLiteral("TeamsPage"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(page_);
}

} // namespace kv
