/*
 * Builds the session comparison screen: a top bar, a rail of the selected sessions and a body that
 * shows either a message or the metrics, player and chart sections. One provider derives the whole
 * page state from the selection, the activity filter, the loaded aggregates and the player
 * choices. The page listens to it, and a change queues a rebuild that replaces top bar, rail and
 * body with new widgets. Buttons in the rail change the selection holder and not the widgets, so
 * their effect returns through that same path. Widget pointers kept in members are therefore valid
 * only until the next rebuild.
 */
#include "app/pages/sessions/comparison/macos_session_comparison_page.h"

#include "app/components/export_dialog.h"
#include "app/components/kv_button.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_chip.h"
#include "app/components/kv_chip_row.h"
#include "app/components/kv_divider.h"
#include "app/components/kv_label.h"
#include "app/components/kv_overline.h"
#include "app/components/kv_tile_button.h"
#include "app/config/route_paths.h"
#include "app/design_system/comparison_colors.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/models/session_model.h"
#include "app/pages/sessions/comparison/compare_result_filters.h"
#include "app/pages/sessions/comparison/comparison_tables.h"
#include "app/pages/sessions/comparison/macos_session_selector_dialog.h"
#include "app/pages/sessions/comparison/player_comparison_section.h"
// The titled section frame of the analytics screens; the one place this page names it.
#include "app/pages/sessions/desktop/components/macos_analytics_section.h"
#include "app/providers/display_preferences.h"
#include "app/providers/metric_selection.h"
#include "app/providers/services/export_actions.h"
#include "app/providers/session_comparison/session_comparison_providers.h"
#include "app/providers/sessions/session_selection_providers.h"
#include "app/utils/session_comparison_helpers.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"
#include "platform/base/date_format.h"
#include "platform/base/task_guard.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

