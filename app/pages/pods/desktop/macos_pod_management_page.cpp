/*
 * Shows the pods held by podProvider as a searchable, filterable and sortable grid or list, with
 * counts above, a status bar below and a details panel beside them in wide windows. The
 * constructor builds the widgets once; after that, setters, shortcuts and provider changes alter a
 * field and call rebuild(), which derives labels, counts, content page and panel from the fields
 * and the provider's state. The panel is discarded and built anew each time, while the pod list
 * goes through a model that updates rows by id. Unlinking runs as a coroutine that may outlive the
 * page, so it checks for the page after each wait.
 */
#include "app/pages/pods/desktop/macos_pod_management_page.h"
#include "app/utils/date_text.h"
#include "app/pages/pods/desktop/pod_overview_delegate.h"

#include "app/components/brutalist_segmented.h"
#include "app/components/empty_state.h"
#include "app/components/kv_button.h"
#include "app/components/kv_divider.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/components/kv_search_input.h"
#include "app/components/kv_tile_button.h"
#include "app/config/route_paths.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_spinner.h"
#include "app/pages/pods/desktop/components/macos_pods_table.h"
#include "app/pages/pods/desktop/components/pod_look_parts.h"
#include "app/pages/pods/desktop/macos_add_pod_dialog.h"
#include "app/providers/display_preferences.h"
#include "app/providers/pods/pods_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/clock.h"
#include "platform/base/date_format.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {

// Builds every widget up front and leaves the changing texts and visibility to rebuild(). Handlers
// set no widget text themselves; they go through the setters, so a click and a call from code take
// the same path. The query, filter, sort key and direction are inherited fields and supply the
// first labels here.
MacOSPodManagementPage::MacOSPodManagementPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation) {
    setObjectName(QStringLiteral("MacOSPodManagementPage"));
    // The page itself must be able to hold keyboard focus, since showEvent() gives it focus and
    // keyPressEvent() then receives the shortcuts.
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Toolbar.
    auto* toolbar = new PodTintBox(KvColor::surface, 1.0, 0, 0, this);
    toolbar->setObjectName(QStringLiteral("podOverviewToolbar"));
    toolbar->setFixedHeight(56);
    auto* th = new QHBoxLayout(toolbar);
    th->setContentsMargins(12, 0, 16, 0);
    th->setSpacing(8);
    auto* homeContent = new QWidget();
    auto* hc = new QHBoxLayout(homeContent);
    hc->setContentsMargins(0, 4, 0, 4);
    hc->setSpacing(4);
    hc->addWidget(new PodIconView(DesktopIcons::chevronLeft(), 16, KvColor::accent, homeContent));
    auto* homeLabel = new KvLabel(QStringLiteral("Home"), overviewText(KvLook::of(this), 0, 500), KvColor::accent, homeContent);
    homeLabel->setReadableOn(KvColor::surface);
    hc->addWidget(homeLabel);
    QWidget* home = podLookHoverItem(homeContent, false, [this] {
        navigation_.go(paths::home());
    });
    home->setObjectName(QStringLiteral("pageBack"));
    th->addWidget(home);
    auto* title = new KvLabel(QStringLiteral("Pod Management"), overviewText(KvLook::of(this), 3, 600), KvColor::ink, toolbar);
    title->setObjectName(QStringLiteral("podPageTitle"));
    title->setReadableOn(KvColor::surface);
    th->addWidget(title);
    badge_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 11, .fontWeight = 600}), KvColor::inkMuted, toolbar);
    badge_->setObjectName(QStringLiteral("podCountBadge"));
    badge_->setReadableOn(KvColor::surface);
    th->addWidget(badge_);
    th->addStretch(1);
    // The search field gives way first, so a narrow window keeps the title whole.
    searchInput_ = new KvSearchInput(QString(), QStringLiteral("Search pods..."), 220, KvSearchVariant::compact, toolbar);
    searchInput_->setMinimumWidth(110);
    searchInput_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(searchInput_, &KvSearchInput::changed, this, [this](const QString& text) { setSearchQuery(text); });
    th->addWidget(searchInput_, 1);
    filterButton_ = new PodMenuButton(overviewFilterIcon(), podOverview::filterLabel(filter_), toolbar);
    filterButton_->setObjectName(QStringLiteral("podFilterDropdown"));
    connect(filterButton_, &KvButtonBase::tapped, this, [this] {
        openPodChoiceMenu(filterButton_,
                          {{QStringLiteral("All Pods"), QStringLiteral("all")},
                           {QStringLiteral("Healthy"), QStringLiteral("healthy")},
                           {QStringLiteral("Low Battery"), QStringLiteral("lowBattery")},
                           {QStringLiteral("Offline"), QStringLiteral("disconnected")},
                           {QStringLiteral("Stale"), QStringLiteral("stale")},
                           {QStringLiteral("Maintenance"), QStringLiteral("maintenance")}},
                          filter_, [this](const QString& key) { setStatusFilter(key); });
    });
    th->addWidget(filterButton_);
    viewSwitch_ = new BrutalistSegmented({{QStringLiteral("grid"), QStringLiteral("Grid")}, {QStringLiteral("list"), QStringLiteral("List")}},
                                         QStringLiteral("grid"), toolbar);
    viewSwitch_->setObjectName(QStringLiteral("podViewSwitch"));
    viewSwitch_->setFixedWidth(130);
    connect(viewSwitch_, &BrutalistSegmented::changed, this, [this](const QString& v) { setGridView(v == QLatin1String("grid")); });
    th->addWidget(viewSwitch_);
    sortButton_ = new PodMenuButton(DesktopIcons::sort(), podOverview::sortLabel(sortKey_), toolbar);
    sortButton_->setObjectName(QStringLiteral("podSortDropdown"));
    sortButton_->setDirection(ascending_);
    // The arrow flips only the direction and keeps the key, while picking a key from the menu
    // below keeps the direction. With "battery" ascending, the arrow gives "battery" descending,
    // and then choosing "name" gives "name" descending.
    connect(sortButton_, &PodMenuButton::arrowTapped, this, [this] { setSort(sortKey_, !ascending_); });
    connect(sortButton_, &KvButtonBase::tapped, this, [this] {
        openPodChoiceMenu(sortButton_,
                          {{QStringLiteral("Name"), QStringLiteral("name")},
                           {QStringLiteral("Battery"), QStringLiteral("battery")},
                           {QStringLiteral("Status"), QStringLiteral("status")},
                           {QStringLiteral("Last Synced"), QStringLiteral("lastSynced")}},
                          sortKey_, [this](const QString& key) { setSort(key, ascending_); });
    });
    th->addWidget(sortButton_);
    auto* add = KvButton::primary(QStringLiteral("Add Pod"), DesktopIcons::add(), false, toolbar);
    add->setObjectName(QStringLiteral("addPodButton"));
    connect(add, &KvButton::tapped, this, [this] { showAddPodSheet(); });
    th->addWidget(add);
    outer->addWidget(toolbar);
    outer->addWidget(new KvDivider(this));

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    outer->addLayout(row, 1);
    auto* main = new QWidget(this);
    auto* mv = new QVBoxLayout(main);
    mv->setContentsMargins(0, 0, 0, 0);
    mv->setSpacing(0);
    row->addWidget(main, 1);
    // Sits beside the main column with a fixed width and no stretch, so hiding it hands its space
    // to the pods. It stays for the page's whole life; rebuildPanel() swaps only the panel inside
    // it.
    panelHost_ = new QWidget(this);
    panelHost_->setObjectName(QStringLiteral("podDetailsPanelHost"));
    new QVBoxLayout(panelHost_);
    panelHost_->layout()->setContentsMargins(0, 0, 0, 0);
    panelHost_->setFixedWidth(KvLook::of(this).sidePanelSize);
    panelHost_->hide();
    row->addWidget(panelHost_);

    // Health strip.
    healthStrip_ = new QWidget(main);
    auto* hs = new QHBoxLayout(healthStrip_);
    hs->setContentsMargins(16, 12, 16, 4);
    hs->setSpacing(12);
    // The order of these entries is tied to the values array in rebuild(), which fills the numbers
    // by index: "Low Battery" is entry 1 here and counts_.lowBattery is entry 1 there. Change both
    // together; an extra entry here alone would make that loop read past the end of the array.
    const struct {
        const char* label;
        KvIcon icon;
        KvColor color;
    } figures[] = {{"Healthy", DesktopIcons::checkCircle(), KvColor::green},
                   {"Low Battery", podIcons::battery(), KvColor::amber},
                   {"Offline", podIcons::wifiOff(), KvColor::red},
                   {"Stale", podIcons::signal(), KvColor::inkMuted},
                   {"Maintenance", podIcons::settings(), KvColor::amber},
                   {"Total", podIcons::sensors(), KvColor::accent}};
    for (const auto& f : figures) {
        auto* box = new PodTintBox(KvColor::raised, 1.0, 0, 8, healthStrip_);
        // The object name is the label without its spaces, so "Low Battery" becomes
        // "healthLowBattery". Changing a label therefore changes the name the box can be found by.
        box->setObjectName(QStringLiteral("health") + QString::fromLatin1(f.label).remove(QLatin1Char(' ')));
        auto* bh = new QHBoxLayout(box);
        bh->setContentsMargins(12, 8, 12, 8);
        bh->setSpacing(8);
        bh->addWidget(new PodIconView(f.icon, 18, f.color, box));
        auto* value = new KvLabel(QStringLiteral("0"), KvTheme::sansStyle({.fontSize = 18, .fontWeight = 700}), f.color, box);
        value->setReadableOn(KvColor::raised);
        bh->addWidget(value);
        auto* label = new KvLabel(QString::fromLatin1(f.label), overviewText(KvLook::of(this), -1), KvColor::inkMuted, box);
        label->setReadableOn(KvColor::raised);
        bh->addWidget(label);
        bh->addStretch(1);
        hs->addWidget(box, 1);
        healthValues_.push_back(value);
    }
    mv->addWidget(healthStrip_);

    // Holds four pages: spinner, error, empty state and pod list. rebuild() sets content_ along
    // with the current page, so the two must be changed together.
    body_ = new QStackedWidget(main);
    mv->addWidget(body_, 1);
    loading_ = new QWidget(body_);
    (new QVBoxLayout(loading_))->addWidget(new KvSpinner(32, 3, loading_), 0, Qt::AlignCenter);
    body_->addWidget(loading_);

    error_ = new QWidget(body_);
    auto* ev = new QVBoxLayout(error_);
    ev->setSpacing(10);
    ev->addStretch(1);
    ev->addWidget(new PodIconView(DesktopIcons::warning(), 56, KvColor::red, error_), 0, Qt::AlignHCenter);
    auto* et = new KvLabel(QStringLiteral("Error Loading Pods"), KvTheme::sansStyle({.fontSize = 18, .fontWeight = 600}), KvColor::ink, error_);
    ev->addWidget(et, 0, Qt::AlignHCenter);
    errorMessage_ = KvLabel::wrapping(QString(), overviewText(KvLook::of(this)), KvColor::inkMuted, error_);
    errorMessage_->setObjectName(QStringLiteral("podsErrorText"));
    errorMessage_->setAlignment(Qt::AlignHCenter);
    errorMessage_->setMaximumWidth(520);
    errorMessage_->setMaxLines(4);
    errorMessage_->setReadableOn(KvColor::background);
    ev->addWidget(errorMessage_, 0, Qt::AlignHCenter);
    auto* retry = KvButton::primary(QStringLiteral("Retry"), DesktopIcons::refresh(), false, error_);
    retry->setObjectName(QStringLiteral("podsRetry"));
    // Only starts the reload. The outcome comes back through the podProvider listener, which calls
    // rebuild() and leaves the error page if the load succeeds.
    connect(retry, &KvButton::tapped, this, [this] { spawn(container_.notifier(podProvider).reloadData(), "MacOSPodManagementPage.retry"); });
    ev->addWidget(retry, 0, Qt::AlignHCenter);
    ev->addStretch(1);
    body_->addWidget(error_);

    emptyHost_ = new QWidget(body_);
    (new QVBoxLayout(emptyHost_))->setContentsMargins(24, 24, 24, 24);
    body_->addWidget(emptyHost_);

    model_ = new PodOverviewModel(this);
    view_ = new QListView(body_);
    view_->setObjectName(QStringLiteral("podOverviewList"));
    view_->setModel(model_);
    view_->setItemDelegate(new PodOverviewDelegate(this));
    view_->setFrameShape(QFrame::NoFrame);
    // Qt's own selection is off because the page keeps its marks in selected_ and focused_, by pod
    // id. They thus survive sorting and filtering, which change a pod's row. The clicked signal
    // still arrives without a selection mode.
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setUniformItemSizes(true);
    view_->setMouseTracking(true);
    // Icon mode would by default let the user drag items about. A movement set explicitly is kept
    // when layoutGrid() switches the view mode, so setting it once here is enough.
    view_->setMovement(QListView::Static);
    view_->setResizeMode(QListView::Adjust);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With neither the list nor its viewport filling its background, the colour painted by
    // paintEvent() shows between the cards.
    view_->setAutoFillBackground(false);
    view_->viewport()->setAutoFillBackground(false);
    view_->setContentsMargins(int(kOverviewGap / 2), int(kOverviewGap / 2), int(kOverviewGap / 2), 0);
    // The list, its viewport and the search editor each need the filter: the viewport reports the
    // resizes that change the card size, and the other two would otherwise receive key presses
    // before the page does.
    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);
    searchInput_->editor()->installEventFilter(this);
    connect(view_, &QListView::clicked, this, [this](const QModelIndex& index) {
        const QString id = index.data(PodOverviewModel::podRole).toString();
        focusPod(id);
    });
    body_->addWidget(view_);

    // Status bar.
    auto* bar = new PodTintBox(KvColor::raised, 1.0, 0, 0, main);
    bar->setObjectName(QStringLiteral("podsStatusBar"));
    bar->setFixedHeight(26);
    auto* bh = new QHBoxLayout(bar);
    bh->setContentsMargins(12, 0, 12, 0);
    statusCount_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 11}), KvColor::inkMuted, bar);
    statusCount_->setObjectName(QStringLiteral("podsStatusCount"));
    statusCount_->setReadableOn(KvColor::raised);
    bh->addWidget(statusCount_);
    bh->addStretch(1);
    statusTime_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 11}), KvColor::inkMuted, bar);
    statusTime_->setObjectName(QStringLiteral("podsStatusTime"));
    statusTime_->setReadableOn(KvColor::raised);
    bh->addWidget(statusTime_);
    mv->addWidget(bar);

    // Subscribes first and then fills the page from the present state, so it does not have to wait
    // for the next change. rebuild() touches nearly all the widgets made above, so it has to stay
    // at the end of the constructor.
    watch_ = container_.listen(podProvider, [this](const auto&) { rebuild(); });
    rebuild();
}

