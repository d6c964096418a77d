/*
 * Shows one player's record on the desktop, first resolving it from an id when that is all the
 * caller has. The wrapper at the end listens to the player provider and swaps its content between
 * loading, error, not found and the record page. The record page holds its data in input_ and
 * builds from it a profile panel and four tabs, each tab on its first visit; a new record goes
 * into input_ and rebuildShown makes the visible parts again. Analytics inside the tabs sit in
 * blocks that listen to their own providers and redraw without the page. Edit and team dialogs run
 * as coroutines, after which the page subscribes to the player record and follows it.
 */
#include "app/pages/players/record/macos_player_details_page.h"
#include "app/providers/display_preferences.h"

#include "app/pages/players/player_load_overview.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/brutalist_back_button.h"
#include "app/components/kv_back_link.h"
#include "app/components/kv_button.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_two_column.h"
#include "app/config/route_paths.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/models/team_model.h"
#include "app/pages/players/desktop/edit_player_dialog.h"
#include "app/pages/players/desktop/manage_player_teams_dialog.h"
#include "app/pages/players/player_performance_trends.h"
#include "app/pages/players/player_session_history.h"
#include "app/pages/players/player_summary_cards.h"
#include "app/pages/players/record/player_record_sections.h"
#include "app/pages/sessions/desktop/components/session_row_menu.h"
#include "app/providers/player_performance/player_performance_provider.h"
#include "app/providers/players/player_record.h"
#include "app/providers/players_provider.h"
#include "app/providers/session_data/player_analytics_providers.h"
#include "app/providers/teams/manage_player_teams_provider.h"
#include "app/providers/teams/teams_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {

namespace {

// The order here is the order of the strip, of the keyboard focus chain and of the pages in
// stack_. A tab's stack index is found by its position in this array, so LOAD is page 1, and the
// pages must be added in the same order.
constexpr _DetailTab kDetailTabs[] = {_DetailTab::overview, _DetailTab::load, _DetailTab::history, _DetailTab::profile};

// Shared by the size hint and the painter of recordTab, so the measured width fits the text that
// is drawn.
TextStyle recordTabStyle() { return KvTheme::monoStyle({.fontSize = 11, .fontWeight = 800, .letterSpacing = 1.3}); }

// A tab of the strip: filled with the accent while selected, else outlined with a muted label.
KvTileButton* recordTab(const QString& label, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setObjectName(QStringLiteral("tab_") + label);
    b->setAccessibleName(label);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Text width rounded up plus 32 pixels, at a height of 34: a label 60.2 wide gives 61 + 32 =
    // 93. The same value serves as minimum, and the fixed size policy keeps the layout from
    // stretching the tab.
    const auto hint = [label](const KvTileButton&) { return QSize(int(std::ceil(KvText::measure(recordTabStyle(), label).width())) + 32, 34); };
    b->setSizeHint(hint);
    b->setMinimumSizeHint(hint);
    // The painter takes the label by value because it runs long after this function has returned.
    // Selection, hover and focus are read from the button at each paint, so they need no copy
    // here.
    b->setPainter([label](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        // Half a pixel inwards on each side puts the outline on pixel centres and keeps it inside
        // the widget.
        const QRectF r = QRectF(b.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor fill = b.isSelected() ? t.accent : (b.hovered() ? mixColor(t.background, t.ink, 0.05) : t.background);
        KvPaint::box(p, r, 6, fill, b.isSelected() ? t.accent : t.lineStrong);
        TextStyle s = recordTabStyle();
        // The text colour depends on the fill chosen above: the accent's own contrast colour while
        // selected, otherwise the muted ink adjusted to be readable on the plain or hovered
        // background.
        s.color = b.isSelected() ? t.onFill(t.accent) : t.readable(t.inkMuted, fill);
        KvText::draw(p, QRectF(b.rect()), s, label, {.alignment = Qt::AlignCenter, .textScale = b.textScale()});
        if (b.keyboardFocused()) KvPaint::focusRing(p, r.adjusted(1, 1, -1, -1), 6, t.ink);
    });
    return b;
}

KvLabel* recordMessage(const QString& text, QWidget* parent) {
    auto* l = new KvLabel(text, KvTheme::sansStyle({.fontSize = 14}), KvColor::inkMuted, parent);
    l->setReadableOn(KvColor::background);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Default for dialogs_.editPlayer. The parameters are taken by value because the coroutine keeps
// them in its frame across the wait; references could dangle by then.
QCoro::Task<void> recordEditDefault(QPointer<QWidget> context, PlayerRecordInput input, std::optional<QString> teamId,
                                    std::optional<QString> sport) {
    if (!context) co_return;
    EditPlayerInput edit;
    edit.player = input.player;
    edit.membership = input.teamPlayer;
    edit.teamId = teamId;
    edit.sport = sport;
    co_await EditPlayerDialog::show(context.data(), std::move(edit));
}

// Default for dialogs_.manageTeams; like the edit default it does nothing when the parent widget
// is already gone.
QCoro::Task<void> recordTeamsDefault(QPointer<QWidget> context, QString playerId) {
    if (!context) co_return;
    co_await ManagePlayerTeamsDialog::show(context.data(), std::move(playerId));
}

} // namespace

// The label doubles as part of the object names tab_, body_ and unvisited_, so changing a text
// here also changes the names by which those widgets are found.
QString detailTabLabel(_DetailTab tab) {
    switch (tab) {
    case _DetailTab::overview: return QStringLiteral("OVERVIEW");
    case _DetailTab::load: return QStringLiteral("LOAD");
    case _DetailTab::history: return QStringLiteral("HISTORY");
    case _DetailTab::profile: return QStringLiteral("PROFILE");
    }
    // Reached for a value outside the enumerators; the result is then an empty string.
    return {};
}

// ---- analytics block ------------------------------------------------------------------------

RecordAnalyticsBlock::RecordAnalyticsBlock(ProviderContainer& container, QString playerId, Builder builder, QWidget* parent)
    : KvWidget(parent), container_(container), playerId_(std::move(playerId)), builder_(std::move(builder)) {
    setObjectName(QStringLiteral("RecordAnalyticsBlock"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);
    // One handler for both sources: new performance data and a change of the chosen level lead to
    // the same decision in refresh(). The direct call below builds the first content, so the block
    // is never left empty after construction.
    auto again = [this](const auto&) { refresh(); };
    watches_.push_back(container_.listen(playerPerformanceProvider(playerId_), again));
    watches_.push_back(container_.listen(playerAnalyticsUIProvider, again));
    refresh();
}

// The listeners capture this, so they are closed before the members they use go away.
RecordAnalyticsBlock::~RecordAnalyticsBlock() {
    for (auto& w : watches_) w.close();
}

// Picks one of five states and rebuilds the content when the state changed. In the blocks state it
// also compares the toString() texts of the old and new performance, so a recompute with the same
// result leaves the widgets alone. The comparison sees just what toString() prints: a new field
// that affects the blocks has to appear there too, or its change will not show.
void RecordAnalyticsBlock::refresh() {
    const AsyncValue<PlayerPerformance>& state = container_.read(playerPerformanceProvider(playerId_));
    // Tells the two empty cases apart. With sessionCount 0 and a category set, the filter may be
    // the cause and the button to lift it is offered; with no category set, the import hint
    // appears instead.
    const bool levelChosen = container_.read(playerAnalyticsUIProvider).playingCategory.has_value();
    const PlayerPerformance* performance = state.valueOrNull();
    Shows next;
    // A value is looked at before error and loading, so a result that is still held during a
    // reload or after a failure goes on being shown.
    if (performance) next = performance->sessionCount > 0 ? Shows::blocks : (levelChosen ? Shows::noSessionsAtLevel : Shows::noSessions);
    else next = state.hasError() ? Shows::error : Shows::loading;
    // The last result stays while the holder recomputes.
    if (next == shows_ && content_ && (next != Shows::blocks || (shownPerformance_ && performance &&
                                                                  shownPerformance_->toString() == performance->toString())))
        return;
    shows_ = next;
    // Copied, since the pointer refers to the provider's state and the copy is needed for the
    // comparison at the next refresh.
    shownPerformance_ = performance ? std::optional<PlayerPerformance>(*performance) : std::nullopt;
    messages_.clear();
    // The button is a child of the old content, so the pointer must not outlive it.
    showAll_ = nullptr;
    // Deferred deletion matters here: a tap on SHOW ALL LEVELS changes the level provider, whose
    // listener can call refresh() while that button's signal is still being delivered.
    if (content_) content_->deleteLater();
    content_ = new QWidget(this);
    auto* v = new QVBoxLayout(content_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);
    switch (shows_) {
    case Shows::loading: {
        auto* spinner = new KvSpinner(24, 2.5, content_);
        v->addWidget(spinner, 0, Qt::AlignHCenter);
        break;
    }
    case Shows::error: messages_ << QStringLiteral("Could not load analytics"); break;
    case Shows::noSessions:
        messages_ << QStringLiteral("No session data yet.") << QStringLiteral("Import a CSV or sync pods to see analytics.");
        break;
    case Shows::noSessionsAtLevel: messages_ << QStringLiteral("No sessions at this level."); break;
    case Shows::blocks:
        // The dereference holds because the blocks state is chosen above just when performance is
        // not null. The builder gets content_ as parent, so its widgets are dropped together with
        // the content at the next rebuild.
        for (QWidget* w : builder_(playerId_, *performance, content_)) v->addWidget(w);
        break;
    }
    for (const QString& m : messages_) v->addWidget(recordMessage(m, content_));
    if (shows_ == Shows::noSessionsAtLevel) {
        auto* button = new KvButton(QStringLiteral("SHOW ALL LEVELS"), KvButtonVariant::ghost, {}, content_);
        button->setObjectName(QStringLiteral("showAllLevels"));
        ProviderContainer* c = &container_;
        // Clearing the category does not touch this block directly; the listener on
        // playerAnalyticsUIProvider brings the change back through refresh().
        connect(button, &KvButtonBase::tapped, this, [c] { c->notifier(playerAnalyticsUIProvider).setPlayingCategory(std::nullopt); });
        v->addWidget(button, 0, Qt::AlignHCenter);
        showAll_ = button;
    }
    layout()->addWidget(content_);
}

// ---- record page ----------------------------------------------------------------------------

MacOSPlayerDetailsPage::MacOSPlayerDetailsPage(ProviderContainer& container, PlayerRecordInput input, KvNavigator& navigation,
                                               QWidget* parent)
    : KvWidget(parent), container_(container), input_(std::move(input)), navigation_(navigation) {
    setObjectName(QStringLiteral("MacOSPlayerDetailsPage"));
    // Lets the page take keyboard focus, which it needs for F5, Escape and Alt+Left to reach
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    // The dialogs are called through these two entries and not directly, so they can be replaced
    // without changing the coroutines that await them.
    dialogs_.editPlayer = &recordEditDefault;
    dialogs_.manageTeams = &recordTeamsDefault;
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // Toolbar.
    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("MacOSPlayerDetailsToolbar"));
    toolbar->setFixedHeight(56);
    auto* tb = new QHBoxLayout(toolbar);
    tb->setContentsMargins(16, 8, 16, 8);
    tb->setSpacing(12);
    auto* back = new KvBackLink(QStringLiteral("PLAYERS"), toolbar);
    back->setObjectName(QStringLiteral("playersBack"));
    connect(back, &KvButtonBase::tapped, this, [this] { navigation_.backOr(paths::players()); });
    back_ = back;
    tb->addWidget(back);
    auto* divider = new QWidget(toolbar);
    divider->setObjectName(QStringLiteral("toolbarDivider"));
    divider->setFixedSize(1, 24);
    tb->addWidget(divider);
    name_ = new KvLabel(input_.player.displayName().toUpper(), KvTheme::sansStyle({.fontSize = 16, .fontWeight = 800}), KvColor::ink, toolbar);
    name_->setObjectName(QStringLiteral("recordName"));
    name_->setReadableOn(KvColor::background);
    name_->setEllipsis(true);
    // With the width hint ignored, a long name cannot push the toolbar wider; the label takes what
    // the buttons leave over and is shortened with an ellipsis.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    tb->addWidget(name_, 1);
    auto* teams = KvButton::secondary(QStringLiteral("TEAMS"), KvIcon::material(MaterialIcons::groups), true, toolbar);
    teams->setObjectName(QStringLiteral("recordTeams"));
    connect(teams, &KvButtonBase::tapped, this, [this] { spawn(_openManageTeams(), "MacOSPlayerDetailsPage.teams"); });
    teams_ = teams;
    tb->addWidget(teams);
    auto* edit = KvButton::secondary(QStringLiteral("EDIT"), DesktopIcons::edit(), true, toolbar);
    edit->setObjectName(QStringLiteral("recordEdit"));
    connect(edit, &KvButtonBase::tapped, this, [this] { spawn(_openEditPlayer(), "MacOSPlayerDetailsPage.edit"); });
    edit_ = edit;
    tb->addWidget(edit);
    auto* more = new KvIconButton(KvIcon::material(0xe5d4), QStringLiteral("More actions"), 20, KvColor::ink, toolbar);
    more->setObjectName(QStringLiteral("recordMore"));
    connect(more, &KvIconButton::tapped, this, [this] { openMoreMenu(); });
    more_ = more;
    tb->addWidget(more);
    v->addWidget(toolbar);

    // The panel, a border line and the tab column.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Stored as a plain QWidget pointer but created as a QScrollArea. The cast here and the one in
    // rebuildShown() rely on that, so the type must change in all three places together.
    panelHost_ = new QScrollArea(this);
    auto* scroll = static_cast<QScrollArea*>(panelHost_);
    scroll->setObjectName(QStringLiteral("profilePanelScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(320);
    row->addWidget(panelHost_);
    auto* border = new QWidget(this);
    border->setObjectName(QStringLiteral("panelBorder"));
    border->setFixedWidth(1);
    row->addWidget(border);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(24, 16, 24, 0);
    column->setSpacing(16);
    auto* strip = new QHBoxLayout;
    strip->setSpacing(8);
    for (_DetailTab tab : kDetailTabs) {
        auto* button = recordTab(detailTabLabel(tab), this);
        // The tab is captured by value, since the loop variable is gone by the time of a tap.
        connect(button, &KvButtonBase::tapped, this, [this, tab] { _selectTab(tab); });
        tabButtons_[tab] = button;
        strip->addWidget(button);
    }
    strip->addStretch(1);
    // The link needs an id for its route, so a player without one gets no link. Its handler
    // dereferences the id at tap time, which means a later record put into input_ has to carry an
    // id as well.
    if (input_.player.id) {
        auto* link = recordTab(QStringLiteral("FULL PERFORMANCE →"), this);
        link->setObjectName(QStringLiteral("fullPerformance"));
        connect(link, &KvButtonBase::tapped, this, [this] { navigation_.push(paths::playerPerformance(*input_.player.id)); });
        fullPerformance_ = link;
        strip->addWidget(link);
    }
    column->addLayout(strip);
    stack_ = new QStackedWidget(this);
    // Empty pages fill the stack so that index and tab position agree from the start. The real
    // body replaces its placeholder on the first visit, and an unvisited tab costs no analytics
    // work.
    for (_DetailTab tab : kDetailTabs) {
        auto* placeholder = new QWidget(stack_);
        placeholder->setObjectName(QStringLiteral("unvisited_") + detailTabLabel(tab));
        stack_->addWidget(placeholder);
    }
    column->addWidget(stack_, 1);
    row->addLayout(column, 1);
    v->addLayout(row, 1);

    // Chains the focus order: back, TEAMS, EDIT, more, the four tabs, then the performance link if
    // there is one. Each call links a pair, so previous has to move along with every step.
    QWidget* previous = back_;
    for (QWidget* w : {teams_, edit_, more_}) {
        setTabOrder(previous, w);
        previous = w;
    }
    for (_DetailTab tab : kDetailTabs) {
        setTabOrder(previous, tabButtons_[tab]);
        previous = tabButtons_[tab];
    }
    if (fullPerformance_) setTabOrder(previous, fullPerformance_);
    // Comes last because it uses the name label, the panel's scroll area, the stack and the tab
    // buttons created above.
    rebuildShown();
}

MacOSPlayerDetailsPage::~MacOSPlayerDetailsPage() {
    for (auto& w : watches_) w.close();
    if (menu_) menu_->close();
}

// Null until the tab has been built; callers use this to tell a placeholder from a real body.
QWidget* MacOSPlayerDetailsPage::tabBody(_DetailTab tab) const {
    auto it = bodies_.find(tab);
    return it == bodies_.end() ? nullptr : it->second;
}

// Relies on the constructor having made a button for each enumerator; at() throws for a tab that
// has none.
QWidget* MacOSPlayerDetailsPage::tabButton(_DetailTab tab) const { return tabButtons_.at(tab); }
QString MacOSPlayerDetailsPage::headerName() const { return name_->text(); }

void MacOSPlayerDetailsPage::styleTabs() {
    for (auto& [tab, button] : tabButtons_) static_cast<KvTileButton*>(button)->setSelected(tab == selected_);
}

// Switches to a tab and builds its body on the first visit. Later visits reuse the body, so its
// scroll position and loaded content survive a switch.
void MacOSPlayerDetailsPage::_selectTab(_DetailTab tab) {
    if (tab == selected_) return;
    selected_ = tab;
    visited_.insert(tab);
    if (!tabBody(tab)) {
        QWidget* body = buildTab(tab);
        const int at = int(std::find(std::begin(kDetailTabs), std::end(kDetailTabs), tab) - std::begin(kDetailTabs));
        QWidget* placeholder = stack_->widget(at);
        // Inserting before removing keeps the other indexes right. For LOAD at 1, the body goes to
        // 1, the placeholder moves to 2 and HISTORY to 3; taking the placeholder out returns
        // HISTORY to 2.
        stack_->insertWidget(at, body);
        stack_->removeWidget(placeholder);
        // removeWidget() takes the page out of the stack without deleting it, so that is done
        // here.
        placeholder->deleteLater();
        bodies_[tab] = body;
    }
    stack_->setCurrentWidget(bodies_[tab]);
    styleTabs();
}

// A key that was never toggled counts as expanded.
bool MacOSPlayerDetailsPage::_isSectionCollapsed(const QString& key) const {
    auto it = collapsed_.find(key);
    return it != collapsed_.end() && it->second;
}

// Flips the stored flag and passes it to the matching sections in the tabs built so far. A tab
// built later, or rebuilt for another record, gets the flag from collapsed_ in buildTab(), so the
// choice carries over. The keys stats, team and info must match those given to toggle there.
void MacOSPlayerDetailsPage::_toggleSection(const QString& key) {
    const bool collapsed = !_isSectionCollapsed(key);
    collapsed_[key] = collapsed;
    for (auto& [tab, body] : bodies_) {
        (void)tab;
        if (key == QLatin1String("stats"))
            for (auto* s : body->findChildren<MacOSPlayerStatsSection*>()) s->setCollapsed(collapsed);
        if (key == QLatin1String("team"))
            for (auto* s : body->findChildren<MacOSPlayerTeamSection*>()) s->setCollapsed(collapsed);
        if (key == QLatin1String("info"))
            for (auto* s : body->findChildren<MacOSPlayerInfoSection*>()) s->setCollapsed(collapsed);
    }
}

// The team id given with the input wins over the one in the membership. An empty result is normal
// for a player opened without a team, and callers must handle it.
std::optional<QString> MacOSPlayerDetailsPage::pageTeamId() const {
    if (input_.teamId) return input_.teamId;
    if (input_.teamPlayer && input_.teamPlayer->team_id) return input_.teamPlayer->team_id;
    return std::nullopt;
}

// The sport of the membership's team comes first; the player's preferred sport stands in when any
// link of that chain is absent, and may itself be empty.
std::optional<QString> MacOSPlayerDetailsPage::pageSport() const {
    if (input_.teamPlayer && input_.teamPlayer->team && input_.teamPlayer->team->sport) return input_.teamPlayer->team->sport;
    return input_.player.preferred_sport;
}

// Returns a new scroll area without a parent; the caller has to insert it into stack_, which then
// owns it. Everything is read from input_ and collapsed_ at the time of the call, so a change to
// either record or membership needs a rebuild to show.
QWidget* MacOSPlayerDetailsPage::buildTab(_DetailTab tab) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("body_") + detailTabLabel(tab));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that is always there keeps the content width the same for short and long tabs;
    // the right margin of 12 keeps the content clear of it.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("tabContent"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 12, 24);
    v->setSpacing(16);
    const PlayerModel& p = input_.player;
    // Works for each section class that has a toggleRequested signal, as the signal is looked up
    // on the deduced type. It returns the section, so it can wrap the constructor call in place.
    auto toggle = [this](auto* section, const char* key) {
        connect(section, &std::remove_pointer_t<decltype(section)>::toggleRequested, this, [this, key] { _toggleSection(QString::fromLatin1(key)); });
        return section;
    };
    // Adds nothing for a player without an id, since the providers are keyed by it. The helper
    // itself captures by reference and is used within this call, but the builder is moved into the
    // block and runs on later refreshes, so builders must hold their own copies.
    auto analytics = [&](RecordAnalyticsBlock::Builder builder) {
        if (p.id) v->addWidget(new RecordAnalyticsBlock(container_, *p.id, std::move(builder), content));
    };
    const QString name = p.displayName();
    switch (tab) {
    case _DetailTab::overview: {
        auto* stats = toggle(new MacOSPlayerStatsSection(container_, p, _isSectionCollapsed(QStringLiteral("stats"))), "stats");
        if (p.id) v->addWidget(new KvTwoColumn(new PlayerComparisonCard(container_, *p.id), stats, 800, 16, content));
        else v->addWidget(stats);
        analytics([unit = container_.read(distanceUnitProvider)](const QString&, const PlayerPerformance& perf, QWidget* parent) {
            return QList<QWidget*>{new PlayerPerformanceTrends(perf, unit, parent)};
        });
        break;
    }
    case _DetailTab::load:
        analytics([c = &container_, name](const QString& id, const PlayerPerformance& perf, QWidget* parent) {
            return QList<QWidget*>{new PlayerLoadOverview(*c, id, name, perf, parent)};
        });
        break;
    case _DetailTab::history: {
        ProviderContainer* c = &container_;
        // The builder keeps pointers to the container and the navigator, both of which have to
        // outlive the page, and so does not need the page itself.
        KvNavigator* navigation = &navigation_;
        const std::function<void(const QString&)> open = [navigation](const QString& location) { navigation->push(location); };
        analytics([c, open](const QString& id, const PlayerPerformance& perf, QWidget* parent) {
            auto* history = new PlayerSessionHistory(*c, id, perf, parent);
            // With history as the context object, the connection ends when the block replaces that
            // widget.
            QObject::connect(history, &PlayerSessionHistory::sessionOpened, history, open);
            return QList<QWidget*>{new PlayerPersonalBests(*c, id, parent), history};
        });
        break;
    }
    case _DetailTab::profile: {
        auto* team = toggle(new MacOSPlayerTeamSection(p, input_.teamPlayer, input_.memberships, _isSectionCollapsed(QStringLiteral("team")), content),
                            "team");
        connect(team, &MacOSPlayerTeamSection::teamOpened, this, [this](const QString& teamId) { navigation_.push(paths::teamDetails(teamId)); });
        v->addWidget(team);
        v->addWidget(toggle(new MacOSPlayerInfoSection(p, _isSectionCollapsed(QStringLiteral("info")), content), "info"));
        break;
    }
    }
    // Takes up the spare height, so short content stays at the top of the viewport.
    v->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

// The panel and every built tab again, for another record; the tab and flags stay.
void MacOSPlayerDetailsPage::rebuildShown() {
    name_->setText(input_.player.displayName().toUpper());
    auto* scroll = static_cast<QScrollArea*>(panelHost_);
    panel_ = new MacOSPlayerProfilePanel(container_, input_.player, input_.teamPlayer);
    // Taking the old panel out first allows a deferred delete; setWidget() on its own would
    // destroy it at once, even if one of its own signals had led here.
    if (QWidget* old = scroll->takeWidget()) old->deleteLater();
    scroll->setWidget(panel_);
    for (_DetailTab tab : kDetailTabs) {
        // Unvisited tabs keep their placeholder and will read the new record when they are first
        // opened.
        if (!visited_.count(tab)) continue;
        QWidget* body = buildTab(tab);
        const int at = int(std::find(std::begin(kDetailTabs), std::end(kDetailTabs), tab) - std::begin(kDetailTabs));
        QWidget* old = stack_->widget(at);
        stack_->insertWidget(at, body);
        stack_->removeWidget(old);
        old->deleteLater();
        bodies_[tab] = body;
    }
    // Swapping out the current page makes the stack pick another one, so the selected tab is set
    // again. This needs selected_ to be in visited_: otherwise bodies_ would have no entry for it
    // and yield a null page.
    stack_->setCurrentWidget(bodies_[selected_]);
    styleTabs();
}

// Replaces the player and rebuilds the page; the team id and the membership it was opened with
// stay as they are.
void MacOSPlayerDetailsPage::showRecord(const PlayerModel& player) {
    input_.player = player;
    // The memberships as the reloaded roster gives them, also when the page was opened without
    // them (by id, e.g. after ADD PLAYER); a player no longer on the roster has none left.
    if (player.id)
        if (const auto* roster = container_.read(coachPlayersProvider).valueOrNull()) {
            // Runs just when a roster value is held; without one the memberships stay untouched.
            // For a player missing from the roster, an existing list is emptied and an absent one
            // stays absent, so the two cases remain distinct for the team section.
            const auto item = std::find_if(roster->begin(), roster->end(),
                                           [&](const CoachPlayerListItem& i) { return i.player.id == player.id; });
            if (item != roster->end()) input_.memberships = item->memberships;
            else if (input_.memberships) input_.memberships->clear();
        }
    rebuildShown();
}

// After a dialog (whose follow-up reloads the roster): the page shows the record the roster then gives.
void MacOSPlayerDetailsPage::followRoster() {
    // A player without an id has no provider to listen to. The flag below keeps it to one
    // subscription however many dialogs are opened; without it each further dialog would add
    // another rebuild per change.
    if (!input_.player.id) return;
    if (following_) return;
    following_ = true;
    const QString id = *input_.player.id;
    watches_.push_back(container_.listen(playerByIdProvider(id), [this](const AsyncValue<std::optional<PlayerModel>>& state) {
        // While the record reloads or after a failure, the page keeps what it shows.
        if (state.isLoading() || state.hasError()) return;
        // Two levels are checked: the pointer for a value having arrived, and the optional inside
        // it for a player having been found. A missing player leaves the last record on screen.
        if (const std::optional<PlayerModel>* record = state.valueOrNull(); record && *record) showRecord(**record);
    }));
}

QCoro::Task<void> MacOSPlayerDetailsPage::_onRefresh() {
    const std::optional<QString> teamId = pageTeamId();
    // The refresh works on a team, so without a team id F5 does nothing.
    if (!teamId) co_return;
    co_await refreshPlayerRecordTeam(&container_, *teamId);
}

// Waits for the edit dialog, then reports the edit and starts following the record. The dialog
// task returns no result, so the follow-up also runs when nothing was saved.
QCoro::Task<void> MacOSPlayerDetailsPage::_openEditPlayer() {
    QPointer<MacOSPlayerDetailsPage> self(this);
    const std::optional<QString> teamId = pageTeamId();
    const std::optional<QString> sport = pageSport();
    co_await dialogs_.editPlayer(QPointer<QWidget>(this), input_, teamId, sport);
    // The page can be destroyed or left while the dialog is open. After the wait, members are
    // reached through self and not through this, and a page that is gone or hidden does no
    // follow-up.
    if (!self || !self->isVisible()) co_return;
    playerRecordEdited(self->container_, self->input_.player.id, self->pageTeamId());
    self->followRoster();
}

QCoro::Task<void> MacOSPlayerDetailsPage::_openManageTeams() {
    if (!input_.player.id) co_return;
    QPointer<MacOSPlayerDetailsPage> self(this);
    // Copied before the wait so that the follow-up names the player the dialog was opened for.
    const QString playerId = *input_.player.id;
    co_await dialogs_.manageTeams(QPointer<QWidget>(this), playerId);
    if (!self || !self->isVisible()) co_return;
    playerRecordTeamsChanged(self->container_, playerId, self->pageTeamId());
    self->followRoster();
}

// Closes a menu that is still open before making a new one, so at most one is up, and returns the
// new menu.
SessionRowMenu* MacOSPlayerDetailsPage::openMoreMenu() {
    if (menu_) menu_->close();
    std::vector<SessionRowMenu::Entry> entries{{QStringLiteral("view_sessions"), QStringLiteral("VIEW SESSIONS"), DesktopIcons::listBullet()},
                                               {QStringLiteral("view_analytics"), QStringLiteral("VIEW ANALYTICS"), DesktopIcons::chart()}};
    if (!input_.player.id) {
        // Index 1 is VIEW ANALYTICS in the list above; reordering the entries means changing it
        // here too. The handler checks the id once more before it pushes the route.
        entries[1].enabled = false;
        entries[1].tooltip = QStringLiteral("This player has no record to analyse yet");
    }
    QPointer<MacOSPlayerDetailsPage> self(this);
    // The menu can report a choice after the page is gone, so the callback holds a guarded
    // pointer.
    auto* menu = new SessionRowMenu(std::move(entries), [self](const QString& value) {
        if (!self) return;
        if (value == QLatin1String("view_sessions")) self->_selectTab(_DetailTab::history);
        else if (value == QLatin1String("view_analytics") && self->input_.player.id)
            self->navigation_.push(paths::playerPerformance(*self->input_.player.id));
    }, this);
    menu->setObjectName(QStringLiteral("recordMoreMenu"));
    menu_ = menu;
    // Aligns the right edges of menu and button, 4 pixels below it. With a button 40 wide and a
    // menu 200 wide, the offset is 40 - 200 = -160 from the button's left edge.
    menu->popupAt(more_->mapToGlobal(QPoint(more_->width() - int(menu->sizeHint().width()), more_->height() + 4)));
    return menu;
}

// Draws the background and the thin lines for the whole page. The divider and border widgets
// merely reserve space in the layouts and paint nothing themselves, so their geometry is looked up
// here by object name.
void MacOSPlayerDetailsPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), t.background);
    // The toolbar is 56 high, covering rows 0 to 55, so this is its last row. A new toolbar height
    // has to be matched here.
    p.fillRect(QRect(0, 55, width(), 1), t.line);
    if (auto* border = findChild<QWidget*>(QStringLiteral("panelBorder"))) p.fillRect(border->geometry(), t.line);
    // The divider's geometry is relative to the toolbar; adding the toolbar's position turns it
    // into page coordinates. The panel border is a direct child and needs no shift.
    if (auto* divider = findChild<QWidget*>(QStringLiteral("toolbarDivider"))) p.fillRect(divider->geometry().translated(divider->parentWidget()->pos()), t.lineStrong);
}