namespace kv {

namespace {

// Everything the page shows, derived from the comparison holders.
struct ComparePageState {
    // The raw selection, whether or not its data has loaded or passes the filter. Counts and the
    // two-session minimum of the body are taken from here.
    std::vector<QString> selected;
    QString filter = QStringLiteral("all");
    // Starts as loading so that a state without data is not mistaken for an empty result.
    AsyncValue<std::vector<SessionMetricsAggregate>> aggregates = AsyncValue<std::vector<SessionMetricsAggregate>>::loading();
    std::vector<SessionMetricsAggregate> compared; // filtered, oldest first
    PlayerComparisonInputs players;
};

// Keeps the order of the input, so ids taken from a sorted list are sorted too.
std::vector<QString> compareIdsOf(const std::vector<SessionMetricsAggregate>& aggregates) {
    std::vector<QString> ids;
    for (const SessionMetricsAggregate& a : aggregates) ids.push_back(a.sessionId);
    return ids;
}

// The order of the watches matters: the aggregates are requested for the selection read just
// before, so a new selection moves the watch to another set of data. The filter runs afterwards on
// what was loaded, so changing it needs no new aggregates.
ComparePageState watchComparePage(Ref& ref) {
    ComparePageState s;
    s.selected = ref.watch(selectedSessionsProvider);
    s.filter = ref.watch(compareResultActivityFilterProvider);
    s.aggregates = ref.watch(multipleSessionDataProvider(s.selected));
    // While loading or after an error there is no value, and the compared list stays empty.
    if (const auto* loaded = s.aggregates.valueOrNull()) s.compared = sortAggregatesChronologically(filterAggregatesByActivity(*loaded, s.filter));
    PlayerComparisonInputs& p = s.players;
    p.aggregates = s.compared;
    p.scope = ref.watch(selectedComparePlayerScopeProvider);
    p.pickedPlayers = ref.watch(selectedComparePlayersProvider);
    p.pickedPositions = ref.watch(selectedComparePositionsProvider);
    p.speed = ref.watch(speedUnitProvider);
    p.distance = ref.watch(distanceUnitProvider);
    const MetricKeySet visible = ref.watch(visibleMetricsProvider);
    p.visibleKeys = QSet<QString>(visible.keys().begin(), visible.keys().end());
    // The summary is keyed by the filtered, sorted ids, so a filter change can ask for a different
    // one. With fewer than two sessions there is nothing to summarise, and an empty finished value
    // is used so that no one waits on a load that was never started.
    if (s.compared.size() >= 2) p.summary = ref.watch(sessionComparisonSummaryProvider(compareIdsOf(s.compared)));
    else p.summary = AsyncValue<SessionComparisonSummary>::data(SessionComparisonSummary{});
    return s;
}

// The page's methods read this one provider, so the rail, the body and the export work from the
// same derived state.
const Provider<ComparePageState> comparePageStateProvider(&watchComparePage);

QWidget* compareSection(const QString& title, QWidget* content) { return new MacOSAnalyticsSection(title, false, {}, content); }

// One line by default; with more, the text wraps up to that many lines and is then cut with an
// ellipsis. Mouse events pass through the label to the card beneath it.
KvLabel* compareText(const QString& text, const TextStyle& style, KvColor color, int lines = 1) {
    auto* l = lines == 1 ? new KvLabel(text, style, color) : KvLabel::wrapping(text, style, color);
    if (lines > 1) l->setMaxLines(lines);
    l->setEllipsis(true);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// The aggregate's own name wins over the one on its session, and an empty name counts as missing.
// Null is allowed: the rail passes it for an id whose data is not there yet and gets the
// placeholder.
QString compareSessionName(const SessionMetricsAggregate* a) {
    if (a && a->sessionName && !a->sessionName->isEmpty()) return *a->sessionName;
    if (a && a->session && a->session->name && !a->session->name->isEmpty()) return *a->session->name;
    return QStringLiteral("Untitled session");
}

// Prefers the aggregate's date to the session's. An empty result leaves the fallback to the
// caller: the rail writes "Unknown date", the identity card drops the line.
std::optional<DateTime> compareSessionDate(const SessionMetricsAggregate* a) {
    if (!a) return std::nullopt;
    if (a->date) return a->date;
    if (a->session) return a->session->date;
    return std::nullopt;
}

// Returns nothing for an activity made only of spaces, so callers never build a blank chip.
std::optional<QString> compareActivity(const SessionMetricsAggregate* a) {
    if (!a || !a->session || !a->session->activity) return std::nullopt;
    const QString t = a->session->activity->trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// Shared by the size hint and the painter of the back crumb, so the measured width belongs to the
// text that is drawn.
TextStyle compareBackStyle() { return KvTheme::monoStyle({.fontSize = 12, .fontWeight = 700, .letterSpacing = 1.2}); }

// The back crumb: a left chevron and "SESSIONS", accent while hovered.
KvTileButton* compareBackCrumb() {
    auto* b = new KvTileButton(KvTileLooks::bare());
    b->setObjectName(QStringLiteral("pageBack"));
    b->setAccessibleName(QStringLiteral("SESSIONS"));
    b->setFixedHeight(32);
    // The text is drawn from x = 20, after the 16-pixel icon and a gap of 4, and the hint adds 24,
    // which leaves 4 spare on the right. A text 60 wide gives a button 84 wide. The text scale
    // goes into both measuring and drawing, so larger text is not cut off.
    const auto hint = [](const KvTileButton& b) {
        return QSize(int(KvText::measure(compareBackStyle(), QStringLiteral("SESSIONS"), KvText::kUnbounded, {.textScale = b.textScale()}).width()) + 24,
                     32);
    };
    b->setSizeHint(hint);
    b->setMinimumSizeHint(hint);
    // The painter chooses its ink from the hover state, so a hover change has to trigger a
    // repaint.
    QObject::connect(b, &KvTileButton::hoverToggled, b, [b] { b->update(); });
    b->setPainter([](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const QColor ink = t.readable(b.underMouse() ? t.accent : t.inkMuted, t.surface);
        // Starting at y = 8, the 16-pixel icon sits in the middle of the 32-pixel height.
        paintKvIcon(p, QRectF(0, 8, 16, 16), DesktopIcons::chevronLeft(), 16, ink);
        TextStyle s = compareBackStyle();
        s.color = ink;
        KvText::draw(p, QRectF(20, 0, b.width() - 20, b.height()), s, QStringLiteral("SESSIONS"),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = b.textScale()});
        if (b.keyboardFocused()) KvPaint::focusRing(p, QRectF(b.rect()), 4, t.accent);
    });
    return b;
}

// The remove button of a rail card: the close icon, red while its card is hovered.
KvTileButton* compareRailRemove(QWidget* card) {
    auto* b = new KvTileButton(KvTileLooks::bare());
    b->setObjectName(QStringLiteral("railRemove"));
    b->setAccessibleName(QStringLiteral("Remove session"));
    b->setFixedSize(24, 24);
    // The painter keeps a plain pointer to the card. That holds because the button is placed in
    // the card's layout, which makes it a child that is destroyed along with the card.
    b->setPainter([card](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const bool hot = card->underMouse();
        // The colour is matched against the fill the card has at that moment, raised while hovered
        // and background otherwise, the same pair that the card's fill() picks from.
        paintKvIcon(p, QRectF(b.rect()), DesktopIcons::close(), 16, t.readable(hot ? t.red : t.inkSubtle, hot ? t.raised : t.background, 3.0));
        if (b.keyboardFocused()) KvPaint::focusRing(p, QRectF(b.rect()), 4, t.accent);
    });
    return b;
}

// A card of the rail or of the identity row: a 2-pixel bar in the session's colour beside its texts.
class CompareSessionCard : public KvWidget {
public:
    // Hover events arrive only with WA_Hover set, so a card that is not hoverable gets no hover
    // repaints and keeps its resting look.
    CompareSessionCard(int colourIndex, bool hoverable) : colour_(colourIndex), hoverable_(hoverable) {
        setAttribute(Qt::WA_Hover, hoverable);
        setMouseTracking(hoverable);
    }
    bool hot() const { return hoverable_ && underMouse(); }
    QColor fill() const { return hot() ? tokens().raised : tokens().background; }

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) {
            // The remove button takes its colour from the card's hover state and not from its own,
            // so the children are asked to repaint together with the card.
            update();
            for (QWidget* w : findChildren<QWidget*>()) w->update();
        }
        return KvWidget::event(e);
    }
    void paintBody(QPainter& p, const KvTokens& t) override {
        // The half-pixel inset puts a one-pixel outline on pixel centres, which keeps it sharp.
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, fill(), hot() ? t.accent : t.line);
        // The bar starts just inside the outline and stops 8 short of the top and bottom, so a
        // card 100 high has a bar 84 high. Colours repeat after four: index 5 gives 5 % 4 = 1, the
        // second colour.
        p.fillRect(QRectF(1, 8, 2, height() - 16), comparisonSessionAccentColors(t)[size_t(colour_ % 4)]);
    }

private:
    int colour_;
    bool hoverable_;
};

