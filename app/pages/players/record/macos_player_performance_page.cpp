/*
 * Builds the performance page of one player. Toolbar, body and status bar are made once in the
 * constructor, and afterwards only the content of the body is replaced. A change in the player or
 * performance provider goes through queueRebuild() to rebuild(), which reads both states afresh,
 * picks one of loading, error, not found, empty or data, and swaps the content. For data,
 * buildColumns() makes the sidebar, main content and Context panel, and applyColumns() shows,
 * hides and sizes them by window and body width. _refreshData() touches no widget itself: new
 * states reach the page through the same watches.
 */
#include "app/pages/players/record/macos_player_performance_page.h"

#include "app/config/route_paths.h"
#include "app/components/kv_card_frame.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/components/kv_status_view.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/players/player_last_session_card.h"
#include "app/pages/players/player_performance_trends.h"
#include "app/pages/players/player_session_history.h"
#include "app/pages/players/player_summary_cards.h"
#include "app/pages/players/player_load_overview.h"
#include "app/pages/players/record/player_record_sections.h"
#include "app/pages/players/record/sidebar_resize_handle.h"
#include "app/providers/display_preferences.h"
#include "app/providers/player_performance/player_cohort_comparison_provider.h"
#include "app/providers/player_performance/player_performance_provider.h"
#include "app/providers/player_performance/player_sessions_provider.h"
#include "app/providers/player_performance/player_stats_provider.h"
#include "app/providers/player_performance/player_team_comparison_provider.h"
#include "app/providers/players_provider.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {

namespace {

// Widths in logical pixels. kMainKept is the room the main column keeps while the sidebar grows;
// it limits the sidebar's upper bound only, so in a narrow body the main column can still end up
// smaller than 640.
constexpr double kSidebarMin = 360, kSidebarMax = 520, kHandle = 8, kQuickStats = 300, kMainKept = 640;

// The round avatar with the initials, tinted with the accent colour.
class PerformanceAvatar : public KvWidget {
public:
    PerformanceAvatar(QString initials, QWidget* parent) : KvWidget(parent), initials_(std::move(initials)) {
        setFixedSize(88, 88);
        // The initials are painted rather than held in a label, so the accessible name is what
        // gives assistive tools their text.
        setAccessibleName(initials_);
    }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        QColor tint = t.accent;
        tint.setAlphaF(0.16);
        // The 16% tint is blended over the surface by hand to get an opaque colour: a channel with
        // accent 1.0 and surface 0.5 becomes 0.16 + 0.42 = 0.58. The opaque result is needed
        // below, where readable() gets it as the background of the initials.
        const double a = tint.alphaF();
        const QColor bg = QColor::fromRgbF(float(t.accent.redF() * a + t.surface.redF() * (1 - a)), float(t.accent.greenF() * a + t.surface.greenF() * (1 - a)),
                                           float(t.accent.blueF() * a + t.surface.blueF() * (1 - a)));
        p.setPen(QPen(t.accent, 2));
        p.setBrush(bg);
        // The 2 px pen is centred on the outline, so the ellipse is drawn 1 px inside the widget;
        // without the inset half of the ring would be cut off.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        p.setFont(fontFor(KvTheme::sansStyle({.fontSize = 28, .fontWeight = 800})));
        p.setPen(t.readable(t.accent, bg));
        p.drawText(rect(), Qt::AlignCenter, initials_);
    }

private:
    QString initials_;
};

// A bordered card around a panel.
class PerformanceCard : public KvCardFrame {
public:
    // Adding the child to the layout makes the card its parent, so callers may create the child
    // without one, as buildColumns() does for the trends and the history.
    PerformanceCard(QWidget* child, QWidget* parent) : KvCardFrame(parent) {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(18, 16, 18, 16);
        v->addWidget(child);
    }
};

// A surface that paints its fill and, on one side, a border line.
class PerformancePane : public KvWidget {
public:
    // borderRight puts the line on the last pixel column, otherwise it goes on the first. Child
    // widgets paint over their parent, so the pane's layout must leave a 1 px margin on that side
    // or the line disappears.
    PerformancePane(bool borderRight, QWidget* parent) : KvWidget(parent), right_(borderRight) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        p.fillRect(rect(), t.surface);
        p.fillRect(right_ ? QRect(width() - 1, 0, 1, height()) : QRect(0, 0, 1, height()), t.line);
    }

private:
    bool right_;
};