void MacOSPlayerDetailsPage::keyPressEvent(QKeyEvent* e) {
    // The desktop's pull to refresh.
    if (e->key() == Qt::Key_F5) {
        spawn(_onRefresh(), "MacOSPlayerDetailsPage.refresh");
        return;
    }
    // Left counts as back just together with Alt; without it the key goes on to the base class.
    if (e->key() == Qt::Key_Escape || (e->key() == Qt::Key_Left && (e->modifiers() & Qt::AltModifier))) {
        navigation_.backOr(paths::players());
        return;
    }
    KvWidget::keyPressEvent(e);
}

// ---- loader page ----------------------------------------------------------------------------

PlayerDetailsPageWrapper::PlayerDetailsPageWrapper(ProviderContainer& container, QString playerId, std::optional<TeamPlayerModel> teamPlayer,
                                                   KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), playerId_(std::move(playerId)), teamPlayer_(std::move(teamPlayer)),
      navigation_(navigation) {
    setObjectName(QStringLiteral("PlayerDetailsPageWrapper"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // The listener covers later changes, and the direct call after it builds the first view.
    watches_.push_back(container_.listen(playerByIdProvider(playerId_), [this](const auto&) { refresh(); }));
    refresh();
}

PlayerDetailsPageWrapper::~PlayerDetailsPageWrapper() {
    for (auto& w : watches_) w.close();
}

// Swaps the single child of the layout. The old one is deleted later and not at once, because the
// swap can be started by a button inside it, such as Retry.
void PlayerDetailsPageWrapper::setContent(QWidget* w) {
    if (content_) content_->deleteLater();
    content_ = w;
    layout()->addWidget(w);
}

// Maps the provider's state to a view. Loading, error and not found are left standing when the
// state is unchanged, while a record always gets a new page, since its data may differ.
void PlayerDetailsPageWrapper::refresh() {
    const AsyncValue<std::optional<PlayerModel>>& state = container_.read(playerByIdProvider(playerId_));
    Shows next;
    // During a retry the error view stays up and does not flash to the loading view: with
    // retrying_ set and the error shown, a loading state falls through to one of the next two
    // branches, both of which give error.
    if (state.isLoading() && !(retrying_ && shows_ == Shows::error)) next = Shows::loading;
    else if (state.hasError()) next = Shows::error;
    else if (state.isLoading()) next = Shows::error;
    else next = state.valueOrNull() && *state.valueOrNull() ? Shows::record : Shows::notFound;
    if (next == shows_ && content_ && next != Shows::record) return;
    if (next != Shows::error || !state.isLoading()) retrying_ = false;
    shows_ = next;
    // Both pointers refer to widgets in the content that is about to be replaced.
    page_ = nullptr;
    action_ = nullptr;
    if (next == Shows::record) {
        title_.clear();
        PlayerRecordInput input;
        // The first star follows the pointer to the value, the second opens the optional. Both
        // were checked when next was set to record.
        input.player = **state.valueOrNull();
        input.teamPlayer = teamPlayer_;
        // Without a membership of its own (opened by id, e.g. after ADD PLAYER) the page lists
        // the memberships the roster behind the record gives.
        if (!teamPlayer_ && input.player.id)
            if (const auto* roster = container_.read(coachPlayersProvider).valueOrNull())
                for (const CoachPlayerListItem& item : *roster)
                    if (item.player.id == input.player.id) input.memberships = item.memberships;
        page_ = new MacOSPlayerDetailsPage(container_, std::move(input), navigation_, this);
        setContent(page_);
        return;
    }
    auto* w = new QWidget(this);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    title_ = next == Shows::loading ? QStringLiteral("Loading Player...") : next == Shows::error ? QStringLiteral("Error") : QStringLiteral("Player Not Found");
    auto* titleLabel = new KvLabel(title_, KvTheme::sansStyle({.fontSize = 17, .fontWeight = 700}), KvColor::ink, w);
    titleLabel->setReadableOn(KvColor::surface);
    AdaptiveAppBar::Options bar;
    bar.title = titleLabel;
    // The way back while the record loads or when it cannot be shown.
    auto* back = new BrutalistBackButton(w);
    back->setObjectName(QStringLiteral("pageBack"));
    back->setAccessibleName(QStringLiteral("Back"));
    connect(back, &BrutalistBackButton::tapped, this, [this] { navigation_.backOr(paths::players()); });
    bar.leading = back;
    // The bar gets its own back button as leading widget, so the built-in one is switched off to
    // avoid showing two.
    bar.showBackButton = false;
    v->addWidget(new AdaptiveAppBar(bar, w));
    v->addStretch(1);
    if (next == Shows::loading) {
        v->addWidget(new KvSpinner(28, 2.5, w), 0, Qt::AlignHCenter);
    } else {
        const bool error = next == Shows::error;
        auto* icon = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 13}), KvColor::red, w);
        icon->setObjectName(QStringLiteral("loaderIcon"));
        auto* glyph = new KvIconButton(KvIcon::material(error ? MaterialIcons::error : 0xe7ff), error ? QStringLiteral("Error") : QStringLiteral("Not found"),
                                       48, KvColor::red, w);
        // The icon button serves as a picture here, so it is made inactive and kept out of the
        // focus order.
        glyph->setActive(false);
        glyph->setFocusPolicy(Qt::NoFocus);
        v->addWidget(glyph, 0, Qt::AlignHCenter);
        delete icon;
        auto* text = new KvLabel(error ? QStringLiteral("Error loading player") : QStringLiteral("Player not found"),
                                 KvTheme::sansStyle({.fontSize = error ? 20.0 : 16.0, .fontWeight = 700}), KvColor::ink, w);
        text->setReadableOn(KvColor::background);
        text->setAlignment(Qt::AlignHCenter);
        v->addWidget(text);
        auto* button = KvButton::textButton(error ? QStringLiteral("Retry") : QStringLiteral("Go to Players"), true, w);
        button->setObjectName(QStringLiteral("loaderAction"));
        if (error)
            connect(button, &KvButtonBase::tapped, this, [this] {
                // Set before the reload, because the reload can change the provider and bring
                // refresh() here straight away; with the flag still false the error view would
                // give way to the loading view.
                retrying_ = true;
                reloadPlayerRecord(container_, playerId_);
            });
        else connect(button, &KvButtonBase::tapped, this, [this] { navigation_.go(paths::players()); });
        action_ = button;
        v->addWidget(button, 0, Qt::AlignHCenter);
    }
    v->addStretch(1);
    setContent(w);
}

void PlayerDetailsPageWrapper::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

} // namespace kv