// The metrics and player sections: side by side from 1200 wide, else one above the other.
class CompareSectionsRow : public QWidget {
public:
    CompareSectionsRow(QWidget* first, QWidget* second) {
        setObjectName(QStringLiteral("compareSections"));
        box_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
        box_->setContentsMargins(0, 0, 0, 0);
        box_->setSpacing(20);
        // Equal stretch splits the width evenly when side by side, and the top alignment keeps a
        // short section from being centred against a tall one.
        box_->addWidget(first, 1, Qt::AlignTop);
        box_->addWidget(second, 1, Qt::AlignTop);
    }
    bool sideBySide() const { return box_->direction() == QBoxLayout::LeftToRight; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        // This is the row's own width, after the 280 of the rail and the 20-pixel content margins
        // on each side. A row of 1199 stacks, one of 1200 goes side by side.
        const auto dir = width() >= 1200 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // Set only on a real change, since setDirection invalidates the layout and this runs on
        // every resize step.
        if (box_->direction() != dir) box_->setDirection(dir);
        QWidget::resizeEvent(e);
    }

private:
    QBoxLayout* box_;
};

// The pdf case leaves the switch and shares the final return, so the function has a result on
// every path.
ExportFileFormat comparisonFileFormat(ExportFormat format) {
    switch (format) {
    case ExportFormat::xlsx: return ExportFileFormat::xlsx;
    case ExportFormat::csv: return ExportFileFormat::csv;
    case ExportFormat::pdf: break;
    }
    return ExportFileFormat::pdf;
}

// Takes the ids by value because a coroutine keeps its parameters in its own frame, where they
// outlast the caller's list. The container is only a pointer and must outlive the task; the page
// itself is not used here.
QCoro::Task<void> seedComparison(ProviderContainer* container, std::vector<QString> ids) {
    co_await container->notifier(selectedSessionsProvider).seedFromRoute(std::move(ids));
}

} // namespace

MacOSSessionComparisonPage::MacOSSessionComparisonPage(ProviderContainer& container, std::vector<QString> sessionIds,
                                                       KvNavigator& navigation, QWidget* parent)
    : KvRebuildingWidget(parent), container_(container), routeIds_(std::move(sessionIds)), navigation_(navigation) {
    setObjectName(QStringLiteral("MacOSSessionComparisonPage"));
    // Lets the page itself hold key focus, so Escape reaches keyPressEvent even when no child has
    // it.
    setFocusPolicy(Qt::StrongFocus);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // The three slots live as long as the page. A rebuild swaps the widget inside a slot and
    // leaves the outer layout alone.
    topSlot_ = new QVBoxLayout;
    v->addLayout(topSlot_);
    auto* h = new QHBoxLayout;
    h->setSpacing(0);
    railSlot_ = new QVBoxLayout;
    auto* railHolder = new QWidget(this);
    railHolder->setFixedWidth(280);
    railHolder->setLayout(railSlot_);
    railSlot_->setContentsMargins(0, 0, 0, 0);
    h->addWidget(railHolder);
    bodySlot_ = new QVBoxLayout;
    bodySlot_->setContentsMargins(0, 0, 0, 0);
    h->addLayout(bodySlot_, 1);
    v->addLayout(h, 1);
    // The callback only queues a rebuild, so the widget whose click changed a provider is not
    // replaced in the middle of its own handler.
    watches_.push_back(container_.listen(comparePageStateProvider, [this](const ComparePageState&) { queueRebuild(); }));
    rebuildNow();
    // After the first frame: seed the selection from the route, or open the picker.
    QTimer::singleShot(0, this, [this] {
        // With the page as the timer's context, this call is dropped if the page is destroyed
        // first. Without ids from the route there is nothing to compare, so the picker opens as a
        // wizard.
        if (!routeIds_.empty()) spawn(seedComparison(&container_, routeIds_), "MacOSSessionComparisonPage.seedFromRoute");
        else openPicker(ComparePickerMode::wizard);
    });
}

