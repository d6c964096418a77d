/*
 * Lays out the bar above a player's analytics: crumbs, density toggle, comparison chips, action
 * buttons and an overflow menu. The chips keep no choice of their own: a tap writes to the
 * analytics UI provider, whose listener calls refresh(), which builds the chips anew from the
 * state. After that, and on resizing or showing, fitRow() decides between labels and icons and
 * between one row and two. The actions leave as signals for the owner, while the first crumb
 * navigates by itself.
 */
#include "app/pages/sessions/desktop/components/macos_analytics_toolbar.h"

#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/config/route_paths.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/pages/sessions/desktop/components/metric_visibility_sheet.h"
#include "app/providers/session_data/player_analytics_providers.h"
#include "app/theme/kv/kv_theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

TextStyle analyticsCrumbStyle(int weight) { return KvTheme::monoStyle({.fontSize = 11, .fontWeight = weight, .letterSpacing = 1.0}); }
TextStyle analyticsSegmentStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.8}); }

// One option of a segment group: the chosen one filled with the accent.
KvButton* analyticsSegmentButton(const QString& label, bool selected, QWidget* parent) {
    // The height of 28 and the group's margins of 2 above and below make up the 32 that the group
    // reports as its height.
    auto* b = new KvButton({.normal = {{}, {}, KvTone::readableOn(KvColor::inkMuted, KvColor::surface)},
                            .selected = KvButtonColors{KvColor::accent, {}, KvTone::onFill(KvColor::accent)},
                            .inset = 2,
                            .focusInset = 1,
                            .selectedFocusColor = KvTone(KvColor::ink),
                            .text = analyticsSegmentStyle(),
                            .padX = 10,
                            .height = 28},
                           label, {}, parent);
    b->setObjectName(QStringLiteral("analyticsSegment"));
    b->setSelected(selected);
    return b;
}

// A crumb: its text (its title; with a left chevron when asked), accent under the pointer.
KvTileButton* analyticsCrumb(const QString& text, bool chevron, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    // The session crumb is the page's way back.
    b->setObjectName(chevron ? QStringLiteral("crumbSessions") : QStringLiteral("pageBack"));
    b->setAccessibleName(text);
    b->setTitle(text);
    // The sessions crumb keeps its full width. The session's name may be long, so that crumb can
    // shrink down to 40 and is then cut with an ellipsis.
    b->setSizePolicy(chevron ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Has to agree with the painter below: 2 of space on either side, and 18 more for the chevron.
    // A text 60.2 wide asks for 61 + 18 + 4 = 83 with the chevron, and the painter then has 63 to
    // draw it in.
    const auto hint = [text, chevron](const KvTileButton& b) {
        const QSizeF s = KvText::measure(analyticsCrumbStyle(700), text, KvText::kUnbounded, {.textScale = b.textScale()});
        return QSize(int(std::ceil(s.width())) + (chevron ? 18 : 0) + 4, 28);
    };
    b->setSizeHint(hint);
    b->setMinimumSizeHint([hint, chevron](const KvTileButton& b) { return chevron ? hint(b) : QSize(40, 28); });
    // The ink depends on the pointer, so the crumb has to be painted again when the pointer comes
    // or goes.
    QObject::connect(b, &KvTileButton::hoverToggled, b, [b] { b->update(); });
    b->setPainter([text, chevron](QPainter& p, const KvTileButton& b) {
        p.setRenderHint(QPainter::Antialiasing, false);
        const KvTokens& t = b.tokens();
        const QColor ink = b.hovered() ? t.readable(t.accent, t.surface) : t.readable(t.inkMuted, t.surface);
        double x = 2;
        if (chevron) {
            paintKvIcon(p, QRectF(0, (b.height() - 14) / 2.0, 14, 14), DesktopIcons::chevronLeft(), 14, ink);
            x = 18;
        }
        TextStyle s = analyticsCrumbStyle(700);
        s.color = ink;
        KvText::draw(p, QRectF(x, 0, b.width() - x - 2, b.height()), s, text,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = b.textScale()});
        if (b.keyboardFocused()) KvPaint::focusRing(p, QRectF(b.rect()), 2, t.accent);
    });
    return b;
}

