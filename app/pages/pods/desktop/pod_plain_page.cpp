/*
 * Builds a page frame of app bar and body, fills its background, and empties the body so that a
 * derived page can lay it out again.
 */
#include "app/pages/pods/desktop/pod_plain_page.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_label.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kv {

PodPlainPage::PodPlainPage(ProviderContainer& container, std::optional<QString> podId, KvNavigator& navigation, const QString& objectName,
                           const QString& title, QWidget* parent)
    : KvWidget(parent), container_(container), id_(std::move(podId)), navigation_(navigation) {
    setObjectName(objectName);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    AdaptiveAppBar::Options bar;
    bar.title = new KvLabel(title, KvTheme::sansStyle({.fontSize = 18, .fontWeight = 600}), KvColor::ink);
    v->addWidget(new AdaptiveAppBar(bar, this));
    body_ = new QWidget(this);
    new QVBoxLayout(body_);
    v->addWidget(body_, 1);
}

// Only widgets placed directly in the body's layout are found; deleteLater() lets one whose signal
// led here finish its handler first. The layout itself stays, so callers can add to what is
// returned.
QLayout* PodPlainPage::clearBody() {
    QLayout* l = body_->layout();
    while (QLayoutItem* item = l->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    shown_.clear();
    return l;
}

void PodPlainPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().surface);
}

} // namespace kv
