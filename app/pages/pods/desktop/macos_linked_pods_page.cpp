/*
 * Shows the pods as a filtered, sorted table with a toolbar, a status bar and a row menu, and
 * hands page changes to the navigator. The setters and the podProvider listener all end in
 * rebuild(), which keeps the last known pods in all_, derives shown_ through filterPods() and
 * sortPods(), and picks one of four stacked views. The row menu is a coroutine that passes its
 * choice to choose(), which navigates, opens the edit sheet or asks before an unlink. These
 * actions leave all_ and shown_ alone: the rows change when podProvider reports a new state.
 */
#include "app/pages/pods/desktop/macos_linked_pods_page.h"

#include "app/components/empty_state.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/config/route_paths.h"
#include "app/design_system/kv_menu_icon.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_spinner.h"
#include "app/pages/pods/desktop/components/macos_pods_table.h"
#include "app/pages/pods/desktop/components/macos_pods_toolbar.h"
#include "app/pages/pods/sheets/edit_pod_sheet.h"
#include "app/providers/display_preferences.h"
#include "app/providers/pods/pods_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QShortcut>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {

namespace {

// A missing name or serial becomes an empty text, which can't contain a non-empty needle, so such
// a field never matches a search.
QString linkedLower(const std::optional<QString>& s) { return s.value_or(QString()).toLower(); }

} // namespace

// Keeps the input order, so sortPods() can rely on it for ties. A filter other than "active" or
// "inactive", such as "all", passes both status tests. Only linked is looked at here, so a linked
// pod under maintenance stays under "active" although podCountText() leaves it out of its active
// count.
std::vector<PodModel> filterPods(const std::vector<PodModel>& pods, const QString& statusFilter, const QString& search) {
    const QString needle = search.toLower();
    std::vector<PodModel> out;
    for (const PodModel& p : pods) {
        if (statusFilter == QLatin1String("active") && !p.linked) continue;
        if (statusFilter == QLatin1String("inactive") && p.linked) continue;
        // One matching field is enough: "ab" finds "LAB-1" by its name and a pod called "Other" by
        // its serial "XAB9". An empty needle skips the test, so pods with neither field stay in
        // the list.
        if (!needle.isEmpty() && !linkedLower(p.name).contains(needle) && !linkedLower(p.deviceSerial).contains(needle)) continue;
        out.push_back(p);
    }
    return out;
}

// Works on its own copy of the list, so the caller's order is untouched. Missing values are
// replaced by the lowest one (empty text or 0), which puts those pods first when ascending and
// last when descending. Names compare by character code, so "Zeta" comes before "alpha".
std::vector<PodModel> sortPods(std::vector<PodModel> pods, const QString& key, bool ascending) {
    std::function<bool(const PodModel&, const PodModel&)> less;
    if (key == QLatin1String("name"))
        less = [](const PodModel& a, const PodModel& b) { return a.name.value_or(QString()) < b.name.value_or(QString()); };
    else if (key == QLatin1String("status")) less = [](const PodModel& a, const PodModel& b) { return int(a.linked) < int(b.linked); };
    else if (key == QLatin1String("battery"))
        less = [](const PodModel& a, const PodModel& b) { return a.batteryPercentage.value_or(0) < b.batteryPercentage.value_or(0); };
    else if (key == QLatin1String("lastSynced"))
        less = [](const PodModel& a, const PodModel& b) { return a.lastSynced.value_or(QString()) < b.lastSynced.value_or(QString()); };
    else return pods;
    // Descending swaps the arguments instead of negating the result: equal pods still compare as
    // "not less" both ways, which std::stable_sort requires. Pods with the same key therefore keep
    // their incoming order in both directions.
    std::stable_sort(pods.begin(), pods.end(), [&](const PodModel& a, const PodModel& b) { return ascending ? less(a, b) : less(b, a); });
    return pods;
}

QString podCountText(const std::vector<PodModel>& pods) {
    // Linked and in service: a pod under maintenance or taken out of service is not active.
    const auto linked = std::count_if(pods.begin(), pods.end(), [](const PodModel& p) {
        // A pod without a status counts on linked alone; the connection status is only consulted
        // when a status is present.
        const PodConnectionStatus s = p.connectionStatus();
        return p.linked && (!p.status || (s != PodConnectionStatus::maintenance && s != PodConnectionStatus::disconnected));
    });
    // Only a count of exactly 1 drops the "s", so an empty list reads "0 pods (0 active)".
    return QStringLiteral("%1 pod%2 (%3 active)").arg(pods.size()).arg(pods.size() == 1 ? QString() : QStringLiteral("s")).arg(linked);
}