KvLabel* analyticsCrumbLabel(const QString& text, KvColor color) {
    auto* l = new KvLabel(text, analyticsCrumbStyle(700), color);
    l->setReadableOn(KvColor::surface);
    return l;
}

// These strings are the values of the comparison options. refresh() uses them both to mark the
// chosen option and to turn a tapped one back into its mode, so they must match the values listed
// there.
QString analyticsModeValue(AnalyticsComparisonMode m) {
    switch (m) {
    case AnalyticsComparisonMode::player: return QStringLiteral("player");
    case AnalyticsComparisonMode::vsTeam: return QStringLiteral("vsTeam");
    case AnalyticsComparisonMode::vsPb: return QStringLiteral("vsPb");
    case AnalyticsComparisonMode::vsSeason: return QStringLiteral("vsSeason");
    }
    return {};
}

TextStyle analyticsBarButtonStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 800, .letterSpacing = 1.0}); }

QIcon analyticsMenuIcon(const KvIcon& icon, const QColor& color) {
    // 28 pixels at a ratio of 2 make an icon of 14 by 14 that stays sharp on dense screens.
    QPixmap pm(28, 28);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paintKvIcon(p, QRectF(0, 0, 14, 14), icon, 14, color);
    // The painter has to be finished before the pixmap is put into the icon.
    p.end();
    return QIcon(pm);
}

} // namespace

// The shared look of the SEGMENT and EXPORT buttons. Their labels can be dropped later by
// fitRow(), which relies on the button's height as its width without a label.
KvButton* analyticsBarButton(KvIcon icon, const QString& label, QWidget* parent) {
    auto* b = new KvButton({.normal = {{}, KvColor::lineStrong, KvColor::ink},
                            .hover = KvButtonColors{{}, KvColor::accent, KvTone::readableOn(KvColor::accent, KvColor::surface)},
                            .radius = 8,
                            .inset = 0.5,
                            .text = analyticsBarButtonStyle(),
                            .iconSize = 12,
                            .iconGap = 6,
                            .padX = 11,
                            .height = 30},
                           label, icon, parent);
    b->setObjectName(QStringLiteral("analyticsBarButton"));
    return b;
}

AnalyticsOverflowMenu::AnalyticsOverflowMenu(AnalyticsToolbarEntries entries, bool busy, QWidget* parent)
    : QToolButton(parent), entries_(entries) {
    setObjectName(QStringLiteral("analyticsMoreActions"));
    setToolTip(QStringLiteral("More actions"));
    setAccessibleName(QStringLiteral("More actions"));
    // A press opens the menu directly; the button has no action of its own.
    setPopupMode(QToolButton::InstantPopup);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("analyticsMoreActionsMenu"));
    setMenu(menu_);
    // The menu is filled anew before it opens, so its icons take the ink of the theme that is in
    // force at that moment.
    connect(menu_, &QMenu::aboutToShow, this, [this] { fillMenu(); });
    spinner_ = new KvSpinner(14, 2, this);
    spinner_->setColor(std::nullopt);
    spinner_->hide();
    // Also filled once now, so that values(), labels() and choose() work before the menu has been
    // opened.
    fillMenu();
    setBusy(busy);
}

