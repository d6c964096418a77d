/*
 * Chooses between two bodies when it is built. With an id it only wraps a MacOSTeamDetailsPage,
 * which gets the container, id and navigator; otherwise it builds an error body with a button that
 * goes back, and page_ stays null. The choice is not made again later, so another id needs a new
 * page.
 */
#include "app/pages/teams/team_details_page.h"

#include "app/config/route_paths.h"
#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/design_system/kv_icon.h"
#include "app/pages/teams/details/macos_team_details_page.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {

// Paints its icon by hand in the theme's red, in a fixed square of 72 so that the layout cannot
// squeeze it.
class InvalidTeamIcon : public KvWidget {
public:
    explicit InvalidTeamIcon(QWidget* parent) : KvWidget(parent) { setFixedSize(72, 72); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintKvIcon(p, QRectF(rect()), KvIcon::material(MaterialIcons::errorOutline), 64, tokens().red);
    }
};

} // namespace

TeamDetailsPage::TeamDetailsPage(ProviderContainer& container, std::optional<QString> teamId, KvNavigator& navigation,
                                 QWidget* parent)
    : KvWidget(parent) {
    setObjectName(QStringLiteral("TeamDetailsPage"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // A missing id and an empty one are treated alike.
    if (teamId && !teamId->isEmpty()) {
        page_ = new MacOSTeamDetailsPage(container, *teamId, navigation, this);
        v->addWidget(page_);
        return;
    }
    AdaptiveAppBar::Options bar;
    bar.title = new KvLabel(QStringLiteral("Invalid Team"), KvTheme::sansStyle({.fontSize = 18, .fontWeight = 600}), KvColor::ink);
    v->addWidget(new AdaptiveAppBar(bar, this));
    auto* body = new QWidget(this);
    auto* b = new QVBoxLayout(body);
    b->setSpacing(14);
    // One part of the free height goes above and two below, so with 300 to spare the content
    // starts 100 down, a little over the middle.
    b->addStretch(1);
    b->addWidget(new InvalidTeamIcon(body), 0, Qt::AlignHCenter);
    auto* heading = new KvLabel(QStringLiteral("Invalid Team ID"), KvTheme::sansStyle({.fontSize = 22, .fontWeight = 700}), KvColor::ink, body);
    heading->setAlignment(Qt::AlignCenter);
    b->addWidget(heading);
    auto* line = new KvLabel(QStringLiteral("The team ID is missing or invalid. Please try again."), KvTheme::sansStyle({.fontSize = 14}),
                             KvColor::inkMuted, body);
    line->setAlignment(Qt::AlignCenter);
    b->addWidget(line);
    auto* back = KvButton::primary(QStringLiteral("Go Back"), {}, false, body);
    back->setObjectName(QStringLiteral("invalidTeamBack"));
    // The navigator is held by reference and must outlive this page.
    connect(back, &KvButtonBase::tapped, this, [&navigation] { navigation.backOr(paths::teams()); });
    b->addWidget(back, 0, Qt::AlignHCenter);
    b->addStretch(2);
    v->addWidget(body, 1);
}

// Fills the whole area first; Qt paints the child widgets over it.
void TeamDetailsPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

} // namespace kv