MacOSPodManagementPage::~MacOSPodManagementPage() = default;

// These readers test isHidden() rather than isVisible(), so they answer correctly even before the
// page itself is on screen. The count and badge read as empty while hidden, because their labels
// keep the text of the last good load.
bool MacOSPodManagementPage::showsHealthStrip() const { return !healthStrip_->isHidden(); }
QString MacOSPodManagementPage::statusCountText() const { return statusCount_->isHidden() ? QString() : statusCount_->text(); }
QString MacOSPodManagementPage::lastUpdatedText() const { return statusTime_->text(); }
QString MacOSPodManagementPage::badgeText() const { return badge_->isHidden() ? QString() : badge_->text(); }
QString MacOSPodManagementPage::errorText() const { return errorMessage_->text(); }

// Writes the query back into the field as well, so that a call from code and typing by the user
// both leave field and search_ equal.
void MacOSPodManagementPage::setSearchQuery(const QString& query) {
    search_ = query;
    searchInput_->setValue(query);
    rebuild();
}
void MacOSPodManagementPage::setStatusFilter(const QString& filter) {
    filter_ = filter;
    rebuild();
}
void MacOSPodManagementPage::setSort(const QString& key, bool ascending) {
    sortKey_ = key;
    ascending_ = ascending;
    rebuild();
}
void MacOSPodManagementPage::setGridView(bool grid) {
    grid_ = grid;
    rebuild();
}
// Stores the id and not the pod, so each rebuild looks up the pod's current data. Focusing a pod
// opens the details panel only if the window is wide enough; the focus is kept in either case.
void MacOSPodManagementPage::focusPod(const QString& id) {
    focused_ = id;
    rebuild();
}
// Resets the search and the status filter, the two settings that can hide pods. Sort order, view
// mode, selection and focus stay as they are.
void MacOSPodManagementPage::clearFilters() {
    search_.clear();
    searchInput_->setValue(QString());
    filter_ = QStringLiteral("all");
    rebuild();
}