// Both labels are matched to the background colour, not the surface, because these headers stand
// directly on the page's own fill, outside the cards.
QWidget* performanceSectionHeader(const QString& title, const QString& subtitle, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* t = new KvLabel(title, KvTheme::sansStyle({.fontSize = 17, .fontWeight = 800}), KvColor::ink, w);
    t->setReadableOn(KvColor::background);
    auto* s = new KvLabel(subtitle, KvTheme::sansStyle({.fontSize = 12.5}), KvColor::inkMuted, w);
    s->setReadableOn(KvColor::background);
    v->addWidget(t);
    v->addWidget(s);
    return w;
}

// Wraps content in a frameless scroll area that scrolls vertically only; the content is resized
// with the viewport instead of scrolling sideways. The scroll area takes ownership, so content can
// be created without a parent.
QScrollArea* performanceScroll(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget() switches the content's background fill on, so this has to come after it. With
    // both fills off, the pane or page behind shows through.
    content->setAutoFillBackground(false);
    return scroll;
}

} // namespace

MacOSPlayerPerformancePage::MacOSPlayerPerformancePage(ProviderContainer& container, QString playerId, KvNavigator& navigation,
                                                       QWidget* parent)
    : KvWidget(parent), container_(container), playerId_(std::move(playerId)), navigation_(navigation) {
    setObjectName(QStringLiteral("MacOSPlayerPerformancePage"));
    setFocusPolicy(Qt::StrongFocus);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // The toolbar.
    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("performanceToolbar"));
    toolbar->setFixedHeight(60);
    auto* tb = new QHBoxLayout(toolbar);
    tb->setContentsMargins(12, 8, 16, 8);
    tb->setSpacing(10);
    auto* back = new KvIconButton(KvIcon::material(MaterialIcons::arrowBack), QStringLiteral("Back (Esc)"), 22, KvColor::inkMuted, toolbar);
    back->setObjectName(QStringLiteral("pageBack"));
    connect(back, &KvButtonBase::tapped, this, [this] { navigation_.backOr(paths::players()); });
    back_ = back;
    tb->addWidget(back);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    title_ = new KvLabel(QStringLiteral("Player"), KvTheme::sansStyle({.fontSize = 17, .fontWeight = 800}), KvColor::ink, toolbar);
    title_->setObjectName(QStringLiteral("performanceTitle"));
    title_->setReadableOn(KvColor::background);
    title_->setEllipsis(true);
    // The Ignored policy keeps a long name from widening the toolbar: the label takes whatever
    // width is left and shortens its text to fit.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* subtitle = new KvLabel(QStringLiteral("Performance Analytics"), KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, toolbar);
    subtitle->setReadableOn(KvColor::background);
    titles->addWidget(title_);
    titles->addWidget(subtitle);
    tb->addLayout(titles, 1);
    auto* exportButton = new KvIconButton(KvIcon::material(0xe80d), QStringLiteral("Export (Cmd+E)"), 20, KvColor::inkMuted, toolbar);
    exportButton->setObjectName(QStringLiteral("performanceExport"));
    connect(exportButton, &KvButtonBase::tapped, this, [this] { _exportData(); });
    export_ = exportButton;
    tb->addWidget(exportButton);
    auto* refresh = new KvIconButton(DesktopIcons::refresh(), QStringLiteral("Refresh (Cmd+R)"), 20, KvColor::inkMuted, toolbar);
    refresh->setObjectName(QStringLiteral("performanceRefresh"));
    connect(refresh, &KvButtonBase::tapped, this, [this] { _refreshData(); });
    refresh_ = refresh;
    tb->addWidget(refresh);
    v->addWidget(toolbar);

    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("performanceBody"));
    bodyLayout_ = new QHBoxLayout(body_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(0);
    // The body takes all the height left between the fixed 60 px toolbar and the 28 px status bar.
    v->addWidget(body_, 1);

    // The status bar.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("performanceStatusBar"));
    bar->setFixedHeight(28);
    auto* sb = new QHBoxLayout(bar);
    sb->setContentsMargins(16, 0, 16, 0);
    status_ = new KvLabel(QStringLiteral("Player Performance"), KvTheme::sansStyle({.fontSize = 11.5}), KvColor::inkMuted, bar);
    status_->setReadableOn(KvColor::surface);
    position_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 11.5, .fontWeight = 600}), KvColor::accent, bar);
    position_->setReadableOn(KvColor::surface);
    sb->addWidget(status_);
    sb->addStretch();
    sb->addWidget(position_);
    v->addWidget(bar);
    setTabOrder(back_, export_);
    setTabOrder(export_, refresh_);

    // The provider watches only queue a rebuild, so content is not replaced in the middle of a
    // provider's notification. The styling watch calls applyColumns() directly, since it only
    // changes visibility and widths of existing widgets.
    auto queue = [this](const auto&) { queueRebuild(); };
    watches_.push_back(container_.listen(playerByIdProvider(playerId_), queue));
    watches_.push_back(container_.listen(playerPerformanceProvider(playerId_), queue));
    watches_.push_back(container_.listen(useMacOSStylingProvider, [this](const auto&) { applyColumns(); }));
    // The first build runs at once, so content_ is set before the constructor returns.
    rebuild();
}

