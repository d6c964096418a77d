/*
 * Shows a full-page message after a failed navigation, with a button to the home page and, where
 * there is a page to return to, one to go back. The text is settled once, in the constructor,
 * while the back button is decided anew at every show. Both buttons look up the navigator only
 * when tapped, and do nothing if there is none.
 */
#include "app/pages/error/route_error_page.h"
#include "app/components/kv_desktop.h"
#include "app/config/route_paths.h"

#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_scroll_area.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace kv {

// A given message wins over the error and is used as it is, even when empty. The error text itself
// is never shown: it only selects a sentence, by a case-sensitive search, so "no routes for
// location: /x" gives the one about a page that doesn't exist.
QString RouteErrorPage::messageFor(const std::optional<QString>& error, const std::optional<QString>& message) {
    if (message) return *message;
    if (!error) return QStringLiteral("An unexpected error occurred.");
    if (error->contains(QLatin1String("no routes for location"))) return QStringLiteral("The page you're looking for doesn't exist.");
    return QStringLiteral("Something went wrong while navigating.");
}

RouteErrorPage::RouteErrorPage(std::optional<QString> error, std::optional<QString> message, QWidget* parent)
    : KvWidget(parent), message_(messageFor(error, message)) {
    setObjectName(QStringLiteral("RouteErrorPage"));
    auto* column = new QWidget();
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(16);
    // This stretch and the one at the end share the spare height, which centres the content.
    v->addStretch(1);
    auto* icon = new KvIconView(KvIcon::material(MaterialIcons::errorOutline), 56, KvColor::red, column);
    v->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new KvLabel(QStringLiteral("Oops!"), KorvaneTypography::headlineLarge(QColor()), KvColor::ink, column);
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    auto* text = new KvLabel(message_, KorvaneTypography::bodyMedium(QColor()), KvColor::inkMuted, column);
    text->setObjectName(QStringLiteral("routeErrorMessage"));
    text->setMaxLines(0);
    text->setAlignment(Qt::AlignCenter);
    v->addWidget(text);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    buttons->addStretch(1);
    QPointer<RouteErrorPage> self(this);
    back_ = KvButton::secondary(QStringLiteral("GO BACK"));
    connect(back_, &KvButtonBase::tapped, this, [self] {
        if (auto* nav = self ? navigatorFor(self) : nullptr) nav->pop();
    });
    back_->setObjectName(QStringLiteral("goBack"));
    // Hidden until showEvent has asked the navigator.
    back_->setVisible(false);
    buttons->addWidget(back_);
    auto* home = KvButton::primary(QStringLiteral("GO HOME"));
    connect(home, &KvButtonBase::tapped, this, [self] {
        if (auto* nav = self ? navigatorFor(self) : nullptr) nav->go(paths::home());
    });
    home->setObjectName(QStringLiteral("goHome"));
    buttons->addWidget(home);
    buttons->addStretch(1);
    v->addLayout(buttons);
    v->addStretch(1);

    auto* scroll = new KvScrollArea(new KvPageWidth(column, 440, Qt::AlignCenter, false));
    // Lets the content grow to the height of the view; without it the stretches would have no
    // spare room to share.
    scroll->setWidgetResizable(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

// Without a navigator the answer is no, so the page then offers only the way home.
bool RouteErrorPage::offersGoBack() const {
    const KvNavigator* nav = navigatorFor(this);
    return nav && nav->canPop();
}

void RouteErrorPage::showEvent(QShowEvent* event) {
    KvWidget::showEvent(event);
    // Asked at each show, since the history may have changed while the page was hidden.
    back_->setVisible(offersGoBack());
}

void RouteErrorPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

} // namespace kv
