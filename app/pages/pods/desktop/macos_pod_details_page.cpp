/*
 * Two views of one pod, both drawn from podProvider's state and redrawn from scratch by a rebuild
 * whenever the provider notifies. The desktop page switches a stack between loading, error and pod
 * screens, and copies the matching pod into a field that the title, panels, tabs and dialogs then
 * read. Renaming and unlinking run as coroutines that go back to the provider, so their effect on
 * the desktop page comes through the subscription and not by editing widgets. The plain page fills
 * a body owned by its base class with either a status view or a few read-only lines.
 */
#include "app/pages/pods/desktop/macos_pod_details_page.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/brutalist_segmented.h"
#include "app/components/kv_button.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_status_view.h"
#include "app/components/text_controller.h"
#include "app/design_system/kv_tap_widget.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/overlay_host.h"
#include "app/providers/display_preferences.h"
#include "app/providers/pods/pods_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"
#include "platform/base/log_categories.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

namespace {

// Shared tooltip for the toolbar's Sync button and for quick actions that have nothing to run. It
// is read with fromLatin1, so the text has to stay within Latin-1.
const char* const kDetailsNotYet = "Syncing from this page is not available yet";

// A row that reacts to a click (or Enter, Space) when it has an action; else hover only.
class PodActionRow : public KvTapWidget {
public:
    // An empty action is a valid argument and makes an inert row. Callers may pass content without
    // a parent, because adding it to this row's layout makes it a child of the row.
    PodActionRow(QWidget* content, std::function<void()> action, QWidget* parent)
        : KvTapWidget(parent), action_(std::move(action)) {
        // Installing the layout on the row is what lets the row adopt the content, so the content
        // is deleted together with it.
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(8, 6, 8, 6);
        h->addWidget(content);
        if (action_) {
            // Only rows with an action take keyboard focus, so tabbing through the page skips the
            // inert ones.
            setFocusPolicy(Qt::StrongFocus);
            connect(this, &KvButtonBase::clicked, this, [this] { action_(); });
        } else {
            setClickable(false);
        }
    }
    bool hasAction() const { return bool(action_); }

protected:
    // The fill is the raised colour with the hover value as its alpha, so an idle, inert or
    // disabled row paints nothing but a possible focus ring.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = tokens().raised;
        c.setAlphaF(action_ && isEnabled() ? hoverValue() : 0.0);
        p.setPen(hasFocus() ? QPen(tokens().accent, 1) : Qt::NoPen);
        p.setBrush(c);
        // The half-pixel inset centres the 1-pixel focus pen on pixel centres. For a row 100 wide
        // the outline runs from 0.5 to 99.5, so its stroke covers 0 to 100 and is not cut off at
        // the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

private:
    std::function<void()> action_;
};

// The last argument names the colour the label sits on and goes to setReadableOn. It defaults to
// the page background, so labels placed in the toolbar, the side panels or a raised box must pass
// their own.
KvLabel* detailsLabel(const QString& text, double size, int weight, KvColor color, QWidget* parent, KvColor on = KvColor::background) {
    auto* l = new KvLabel(text, KvTheme::sansStyle({.fontSize = size, .fontWeight = weight}), color, parent);
    l->setReadableOn(on);
    return l;
}

// The text is upper-cased here, so callers write "Pod Settings" and the page shows "POD SETTINGS".
// The background has no default because headers appear both on panels and on the bare page.
QWidget* detailsSectionHeader(const QString& text, QWidget* parent, KvColor on) {
    auto* l = detailsLabel(text.toUpper(), 11, 600, KvColor::inkMuted, parent, on);
    return l;
}

// The icon is the same for every charge level; the info row tells levels apart through the colour
// it is given and the text beside it.
KvIcon detailsBatteryIcon(std::optional<int64_t> b) {
    Q_UNUSED(b);
    return podIcons::battery();
}

} // namespace

// Removes one colon at most: ":abc" becomes "abc", "abc" stays as it is and "::abc" becomes
// ":abc".
QString podDetailsId(const QString& pathId) { return pathId.startsWith(QLatin1Char(':')) ? pathId.mid(1) : pathId; }

// Only a missing value reads "Never". Text that is present but does not parse, an empty string
// included, comes back as it was, so callers must not expect a date in the result.
QString podDetailsDate(const std::optional<QString>& text) {
    if (!text) return QStringLiteral("Never");
    const std::optional<DateTime> at = DateTime::tryParse(*text);
    return at ? formatDateTime(*at, DateForm::shortForm) : *text;
}

