/*
 * Wraps the desktop roster in a plain widget whose layout has no margins, so the roster fills it;
 * the container and navigator are just passed on.
 */
#include "app/pages/players/roster/players_page.h"

#include "app/pages/players/roster/macos_players_page.h"

#include <QVBoxLayout>

namespace kv {

PlayersPage::PlayersPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : QWidget(parent), page_(new MacOSPlayersPage(container, navigation, this)) {
    setObjectName(QStringLiteral("PlayersPage"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(page_);
}

} // namespace kv