MacOSSessionComparisonPage::~MacOSSessionComparisonPage() {
    // The listeners capture the page, so they are closed before its members go away.
    for (ProviderSubscription& w : watches_) w.close();
}

// Saves the scroll position, forgets the pointers into the old parts, then builds the three parts
// anew and restores the scroll.
void MacOSSessionComparisonPage::rebuild() {
    // A body without a scroll area leaves the saved value untouched. A page scrolled to 300 that
    // shows the spinner for a while therefore comes back at 300.
    if (scroll_) scrollY_ = scroll_->verticalScrollBar()->value();
    const auto replace = [this](QVBoxLayout* slot, QWidget*& old, QWidget* next) {
        if (old) {
            // The old part disappears at once but is deleted only when control is back in the
            // event loop, so a handler still running inside it does not lose its object.
            old->hide();
            old->deleteLater();
        }
        old = next;
        slot->addWidget(next);
        // On a visible page the new part is shown right away. During the first build the page is
        // still hidden, and the part appears with it.
        if (isVisible()) next->show();
        // A picker or export dialog presented over this page stays above the rebuilt parts.
        next->lower();
    };
    // Cleared before building because each state creates only some of these widgets. Without this,
    // a pointer such as addSession_ would still refer to the old bar when the new one has no such
    // button.
    export_ = addSession_ = back_ = bodyButton_ = clearAll_ = railAdd_ = nullptr;
    filters_ = nullptr;
    metricsTable_ = nullptr;
    charts_ = nullptr;
    players_ = nullptr;
    scroll_ = nullptr;
    sections_ = nullptr;
    replace(topSlot_, topBar_, buildTopBar());
    replace(railSlot_, rail_, buildRail());
    replace(bodySlot_, bodyWidget_, buildBody());
    if (scroll_) {
        const int y = scrollY_;
        // Waits for the new content to be laid out, since a scroll bar limits the value to its
        // current range and would cut it short now. The scroll area is the timer's context, so a
        // rebuild that deletes it first also drops the call.
        QTimer::singleShot(0, scroll_, [s = scroll_, y] { s->verticalScrollBar()->setValue(y); });
    }
}

// Ignores the activity filter, so sessions filtered out of the body can still be removed here.
// Sorted oldest first once data is there; until then, or if the result is empty, the selection is
// used as it stands and its cards stay visible.
std::vector<QString> MacOSSessionComparisonPage::railIds() const {
    const ComparePageState& s = container_.read(comparePageStateProvider);
    if (const auto* loaded = s.aggregates.valueOrNull(); loaded && !loaded->empty()) return compareIdsOf(sortAggregatesChronologically(*loaded));
    return s.selected;
}

// Empty until the aggregates are loaded, as the filtered list is.
std::vector<QString> MacOSSessionComparisonPage::comparedIds() const { return compareIdsOf(container_.read(comparePageStateProvider).compared); }

// Once data is loaded the filter applies, so the export follows what the body compares. Before
// that the activities are unknown and the whole selection is returned.
std::vector<QString> MacOSSessionComparisonPage::exportSessionIds() const {
    const ComparePageState& s = container_.read(comparePageStateProvider);
    if (const auto* loaded = s.aggregates.valueOrNull()) return filterSessionIdsByActivity(s.filter, *loaded, s.selected);
    return s.selected;
}

// The flag tells whether players are chosen by position. The ids are resolved over the sessions
// that pass the filter, or over an empty list while nothing is loaded.
std::pair<bool, std::optional<std::vector<QString>>> MacOSSessionComparisonPage::exportPlayerSubset() const {
    const ComparePageState& s = container_.read(comparePageStateProvider);
    const std::vector<SessionMetricsAggregate> filtered =
        s.aggregates.valueOrNull() ? filterAggregatesByActivity(*s.aggregates.valueOrNull(), s.filter) : std::vector<SessionMetricsAggregate>{};
    const PlayerComparisonInputs& p = s.players;
    return {p.scope == ComparePlayerScope::positions, resolveCompareVisiblePlayerIds(filtered, p.scope, p.pickedPlayers, p.pickedPositions)};
}

void MacOSSessionComparisonPage::openPicker(ComparePickerMode mode) {
    spawn(MacOSSessionSelectorDialog::show(this, container_, mode), "MacOSSessionComparisonPage.picker");
}