MacOSPlayerPerformancePage::~MacOSPlayerPerformancePage() {
    // The callbacks capture this, so the subscriptions are closed before the page's members go
    // away. The container is held by reference and must outlive the page.
    for (auto& w : watches_) w.close();
}

// Both breakpoints are inclusive: a window exactly as wide as the breakpoint already shows the
// column.
bool MacOSPlayerPerformancePage::sidebarShownAt(double w, const KvLook& look) { return w >= look.breakpoints.medium; }
bool MacOSPlayerPerformancePage::quickStatsShownAt(double w, const KvLook& look) { return w >= look.breakpoints.context; }

// Gives the sidebar what remains after the Context panel, the handle and the main column. A 1400
// px body with the Context panel leaves 1400 - 300 - 8 - 640 = 452; without it 752 remains and is
// cut to 520. At 1000 px with the panel only 52 is left, which is raised to 360. The result is
// therefore never below kSidebarMin, which the std::clamp calls using it as their upper limit
// require.
double MacOSPlayerPerformancePage::sidebarUpperBound(double bodyWidth, bool quickStats) {
    return std::clamp(bodyWidth - (quickStats ? kQuickStats : 0) - kHandle - kMainKept, kSidebarMin, kSidebarMax);
}

// Takes the first letters of the first and last words and skips the ones between: "Ana Maria
// Silva" gives "AS", "ana" gives "A". Empty parts from repeated spaces are dropped, and a blank
// name gives "?".
QString MacOSPlayerPerformancePage::_getInitials(const QString& displayName) {
    QStringList parts;
    for (const QString& part : displayName.trimmed().split(QLatin1Char(' ')))
        if (!part.isEmpty()) parts << part;
    if (parts.size() >= 2) return (parts.first().left(1) + parts.last().left(1)).toUpper();
    if (parts.size() == 1) return parts.first().left(1).toUpper();
    return QStringLiteral("?");
}

// The breakpoints are compared with the width of the whole window, while the sidebar's limits come
// from the body. A page that is not yet inside a window is its own window(), so its own width
// counts until it is placed.
double MacOSPlayerPerformancePage::windowWidth() const { return window() ? window()->width() : width(); }
bool MacOSPlayerPerformancePage::sidebarShown() const { return sidebarShownAt(windowWidth(), KvLook::of(this)); }
bool MacOSPlayerPerformancePage::quickStatsShown() const { return quickStatsShownAt(windowWidth(), KvLook::of(this)); }

// Limits the width for display without changing sidebarWidth_, so a wider choice returns when
// there is room again. With 500 stored and the Context panel shown, a 1400 px body displays 452
// and a 1600 px body displays 500.
double MacOSPlayerPerformancePage::shownSidebarWidth() const {
    return std::clamp(sidebarWidth_, kSidebarMin, sidebarUpperBound(body_->width(), quickStatsShown()));
}

// Starts from the displayed width, not the stored one, so the drag acts at once: with 500 stored
// but 452 displayed, a dx of -10 gives 442. The limited result is stored, so dragging past an end
// builds up no hidden offset.
void MacOSPlayerPerformancePage::resizeSidebar(double dx) {
    sidebarWidth_ = std::clamp(shownSidebarWidth() + dx, kSidebarMin, sidebarUpperBound(body_->width(), quickStatsShown()));
    applyColumns();
}

void MacOSPlayerPerformancePage::resetSidebar() {
    sidebarWidth_ = kSidebarMin;
    applyColumns();
}

QString MacOSPlayerPerformancePage::title() const { return title_->text(); }
QString MacOSPlayerPerformancePage::statusText() const { return status_->text(); }
// The text test matters because isVisible() is false for as long as the page itself is not on
// screen, even when a position has been set.
QString MacOSPlayerPerformancePage::statusPosition() const { return position_->isVisible() || !position_->text().isEmpty() ? position_->text() : QString(); }