// Sets up the list for cards or rows and lays it out at once. The delegate supplies the card size,
// so the cast relies on the view keeping the PodOverviewDelegate given to it in the constructor.
void MacOSPodManagementPage::layoutGrid() {
    auto* delegate = static_cast<PodOverviewDelegate*>(view_->itemDelegate());
    if (grid_) {
        // Flow and wrapping are set in both branches because QListView leaves explicitly set
        // properties alone when the view mode changes. Without this, going from grid to list would
        // keep the wrapped left-to-right flow.
        view_->setViewMode(QListView::IconMode);
        view_->setFlow(QListView::LeftToRight);
        view_->setWrapping(true);
        view_->setGridSize(delegate->cardSize());
    } else {
        view_->setViewMode(QListView::ListMode);
        view_->setFlow(QListView::TopToBottom);
        view_->setWrapping(false);
        // An empty grid size turns the grid off, so rows take their size from the delegate's size
        // hint and not from the last card size.
        view_->setGridSize(QSize());
    }
    view_->doItemsLayout();
}

// Brings the whole page in line with the fields and the provider's state. It may be called at any
// time and as often as needed, and each setter ends with it. The choice of content runs from first
// load through error and empty to pods, and the first match wins.
void MacOSPodManagementPage::rebuild() {
    const AsyncValue<std::vector<PodModel>> state = container_.read(podProvider);
    // An error outranks a value: after a failed reload that still carries old pods, the strip,
    // badge and count are hidden and the error page shows. A reload in progress with old pods and
    // no error keeps them on screen.
    hasData_ = state.hasValue() && !state.hasError();
    if (const auto* list = state.valueOrNull()) all_ = *list;
    else all_.clear();
    filterButton_->setLabel(podOverview::filterLabel(filter_));
    sortButton_->setLabel(podOverview::sortLabel(sortKey_));
    sortButton_->setDirection(ascending_);
    viewSwitch_->setSelected(grid_ ? QStringLiteral("grid") : QStringLiteral("list"));
    healthStrip_->setVisible(hasData_);
    badge_->setVisible(hasData_);
    statusCount_->setVisible(hasData_);
    statusTime_->setText(QStringLiteral("Last updated: ") + formatTime(Clock::instance().now()));
    // Without usable data nothing counts as shown, so the select-all shortcut cannot pick pods
    // that are not on screen.
    shown_ = hasData_ ? podOverview::filterAndSort(all_, search_, filter_, sortKey_, ascending_) : std::vector<PodModel>{};
    if (hasData_) {
        // Counts and badge come from all pods, the status bar from the filtered ones. With 12 pods
        // and a search that keeps 3, the badge reads "12" and the bar "3 pods"; once 2 are
        // selected, the bar reads "2 selected". Without data counts_ is not updated and keeps its
        // last figures.
        counts_ = podOverview::healthCounts(all_);
        const int values[] = {counts_.healthy, counts_.lowBattery, counts_.offline, counts_.stale, counts_.maintenance, counts_.total};
        for (size_t i = 0; i < healthValues_.size(); ++i) healthValues_[i]->setText(QString::number(values[i]));
        badge_->setText(QString::number(all_.size()));
        statusCount_->setText(podOverview::countText(int(shown_.size()), int(selected_.size())));
    }
    // The spinner is for a load with nothing to show yet. As this test comes before the error
    // test, a retry that is loading without a value shows the spinner even if the state still
    // carries the earlier error.
    if (state.isLoading() && !state.hasValue()) {
        content_ = Content::loading;
        body_->setCurrentWidget(loading_);
    } else if (state.hasError()) {
        content_ = Content::error;
        // The user's text of the failure, never the exception's own.
        errorMessage_->setText(friendlyMessage(state.error()));
        body_->setCurrentWidget(error_);
    } else if (shown_.empty()) {
        content_ = Content::empty;
        // Tells an empty account of pods from a filter that matches none. With 5 pods and no
        // match, all_ is not empty and the page offers "Clear Filters"; with 0 pods it offers "Add
        // Pod".
        setEmpty(all_.empty());
        body_->setCurrentWidget(emptyHost_);
    } else {
        content_ = Content::pods;
        model_->setPods(shown_);
        // Selection and focus are not part of PodModel, so a change in them leaves the rows equal.
        // The repaint has to be asked for separately.
        model_->marksChanged();
        layoutGrid();
        body_->setCurrentWidget(view_);
    }
    rebuildPanel();
}