void AnalyticsOverflowMenu::fillMenu() {
    // Clearing deletes the actions the menu owns, so a pointer to one of them must not be kept
    // across an opening.
    menu_->clear();
    const KvTokens& t = KvTokens::of(this);
    const auto add = [this, &t](const char* value, const KvIcon& icon, const char* label, AnalyticsToolbarEntry entry) {
        // An entry the owner didn't ask for gets no item, so it is missing from values() and can't
        // be reached by choose() either.
        if (!entries_.testFlag(entry)) return;
        QAction* a = menu_->addAction(analyticsMenuIcon(icon, t.ink), QString::fromLatin1(label));
        // The value is a fixed key beside the visible text. values() and choose() go by it, so a
        // label can be reworded without touching them.
        a->setData(QString::fromLatin1(value));
        connect(a, &QAction::triggered, this, [this, entry] { emit chosen(entry); });
    };
    add("resync", KvIcon::material(0xe627), "Resync data", AnalyticsToolbarEntry::resync);
    add("recalc", KvIcon::material(0xe24a), "Recalculate metrics", AnalyticsToolbarEntry::recalculateAll);
    add("recalc_pb", DesktopIcons::starFill(), "Recalculate personal bests", AnalyticsToolbarEntry::recalculatePB);
    add("recache", DesktopIcons::refresh(), "Recache GPS + recalculate", AnalyticsToolbarEntry::recache);
    if (entries_.testFlag(AnalyticsToolbarEntry::compare)) {
        // The separator sets the comparison apart from the items above it and is left out when
        // there are none.
        if (!menu_->isEmpty()) menu_->addSeparator();
        add("compare", DesktopIcons::compare(), "Compare sessions", AnalyticsToolbarEntry::compare);
    }
}

QStringList AnalyticsOverflowMenu::values() const {
    QStringList out;
    for (QAction* a : menu_->actions())
        if (!a->isSeparator()) out << a->data().toString();
    return out;
}

QStringList AnalyticsOverflowMenu::labels() const {
    QStringList out;
    for (QAction* a : menu_->actions())
        if (!a->isSeparator()) out << a->text();
    return out;
}

// Triggers the item as a click would, so the choice takes the same way through chosen(). Returns
// false when the value isn't in the menu; separators are passed over.
bool AnalyticsOverflowMenu::choose(const QString& value) {
    for (QAction* a : menu_->actions())
        if (!a->isSeparator() && a->data().toString() == value) {
            a->trigger();
            return true;
        }
    return false;
}

// Swaps the dots for the spinner and tells assistive tools about it. The button isn't disabled
// here, so the menu can still be opened while work is going on.
void AnalyticsOverflowMenu::setBusy(bool busy) {
    busy_ = busy;
    spinner_->setGeometry((width() - 14) / 2, (height() - 14) / 2, 14, 14);
    spinner_->setVisible(busy);
    setAccessibleDescription(busy ? QStringLiteral("Working") : QString());
    update();
}

void AnalyticsOverflowMenu::enterEvent(QEnterEvent* e) {
    hovered_ = true;
    update();
    QToolButton::enterEvent(e);
}

void AnalyticsOverflowMenu::leaveEvent(QEvent* e) {
    hovered_ = false;
    update();
    QToolButton::leaveEvent(e);
}

void AnalyticsOverflowMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = KvTokens::of(this);
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, hovered_ ? t.raised : Qt::transparent, t.lineStrong);
    // Placed again on painting because the first setBusy() runs in the constructor, before the
    // layout has given the button its size. At a width of 30 the spinner starts at 8.
    spinner_->setGeometry((width() - 14) / 2, (height() - 14) / 2, 14, 14);
    if (!busy_) paintKvIcon(p, QRectF((width() - 16) / 2.0, (height() - 16) / 2.0, 16, 16), DesktopIcons::more(), 16, t.ink);
    if (hasFocus()) KvPaint::focusRing(p, QRectF(rect()), 8, t.accent);
}

// segments_ is filled in the order of options_, and segment() relies on the two having the same
// indexes. A selected value that matches no option leaves the whole group unchosen.
AnalyticsSegmentGroup::AnalyticsSegmentGroup(std::vector<Option> options, QString selected, QWidget* parent)
    : KvWidget(parent), options_(std::move(options)), selected_(std::move(selected)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    for (const auto& [value, label] : options_) {
        auto* seg = analyticsSegmentButton(label, value == selected_, this);
        const QString chosen = value;
        // A tap only reports the value; the group doesn't move its own selection. The new choice
        // shows once the owner has built a new group.
        connect(seg, &KvButtonBase::tapped, this, [this, chosen] { emit optionChosen(chosen); });
        row->addWidget(seg);
        segments_.push_back(seg);
    }
}