// Builds every view once and keeps them all alive in body_; later changes only switch between
// them. The toolbar can be given filter_ and sortKey_ here because they belong to a base class,
// which is constructed before this body runs.
MacOSLinkedPodsPage::MacOSLinkedPodsPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation) {
    setObjectName(QStringLiteral("MacOSLinkedPodsPage"));
    setFocusPolicy(Qt::StrongFocus);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    toolbar_ = new MacOSPodsToolbar(filter_, sortKey_, this);
    connect(toolbar_, &MacOSPodsToolbar::searchChanged, this, &MacOSLinkedPodsPage::setSearchText);
    connect(toolbar_, &MacOSPodsToolbar::statusChosen, this, &MacOSLinkedPodsPage::setStatusFilter);
    connect(toolbar_, &MacOSPodsToolbar::sortKeyChosen, this, &MacOSLinkedPodsPage::setSortKey);
    connect(toolbar_, &MacOSPodsToolbar::pairTapped, this, &MacOSLinkedPodsPage::openPairing);
    connect(toolbar_, &MacOSPodsToolbar::manageTapped, this, [this] { navigation_.push(podPaths::management()); });
    connect(toolbar_, &MacOSPodsToolbar::backTapped, this, [this] { navigation_.backOr(paths::sessions()); });
    v->addWidget(toolbar_);

    body_ = new QStackedWidget(this);
    v->addWidget(body_, 1);
    loading_ = new QWidget(body_);
    auto* lv = new QVBoxLayout(loading_);
    lv->addWidget(new KvSpinner(32, 3, loading_), 0, Qt::AlignCenter);
    body_->addWidget(loading_);

    error_ = new QWidget(body_);
    auto* ev = new QVBoxLayout(error_);
    ev->setSpacing(10);
    ev->addStretch(1);
    ev->addWidget(new PodIconView(DesktopIcons::warning(), 64, KvColor::red, error_), 0, Qt::AlignHCenter);
    auto* et = new KvLabel(QStringLiteral("Unable to load pods"), KvTheme::sansStyle({.fontSize = 18, .fontWeight = 600}), KvColor::ink, error_);
    et->setObjectName(QStringLiteral("podsErrorTitle"));
    ev->addWidget(et, 0, Qt::AlignHCenter);
    auto* em = new KvLabel(QStringLiteral("Please try again"), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, error_);
    em->setReadableOn(KvColor::background);
    ev->addWidget(em, 0, Qt::AlignHCenter);
    auto* retry = KvButton::primary(QStringLiteral("Retry"), DesktopIcons::refresh(), false, error_);
    retry->setObjectName(QStringLiteral("podsRetry"));
    // The reload is started and not awaited. Its outcome reaches the page through the podProvider
    // listener, which leaves the error view once the state has no error.
    connect(retry, &KvButton::tapped, this, [this] {
        spawn(container_.notifier(podProvider).reloadData(), "MacOSLinkedPodsPage.retry");
    });
    ev->addWidget(retry, 0, Qt::AlignHCenter);
    ev->addStretch(1);
    body_->addWidget(error_);

    // Starts with an empty layout; rebuild() fills it the first time there is nothing to list.
    emptyHost_ = new QWidget(body_);
    auto* eh = new QVBoxLayout(emptyHost_);
    eh->setContentsMargins(24, 24, 24, 24);
    body_->addWidget(emptyHost_);

    table_ = new MacOSPodsTable(body_);
    // A pod without an id has no route to open, so the tap is ignored.
    connect(table_, &MacOSPodsTable::tapped, this, [this](const PodModel& p) {
        if (p.id) navigation_.push(podPaths::data(*p.id));
    });
    connect(table_, &MacOSPodsTable::opened, this, [this](const PodModel& p) {
        if (p.id) navigation_.push(podPaths::details(*p.id));
    });
    connect(table_, &MacOSPodsTable::menuRequested, this, [this](const PodModel& p, QPoint at) { spawn(showContextMenu(p, at), "MacOSLinkedPodsPage.menu"); });
    connect(table_, &MacOSPodsTable::sortRequested, this, &MacOSLinkedPodsPage::setSort);
    body_->addWidget(table_);

    auto* bar = new PodTintBox(KvColor::surface, 1.0, 0, 0, this);
    bar->setObjectName(QStringLiteral("podsStatusBar"));
    bar->setFixedHeight(24);
    auto* bh = new QHBoxLayout(bar);
    bh->setContentsMargins(12, 0, 12, 0);
    status_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 11}), KvColor::inkMuted, bar);
    status_->setObjectName(QStringLiteral("podsStatus"));
    status_->setReadableOn(KvColor::surface);
    bh->addWidget(status_);
    bh->addStretch(1);
    v->addWidget(bar);

    // Meta+N pairs (the Windows logo key on Windows); Control+N is not tested.
    auto* pairKey = new QShortcut(QKeySequence(Qt::META | Qt::Key_N), this);
    // The shortcut works only while the page or one of its children has the focus, which is why
    // showEvent() takes it.
    pairKey->setContext(Qt::WidgetWithChildrenShortcut);
    // Without this, holding the keys down would push the pairing route again and again.
    pairKey->setAutoRepeat(false);
    connect(pairKey, &QShortcut::activated, this, [this] { openPairing(); });

    // Comes last because rebuild() uses the toolbar, the stack, the table and the status label.
    // watch_ is also the last member declared, so it is destroyed before the lists and texts that
    // rebuild() works on.
    watch_ = container_.listen(podProvider, [this](const auto&) { rebuild(); });
    rebuild();
}

