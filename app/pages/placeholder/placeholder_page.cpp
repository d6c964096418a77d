#include "app/pages/placeholder/placeholder_page.h"
#include "app/components/kv_desktop.h"

#include "app/components/kv_back_link.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_navigator.h"
#include "app/components/kv_overline.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/router/router.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kv {

PlaceholderPage::PlaceholderPage(const QString& pageType, const RouterState& state, Arguments arguments, QWidget* parent)
    : KvWidget(parent), pageType_(pageType), routeName_(state.name), location_(state.uri),
      arguments_(std::move(arguments)) {
    setObjectName(pageType);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(8);
    auto* back = new KvBackLink(QStringLiteral("BACK"), this);
    back->setObjectName(QStringLiteral("pageBack"));
    back->setAccessibleName(QStringLiteral("Back"));
    back->hide();
    connect(back, &KvButtonBase::tapped, this, [this] {
        // The navigator is looked up at tap time; without one the tap does nothing.
        if (KvNavigator* nav = navigatorFor(this)) nav->back();
    });
    back_ = back;
    layout->addWidget(back, 0, Qt::AlignLeft);
    layout->addWidget(new KvOverline(QStringLiteral("Coming soon"), std::nullopt, this));
    layout->addWidget(new KvLabel(pageType_, KorvaneTypography::headlineLarge(QColor()), KvColor::ink, this));
    const TextStyle body = KorvaneTypography::bodyMedium(QColor());
    auto line = [&](const QString& text, KvColor color) {
        auto* label = new KvLabel(text, body, color, this);
        label->setMaxLines(0);
        layout->addWidget(label);
    };
    // An unnamed route shows its full path here, while routeName_ itself stays empty.
    line(QStringLiteral("Route: ") + (routeName_.isEmpty() ? state.fullPath : routeName_), KvColor::inkMuted);
    line(QStringLiteral("Location: ") + location_, KvColor::inkMuted);
    // Reads the member, since the parameter was moved from. An empty value shows as a dash here,
    // but argument() still returns it empty.
    for (const auto& [name, value] : std::as_const(arguments_))
        line(name + QStringLiteral(": ") + (value.isEmpty() ? QStringLiteral("—") : value), KvColor::ink);
    layout->addStretch(1);
}

// The first match wins when a name occurs twice; a missing name and an empty value look the same
// to the caller.
QString PlaceholderPage::argument(const QString& name) const {
    for (const auto& [n, v] : arguments_)
        if (n == name) return v;
    return {};
}

void PlaceholderPage::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    // Asked again on each show; with no navigator the link stays hidden.
    const KvNavigator* nav = navigatorFor(this);
    back_->setVisible(nav && nav->showsFullScreenPage());
}

void PlaceholderPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

} // namespace kv