QStringList AnalyticsSegmentGroup::labels() const {
    QStringList out;
    for (const auto& o : options_) out << o.second;
    return out;
}

// Looks up by the visible label, not the value, and gives null when no option has it.
KvButtonBase* AnalyticsSegmentGroup::segment(const QString& label) const {
    for (size_t i = 0; i < options_.size(); ++i)
        if (options_[i].second == label) return segments_[i];
    return nullptr;
}

QSize AnalyticsSegmentGroup::sizeHint() const {
    // Starts from the left and right margins of 2 each, then adds the segments, which lie side by
    // side without spacing.
    int w = 4;
    for (KvButtonBase* s : segments_) w += s->sizeHint().width();
    return QSize(w, 32);
}

void AnalyticsSegmentGroup::paintBody(QPainter& p, const KvTokens& t) {
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.surface, t.lineStrong);
}

MacOSAnalyticsToolbar::MacOSAnalyticsToolbar(ProviderContainer& container, QString playerName, QString sessionName,
                                             QString sessionTypeLabel, KvNavigator& navigation, QWidget* parent,
                                             AnalyticsToolbarEntries entries, bool isBusy)
    : KvWidget(parent), container_(container), playerName_(std::move(playerName)), sessionName_(std::move(sessionName)),
      sessionTypeLabel_(std::move(sessionTypeLabel)), navigation_(navigation) {
    setObjectName(QStringLiteral("MacOSAnalyticsToolbar"));
    setFixedHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* h = row_ = new QHBoxLayout;
    // The margin of 2 at the bottom keeps the content clear of the line that paintEvent() draws
    // there.
    h->setContentsMargins(20, 0, 20, 2);
    h->setSpacing(0);
    rows->addLayout(h, 1);
    // The second row stays empty until fitRow() moves the chips into it.
    wrapRow_ = new QHBoxLayout;
    wrapRow_->setContentsMargins(20, 0, 20, 10);
    rows->addLayout(wrapRow_);

    auto* crumbs = new QHBoxLayout;
    crumbs->setSpacing(8);
    sessionsCrumb_ = analyticsCrumb(QStringLiteral("SESSIONS"), true, this);
    connect(sessionsCrumb_, &KvButtonBase::tapped, this, [this] { navigation_.go(paths::sessions()); });
    crumbs->addWidget(sessionsCrumb_);
    crumbs->addWidget(analyticsCrumbLabel(QStringLiteral("/"), KvColor::inkSubtle));
    sessionCrumb_ = analyticsCrumb(sessionName_.toUpper(), false, this);
    connect(sessionCrumb_, &KvButtonBase::tapped, this, &MacOSAnalyticsToolbar::sessionCrumbTapped);
    crumbs->addWidget(sessionCrumb_);
    crumbs->addWidget(analyticsCrumbLabel(QStringLiteral("/"), KvColor::inkSubtle));
    auto* player = analyticsCrumbLabel(playerName_.toUpper(), KvColor::ink);
    player->setObjectName(QStringLiteral("crumbPlayer"));
    player->setEllipsis(true);
    // The player's name may be cut too, but keeps at least 40, so a long name can't push the
    // actions out of the bar.
    player->setMinimumWidth(40);
    crumbs->addWidget(player);
    crumbs->addStretch(1);
    // The crumbs take the stretch, so spare width goes to them and the controls stay at the right
    // edge.
    h->addLayout(crumbs, 1);
    h->addSpacing(12);

    density_ = new AnalyticsDensityToggle(container_, this);
    // When fitRow() brings the chips back it counts two places from this toggle, past the spacing
    // that follows. Anything inserted between them has to be counted there as well.
    h->addWidget(density_, 0, Qt::AlignVCenter);
    h->addSpacing(12);
    // Both chip groups live in one box, so they move between the rows together and can be measured
    // as one.
    chipsBox_ = new QWidget(this);
    chips_ = new QHBoxLayout(chipsBox_);
    chips_->setContentsMargins(0, 0, 0, 0);
    chips_->setSpacing(8);
    h->addWidget(chipsBox_, 0, Qt::AlignVCenter);
    h->addSpacing(12);
    const bool segment = entries.testFlag(AnalyticsToolbarEntry::segment);
    const bool exportData = entries.testFlag(AnalyticsToolbarEntry::exportData);
    // Only the requested buttons are built; fitRow() checks for the ones that aren't there.
    if (segment) {
        segment_ = analyticsBarButton(DesktopIcons::scissors(), QStringLiteral("SEGMENT"), this);
        connect(segment_, &KvButtonBase::tapped, this, &MacOSAnalyticsToolbar::segmentRequested);
        h->addWidget(segment_, 0, Qt::AlignVCenter);
    }
    if (segment && exportData) h->addSpacing(6);
    if (exportData) {
        export_ = analyticsBarButton(DesktopIcons::export_(), QStringLiteral("EXPORT"), this);
        connect(export_, &KvButtonBase::tapped, this, &MacOSAnalyticsToolbar::exportRequested);
        h->addWidget(export_, 0, Qt::AlignVCenter);
    }
    // One entry that belongs in the menu is enough to build it. Without such an entry there is no
    // menu, and setBusy() has nothing to show.
    if (entries & kAnalyticsMenuEntries) {
        h->addSpacing(6);
        menu_ = new AnalyticsOverflowMenu(entries, isBusy, this);
        connect(menu_, &AnalyticsOverflowMenu::chosen, this, [this](AnalyticsToolbarEntry entry) {
            switch (entry) {
            case AnalyticsToolbarEntry::resync: emit resyncRequested(); break;
            case AnalyticsToolbarEntry::recalculateAll: emit recalculateAllRequested(); break;
            case AnalyticsToolbarEntry::recalculatePB: emit recalculatePBRequested(); break;
            case AnalyticsToolbarEntry::recache: emit recacheRequested(); break;
            case AnalyticsToolbarEntry::compare: emit compareRequested(); break;
            // fillMenu() adds no item for this entry or the next one; the two cases keep the
            // switch complete.
            case AnalyticsToolbarEntry::segment: emit segmentRequested(); break;
            case AnalyticsToolbarEntry::exportData: emit exportRequested(); break;
            }
        });
        h->addWidget(menu_, 0, Qt::AlignVCenter);
    }

    watch_ = container_.listen(playerAnalyticsUIProvider, [this](const AnalyticsUIState&) { refresh(); });
    // Builds the first chips. It comes last because it ends in fitRow(), which measures the
    // buttons created above.
    refresh();
}