void MacOSSessionComparisonPage::showExportDialog() {
    const std::vector<QString> ids = exportSessionIds();
    // The same minimum of two that decides whether the EXPORT button is active, checked again for
    // the moment of the call.
    if (ids.size() < 2) return;
    auto [positions, players] = exportPlayerSubset();
    ProviderContainer* container = &container_;
    const MetricUnits units{container_.read(distanceUnitProvider), container_.read(speedUnitProvider)};
    // Ids, player choice and units are copied in when the dialog opens, so changes made behind it
    // do not alter the export. The page is not captured; the container pointer must stay valid for
    // as long as the function can run.
    ExportDialog::ExportFunction run = [container, ids, positions = positions, players = players, units](ExportFormat format) {
        return exportSessionComparison(container, comparisonFileFormat(format), ids, positions, players, units);
    };
    auto* dialog = new ExportDialog(QStringLiteral("Export Session Comparison"), std::move(run));
    spawn(dialog->show(this), "MacOSSessionComparisonPage.export");
}

// ---- Top bar ------------------------------------------------------------------------------------

QWidget* MacOSSessionComparisonPage::buildTopBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("compareTopBar"));
    bar->setFixedHeight(56);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(20, 0, 20, 0);
    h->setSpacing(10);
    auto* back = compareBackCrumb();
    // The crumb always goes to the sessions route, whereas Escape asks the navigator to go back
    // and names that route as the alternative.
    connect(back, &KvButtonBase::tapped, this, [this] { navigation_.go(paths::sessions()); });
    back_ = back;
    h->addWidget(back);
    h->addWidget(new KvLabel(QStringLiteral("/"), KvTheme::monoStyle({.fontSize = 12, .fontWeight = 700}), KvColor::inkSubtle));
    h->addWidget(new KvLabel(QStringLiteral("COMPARE"), KvTheme::monoStyle({.fontSize = 12, .fontWeight = 800, .letterSpacing = 1.2}), KvColor::ink));
    h->addStretch(1);
    auto* exp = KvButton::secondary(QStringLiteral("EXPORT"), DesktopIcons::export_(), true);
    exp->setObjectName(QStringLiteral("compareExport"));
    exp->setActive(exportSessionIds().size() >= 2);
    connect(exp, &KvButtonBase::tapped, this, [this] { showExportDialog(); });
    export_ = exp;
    h->addWidget(exp);
    // At the maximum the button is left out altogether, and addSession_ stays null from the reset
    // in rebuild().
    if (container_.read(comparePageStateProvider).selected.size() < SelectedSessions::kMaxSessions) {
        auto* add = KvButton::primary(QStringLiteral("ADD SESSION"), DesktopIcons::add());
        add->setObjectName(QStringLiteral("compareAddSession"));
        connect(add, &KvButtonBase::tapped, this, [this] { openPicker(ComparePickerMode::sessions); });
        addSession_ = add;
        h->addWidget(add);
    }
    return bar;
}

// ---- Rail -----------------------------------------------------------------------------------------