// Merges several changes into one rebuild on the next turn of the event loop. With the page as the
// timer's context, the call is dropped if the page is destroyed first.
void MacOSPlayerPerformancePage::queueRebuild() {
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuilding, so that a change arriving during rebuild() can queue another
        // pass instead of being lost.
        rebuildQueued_ = false;
        rebuild();
    });
}

// Makes the body for the error, not found and empty states. retry decides whether the button
// reloads the data or leaves the page, and a red iconColor also turns on the view's error form.
// The title, text and button are recorded in members, so rebuild() must clear the old values
// before calling this.
QWidget* MacOSPlayerPerformancePage::buildMessage(const QString& title, const QString& text, char32_t icon, KvColor iconColor,
                                                  const QString& button, bool retry) {
    messageTitle_ = title;
    messageText_ = text;
    KvStatusView::Options o;
    o.icon = KvIcon::material(icon);
    o.message = title;
    o.detail = text;
    o.error = iconColor == KvColor::red;
    o.actionLabel = button;
    auto* view = new KvStatusView(o, body_);
    view->setObjectName(QStringLiteral("performanceMessage"));
    if (retry) connect(view, &KvStatusView::actionPressed, this, [this] { _refreshData(); });
    else connect(view, &KvStatusView::actionPressed, this, [this] { navigation_.backOr(paths::players()); });
    action_ = view->actionButton();
    return view;
}

void MacOSPlayerPerformancePage::rebuild() {
    const AsyncValue<std::optional<PlayerModel>> playerState = container_.read(playerByIdProvider(playerId_));
    // player_ is filled only from a data state that really holds a player. While loading, after an
    // error or for an unknown id it stays empty, and the title and status bar fall back to their
    // general texts.
    player_.reset();
    if (playerState.kind() == AsyncValue<std::optional<PlayerModel>>::Kind::data && *playerState.valueOrNull()) player_ = **playerState.valueOrNull();
    title_->setText(player_ ? player_->displayName() : QStringLiteral("Player"));
    status_->setText(player_ ? player_->displayName() : QStringLiteral("Player Performance"));
    const QString position = player_ && player_->position ? player_->position->trimmed() : QString();
    position_->setText(position);
    position_->setVisible(!position.isEmpty());

    Shows next = Shows::loading;
    const AsyncValue<PlayerPerformance> perfState = container_.read(playerPerformanceProvider(playerId_));
    // The order of these tests matters. The player's state is decided first, so a failed or
    // missing player wins over performance data still loading. The later branches can then rely on
    // player_ being set, and the session count is read only once performance is neither loading
    // nor failed.
    if (playerState.isLoading()) next = Shows::loading;
    else if (playerState.hasError()) next = Shows::error;
    else if (!player_) next = Shows::notFound;
    else if (perfState.isLoading()) next = Shows::loading;
    else if (perfState.hasError()) next = Shows::error;
    else if (perfState.valueOrNull()->sessionCount < 1) next = Shows::empty;
    else next = Shows::data;

    // Deletion waits for the event loop, so the old content is hidden now; a hidden widget takes
    // no space in the layout beside its replacement.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    // These point into the old content and must be cleared before the new one is built. A null
    // sidebar_ is also how applyColumns() knows that there are no columns.
    sidebar_ = main_ = quick_ = action_ = nullptr;
    handle_ = nullptr;
    messageTitle_.clear();
    messageText_.clear();
    shows_ = next;
    switch (next) {
    case Shows::loading: {
        auto* w = new QWidget(body_);
        auto* l = new QVBoxLayout(w);
        l->addStretch();
        l->addWidget(new KvSpinner(28, 2.5, w), 0, Qt::AlignHCenter);
        l->addStretch();
        content_ = w;
        break;
    }
    case Shows::error:
        content_ = buildMessage(QStringLiteral("Error Loading Data"), QStringLiteral("Please try again"), MaterialIcons::warning, KvColor::red,
                                QStringLiteral("Retry"), true);
        break;
    case Shows::notFound:
        content_ = buildMessage(QStringLiteral("Player Not Found"), QStringLiteral("The requested player could not be found."), 0xe7ff,
                                KvColor::inkSubtle, QStringLiteral("Go Back"), false);
        break;
    case Shows::empty:
        // player_ is set here, because the not found test came before the session count.
        content_ = buildMessage(QStringLiteral("No Performance Data"),
                                QStringLiteral("No performance data available for ") + player_->displayName() +
                                    QStringLiteral(".\nData will appear once GPS sessions are imported."),
                                MaterialIcons::barChart, KvColor::inkSubtle, QStringLiteral("Go Back"), false);
        break;
    case Shows::data: content_ = buildColumns(*player_, *perfState.valueOrNull()); break;
    }
    bodyLayout_->addWidget(content_);
    content_->show();
    // New columns have no width or visibility applied yet; for the other states this call returns
    // at once.
    applyColumns();
}