// The listener's callback uses this object, so the subscription has to end with it.
MacOSAnalyticsToolbar::~MacOSAnalyticsToolbar() { watch_.close(); }

void MacOSAnalyticsToolbar::setBusy(bool busy) {
    if (menu_) menu_->setBusy(busy);
}

AnalyticsComparisonMode MacOSAnalyticsToolbar::comparisonModeFromState(const std::set<ComparisonType>& modes) {
    return analyticsComparisonModeOf(modes);
}

// The modes exclude one another: the three comparison types are each switched on or off, and the
// player mode switches all three off.
void MacOSAnalyticsToolbar::applyComparisonMode(AnalyticsComparisonMode mode) {
    PlayerAnalyticsUI& ui = container_.notifier(playerAnalyticsUIProvider);
    // Read before the changes below, since they can reach refresh() through the listener and
    // overwrite builtModes_.
    const bool seasonBefore = builtModes_.count(ComparisonType::seasonAverage) != 0;
    const auto set = [&ui](ComparisonType type, bool on) {
        if (on) ui.enableComparison(type);
        else ui.disableComparison(type);
    };
    set(ComparisonType::teamAverage, mode == AnalyticsComparisonMode::vsTeam);
    set(ComparisonType::personalHistory, mode == AnalyticsComparisonMode::vsPb);
    set(ComparisonType::seasonAverage, mode == AnalyticsComparisonMode::vsSeason);
    // The filter gets its default only on entering the season mode. If ALL was picked and VS
    // SEASON is tapped again, the filter stays at ALL.
    if (mode == AnalyticsComparisonMode::vsSeason && !seasonBefore)
        ui.setSeasonActivityFilter(defaultSeasonActivityFilter(sessionTypeLabel_));
}