QWidget* MacOSSessionComparisonPage::buildRail() {
    const ComparePageState& s = container_.read(comparePageStateProvider);
    auto* rail = new QWidget;
    rail->setObjectName(QStringLiteral("compareRail"));
    auto* v = new QVBoxLayout(rail);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(16, 14, 16, 14);
    head->addWidget(new KvOverline(QStringLiteral("Sessions")));
    head->addStretch(1);
    // Counts the raw selection, so sessions that are loading or filtered out are included: three
    // selected reads "3/4".
    railCount_ = QStringLiteral("%1/4").arg(s.selected.size());
    head->addWidget(new KvChip(railCount_));
    v->addLayout(head);
    v->addWidget(new KvDivider);

    // Refilled card by card below, so the same position in all three lists means the same card.
    // The old buttons belong to the rail being replaced and must not be kept.
    railRemove_.clear();
    railNames_.clear();
    railDates_.clear();
    const std::vector<QString> ids = railIds();
    const std::vector<SessionMetricsAggregate>* loaded = s.aggregates.valueOrNull();
    ProviderContainer* c = &container_;
    if (ids.empty()) {
        auto* empty = new QWidget;
        auto* ev = new QVBoxLayout(empty);
        ev->setContentsMargins(16, 20, 16, 20);
        ev->setSpacing(8);
        ev->addWidget(new KvOverline(QStringLiteral("No sessions selected")));
        ev->addWidget(compareText(QStringLiteral("Add sessions to compare"), KvTheme::sans(13, 500), KvColor::inkMuted));
        auto* add = new KvButton(QStringLiteral("Add session"), KvButtonVariant::ghost, DesktopIcons::add());
        add->setObjectName(QStringLiteral("railEmptyAdd"));
        connect(add, &KvButtonBase::tapped, this, [this] { openPicker(ComparePickerMode::sessions); });
        ev->addWidget(add, 0, Qt::AlignLeft);
        ev->addStretch(1);
        v->addWidget(empty, 1);
    } else {
        auto* list = new QWidget;
        auto* lv = new QVBoxLayout(list);
        lv->setContentsMargins(12, 12, 12, 12);
        lv->setSpacing(8);
        for (size_t i = 0; i < ids.size(); ++i) {
            // Null when this id has no loaded aggregate. The helpers accept that, and the card
            // shows the placeholder name and date without a chip.
            const SessionMetricsAggregate* a = compareAggregateBySessionId(loaded, ids[i]);
            // The position in the rail picks the colour, by the same rule as railColor().
            auto* card = new CompareSessionCard(int(i), true);
            card->setObjectName(QStringLiteral("railCard"));
            auto* ch = new QHBoxLayout(card);
            ch->setContentsMargins(14, 10, 8, 10);
            ch->setSpacing(8);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(4);
            if (const auto activity = compareActivity(a)) texts->addWidget(new KvChip(*activity), 0, Qt::AlignLeft);
            const QString name = compareSessionName(a);
            const auto date = compareSessionDate(a);
            const QString dateText = date ? formatDate(*date, DateForm::shortForm) : QStringLiteral("Unknown date");
            railNames_ << name;
            railDates_ << dateText;
            texts->addWidget(compareText(name, KvTheme::sans(14, 600), KvColor::ink, 2));
            texts->addWidget(compareText(dateText, KvTheme::sans(12, 500), KvColor::inkMuted));
            ch->addLayout(texts, 1);
            auto* remove = compareRailRemove(card);
            // Holds the container and a copy of the id, and nothing of the card, because removing
            // the session changes the selection and leads to this card being replaced.
            connect(remove, &KvButtonBase::tapped, this, [c, id = ids[i]] { c->notifier(selectedSessionsProvider).removeSession(id); });
            railRemove_.push_back(remove);
            ch->addWidget(remove, 0, Qt::AlignTop);
            lv->addWidget(card);
        }
        lv->addStretch(1);
        // The list takes all spare height, which pins the footer to the bottom of the rail.
        v->addWidget(new KvScrollArea(list, Qt::Vertical), 1);
    }
    auto* foot = new QHBoxLayout;
    foot->setContentsMargins(16, 12, 16, 16);
    // Depends on the selection itself, so "Clear all" is offered only when there is something to
    // clear, even if nothing has loaded.
    if (s.selected.empty()) {
        auto* add = new KvButton(QStringLiteral("Add session"), KvButtonVariant::ghost, DesktopIcons::add());
        add->setObjectName(QStringLiteral("railAddSession"));
        connect(add, &KvButtonBase::tapped, this, [this] { openPicker(ComparePickerMode::sessions); });
        railAdd_ = add;
        foot->addWidget(add);
    } else {
        auto* clear = new KvButton(QStringLiteral("Clear all"), KvButtonVariant::danger);
        clear->setObjectName(QStringLiteral("railClearAll"));
        connect(clear, &KvButtonBase::tapped, this, [c] { c->notifier(selectedSessionsProvider).clear(); });
        clearAll_ = clear;
        foot->addWidget(clear);
    }
    foot->addStretch(1);
    v->addLayout(foot);
    return rail;
}

// Any position outside the rail gives null. The size is cast to int because comparing -1 with an
// unsigned size would turn it into a huge number.
KvButtonBase* MacOSSessionComparisonPage::railRemoveButton(int position) const {
    return position >= 0 && position < int(railRemove_.size()) ? railRemove_[size_t(position)] : nullptr;
}

// Expects a position of 0 or more. Colours repeat after four, so position 4 has the colour of
// position 0.
QColor MacOSSessionComparisonPage::railColor(int position) const { return comparisonSessionAccentColors(tokens())[size_t(position % 4)]; }

// These lists hold the texts of the last build, in card order.
QStringList MacOSSessionComparisonPage::railNames() const { return railNames_; }
QStringList MacOSSessionComparisonPage::railDates() const { return railDates_; }
QStringList MacOSSessionComparisonPage::identityNames() const { return identityNames_; }

// ---- Body -------------------------------------------------------------------------------------------