MacOSLinkedPodsPage::~MacOSLinkedPodsPage() = default;

QString MacOSLinkedPodsPage::statusBarText() const { return status_->text(); }

void MacOSLinkedPodsPage::setSearchText(const QString& text) {
    search_ = text;
    rebuild();
}
void MacOSLinkedPodsPage::setStatusFilter(const QString& filter) {
    filter_ = filter;
    rebuild();
}
// Leaves the direction as it is: after setSort("name", false), choosing "battery" lists the
// fullest pod first. setSort() changes both together.
void MacOSLinkedPodsPage::setSortKey(const QString& key) {
    sortKey_ = key;
    rebuild();
}
void MacOSLinkedPodsPage::setSort(const QString& key, bool ascending) {
    sortKey_ = key;
    ascending_ = ascending;
    rebuild();
}

// Brings the whole page in line with the provider state and the filter, search and sort fields.
// The loading and error branches return before shown_ is computed, so shownPods() then still gives
// the rows of an earlier pass.
void MacOSLinkedPodsPage::rebuild() {
    const AsyncValue<std::vector<PodModel>> state = container_.read(podProvider);
    // A value that is still there during a reload or after an error is taken too. With no value,
    // all_ is emptied only if the state is neither loading nor failed, so the last known pods
    // otherwise remain counted.
    if (const auto* list = state.valueOrNull()) all_ = *list;
    else if (!state.isLoading() && !state.hasError()) all_.clear();
    // Counts all_ and not shown_, so that a filter or search doesn't change the totals.
    status_->setText(podCountText(state.hasValue() || state.isLoading() || state.hasError() ? all_ : std::vector<PodModel>{}));
    // Done before the early returns, so the toolbar follows the fields in every view.
    toolbar_->setShown(filter_, sortKey_);
    // The spinner is for a load without any value; a reload that still carries the old one goes on
    // to show its rows.
    if (state.isLoading() && !state.hasValue()) {
        content_ = Content::loading;
        body_->setCurrentWidget(loading_);
        return;
    }
    // An error wins over a value: even if old rows are available, the error view with its Retry
    // button is shown.
    if (state.hasError()) {
        content_ = Content::error;
        body_->setCurrentWidget(error_);
        return;
    }
    shown_ = sortPods(filterPods(all_, filter_, search_), sortKey_, ascending_);
    if (shown_.empty()) {
        content_ = Content::empty;
        QString title, message;
        KvIcon icon;
        // The text depends on the filter alone. A search that finds nothing under "inactive" also
        // gives "No Inactive Pods", and under "all" it gives "No Pods Linked".
        if (filter_ == QLatin1String("active")) {
            title = QStringLiteral("No Active Pods");
            message = QStringLiteral("All your pods are currently inactive or disconnected.");
            icon = DesktopIcons::wifi();
        } else if (filter_ == QLatin1String("inactive")) {
            title = QStringLiteral("No Inactive Pods");
            message = QStringLiteral("All your pods are currently active and connected.");
            icon = podIcons::wifiOff();
        } else {
            title = QStringLiteral("No Pods Linked");
            message = QStringLiteral("Link your first GPS pod to start tracking player performance.");
            icon = podIcons::sensors();
        }
        // Each title goes with one message and one icon, so comparing the title is enough to know
        // whether the view is still right. Typing in the search box then doesn't recreate it at
        // every key.
        if (title != emptyTitle_ || emptyHost_->layout()->count() == 0) {
            emptyTitle_ = title;
            QLayout* l = emptyHost_->layout();
            // takeAt() hands over the layout item but not its widget, so both have to be disposed
            // of. The widget goes through deleteLater() so that it outlives any of its own signal
            // handlers still running.
            while (QLayoutItem* item = l->takeAt(0)) {
                if (QWidget* w = item->widget()) w->deleteLater();
                delete item;
            }
            auto* pair = KvButton::primary(QStringLiteral("Pair Pod"), DesktopIcons::add());
            pair->setObjectName(QStringLiteral("emptyPairPod"));
            connect(pair, &KvButton::tapped, this, [this] { openPairing(); });
            auto* empty = new EmptyState(message, EmptyState::Options{.icon = icon, .title = title, .action = pair}, emptyHost_);
            empty->setObjectName(QStringLiteral("podsEmpty"));
            l->addWidget(empty);
        }
        body_->setCurrentWidget(emptyHost_);
        return;
    }
    // emptyTitle_ isn't cleared here: emptyTitle() keeps the last title used, and content() tells
    // whether it is on screen.
    content_ = Content::table;
    table_->setPods(shown_, sortKey_, ascending_);
    body_->setCurrentWidget(table_);
}