QStringList MacOSAnalyticsToolbar::crumbTexts() const {
    // The casts hold because both crumbs come from analyticsCrumb(), which makes tile buttons. The
    // player's label is found by the object name it was given in the constructor.
    return {static_cast<KvTileButton*>(sessionsCrumb_)->title(), static_cast<KvTileButton*>(sessionCrumb_)->title(),
            findChild<KvLabel*>(QStringLiteral("crumbPlayer"))->text()};
}

void MacOSAnalyticsToolbar::refresh() {
    const AnalyticsUIState state = container_.read(playerAnalyticsUIProvider);
    builtModes_ = state.comparisonModes;
    // The focused chip is about to be replaced, so its name is noted first, before hiding its
    // group moves the focus elsewhere.
    const bool focused = (comparison_ && comparison_->isAncestorOf(focusWidget())) || (season_ && season_->isAncestorOf(focusWidget()));
    const QString focusedLabel = focused && focusWidget() ? focusWidget()->accessibleName() : QString();
    for (AnalyticsSegmentGroup* g : {comparison_, season_})
        if (g) {
            // refresh() may be running inside the tap of a chip in this very group, so the group
            // is hidden now and deleted later, when the signal has returned.
            g->hide();
            g->deleteLater();
        }
    // The season chips are built again only in the season mode, so the old pointer must not
    // outlive their group.
    season_ = nullptr;
    const AnalyticsComparisonMode mode = comparisonModeFromState(state.comparisonModes);
    comparison_ = new AnalyticsSegmentGroup({{QStringLiteral("player"), QStringLiteral("PLAYER")},
                                             {QStringLiteral("vsTeam"), QStringLiteral("VS TEAM")},
                                             {QStringLiteral("vsPb"), QStringLiteral("VS PB")},
                                             {QStringLiteral("vsSeason"), QStringLiteral("VS SEASON")}},
                                            analyticsModeValue(mode), this);
    // Finds the mode whose string equals the tapped value; an unknown value matches none and
    // changes nothing.
    connect(comparison_, &AnalyticsSegmentGroup::optionChosen, this, [this](const QString& value) {
        for (AnalyticsComparisonMode m : {AnalyticsComparisonMode::player, AnalyticsComparisonMode::vsTeam, AnalyticsComparisonMode::vsPb,
                                          AnalyticsComparisonMode::vsSeason})
            if (analyticsModeValue(m) == value) applyComparisonMode(m);
    });
    comparison_->setObjectName(QStringLiteral("comparisonChips"));
    // The move into the box comes before the chips are laid out there, so that they are measured
    // and moved with it.
    comparison_->setParent(chipsBox_);
    chips_->addWidget(comparison_, 0, Qt::AlignVCenter);
    if (mode == AnalyticsComparisonMode::vsSeason) {
        season_ = new AnalyticsSegmentGroup({{QStringLiteral("match"), QStringLiteral("MATCH")},
                                             {QStringLiteral("training"), QStringLiteral("TRAINING")},
                                             {QStringLiteral("all"), QStringLiteral("ALL")}},
                                            state.seasonActivityFilter, this);
        connect(season_, &AnalyticsSegmentGroup::optionChosen, this,
                [this](const QString& value) { container_.notifier(playerAnalyticsUIProvider).setSeasonActivityFilter(value); });
        season_->setObjectName(QStringLiteral("seasonChips"));
        season_->setParent(chipsBox_);
        chips_->addWidget(season_, 0, Qt::AlignVCenter);
    }
    // Widgets added to a parent that is already visible stay hidden until they are shown. Before
    // the toolbar is shown this isn't needed, as they appear together with it.
    if (isVisible()) {
        comparison_->show();
        if (season_) season_->show();
    }
    // Gives the focus to the new chip with the same label, so a keyboard user can carry on. A
    // label that is gone, such as MATCH after leaving the season mode, finds no chip and is
    // skipped.
    if (!focusedLabel.isEmpty()) {
        for (AnalyticsSegmentGroup* g : {comparison_, season_})
            if (g)
                if (KvButtonBase* b = g->segment(focusedLabel)) b->setFocus(Qt::TabFocusReason);
    }
    fitRow();
}