QWidget* MacOSSessionComparisonPage::buildBody() {
    // The states are tested in a fixed order: too few selected, loading, error, no data, filtered
    // below two, content. Each early return lets the later tests rely on the earlier ones.
    const ComparePageState& s = container_.read(comparePageStateProvider);
    // These describe what the body currently shows. Clearing them first keeps a state that sets no
    // message or chip from reporting the previous one.
    bodyMessage_.clear();
    bodyChip_.clear();
    identityNames_.clear();
    identityOverline_.clear();
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("compareBody"));
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // Equal stretches above and below centre the widget vertically.
    const auto centred = [&](QWidget* w) {
        v->addStretch(1);
        v->addWidget(w, 0, Qt::AlignHCenter);
        v->addStretch(1);
    };
    // Tested before the aggregates, so an empty or single selection asks for more sessions
    // straight away and never shows the spinner or a load error.
    if (s.selected.size() < 2) {
        body_ = s.selected.empty() ? Body::noSessions : Body::oneSession;
        auto* box = new QWidget;
        box->setMaximumWidth(420);
        auto* bv = new QVBoxLayout(box);
        bv->setSpacing(12);
        bv->addWidget(new KvOverline(QStringLiteral("Session comparison")), 0, Qt::AlignHCenter);
        bodyMessage_ = s.selected.empty() ? QStringLiteral("Select at least two sessions to compare performance metrics.")
                                          : QStringLiteral("Select one more session to start comparison.");
        auto* text = KvLabel::wrapping(bodyMessage_, KvTheme::sans(14, 500), KvColor::inkMuted);
        text->setAlignment(Qt::AlignHCenter);
        bv->addWidget(text);
        const QString label = s.selected.empty() ? QStringLiteral("SELECT SESSIONS") : QStringLiteral("ADD SESSION (%1/4)").arg(s.selected.size());
        auto* button = KvButton::primary(label, DesktopIcons::add());
        button->setObjectName(QStringLiteral("compareEmptyButton"));
        // Starting from nothing opens the wizard. With one session chosen, the picker only adds
        // sessions and the button reads "ADD SESSION (1/4)".
        const ComparePickerMode mode = s.selected.empty() ? ComparePickerMode::wizard : ComparePickerMode::sessions;
        connect(button, &KvButtonBase::tapped, this, [this, mode] { openPicker(mode); });
        bodyButton_ = button;
        bv->addWidget(button, 0, Qt::AlignHCenter);
        if (!s.selected.empty()) {
            bodyChip_ = QStringLiteral("%1/4").arg(s.selected.size());
            bv->addWidget(new KvChip(bodyChip_), 0, Qt::AlignHCenter);
        }
        centred(box);
        return body;
    }
    if (s.aggregates.isLoading()) {
        body_ = Body::loading;
        auto* spinner = new KvSpinner(24, 2.5);
        centred(spinner);
        return body;
    }
    if (s.aggregates.hasError()) {
        body_ = Body::error;
        bodyMessage_ = QStringLiteral("Error loading comparison data");
        auto* box = new QWidget;
        auto* bv = new QVBoxLayout(box);
        bv->setSpacing(8);
        auto* icon = new KvLabel(QString(QChar(0x26A0)), KvTheme::sans(28, 700), KvColor::red);
        icon->setAlignment(Qt::AlignHCenter);
        bv->addWidget(icon, 0, Qt::AlignHCenter);
        bv->addWidget(new KvLabel(bodyMessage_, KvTheme::sans(14, 700), KvColor::ink), 0, Qt::AlignHCenter);
        auto* detail = KvLabel::wrapping(s.aggregates.errorText(), KvTheme::sans(12, 500), KvColor::inkMuted);
        detail->setMaximumWidth(420);
        bv->addWidget(detail, 0, Qt::AlignHCenter);
        centred(box);
        return body;
    }
    // The value can be dereferenced here because loading and error have already returned.
    if (s.aggregates.valueOrNull()->empty()) {
        body_ = Body::noData;
        bodyMessage_ = QStringLiteral("No comparison data available");
        centred(new KvLabel(bodyMessage_, KvTheme::sans(14, 500), KvColor::inkMuted));
        return body;
    }
    // Added before the two-session check, so the filters stay on screen when they leave too few
    // sessions and the user can widen them again.
    filters_ = new CompareResultFilters(container_, s.compared);
    auto* filterBox = new QWidget;
    auto* fv = new QVBoxLayout(filterBox);
    fv->setContentsMargins(20, 4, 20, 0);
    fv->addWidget(filters_);
    v->addWidget(filterBox);
    if (s.compared.size() < 2) {
        body_ = Body::filteredOut;
        bodyMessage_ = CompareActivityFilterEmptyHint::text();
        v->addWidget(new CompareActivityFilterEmptyHint, 0, Qt::AlignHCenter);
        v->addStretch(1);
        return body;
    }
    body_ = Body::content;
    scroll_ = new KvScrollArea(buildContent(), Qt::Vertical);
    scroll_->setObjectName(QStringLiteral("compareContent"));
    v->addWidget(scroll_, 1);
    return body;
}