void MacOSLinkedPodsPage::openPairing() {
    navigation_.push(podPaths::pairing());
}

// The pod is taken by value, so the coroutine has its own copy even if the table's rows are
// replaced while the menu is open.
QCoro::Task<void> MacOSLinkedPodsPage::showContextMenu(PodModel pod, QPoint globalPosition) {
    QPointer<MacOSLinkedPodsPage> self(this);
    if (menu_) menu_->close();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("podRowMenu"));
    const KvTokens& t = tokens();
    // The action carries a fixed value as its data, and choose() compares that value, so a label
    // can be reworded without touching the logic.
    const auto add = [&](const QString& label, const char* value, const KvIcon& icon, const QColor& color) {
        QAction* a = menu->addAction(kvMenuIcon(icon, color), label);
        a->setData(QString::fromLatin1(value));
        return a;
    };
    add(QStringLiteral("View Data"), "viewData", DesktopIcons::chart(), t.ink);
    add(QStringLiteral("Pod Details"), "details", DesktopIcons::info(), t.ink);
    menu->addSeparator();
    add(QStringLiteral("Edit Pod"), "edit", DesktopIcons::edit(), t.ink);
    menu->addSeparator();
    add(QStringLiteral("Unlink Pod"), "unlink", DesktopIcons::link(), t.red);
    // Set before exec(), which blocks until the menu closes; contextMenu() can thus return the
    // open menu.
    menu_ = menu;
    QAction* chosen = menu->exec(globalPosition);
    // Dismissing the menu gives a null action and so an empty value, which ends the coroutine
    // below without acting.
    const QString value = chosen ? chosen->data().toString() : QString();
    menu->deleteLater();
    if (!self || value.isEmpty()) co_return;
    co_await choose(std::move(pod), value);
}

// Editing comes before the id check because the sheet is given the whole pod; the other choices
// need the id. An unknown value does nothing.
QCoro::Task<void> MacOSLinkedPodsPage::choose(PodModel pod, QString value) {
    if (value == QLatin1String("edit")) {
        co_await showEditDialog(std::move(pod));
        co_return;
    }
    if (!pod.id) co_return;
    if (value == QLatin1String("viewData")) {
        navigation_.push(podPaths::data(*pod.id));
    } else if (value == QLatin1String("details")) {
        navigation_.push(podPaths::details(*pod.id));
    } else if (value == QLatin1String("unlink")) {
        co_await confirmUnlink(std::move(pod));
    }
}

// The builder captures the container's address and a copy of the pod, not the page. The sheet's
// result isn't used here, as saved changes come in through podProvider.
QCoro::Task<void> MacOSLinkedPodsPage::showEditDialog(PodModel pod) {
    ProviderContainer* container = &container_;
    AdaptiveSheetOptions options;
    options.isScrollControlled = true;
    // A named builder: this compiler destroys a lambda temporary of a co_await expression twice.
    WidgetBuilder build = [container, pod] { return new EditPodSheet(*container, pod); };
    co_await showAdaptiveSheet<PodModel>(this, std::move(build), options);
}

// Asks first, then unlinks through the provider. The page can be destroyed during each wait, so
// self is tested after each one before this is used again.
QCoro::Task<void> MacOSLinkedPodsPage::confirmUnlink(PodModel pod) {
    QPointer<MacOSLinkedPodsPage> self(this);
    ProviderContainer* container = &container_;
    const bool unlink = co_await confirmPodAction(this, QStringLiteral("Unlink Pod?"),
                                                  QStringLiteral("You can re-link this pod anytime from the pairing screen."),
                                                  QStringLiteral("Unlink"));
    if (!self || !unlink || !pod.id) co_return;
    // A catch block can't contain co_await, so the exception is stored and the message is shown
    // after the block.
    std::exception_ptr failure;
    try {
        co_await container->notifier(podProvider).unlinkPod(*pod.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) co_await showPodMessage(this, QStringLiteral("Error"), QStringLiteral("Failed to unlink pod: ") + exceptionText(failure));
}

// Takes the focus each time the page is shown, so the pairing shortcut works without a click
// first.
void MacOSLinkedPodsPage::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    setFocus(Qt::OtherFocusReason);
}

// Fills the page itself, reading the colour at each paint so that a repaint picks up the current
// theme.
void MacOSLinkedPodsPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

} // namespace kv