// Builds the three stack screens once. The loading and error screens are kept for the page's
// lifetime, while the pod screen is only an empty container here that rebuild() fills and empties.
// The id is normalised before it is stored, so later comparisons use it without the colon.
MacOSPodDetailsPage::MacOSPodDetailsPage(ProviderContainer& container, QString podId, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), id_(podDetailsId(podId)), navigation_(navigation) {
    setObjectName(QStringLiteral("MacOSPodDetailsPage"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    v->addWidget(stack_);
    loading_ = new QWidget(stack_);
    auto* lv = new QVBoxLayout(loading_);
    // The loading and error screens each get their own back item, so the user can leave while the
    // pods load or after a failure.
    lv->addWidget(backItem(loading_), 0, Qt::AlignLeft);
    lv->addWidget(new KvSpinner(32, 3, loading_), 1, Qt::AlignCenter);
    stack_->addWidget(loading_);
    errorView_ = new QWidget(stack_);
    auto* ev = new QVBoxLayout(errorView_);
    ev->addWidget(backItem(errorView_), 0, Qt::AlignLeft);
    ev->addStretch(1);
    ev->addWidget(new PodIconView(DesktopIcons::warning(), 64, KvColor::amber, errorView_), 0, Qt::AlignHCenter);
    ev->addWidget(detailsLabel(QStringLiteral("Error Loading Pod"), 18, 600, KvColor::ink, errorView_), 0, Qt::AlignHCenter);
    // Starts empty; rebuild() writes the provider's error text into it before showing this screen.
    errorText_ = KvLabel::wrapping(QString(), KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, errorView_);
    errorText_->setObjectName(QStringLiteral("podErrorText"));
    errorText_->setReadableOn(KvColor::background);
    errorText_->setAlignment(Qt::AlignCenter);
    ev->addWidget(errorText_);
    auto* retry = KvButton::primary(QStringLiteral("Retry"), DesktopIcons::refresh(), false, errorView_);
    // The result of the reload is not handled here. The screen changes when the provider notifies
    // and rebuild() reads the new state.
    connect(retry, &KvButton::tapped, this, [this] { spawn(container_.notifier(podProvider).reloadData(), "MacOSPodDetailsPage.retry"); });
    ev->addWidget(retry, 0, Qt::AlignHCenter);
    ev->addStretch(1);
    stack_->addWidget(errorView_);
    screen_ = new QWidget(stack_);
    // The layout installs itself on screen_, which is why no pointer is kept: rebuild() fetches it
    // again with screen_->layout().
    new QVBoxLayout(screen_);
    screen_->layout()->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(screen_);
    // watch_ is the last member declared, so it is destroyed before the other fields of this class
    // that rebuild() uses.
    watch_ = container_.listen(podProvider, [this](const auto&) { rebuild(); });
    // Draws the state the provider already holds, without waiting for a notification. It has to
    // come after the three screens exist, since rebuild() uses all of them.
    rebuild();
}

MacOSPodDetailsPage::~MacOSPodDetailsPage() = default;

// Makes a new row per call, because a widget can have only one parent. Up to three rows named
// "pageBack" can therefore exist under the page, one per screen, and a search by that name alone
// does not tell them apart.
QWidget* MacOSPodDetailsPage::backItem(QWidget* parent) {
    auto* backContent = new QWidget();
    auto* bc = new QHBoxLayout(backContent);
    bc->setContentsMargins(0, 0, 0, 0);
    bc->setSpacing(4);
    bc->addWidget(new PodIconView(DesktopIcons::chevronLeft(), 16, KvColor::accent, backContent));
    bc->addWidget(detailsLabel(QStringLiteral("Pods"), KvLook::of(this).controlText, 500, KvColor::accent, backContent, KvColor::surface));
    auto* back = new PodActionRow(backContent, [this] {
        navigation_.go(podPaths::linkedPods());
    }, parent);
    back->setObjectName(QStringLiteral("pageBack"));
    return back;
}

// The tab is kept on the page and not in the tab control, so it survives the rebuilds caused by
// provider changes. The name is not checked: anything but "history" or "settings" gives the
// overview. While the pods are loading, the choice is stored and used once a pod screen is built.
void MacOSPodDetailsPage::setTab(const QString& tab) {
    tab_ = tab;
    rebuild();
}

// Falls back to the first six characters of the id, so a nameless pod with id "a1b2c3d4" is titled
// "Pod a1b2c3". A name that is present but empty is used as it is, and a pod missing from the list
// already carries the name "Unknown Pod".
QString MacOSPodDetailsPage::titleText() const {
    if (pod_.name) return *pod_.name;
    return QStringLiteral("Pod ") + pod_.id.value_or(QString()).left(6);
}

// Loading is tested first, then the error, and only then is the value required, so requireValue()
// is not reached in the other two states. Both early returns leave pod_ and the previously built
// pod screen untouched; only the visible stack page changes.
void MacOSPodDetailsPage::rebuild() {
    const AsyncValue<std::vector<PodModel>> state = container_.read(podProvider);
    if (state.isLoading()) {
        content_ = Content::loading;
        stack_->setCurrentWidget(loading_);
        return;
    }
    if (state.hasError()) {
        content_ = Content::error;
        errorText_->setText(state.errorText());
        stack_->setCurrentWidget(errorView_);
        return;
    }
    content_ = Content::pod;
    // Placeholder for an id that is not in the list: the page then shows "Unknown Pod" with the
    // requested id instead of an error. It also clears every field left from the previous pod. If
    // ids repeat, the first match wins.
    pod_ = PodModel{};
    pod_.id = id_;
    pod_.name = QStringLiteral("Unknown Pod");
    for (const PodModel& p : state.requireValue())
        if (p.id == id_) {
            pod_ = p;
            break;
        }
    QLayout* l = screen_->layout();
    // takeAt() hands the layout item over, so it is deleted here, while the widget goes through
    // deleteLater(): a rebuild can be triggered from inside the old page, and its widgets must
    // outlive the handler that is still running.
    while (QLayoutItem* item = l->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    auto* page = new QWidget(screen_);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // Toolbar.
    auto* bar = new PodTintBox(KvColor::surface, 1.0, 0, 0, page);
    bar->setFixedHeight(KvLook::of(this).toolbarHeight);
    auto* bh = new QHBoxLayout(bar);
    bh->setContentsMargins(12, 0, 16, 0);
    bh->setSpacing(0);
    QWidget* back = backItem(bar);
    bh->addWidget(back);
    bh->addSpacing(16);
    // Uses the same isHealthy() result as the Health row of the information panel, so dot and row
    // agree on green or amber.
    auto* dot = new PodTintBox(pod_.isHealthy() ? KvColor::green : KvColor::amber, 1.0, 0, 5, bar);
    dot->setFixedSize(10, 10);
    bh->addWidget(dot);
    bh->addSpacing(8);
    auto* title = detailsLabel(titleText(), 15, 600, KvColor::ink, bar, KvColor::surface);
    title->setObjectName(QStringLiteral("podDetailsTitle"));
    bh->addWidget(title);
    bh->addStretch(1);
    auto* tabs = new BrutalistSegmented({{QStringLiteral("overview"), QStringLiteral("Overview")},
                                         {QStringLiteral("history"), QStringLiteral("History")},
                                         {QStringLiteral("settings"), QStringLiteral("Settings")}},
                                        tab_, bar);
    tabs->setObjectName(QStringLiteral("podDetailsTabs"));
    // The tab change waits for the next turn of the event loop, since setTab() discards the very
    // control that is emitting this signal. The name is captured by copy because the reference may
    // not outlive the emission, and passing the page as context drops the call if the page is
    // destroyed first.
    connect(tabs, &BrutalistSegmented::changed, this, [this](const QString& t) {
        QTimer::singleShot(0, this, [this, t] { setTab(t); });
    });
    bh->addWidget(tabs);
    bh->addSpacing(12);
    auto* sync = KvButton::primary(QStringLiteral("Sync"), DesktopIcons::refresh(), false, bar);
    sync->setObjectName(QStringLiteral("podSync"));
    sync->setMinimumHeight(KvLook::of(this).controlHeight);
    // No tap handler is connected to this button; the tooltip tells the user why it does nothing.
    sync->setActive(false);
    sync->setToolTip(QString::fromLatin1(kDetailsNotYet));
    bh->addWidget(sync);
    v->addWidget(bar);
    auto* line = new PodTintBox(KvColor::line, 1.0, 0, 0, page);
    line->setFixedHeight(1);
    v->addWidget(line);
    // Panels and the tab.
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    QWidget* info = buildInfoPanel();
    info->setParent(page);
    row->addWidget(info);
    row->addWidget(buildTab(), 1);
    QWidget* actions = buildActionsPanel();
    actions->setParent(page);
    row->addWidget(actions);
    v->addLayout(row, 1);
    l->addWidget(page);
    stack_->setCurrentWidget(screen_);
    layoutPanels();
}

// Reads everything from pod_, so it must run after rebuild() has chosen the pod. The panel is
// returned without a parent and the caller has to adopt it.
QWidget* MacOSPodDetailsPage::buildInfoPanel() {
    auto* panel = new PodTintBox(KvColor::surface, 1.0, 0, 0);
    panel->setObjectName(QStringLiteral("podInfoPanel"));
    panel->setFixedWidth(320);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(10);
    auto* tile = new PodTintBox(KvColor::accent, 0.10, 0, 16, panel);
    tile->setFixedSize(80, 80);
    (new QHBoxLayout(tile))->addWidget(new PodIconView(DesktopIcons::wifi(), 40, KvColor::accent, tile), 0, Qt::AlignCenter);
    v->addWidget(tile, 0, Qt::AlignHCenter);
    auto* name = detailsLabel(pod_.name.value_or(QStringLiteral("Unknown Pod")), 15, 600, KvColor::ink, panel, KvColor::surface);
    name->setAlignment(Qt::AlignCenter);
    v->addWidget(name, 0, Qt::AlignHCenter);
    // Without a serial number the line is left out altogether, unlike the rows below, which show a
    // fallback text.
    if (pod_.deviceSerial)
        v->addWidget(detailsLabel(QStringLiteral("S/N: ") + *pod_.deviceSerial, 11, 400, KvColor::inkMuted, panel, KvColor::surface), 0,
                     Qt::AlignHCenter);
    const auto divider = [panel, v] {
        auto* d = new PodTintBox(KvColor::line, 1.0, 0, 0, panel);
        d->setFixedHeight(1);
        v->addWidget(d);
    };
    // The optional colour applies to both the icon and the value; without it both use the ink
    // colour. The value label is named "info:" plus the row's label, which is how infoValue()
    // finds it, so renaming a row also changes the text callers must ask for.
    const auto infoRow = [this, panel, v](const QString& label, const QString& value, std::optional<KvColor> color, std::optional<KvIcon> icon) {
        auto* h = new QHBoxLayout();
        h->setSpacing(8);
        if (icon) h->addWidget(new PodIconView(*icon, 16, color.value_or(KvColor::ink), panel));
        h->addWidget(detailsLabel(label, KvLook::of(this).controlText, 400, KvColor::inkMuted, panel, KvColor::surface));
        h->addStretch(1);
        auto* val = detailsLabel(value, KvLook::of(this).controlText, 500, KvColor::ink, panel, KvColor::surface);
        val->setObjectName(QStringLiteral("info:") + label);
        if (color) val->setColorRole(*color);
        h->addWidget(val);
        v->addLayout(h);
    };
    divider();
    v->addWidget(detailsSectionHeader(QStringLiteral("Status"), panel, KvColor::surface));
    // Only the exact connected status gets the plain wifi icon; every other status gets the
    // crossed variant, while the text and colour come from the model.
    const bool connected = pod_.connectionStatus() == PodConnectionStatus::connected;
    infoRow(QStringLiteral("Connection"), pod_.connectionStatusText(), podRoles::of(pod_.connectionStatusColor()),
            connected ? DesktopIcons::wifi() : podIcons::wifiOff());
    infoRow(QStringLiteral("Battery"), pod_.batteryLevelText(), podRoles::battery(pod_.batteryPercentage),
            detailsBatteryIcon(pod_.batteryPercentage));
    const bool healthy = pod_.isHealthy();
    infoRow(QStringLiteral("Health"), healthy ? QStringLiteral("Healthy") : QStringLiteral("Needs Attention"),
            healthy ? KvColor::green : KvColor::amber, healthy ? DesktopIcons::checkCircle() : DesktopIcons::warning());
    divider();
    v->addWidget(detailsSectionHeader(QStringLiteral("Information"), panel, KvColor::surface));
    infoRow(QStringLiteral("Last Synced"), podDetailsDate(pod_.lastSynced), std::nullopt, std::nullopt);
    infoRow(QStringLiteral("Linked"), pod_.linked ? QStringLiteral("Yes") : QStringLiteral("No"), std::nullopt, std::nullopt);
    // Shows the model's raw status text. The section header with the same word has no object name,
    // so looking up "Status" finds this row.
    infoRow(QStringLiteral("Status"), pod_.status.value_or(QStringLiteral("Unknown")), std::nullopt, std::nullopt);
    v->addStretch(1);
    auto* unlink = new KvButton(QStringLiteral("Unlink Pod"), KvButtonVariant::danger, DesktopIcons::link(), panel);
    // The coroutine runs detached from the tap. It guards itself against the page being destroyed
    // while the dialog is open.
    connect(unlink, &KvButton::tapped, this, [this] { spawn(showUnlinkDialog(), "MacOSPodDetailsPage.unlink"); });
    unlink->setObjectName(QStringLiteral("podUnlink"));
    unlink->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    v->addWidget(unlink);
    return panel;
}

// Like the information panel, it comes back without a parent and is adopted by rebuild().
QWidget* MacOSPodDetailsPage::buildActionsPanel() {
    auto* panel = new PodTintBox(KvColor::surface, 1.0, 0, 0);
    panel->setObjectName(QStringLiteral("podActionsPanel"));
    panel->setFixedWidth(KvLook::of(this).sidePanelSize);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(16, 20, 16, 20);
    v->setSpacing(6);
    v->addWidget(detailsSectionHeader(QStringLiteral("Quick Actions"), panel, KvColor::surface));
    // Whether a run function is given decides the whole look of the row: with one, the icon uses
    // the accent colour and the label the ink colour; without one, both are muted and the row is
    // disabled with a tooltip.
    const auto action = [this, panel, v](const QString& label, KvIcon icon, std::function<void()> run) {
        auto* content = new QWidget();
        auto* h = new QHBoxLayout(content);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new PodIconView(icon, 16, run ? KvColor::accent : KvColor::inkSubtle, content));
        h->addWidget(detailsLabel(label, KvLook::of(this).controlText, 500, run ? KvColor::ink : KvColor::inkMuted, content, KvColor::surface), 1);
        h->addWidget(new PodIconView(DesktopIcons::chevronRight(), 14, KvColor::inkSubtle, content));
        // run is moved away here, so the colours above must be chosen first, and the check below
        // asks the row instead of the moved-from function.
        auto* row = new PodActionRow(content, std::move(run), panel);
        row->setObjectName(QStringLiteral("action:") + label);
        if (!row->hasAction()) {
            row->setEnabled(false);
            row->setToolTip(QString::fromLatin1(kDetailsNotYet));
        }
        v->addWidget(row);
    };
    action(QStringLiteral("Sync Now"), DesktopIcons::refresh(), {});
    // The id is read from pod_ at the moment of the click, not when the row was built. For a pod
    // missing from the list it is the id from the path, so the data page still opens with that id.
    action(QStringLiteral("View Data"), DesktopIcons::document(), [this] {
        if (pod_.id) navigation_.push(podPaths::data(*pod_.id));
    });
    action(QStringLiteral("Edit Pod"), DesktopIcons::edit(), [this] { spawn(showRenameDialog(), "MacOSPodDetailsPage.rename"); });
    auto* d = new PodTintBox(KvColor::line, 1.0, 0, 0, panel);
    d->setFixedHeight(1);
    v->addSpacing(8);
    v->addWidget(d);
    v->addSpacing(8);
    v->addWidget(detailsSectionHeader(QStringLiteral("Diagnostic"), panel, KvColor::surface));
    auto* box = new PodTintBox(KvColor::raised, 1.0, 0, 8, panel);
    auto* bv = new QVBoxLayout(box);
    bv->setContentsMargins(12, 10, 12, 10);
    auto* top = new QHBoxLayout();
    top->addWidget(new PodIconView(DesktopIcons::wifi(), 16, KvColor::green, box));
    top->addWidget(detailsLabel(QStringLiteral("Signal Strength"), 11, 400, KvColor::inkMuted, box, KvColor::raised), 1);
    bv->addLayout(top);
    // No signal reading of this pod exists: the bar stays empty and the figure is a dash.
    auto* track = new PodTintBox(KvColor::line, 1.0, 0, 2, box);
    track->setFixedHeight(4);
    bv->addWidget(track);
    auto* figure = detailsLabel(QStringLiteral("\u2014"), 11, 500, KvColor::green, box, KvColor::raised);
    figure->setObjectName(QStringLiteral("podSignalFigure"));
    bv->addWidget(figure);
    v->addWidget(box);
    v->addStretch(1);
    return panel;
}

// Compares tab_ with the two special names and otherwise falls through to the overview. The
// returned widget has no parent until rebuild() places it in the row layout.
QWidget* MacOSPodDetailsPage::buildTab() {
    auto* host = new QWidget();
    auto* v = new QVBoxLayout(host);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(12);
    if (tab_ == QLatin1String("history")) {
        v->addStretch(1);
        v->addWidget(new PodIconView(DesktopIcons::clock(), 64, KvColor::inkSubtle, host), 0, Qt::AlignHCenter);
        v->addWidget(detailsLabel(QStringLiteral("Sync History"), 15, 600, KvColor::ink, host), 0, Qt::AlignHCenter);
        v->addWidget(detailsLabel(QStringLiteral("View all data syncs from this pod"), 13, 400, KvColor::inkMuted, host), 0, Qt::AlignHCenter);
        v->addStretch(1);
        return host;
    }
    if (tab_ == QLatin1String("settings")) {
        // A trailing widget, when given, takes the place of the chevron and becomes owned by the
        // row's content. A row without a run function ignores clicks but stays enabled and gets no
        // tooltip, unlike an inactive quick action. The title is part of two object names, so
        // titles should stay unique within the tab.
        const auto item = [this, host, v](const QString& title, const QString& subtitle, KvIcon icon, std::function<void()> run,
                                          QWidget* end) {
            auto* content = new QWidget();
            auto* h = new QHBoxLayout(content);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(10);
            auto* square = new PodTintBox(KvColor::accent, 0.10, 0, 6, content);
            square->setFixedSize(28, 28);
            (new QHBoxLayout(square))->addWidget(new PodIconView(icon, 14, KvColor::accent, square), 0, Qt::AlignCenter);
            // Layouts get default margins from the style, and in a square of 28 pixels these could
            // leave too little room for the 14-pixel icon.
            square->layout()->setContentsMargins(0, 0, 0, 0);
            h->addWidget(square);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(0);
            texts->addWidget(detailsLabel(title, KvLook::of(this).controlText, 500, KvColor::ink, content));
            auto* sub = detailsLabel(subtitle, 11, 400, KvColor::inkMuted, content);
            sub->setObjectName(QStringLiteral("subtitle:") + title);
            texts->addWidget(sub);
            h->addLayout(texts, 1);
            if (end) {
                end->setParent(content);
                h->addWidget(end);
            } else {
                h->addWidget(new PodIconView(DesktopIcons::chevronRight(), 14, KvColor::inkSubtle, content));
            }
            auto* row = new PodActionRow(content, std::move(run), host);
            row->setObjectName(QStringLiteral("setting:") + title);
            v->addWidget(row);
        };
        v->addWidget(detailsSectionHeader(QStringLiteral("Pod Settings"), host, KvColor::background));
        item(QStringLiteral("Rename Pod"), pod_.name.value_or(QStringLiteral("No name")), DesktopIcons::edit(),
             [this] { spawn(showRenameDialog(), "MacOSPodDetailsPage.rename"); }, nullptr);
        item(QStringLiteral("Notifications"), QStringLiteral("Low battery, sync reminders"), DesktopIcons::bell(), {}, nullptr);
        // Always on: this switch is fixed content.
        auto* on = new PodTintBox(KvColor::accent, 1.0, 0, 10, nullptr);
        on->setObjectName(QStringLiteral("autoSyncSwitch"));
        on->setFixedSize(36, 20);
        auto* knob = new PodTintBox(KvColor::surface, 1.0, 0, 8, on);
        // The knob sits at the right end with an even gap of 2 pixels: 18 + 16 = 34 of the 36
        // across, and 2 + 16 = 18 of the 20 down.
        knob->setGeometry(18, 2, 16, 16);
        item(QStringLiteral("Auto-sync"), QStringLiteral("Sync when connected"), DesktopIcons::refresh(), {}, on);
        v->addSpacing(8);
        v->addWidget(detailsSectionHeader(QStringLiteral("Firmware"), host, KvColor::background));
        item(QStringLiteral("Firmware Version"), pod_.firmwareVersion.value_or(QStringLiteral("Unknown")), DesktopIcons::download(), {},
             nullptr);
        v->addStretch(1);
        return host;
    }
    // Overview: no figures of this pod exist yet, so each card shows a dash.
    auto* cards = new QHBoxLayout();
    cards->setSpacing(12);
    // The labels double as object names, as in "stat:Data Points", and are read as Latin-1.
    const struct {
        const char* label;
        KvIcon icon;
        KvColor color;
    } stats[] = {{"Total Sessions", DesktopIcons::clock(), KvColor::accent},
                 {"Players Tracked", DesktopIcons::people(), KvColor::blue},
                 {"Data Points", DesktopIcons::chart(), KvColor::green}};
    for (const auto& s : stats) {
        auto* card = new PodTintBox(s.color, 0.10, 0.20, 6, host);
        auto* cv = new QVBoxLayout(card);
        cv->setContentsMargins(14, 12, 14, 12);
        auto* top = new QHBoxLayout();
        top->addWidget(new PodIconView(s.icon, 20, s.color, card));
        auto* fig = detailsLabel(QStringLiteral("\u2014"), 24, 600, s.color, card, KvColor::background);
        fig->setObjectName(QStringLiteral("stat:") + QString::fromLatin1(s.label));
        top->addWidget(fig);
        top->addStretch(1);
        cv->addLayout(top);
        cv->addWidget(detailsLabel(QString::fromLatin1(s.label), 11, 400, KvColor::inkMuted, card));
        // The same stretch for each card divides the width by equal factors.
        cards->addWidget(card, 1);
    }
    v->addLayout(cards);
    v->addSpacing(8);
    v->addWidget(detailsSectionHeader(QStringLiteral("Recent Sessions"), host, KvColor::background));
    auto* box = new PodTintBox(KvColor::line, 0.0, 1.0, 8, host);
    auto* bv = new QVBoxLayout(box);
    bv->setContentsMargins(16, 24, 16, 24);
    bv->addWidget(new PodIconView(DesktopIcons::document(), 48, KvColor::inkSubtle, box), 0, Qt::AlignHCenter);
    bv->addWidget(detailsLabel(QStringLiteral("No recent sessions"), 13, 500, KvColor::ink, box), 0, Qt::AlignHCenter);
    bv->addWidget(detailsLabel(QStringLiteral("Sessions using this pod will appear here"), 11, 400, KvColor::inkMuted, box), 0,
                  Qt::AlignHCenter);
    v->addWidget(box);
    v->addStretch(1);
    return host;
}

// Measures the window and not the page, so the breakpoints refer to the whole window even when
// other content takes part of its width. Both limits are inclusive: a window exactly as wide as
// the narrow breakpoint shows the information panel. Before any pod screen is built the lookups
// return null and nothing happens.
void MacOSPodDetailsPage::layoutPanels() {
    const int w = window() ? window()->width() : width();
    if (auto* info = findChild<QWidget*>(QStringLiteral("podInfoPanel"))) info->setVisible(w >= KvLook::of(this).breakpoints.narrow);
    if (auto* actions = findChild<QWidget*>(QStringLiteral("podActionsPanel"))) actions->setVisible(w >= KvLook::of(this).breakpoints.wide);
}

void MacOSPodDetailsPage::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    layoutPanels();
}

// isHidden() reports the panel's own state. isVisible() would also be false whenever the page or
// one of its ancestors is not on screen. Without a built panel the answer is false.
bool MacOSPodDetailsPage::showsInfoPanel() const {
    auto* info = findChild<QWidget*>(QStringLiteral("podInfoPanel"));
    return info && !info->isHidden();
}

bool MacOSPodDetailsPage::showsActionsPanel() const {
    auto* a = findChild<QWidget*>(QStringLiteral("podActionsPanel"));
    return a && !a->isHidden();
}

// Finds the label through the name infoRow() gave it, for example "info:Battery". An unknown
// label, or a page that has not built a pod screen, gives an empty string; a panel that is merely
// hidden still answers.
QString MacOSPodDetailsPage::infoValue(const QString& label) const {
    auto* l = findChild<KvLabel*>(QStringLiteral("info:") + label);
    return l ? l->text() : QString();
}

QWidget* MacOSPodDetailsPage::syncButton() const { return findChild<QWidget*>(QStringLiteral("podSync")); }
// The argument is matched against the full object name, so a quick action is found as "action:Edit
// Pod" and a settings row as "setting:Rename Pod". The bare label matches neither.
QWidget* MacOSPodDetailsPage::findAction(const QString& label) const { return findChild<QWidget*>(label); }

// Everything needed after the wait is copied into locals first. The page may be destroyed or pod_
// replaced by a rebuild while the dialog is open, and the new name must go to the pod the dialog
// was opened for.
QCoro::Task<void> MacOSPodDetailsPage::showRenameDialog() {
    QPointer<MacOSPodDetailsPage> self(this);
    ProviderContainer* container = &container_;
    const PodModel pod = pod_;
    auto* text = new TextController(pod.name.value_or(QString()));
    KvFormField::Options options;
    options.controller = text;
    options.hint = QStringLiteral("Pod name");
    options.autofocus = true;
    auto* field = new KvFormField(QString(), options);
    field->setObjectName(QStringLiteral("renameField"));
    // Makes the field the owner of the controller, so the two are freed together and the lambdas
    // below can read the text while the dialog lives.
    text->setParent(field);
    KvDialog::Options dialogOptions;
    dialogOptions.width = 400;
    dialogOptions.primary = KvDialogAction{.label = QStringLiteral("Save")};
    dialogOptions.secondary = KvDialogAction{.label = QStringLiteral("Cancel")};
    auto* dialog = new KvDialog(QStringLiteral("Rename Pod"), KvDialog::body(field), dialogOptions);
    dialog->setObjectName(QStringLiteral("renameDialog"));
    // The text passed on closing becomes the result of show(); Cancel closes without one. The
    // dialog is the context object, so these connections end with it.
    connect(dialog, &KvDialog::primaryPressed, dialog, [dialog, text] { closeRouteOf(dialog, text->text()); });
    connect(dialog, &KvDialog::secondaryPressed, dialog, [dialog] { closeRouteOf(dialog); });
    // Enter in the name saves, as the Save button does.
    if (auto* line = qobject_cast<QLineEdit*>(field->editor()))
        connect(line, &QLineEdit::returnPressed, dialog, [dialog, text] { closeRouteOf(dialog, text->text()); });
    const std::optional<QString> name = co_await dialog->show<QString>(this);
    // Nothing is written if the page is gone, the dialog was closed without a result, the name is
    // empty or the pod has no id. An unchanged name is not filtered out and is sent as an update
    // like any other.
    if (!self || !name || name->isEmpty() || !pod.id) co_return;
    // The name is stored as typed, blanks included.
    // A named update: this compiler destroys an aggregate temporary of a co_await expression twice.
    PodFieldsUpdate update;
    update.name = *name;
    co_await container->notifier(podProvider).updatePod(*pod.id, std::move(update));
}

// Takes the same local copies as the rename, so the question and the request concern the same pod
// even if pod_ changes while the user decides.
QCoro::Task<void> MacOSPodDetailsPage::showUnlinkDialog() {
    QPointer<MacOSPodDetailsPage> self(this);
    ProviderContainer* container = &container_;
    const PodModel pod = pod_;
    const QString shown = pod.name.value_or(QStringLiteral("Unknown Pod"));
    const bool unlink = co_await confirmPodAction(this, QStringLiteral("Unlink Pod"), podUnlinkQuestion(shown), QStringLiteral("Unlink"));
    if (!self || !unlink || !pod.id) co_return;
    co_await container->notifier(podProvider).unlinkPod(*pod.id);
    // The second check is needed because the page can also disappear while unlinkPod() is running,
    // and navigation_ is reached through the page. If unlinkPod() throws, this line is skipped and
    // the user stays on the page.
    if (self) navigation_.go(podPaths::linkedPods());
}

void MacOSPodDetailsPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

// ---- the plain page -------------------------------------------------------------------------

PodDetailsPage::PodDetailsPage(ProviderContainer& container, std::optional<QString> podId, KvNavigator& navigation, QWidget* parent)
    : PodPlainPage(container, std::move(podId), navigation, QStringLiteral("PodDetailsPage"), QStringLiteral("Pod Details"), parent) {
    // As on the desktop page, the subscription handles later changes and the direct call draws the
    // present state.
    watch_ = container_.listen(podProvider, [this](const auto&) { rebuild(); });
    rebuild();
}

PodDetailsPage::~PodDetailsPage() = default;

// Empties the body first in every state, then adds exactly one widget to it: a status view or the
// pod's content. Messages and lines are also appended to shown_ as plain text; the loading view
// adds nothing there.
void PodDetailsPage::rebuild() {
    QLayout* l = clearBody();
    const AsyncValue<std::vector<PodModel>> state = container_.read(podProvider);
    if (state.isLoading()) {
        l->addWidget(new KvStatusView(KvStatusView::loadingOptions(), body_));
        return;
    }
    if (state.hasError()) {
        // The detailed error goes only to the debug log; the user sees the fixed sentence below.
        qCDebug(kvApp).noquote() << "[PodDetailsPage] load failed:" << state.errorText();
        KvStatusView::Options o;
        o.error = true;
        o.retry = true;
        o.message = QStringLiteral("Unable to load data, please try again");
        shown_ << o.message;
        auto* view = new KvStatusView(o, body_);
        connect(view, &KvStatusView::retryPressed, this, [this] { spawn(container_.notifier(podProvider).reloadData(), "PodDetailsPage.retry"); });
        l->addWidget(view);
        return;
    }
    const PodModel* found = nullptr;
    // The test of id_ matters because two empty optionals compare equal: without it, a page opened
    // with no id would show the first pod that has no id.
    for (const PodModel& p : state.requireValue())
        if (id_ && p.id == id_) {
            found = &p;
            break;
        }
    // Unlike the desktop page, which falls back to a placeholder pod, an unknown id ends here with
    // a message.
    if (!found) {
        KvStatusView::Options o;
        o.icon = podIcons::sensors();
        o.message = QStringLiteral("Pod not found");
        shown_ << o.message;
        l->addWidget(new KvStatusView(o, body_));
        return;
    }
    auto* content = new QWidget(body_);
    content->setMaximumWidth(560);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(12);
    v->addWidget(detailsLabel(found->name.value_or(QStringLiteral("Pod")), 20, 700, KvColor::ink, content, KvColor::surface));
    auto* box = new PodTintBox(KvColor::line, 0.0, 1.0, 8, content);
    auto* bv = new QVBoxLayout(box);
    bv->setContentsMargins(16, 16, 16, 16);
    // Records each line twice: joined in shown_, as in "Available: Yes", and as two labels on
    // screen, of which only the value carries the object name "plainLine".
    const auto line = [this, box, bv](const QString& label, const QString& value) {
        shown_ << label + QStringLiteral(": ") + value;
        auto* h = new QHBoxLayout();
        h->setSpacing(0);
        h->addWidget(detailsLabel(label + QStringLiteral(": "), 14, 400, KvColor::inkMuted, box, KvColor::surface));
        auto* val = detailsLabel(value, 14, 500, KvColor::ink, box, KvColor::surface);
        val->setObjectName(QStringLiteral("plainLine"));
        h->addWidget(val);
        h->addStretch(1);
        bv->addLayout(h);
    };
    // Missing text and text that does not parse both end as a dash here, whereas podDetailsDate()
    // answers "Never" or returns the raw text.
    const std::optional<DateTime> synced = found->lastSynced ? DateTime::tryParse(*found->lastSynced) : std::nullopt;
    // A nameless pod gets a dash on this line, while the heading above falls back to "Pod".
    line(QStringLiteral("Name"), found->name.value_or(QStringLiteral("\u2014")));
    line(QStringLiteral("Last synced"), synced ? formatDateTime(*synced, DateForm::shortForm) : QStringLiteral("\u2014"));
    // The value comes from the linked flag, not from the connection status.
    line(QStringLiteral("Available"), found->linked ? QStringLiteral("Yes") : QStringLiteral("No"));
    v->addWidget(box);
    v->addStretch(1);
    l->addWidget(content);
    // Must follow addWidget(), because a layout can align only a widget it already contains.
    // Together with the maximum width it keeps the column at 560 pixels or less, centred at the
    // top.
    l->setAlignment(content, Qt::AlignTop | Qt::AlignHCenter);
}

} // namespace kv
