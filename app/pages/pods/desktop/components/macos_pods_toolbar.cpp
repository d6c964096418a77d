/*
 * Lays out one row of controls and turns their use into signals, leaving it to the owner to
 * search, filter and sort. State comes back through setShown, which writes the filter and sort key
 * to show. Choosing a sort entry therefore changes neither the button's label nor the check mark
 * by itself. sortKey_ ties the two together: the label is made from it, and openSortMenu reads it
 * to mark the current entry.
 */
#include "app/pages/pods/desktop/components/macos_pods_toolbar.h"

#include "app/components/brutalist_segmented.h"
#include "app/components/kv_button.h"
#include "app/components/kv_label.h"
#include "app/components/kv_search_input.h"
#include "app/design_system/kv_menu_icon.h"
#include "app/design_system/desktop_icons.h"
#include "app/pages/pods/components/pod_display.h"
#include "app/pages/pods/desktop/components/pod_look_parts.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace kv {

// Keys are compared exactly, case included, and have to match the values in openSortMenu's
// entries. "lastSynced" gives the short "Synced" here, while the menu says "Last Synced"; an empty
// key gives "Sort".
QString MacOSPodsToolbar::sortLabelOf(const QString& key) {
    if (key == QLatin1String("name")) return QStringLiteral("Name");
    if (key == QLatin1String("status")) return QStringLiteral("Status");
    if (key == QLatin1String("battery")) return QStringLiteral("Battery");
    if (key == QLatin1String("lastSynced")) return QStringLiteral("Synced");
    return QStringLiteral("Sort");
}

// Builds a new menu on each call, so check mark, weight and icon colour follow sortKey_ and the
// theme of that moment. popup() does not wait: the menu is returned still open, and the choice
// arrives later as a signal.
QMenu* MacOSPodsToolbar::openSortMenu() {
    if (menu_) menu_->close();
    auto* menu = new QMenu(sort_);
    menu->setObjectName(QStringLiteral("podSortMenu"));
    // The menu deletes itself once closed; menu_ is a QPointer and turns null then, so sortMenu()
    // does not return a dead pointer.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const KvTokens& t = tokens();
    struct Entry {
        const char* label;
        const char* value;
        KvIcon icon;
    };
    const Entry entries[] = {{"Name (A-Z)", "name", DesktopIcons::textFormat()},
                             {"Status", "status", DesktopIcons::checkCircle()},
                             {"Battery", "battery", podIcons::battery()},
                             {"Last Synced", "lastSynced", DesktopIcons::clock()}};
    for (const Entry& e : entries) {
        const bool current = sortKey_ == QLatin1String(e.value);
        QAction* a = menu->addAction(kvMenuIcon(e.icon, current ? t.accent : t.ink), QString::fromLatin1(e.label));
        a->setData(QString::fromLatin1(e.value));
        a->setCheckable(true);
        a->setChecked(current);
        QFont f = a->font();
        f.setWeight(current ? QFont::DemiBold : QFont::Normal);
        a->setFont(f);
        // The value is copied into the lambda because entries is a local array, gone by the time
        // the user picks.
        connect(a, &QAction::triggered, this, [this, value = QString::fromLatin1(e.value)] { emit sortKeyChosen(value); });
    }
    menu_ = menu;
    // The offset counts from the button's top edge: with a button 30 px high, the menu starts 6 px
    // beneath it.
    menu->popup(sort_->mapToGlobal(QPoint(0, 36)));
    return menu;
}

MacOSPodsToolbar::MacOSPodsToolbar(QString statusFilter, QString sortKey, QWidget* parent)
    : KvWidget(parent), sortKey_(std::move(sortKey)) {
    const KvLook& look = KvLook::of(this);
    setObjectName(QStringLiteral("MacOSPodsToolbar"));
    setFixedHeight(52);
    auto* h = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the controls off the line that paintEvent draws in the last
    // pixel row, leaving them 51 of the 52 px.
    h->setContentsMargins(16, 0, 16, 1);
    h->setSpacing(0);
    // Back to the sessions branch (the page beneath, else the session list).
    auto* backContent = new QWidget();
    auto* bc = new QHBoxLayout(backContent);
    bc->setContentsMargins(0, 4, 0, 4);
    bc->setSpacing(4);
    bc->addWidget(new PodIconView(DesktopIcons::chevronLeft(), 16, KvColor::accent, backContent));
    auto* backLabel = new KvLabel(QStringLiteral("Sessions"), KvTheme::sansStyle({.fontSize = look.controlText, .fontWeight = 500}),
                                  KvColor::accent, backContent);
    backLabel->setReadableOn(KvColor::surface);
    bc->addWidget(backLabel);
    back_ = podLookHoverItem(backContent, false, [this] { emit backTapped(); });
    back_->setObjectName(QStringLiteral("pageBack"));
    back_->setParent(this);
    h->addWidget(back_);
    h->addSpacing(12);
    search_ = new KvSearchInput(QString(), QStringLiteral("Search pods..."), 200.0, KvSearchVariant::compact, this);
    search_->setObjectName(QStringLiteral("podSearch"));
    connect(search_, &KvSearchInput::changed, this, &MacOSPodsToolbar::searchChanged);
    h->addWidget(search_);
    h->addSpacing(12);
    status_ = new BrutalistSegmented({{QStringLiteral("all"), QStringLiteral("All")},
                                      {QStringLiteral("active"), QStringLiteral("Active")},
                                      {QStringLiteral("inactive"), QStringLiteral("Inactive")}},
                                     statusFilter, this);
    status_->setObjectName(QStringLiteral("podStatusFilter"));
    connect(status_, &BrutalistSegmented::changed, this, &MacOSPodsToolbar::statusChosen);
    h->addWidget(status_);
    h->addStretch(1);
    // The label is made from sortKey_ because the sortKey argument was moved into it and no longer
    // holds the key.
    sort_ = new PodMenuButton(DesktopIcons::sort(), sortLabelOf(sortKey_), this);
    sort_->setObjectName(QStringLiteral("podSortDropdown"));
    connect(sort_, &KvButtonBase::tapped, this, [this] { openSortMenu(); });
    h->addWidget(sort_);
    h->addSpacing(12);
    manage_ = KvButton::secondary(QStringLiteral("Manage"), DesktopIcons::grid(), true, this);
    manage_->setObjectName(QStringLiteral("podManageButton"));
    manage_->setToolTip(QStringLiteral("Pod management"));
    connect(manage_, &KvButton::tapped, this, &MacOSPodsToolbar::manageTapped);
    h->addWidget(manage_);
    h->addSpacing(8);
    pair_ = KvButton::primary(QStringLiteral("Pair"), DesktopIcons::add(), false, this);
    pair_->setObjectName(QStringLiteral("podPairButton"));
    pair_->setMinimumHeight(look.controlHeight);
    connect(pair_, &KvButton::tapped, this, &MacOSPodsToolbar::pairTapped);
    h->addWidget(pair_);
}

// sortKey_ has to change along with the label, or the next menu would mark the old entry.
void MacOSPodsToolbar::setShown(const QString& statusFilter, const QString& sortKey) {
    status_->setSelected(statusFilter);
    sortKey_ = sortKey;
    sort_->setLabel(sortLabelOf(sortKey));
}

void MacOSPodsToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().surface);
    p.fillRect(QRect(0, height() - 1, width(), 1), tokens().line);
}

} // namespace kv