// Called only with at least two compared sessions. Identity cards, table columns and chart labels
// are all built from the same oldest-first list, so their order agrees.
QWidget* MacOSSessionComparisonPage::buildContent() {
    const ComparePageState& s = container_.read(comparePageStateProvider);
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(20);

    // Identity row.
    identityOverline_ = QStringLiteral("Comparing %1 sessions").arg(s.compared.size());
    v->addWidget(new KvOverline(identityOverline_));
    auto* cards = new QWidget;
    auto* flow = new KvFlowLayout(cards, 12, 12);
    flow->setStartAligned(true);
    // The index runs over the filtered list, so colours are given out among the compared sessions
    // only.
    for (size_t i = 0; i < s.compared.size(); ++i) {
        const SessionMetricsAggregate& a = s.compared[i];
        auto* card = new CompareSessionCard(int(i), false);
        card->setObjectName(QStringLiteral("identityCard"));
        card->setFixedWidth(280);
        auto* cv = new QVBoxLayout(card);
        cv->setContentsMargins(14, 10, 12, 10);
        cv->setSpacing(6);
        auto* chips = new QHBoxLayout;
        chips->setSpacing(6);
        if (const auto activity = compareActivity(&a)) chips->addWidget(new KvChip(*activity));
        chips->addWidget(new KvChip(playerCountLabel(a.playerCount)));
        chips->addStretch(1);
        cv->addLayout(chips);
        const QString name = compareSessionName(&a);
        identityNames_ << name;
        cv->addWidget(compareText(name, KvTheme::sans(15, 700), KvColor::ink, 2));
        if (const auto date = compareSessionDate(&a))
            cv->addWidget(compareText(formatDate(*date, DateForm::shortForm), KvTheme::sans(12, 500), KvColor::inkMuted));
        flow->addWidget(card);
    }
    v->addWidget(cards);

    // Metrics and players.
    const PlayerComparisonInputs& p = s.players;
    // Asked of the notifier at build time because the page state carries only the visible keys and
    // not whether the user chose them.
    const bool saved = container_.notifier(visibleMetricsProvider).hasUserPreference();
    // Copied because the provider's state is read-only here and the section needs the extra flag.
    PlayerComparisonInputs inputs = p;
    inputs.savedSelection = saved;
    auto* metrics = new QWidget;
    auto* mv = new QVBoxLayout(metrics);
    mv->setContentsMargins(0, 0, 0, 0);
    mv->setSpacing(10);
    mv->addWidget(new KvOverline(QStringLiteral("Oldest → newest"), KvColor::inkSubtle), 0, Qt::AlignRight);
    metricsTable_ = comparisonMetricsTable(s.compared, p.speed, p.distance, saved, p.visibleKeys);
    mv->addWidget(comparisonTableScroller(metricsTable_));
    players_ = new PlayerComparisonSection(
        inputs, playerMetricKey_,
        [this](QString key) {
            // The chosen metric is kept in the page because the section is thrown away at each
            // rebuild and gets the key back through its constructor. The rebuild is queued since
            // this callback runs inside the section it will replace.
            playerMetricKey_ = std::move(key);
            queueRebuild();
        },
        [this] { openPicker(ComparePickerMode::players); });
    auto* row = new CompareSectionsRow(compareSection(QStringLiteral("Metrics comparison"), metrics),
                                       compareSection(QStringLiteral("Player comparison"), players_));
    sections_ = row;
    v->addWidget(row);

    // Charts, growing from the values shown before.
    const bool powerPlays = saved && p.visibleKeys.contains(QStringLiteral("power_play_count"));
    std::vector<QString> labels;
    // Labels count from 1 while the list counts from 0, so the oldest session is given number 1.
    for (size_t i = 0; i < s.compared.size(); ++i) labels.push_back(shortComparisonSessionLabel(s.compared[i], int(i) + 1));
    std::vector<SessionBarChart*> charts;
    std::map<QString, std::vector<double>> shownNow;
    for (const ComparisonChartSpec& spec : comparisonChartSpecs(s.compared, powerPlays)) {
        // The values of the previous build, found by chart title, are the starting point. A chart
        // that showed 10 and 20 and now has 10, 20 and 15 is handed the old pair to start from; a
        // title not shown last time starts at its own values and so has nothing to grow.
        const auto before = chartValues_.find(spec.title);
        charts.push_back(new SessionBarChart(spec.title, spec.values, labels, before != chartValues_.end() ? before->second : spec.values));
        shownNow[spec.title] = spec.values;
    }
    // Replaces the whole map, so a chart left out of this build is forgotten and starts afresh
    // when it returns.
    chartValues_ = std::move(shownNow);
    charts_ = new ComparisonChartsGrid(std::move(charts));
    v->addWidget(compareSection(QStringLiteral("Visual comparison"), charts_));
    v->addStretch(1);
    return content;
}

// The cast of a null pointer gives null, so bodies without sections answer false.
bool MacOSSessionComparisonPage::sectionsSideBySide() const {
    auto* row = dynamic_cast<CompareSectionsRow*>(sections_);
    return row && row->sideBySide();
}

void MacOSSessionComparisonPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), t.surface);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: a bar 56 high starting
    // at 0 ends at row 55 and its line lies on row 56. Child widgets are painted over these lines.
    if (topBar_) p.fillRect(QRect(0, topBar_->geometry().bottom() + 1, width(), 1), t.line);
    if (rail_) {
        // Uses the fixed-width holder, whose geometry is in page coordinates; the rail's own
        // geometry is relative to that holder. With the holder at x = 0 and 280 wide, the line is
        // at x = 280.
        const QRect r = rail_->parentWidget()->geometry();
        p.fillRect(QRect(r.right() + 1, r.top(), 1, r.height()), t.line);
    }
}

void MacOSSessionComparisonPage::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // Repeats from a held key are swallowed, so holding Escape goes back only once and does
        // not carry on through further pages.
        if (!e->isAutoRepeat()) navigation_.backOr(paths::sessions());
        return;
    }
    KvWidget::keyPressEvent(e);
}

} // namespace kv