// Fills the empty page with one of two variants, told apart by their title. emptyTitle_ keeps the
// last title after pods appear again, so it says something about the screen only while content()
// is Content::empty.
void MacOSPodManagementPage::setEmpty(bool noPods) {
    const QString title = noPods ? QStringLiteral("No Pods Yet") : QStringLiteral("No Pods Found");
    // Rebuilds run on each keystroke of a search, so the same variant is left in place and its
    // button is not replaced under the user's pointer.
    if (title == emptyTitle_ && emptyHost_->layout()->count() > 0) return;
    emptyTitle_ = title;
    QLayout* l = emptyHost_->layout();
    while (QLayoutItem* item = l->takeAt(0)) {
        // Deletion is deferred because the old button's own tap can lead here: "Clear Filters"
        // calls clearFilters(), then rebuild(), and may switch to the other variant while its
        // signal is still being handled. The layout item is not a QObject and is deleted directly.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    QWidget* action;
    if (noPods) {
        auto* add = KvButton::primary(QStringLiteral("Add Pod"), DesktopIcons::add());
        add->setObjectName(QStringLiteral("emptyAddPod"));
        connect(add, &KvButton::tapped, this, [this] { showAddPodSheet(); });
        action = add;
    } else {
        auto* clear = new KvButton(QStringLiteral("Clear Filters"), KvButtonVariant::ghost);
        clear->setObjectName(QStringLiteral("clearFilters"));
        connect(clear, &KvButton::tapped, this, [this] { clearFilters(); });
        action = clear;
    }
    auto* empty = new EmptyState(noPods ? QStringLiteral("Add your first GPS pod to start tracking") : QStringLiteral("Try adjusting your search or filters"),
                                 EmptyState::Options{.icon = noPods ? podIcons::sensors() : DesktopIcons::search(), .title = title, .action = action},
                                 emptyHost_);
    empty->setObjectName(QStringLiteral("podsEmpty"));
    l->addWidget(empty);
}

bool MacOSPodManagementPage::showsDetailsPanel() const { return panelHost_->isVisibleTo(const_cast<MacOSPodManagementPage*>(this)) && panel_; }

// Replaces the details panel with a fresh one for the focused pod, or removes it when the window
// is narrow, nothing is focused or the load failed. In those cases panel_ stays null, which the
// readers of the panel rely on.
void MacOSPodManagementPage::rebuildPanel() {
    const AsyncValue<std::vector<PodModel>> state = container_.read(podProvider);
    const bool wide = window()->width() >= detailsPanelBreakpoint(KvLook::of(this));
    const bool show = wide && focused_ && !state.hasError();
    if (panel_) {
        // Deferred, since the panel's close button reaches this line from its own tap handler and
        // must outlive it. Until the event loop runs, the old panel is still a child of the host,
        // so lookups start from panel_ and not from panelHost_.
        panel_->deleteLater();
        panelHost_->layout()->removeWidget(panel_);
        panel_ = nullptr;
    }
    panelHost_->setVisible(show);
    if (!show) return;
    if (state.isLoading() && !state.hasValue()) {
        auto* busy = new QWidget();
        (new QVBoxLayout(busy))->addWidget(new KvSpinner(24, 3, busy), 0, Qt::AlignCenter);
        panel_ = podLookPanel(busy, false, true);
    } else {
        // A focused id that is no longer among the pods still gets a panel, built from a pod with
        // nothing but that id. Its title is then "Unknown Pod" and its serial "-".
        PodModel pod;
        pod.id = *focused_;
        const auto found = std::find_if(all_.begin(), all_.end(), [this](const PodModel& p) { return p.id == focused_; });
        if (found != all_.end()) pod = *found;
        panel_ = buildPanel(pod);
    }
    panel_->setObjectName(QStringLiteral("podDetailsPanel"));
    panelHost_->layout()->addWidget(panel_);
}

// Builds the panel's contents for one pod as a snapshot; later changes show because rebuildPanel()
// builds it again. Object names set here are what panelValue(), panelTitle() and panelAction()
// search for, so they must change together.
QWidget* MacOSPodManagementPage::buildPanel(const PodModel& pod) {
    auto* content = new QWidget();
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(16, 14, 16, 16);
    v->setSpacing(8);
    auto* header = new QHBoxLayout();
    const QString name = pod.name.value_or(QStringLiteral("Unknown Pod"));
    auto* title = new KvLabel(name, overviewText(KvLook::of(this), 3, 600), KvColor::ink, content);
    title->setObjectName(QStringLiteral("panelTitle"));
    header->addWidget(title, 1);
    auto* close = new KvIconButton(DesktopIcons::close(), QStringLiteral("Close"), 16, KvColor::inkMuted, content);
    close->setObjectName(QStringLiteral("panelClose"));
    connect(close, &KvIconButton::tapped, this, [this] {
        focused_.reset();
        rebuild();
    });
    header->addWidget(close);
    v->addLayout(header);
    v->addWidget(new KvDivider(content));
    v->addWidget(podLookSectionHeader(QStringLiteral("Quick Actions")));
    // Adds one row under the quick actions. An empty tap gives subdued colours, and a non-empty
    // tooltip disables the row, so a tooltip here means "unavailable" and why. The colours must be
    // chosen before tap is moved into the hover item, as it may be empty afterwards.
    const auto action = [&](const KvIcon& icon, const QString& label, std::function<void()> tap, const QString& tooltip = {}) {
        auto* c = new QWidget();
        auto* h = new QHBoxLayout(c);
        h->setContentsMargins(4, 6, 4, 6);
        h->setSpacing(10);
        h->addWidget(new PodIconView(icon, 16, tap ? KvColor::accent : KvColor::inkSubtle, c));
        auto* l = new KvLabel(label, overviewText(KvLook::of(this)), tap ? KvColor::ink : KvColor::inkSubtle, c);
        h->addWidget(l, 1);
        QWidget* item = podLookHoverItem(c, false, std::move(tap));
        item->setObjectName(QStringLiteral("panelAction"));
        item->setAccessibleName(label);
        if (!tooltip.isEmpty()) {
            item->setToolTip(tooltip);
            item->setEnabled(false);
        }
        v->addWidget(item);
    };
    // The handlers take their own copy of the id, because the pod passed in is gone once the panel
    // is built. A pod without an id makes "View Details" and "View Data" do nothing.
    const std::optional<QString> id = pod.id;
    // No sync from this panel yet: shown, but disabled.
    action(DesktopIcons::refresh(), QStringLiteral("Sync"), {}, QStringLiteral("Syncing from this panel is not available yet"));
    action(DesktopIcons::info(), QStringLiteral("View Details"), [this, id] {
        if (id) navigation_.push(podPaths::details(*id));
    });
    action(DesktopIcons::chart(), QStringLiteral("View Data"), [this, id] {
        if (id) navigation_.push(podPaths::data(*id));
    });
    v->addWidget(new KvDivider(content));
    v->addWidget(podLookSectionHeader(QStringLiteral("Information")));
    const auto info = [&](const QString& label, const QString& value) {
        auto* h = new QHBoxLayout();
        h->addWidget(new KvLabel(label, overviewText(KvLook::of(this), -1), KvColor::inkMuted, content));
        h->addStretch(1);
        auto* val = new KvLabel(value, overviewText(KvLook::of(this), -1, 500), KvColor::ink, content);
        // The prefixed name lets panelValue() find the value by its label: panelValue("Battery")
        // looks for "info:Battery".
        val->setObjectName(QStringLiteral("info:") + label);
        h->addWidget(val);
        v->addLayout(h);
    };
    info(QStringLiteral("Battery"), pod.batteryLevelText());
    info(QStringLiteral("Status"), pod.connectionStatusText());
    info(QStringLiteral("Serial"), pod.deviceSerial.value_or(QStringLiteral("-")));
    info(QStringLiteral("Last Synced"), podOverview::syncDate(pod.lastSynced));
    v->addStretch(1);
    auto* unlink = podPanelDangerButton(DesktopIcons::link(), QStringLiteral("Unlink Pod"), content);
    unlink->setObjectName(QStringLiteral("panelUnlink"));
    // Captures the pod by value, so the question names the pod this panel was built for even if
    // the panel is replaced while the dialog is open.
    connect(unlink, &KvButtonBase::tapped, this, [this, pod] { spawn(showDeleteDialog(pod), "MacOSPodManagementPage.unlink"); });
    v->addWidget(unlink);
    return podLookPanel(content, false, true);
}

// Returns an empty string both when no panel is open and when the label is unknown, as during the
// spinner, which has no information rows.
QString MacOSPodManagementPage::panelValue(const QString& label) const {
    if (!panel_) return {};
    auto* l = panel_->findChild<KvLabel*>(QStringLiteral("info:") + label);
    return l ? l->text() : QString();
}

QString MacOSPodManagementPage::panelTitle() const {
    if (!panel_) return {};
    auto* l = panel_->findChild<KvLabel*>(QStringLiteral("panelTitle"));
    return l ? l->text() : QString();
}

// The rows share one object name, so the accessible name, which equals the label, tells them
// apart. Null means no panel or no such action.
QWidget* MacOSPodManagementPage::panelAction(const QString& label) const {
    if (!panel_) return nullptr;
    for (QWidget* w : panel_->findChildren<QWidget*>(QStringLiteral("panelAction")))
        if (w->accessibleName() == label) return w;
    return nullptr;
}

void MacOSPodManagementPage::showAddPodSheet() { spawn(MacOSAddPodDialog::show(this, container_), "MacOSPodManagementPage.add"); }

// Asks for confirmation, unlinks the pod and then drops its focus and selection. The pod is taken
// by value because the coroutine's frame must own it across the waits; a reference could dangle
// once the caller returns.
QCoro::Task<void> MacOSPodManagementPage::showDeleteDialog(PodModel pod) {
    // The page can be destroyed during either wait, and this pointer then turns null. It is tested
    // after each one before members are touched, and the container is reached through a local
    // pointer, not through the page.
    QPointer<MacOSPodManagementPage> self(this);
    ProviderContainer* container = &container_;
    const bool unlink = co_await confirmPodAction(this, QStringLiteral("Unlink Pod"),
                                                  podUnlinkQuestion(pod.name.value_or(QStringLiteral("Unknown Pod"))),
                                                  QStringLiteral("Unlink"));
    if (!self || !unlink) co_return;
    if (pod.id) {
        try {
            co_await container->notifier(podProvider).unlinkPod(*pod.id);
        } catch (const std::exception&) {
            // The holder shows the failure; the panel closes all the same.
        }
    }
    if (!self) co_return;
    focused_.reset();
    // Other selected pods stay selected. Without this removal the status bar would go on counting
    // a pod that has just been unlinked.
    if (pod.id) selected_.remove(*pod.id);
    rebuild();
}

// Handles the page's shortcuts and returns whether the key was used. It serves both
// keyPressEvent(), when the page has focus, and eventFilter(), when the list or search field has
// it.
bool MacOSPodManagementPage::handleKey(QKeyEvent* e) {
    // Holding a key down must not repeat its action; otherwise a held N would ask for one add
    // dialog after another.
    if (e->isAutoRepeat()) return false;
    const bool meta = e->modifiers() & Qt::MetaModifier;
    if (meta && e->key() == Qt::Key_A) {
        // Selects exactly the pods that pass the current search and filter, replacing any earlier
        // selection. Pods without an id are passed over, since the selection is a set of ids.
        selected_.clear();
        for (const PodModel& p : shown_)
            if (p.id && !p.id->isEmpty()) selected_.insert(*p.id);
        rebuild();
        return true;
    }
    if (meta && e->key() == Qt::Key_N) {
        showAddPodSheet();
        return true;
    }
    // Escape clears selection and focus, which also closes the panel, but leaves the search text
    // alone. It counts as handled even when there was nothing to clear.
    if (e->key() == Qt::Key_Escape) {
        selected_.clear();
        focused_.reset();
        rebuild();
        return true;
    }
    return false;
}

void MacOSPodManagementPage::keyPressEvent(QKeyEvent* e) {
    if (handleKey(e)) e->accept();
    else KvWidget::keyPressEvent(e);
}

// Watches the list, its viewport and the search editor. Returning true stops the event there;
// everything not claimed goes on to its usual receiver.
bool MacOSPodManagementPage::eventFilter(QObject* watched, QEvent* event) {
    // Cards take a third of the viewport's width.
    if (event->type() == QEvent::Resize && watched == view_->viewport() && grid_) {
        const QSize card = static_cast<PodOverviewDelegate*>(view_->itemDelegate())->cardSize();
        // Sets the grid size only when it differs, because each change triggers a new layout, and
        // a layout can itself resize the viewport, for instance when the scroll bar appears.
        if (view_->gridSize() != card) view_->setGridSize(card);
    }
    if (event->type() == QEvent::KeyPress && (watched == view_ || watched == static_cast<QObject*>(searchInput_->editor()))) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Meta shortcuts and Escape belong to the page; other keys stay with the field or list.
        if ((key->modifiers() & Qt::MetaModifier) || key->key() == Qt::Key_Escape) return handleKey(key) || key->isAutoRepeat();
    }
    return KvWidget::eventFilter(watched, event);
}

void MacOSPodManagementPage::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    if (content_ == Content::pods) layoutGrid();
    const bool wide = window()->width() >= detailsPanelBreakpoint(KvLook::of(this));
    // Rebuilds the panel when the window crosses the breakpoint, or when a focused pod lacks its
    // panel. In a wide window with nothing focused the first test is true on each resize, but
    // rebuildPanel() then just hides the host and returns.
    if (wide != panelHost_->isVisibleTo(this) || (wide && focused_ && !panel_)) rebuildPanel();
}

void MacOSPodManagementPage::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    // Takes focus from the search field at the start, so the shortcuts work without a click first.
    setFocus(Qt::OtherFocusReason);
    // The panel depends on the width of the top-level window, which may not have been known when
    // the constructor ran, so the choice is made again on showing.
    rebuildPanel();
}

void MacOSPodManagementPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

} // namespace kv