// Builds the three columns and the handle in one row and records them in the members
// applyColumns() works on. Only the main column has a stretch factor, so it takes the width the
// others leave or give up when hidden.
QWidget* MacOSPlayerPerformancePage::buildColumns(const PlayerModel& player, const PlayerPerformance& performance) {
    auto* row = new QWidget(body_);
    row->setObjectName(QStringLiteral("performanceColumns"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    const QString name = player.displayName();
    // Shared by the session history and the last session card, so both open a location through the
    // same navigator. It captures the navigator's address rather than a reference to this
    // function's locals, which are gone by the time a session is clicked.
    std::function<void(const QString&)> open = [nav = &navigation_](const QString& location) { nav->push(location); };

    // The profile sidebar.
    auto* side = new PerformancePane(true, row);
    side->setObjectName(QStringLiteral("performanceSidebar"));
    auto* sideContent = new QWidget;
    auto* sv = new QVBoxLayout(sideContent);
    sv->setContentsMargins(20, 24, 20, 24);
    sv->setSpacing(12);
    sv->addWidget(new PerformanceAvatar(_getInitials(name), sideContent), 0, Qt::AlignHCenter);
    auto* nameLabel = new KvLabel(name, KvTheme::sansStyle({.fontSize = 18, .fontWeight = 800}), KvColor::ink, sideContent);
    nameLabel->setReadableOn(KvColor::surface);
    nameLabel->setAlignment(Qt::AlignHCenter);
    sv->addWidget(nameLabel);
    sv->addWidget(new PlayerIdentityLine(container_, player, Qt::AlignHCenter, sideContent));
    sv->addWidget(new PlayerLoadOverview(container_, player.id.value_or(QString()), name, performance, sideContent));
    sv->addStretch();
    auto* sideLayout = new QVBoxLayout(side);
    // Leaves the last pixel column free for the border line painted by the pane.
    sideLayout->setContentsMargins(0, 0, 1, 0);
    sideLayout->addWidget(performanceScroll(sideContent, side));
    sidebar_ = side;
    h->addWidget(side);
    handle_ = new _SidebarResizeHandle(row);
    // The handle only reports movement; the page holds the width and applies the limits.
    connect(handle_, &_SidebarResizeHandle::dragged, this, [this](double dx) { resizeSidebar(dx); });
    connect(handle_, &_SidebarResizeHandle::doubleClicked, this, [this] { resetSidebar(); });
    handle_->setAccessibleName(QStringLiteral("Resize sidebar"));
    h->addWidget(handle_);

    // The main content.
    auto* mainContent = new QWidget;
    mainContent->setObjectName(QStringLiteral("performanceMain"));
    auto* mv = new QVBoxLayout(mainContent);
    mv->setContentsMargins(24, 20, 24, 24);
    mv->setSpacing(12);
    mv->addWidget(performanceSectionHeader(QStringLiteral("Performance Trends"), QStringLiteral("28-day performance metrics history"), mainContent));
    mv->addWidget(new PerformanceCard(new PlayerPerformanceTrends(performance, container_.read(distanceUnitProvider)), mainContent));
    mv->addSpacing(8);
    mv->addWidget(performanceSectionHeader(QStringLiteral("Session History"), QStringLiteral("Recent training and match sessions"), mainContent));
    auto* history = new PlayerSessionHistory(container_, playerId_, performance);
    connect(history, &PlayerSessionHistory::sessionOpened, this, open);
    mv->addWidget(new PerformanceCard(history, mainContent));
    mv->addStretch();
    main_ = performanceScroll(mainContent, row);
    main_->setObjectName(QStringLiteral("performanceMainScroll"));
    h->addWidget(main_, 1);

    // The Context panel.
    auto* quick = new PerformancePane(false, row);
    quick->setObjectName(QStringLiteral("performanceContext"));
    quick->setFixedWidth(int(kQuickStats));
    auto* qv = new QVBoxLayout(quick);
    // Leaves the first pixel column free for the pane's left border.
    qv->setContentsMargins(1, 0, 0, 0);
    qv->setSpacing(0);
    auto* header = new QWidget(quick);
    header->setFixedHeight(48);
    auto* hh = new QHBoxLayout(header);
    hh->setContentsMargins(16, 0, 16, 0);
    // Serves only as an icon: nothing is connected to it, and it is made inactive and kept out of
    // the focus chain so that keyboard users don't stop on it.
    auto* star = new KvIconButton(KvIcon::material(0xe838), QStringLiteral("Context"), 18, KvColor::accent, header);
    star->setActive(false);
    star->setFocusPolicy(Qt::NoFocus);
    hh->addWidget(star);
    auto* ctx = new KvLabel(QStringLiteral("Context"), KvTheme::sansStyle({.fontSize = 15, .fontWeight = 800}), KvColor::ink, header);
    ctx->setReadableOn(KvColor::surface);
    hh->addWidget(ctx, 1);
    qv->addWidget(header);
    auto* cards = new QWidget;
    auto* cv = new QVBoxLayout(cards);
    cv->setContentsMargins(14, 4, 14, 20);
    cv->setSpacing(14);
    cv->addWidget(new PlayerComparisonCard(container_, playerId_, cards));
    // The data state is chosen by sessionCount, not by this list, so the list is checked on its
    // own before front() is taken; without entries the card is left out.
    if (!performance.sessions.empty()) {
        auto* last = new PlayerLastSessionCard(container_, performance.sessions.front(), cards);
        connect(last, &PlayerLastSessionCard::sessionOpened, this, open);
        cv->addWidget(last);
    }
    cv->addWidget(new PlayerPersonalBests(container_, playerId_, cards));
    cv->addStretch();
    qv->addWidget(performanceScroll(cards, quick), 1);
    quick_ = quick;
    h->addWidget(quick);
    return row;
}

// Can be called at any time and repeatedly: it does nothing unless columns exist. The handle
// follows the sidebar, since without it there is nothing to resize. The width is set even while
// the sidebar is hidden, so it is right when the sidebar appears.
void MacOSPlayerPerformancePage::applyColumns() {
    if (!sidebar_) return;
    const bool side = sidebarShown(), quick = quickStatsShown();
    sidebar_->setVisible(side);
    handle_->setVisible(side);
    quick_->setVisible(quick);
    sidebar_->setFixedWidth(int(shownSidebarWidth()));
}

// Shared by the toolbar button, the key shortcut and the Retry button of the error message.
void MacOSPlayerPerformancePage::_refreshData() { reloadPlayerPerformance(&container_, playerId_); }

void MacOSPlayerPerformancePage::_exportData() {
    StandardSnackbar::show(this, QStringLiteral("Export feature coming soon"), SnackbarType::info, std::chrono::seconds(2));
}

void MacOSPlayerPerformancePage::keyPressEvent(QKeyEvent* e) {
    // Repeats from a held key are passed on, so holding a shortcut doesn't trigger its action
    // again and again.
    if (e->isAutoRepeat()) {
        KvWidget::keyPressEvent(e);
        return;
    }
    const bool meta = e->modifiers() & Qt::MetaModifier;
    if (e->key() == Qt::Key_R && meta) {
        _refreshData();
        return;
    }
    if (e->key() == Qt::Key_E && meta) {
        _exportData();
        return;
    }
    // Escape and Alt+Left do the same as the toolbar's back button, with the player list as the
    // fallback.
    if (e->key() == Qt::Key_Escape || (e->key() == Qt::Key_Left && (e->modifiers() & Qt::AltModifier))) {
        navigation_.backOr(paths::players());
        return;
    }
    KvWidget::keyPressEvent(e);
}

void MacOSPlayerPerformancePage::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    applyColumns();
}

// Takes the focus so that the page's keys work without a click first. The columns are worked out
// again because the page may have been built before it had its final window, whose width decides
// which of them are shown.
void MacOSPlayerPerformancePage::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    setFocus(Qt::OtherFocusReason);
    applyColumns();
}

// Paints the backgrounds and lines for the toolbar and status bar, which are plain widgets without
// a fill of their own. Row 59 is the last of the 60 px toolbar, and 28 is the status bar's height,
// so these numbers must change together with the fixed heights in the constructor. The status
// bar's line is drawn after its fill, which would otherwise cover it.
void MacOSPlayerPerformancePage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), t.background);
    p.fillRect(QRect(0, 59, width(), 1), t.line);
    p.fillRect(QRect(0, height() - 28, width(), 28), t.surface);
    p.fillRect(QRect(0, height() - 28, width(), 1), t.line);
}

} // namespace kv
