/*
 * Holds what list pages share: painting the background, taking the focus when shown, and ending
 * watches and the menu on the way out.
 */
#include "app/pages/sessions/desktop/components/coach_list_page.h"

#include "app/pages/sessions/desktop/components/session_row_menu.h"

#include <QPainter>
#include <QStackedWidget>

namespace kv {

CoachListPage::CoachListPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation) {}

void CoachListPage::closeWatchesAndMenu() {
    for (auto& w : watches_) w.close();
    // The guarded pointer is null once the menu has been destroyed.
    if (menu_) menu_->close();
}

// Needs body_ to be set first, since it is used unchecked.
QWidget* CoachListPage::body() const { return body_->currentWidget(); }
SessionRowMenu* CoachListPage::openMenu() const { return menu_.data(); }

void CoachListPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

void CoachListPage::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    setFocus(Qt::OtherFocusReason);
}

} // namespace kv