void MacOSAnalyticsToolbar::fitRow() {
    // Changing the height or the minimum width below can resize the toolbar and lead back here
    // through resizeEvent(); the flag ends that inner call at once.
    if (fitting_) return;
    fitting_ = true;
    // The layouts keep their last sizes, so these are dropped first, or new chips would be
    // measured at the old width.
    chips_->invalidate();
    row_->invalidate();
    // One row's least width with the buttons labelled and with their icons alone.
    const int chips = chipsBox_->minimumSizeHint().width();
    // The chips count towards the single row even while they sit on the second one. Otherwise
    // wrapping would seem to make room, and the bar would jump between the two forms.
    const int now = row_->minimumSize().width() + (wrapped_ ? chips : 0);
    int labelled = now, icons = now;
    for (KvButton* b : {segment_, export_}) {
        if (!b) continue;
        // Replaces the width shown now by the full one and by the square one, so both sums come
        // out the same in either form. With a row of 900 and one button of 100 that is 30 high,
        // labelled is 900 and icons 830; starting from the icon form, 830 again leads to 900 and
        // 830.
        const int shown = b->minimumSizeHint().width();
        labelled += b->fullWidth() - shown;
        icons += b->sizeHint().height() - shown;
    }
    const bool labels = width() >= labelled;
    for (KvButton* b : {segment_, export_}) {
        if (!b) continue;
        b->setIconOnly(!labels);
        // The tooltip carries the label only while the button doesn't show it.
        b->setToolTip(labels ? QString() : b->shownLabel());
    }
    // Labels go first and wrapping comes after: with the sums 900 and 830, a width of 850 shows
    // icons in one row and a width of 800 needs the second row.
    const bool wrap = width() < icons;
    // The box is moved only when the form changes, so the stretch isn't added again on each
    // resize.
    if (wrap != wrapped_) {
        wrapped_ = wrap;
        (wrap ? row_ : wrapRow_)->removeWidget(chipsBox_);
        if (wrap) {
            wrapRow_->addWidget(chipsBox_, 0, Qt::AlignVCenter);
            wrapRow_->addStretch(1);
        } else {
            // With the chips taken out, the stretch is the one item left in the second row.
            // takeAt() hands it over, so it is deleted here; left in place, one more would pile up
            // with each wrap.
            if (QLayoutItem* stretch = wrapRow_->takeAt(0)) delete stretch;
            row_->insertWidget(row_->indexOf(density_) + 2, chipsBox_, 0, Qt::AlignVCenter);
        }
        // The height is fixed, so the layout can't grow by itself, and the second row gets its 40
        // here.
        setFixedHeight(wrap ? 88 : 48);
    }
    // The least: the icons on the first row and the chips on the second.
    setMinimumWidth(std::max(icons - chips, chips + 40));
    fitting_ = false;
}

void MacOSAnalyticsToolbar::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    fitRow();
}

// Measured again on showing, because fonts and styles may be settled only then and the widths with
// them.
void MacOSAnalyticsToolbar::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    fitRow();
}

// Paints the surface edge to edge and a line on the last two rows, 46 and 47 at the height of 48,
// so the line follows the bottom when the bar grows to two rows.
void MacOSAnalyticsToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), t.surface);
    p.fillRect(QRect(0, height() - 2, width(), 2), t.line);
}

} // namespace kv
