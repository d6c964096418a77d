/*
 * Builds the desktop details page for one session and keeps it in step with two provider watches.
 * The session record decides whether the page shows a loading, error, not-found or content view.
 * The content view is built once and refilled on later records, while a second watch, open as long
 * as that view exists, swaps the session-data area between spinner, error notice and metrics.
 * Collapsed flags live in the page, so a rebuilt section starts as the reader left it. Content
 * must be built before a session is filled in, because filling writes into slots that building
 * creates.
 */
#include "app/pages/sessions/desktop/macos_session_details_page.h"
#include "app/config/route_paths.h"

#include "app/components/empty_state.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/models/session_data_model.h"
#include "app/models/session_model.h"
#include "app/components/kv_color_block.h"
#include "app/pages/sessions/desktop/components/focus_ring_widget.h"
#include "app/pages/sessions/desktop/components/macos_player_list_section.h"
#include "app/pages/sessions/desktop/components/macos_session_details_toolbar.h"
#include "app/pages/sessions/desktop/components/macos_session_events_section.h"
#include "app/pages/sessions/desktop/components/macos_session_hero_strip.h"
#include "app/pages/sessions/desktop/components/macos_session_info_panel.h"
#include "app/pages/sessions/desktop/components/macos_session_metrics_grid.h"
#include "app/pages/sessions/desktop/components/macos_session_structure_section.h"
#include "app/pages/sessions/desktop/components/macos_team_analytics_section.h"
#include "app/pages/sessions/desktop/components/session_page_button.h"
#include "app/pages/sessions/desktop/components/session_section_stand_in.h"
#include "app/providers/session_data/session_recalculation.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/session_data/session_pod_data_provider.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/theme/kv/kv_theme.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

QColor detailsAccent() { return argb(MacOSSessionDetailsPage::kAccent); }

// Text in the page's fixed accent, kept readable on the light theme's surfaces.
QColor detailsAccentText(const KvTokens& t) { return t.readable(detailsAccent(), t.surface); }

// Shared by the size hint and the painter of the back control, so the measured width matches the
// drawn text.
TextStyle detailsBackStyle() { return KvTheme::monoStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 1.2}); }

// The back control of the loading, error and not-found states: a chevron and "SESSIONS".
KvTileButton* sessionDetailsBackButton(QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    auto* tint = new KvColorAnim(b, 100);
    b->setObjectName(QStringLiteral("detailsBack"));
    b->setAccessibleName(QStringLiteral("SESSIONS"));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The width adds 12 left padding, a 16 icon, a 6 gap, the text and 14 on the right. Text 80.3
    // wide gives 128.3, rounded up to 129 so that the last letter is not cut. The painter starts
    // its text at 34, which is 12 + 16 + 6, so change both together.
    const auto hint = [](const KvTileButton& b) {
        const QSizeF s = KvText::measure(detailsBackStyle(), QStringLiteral("SESSIONS"), KvText::kUnbounded, {.textScale = b.textScale()});
        return QSize(int(std::ceil(12 + 16 + 6 + s.width() + 14)), 40);
    };
    b->setSizeHint(hint);
    b->setMinimumSizeHint(hint);
    b->setPainter([tint](QPainter& p, const KvTileButton& b) {
        p.setRenderHint(QPainter::Antialiasing, false);
        const KvTokens& t = b.tokens();
        const double h = b.hoverValue();
        // The hover value drives both the background and the left bar: at 0 the background adds
        // nothing and the bar has the border colour, at 0.5 the accent fill has opacity 0.04, at 1
        // it has 0.08 and the bar is full accent.
        p.fillRect(b.rect(), withOpacity(detailsAccent(), 0.08 * h));
        const QColor border = mixColor(KorvaneTheme::getBorderColor(&b), detailsAccent(), h);
        p.fillRect(QRect(0, 0, 2, b.height()), border);
        const QColor ink = tint->value(b.hovered() ? detailsAccentText(t) : t.inkMuted);
        paintKvIcon(p, QRectF(12, (b.height() - 16) / 2.0, 16, 16), DesktopIcons::chevronLeft(), 16, ink);
        TextStyle s = detailsBackStyle();
        s.color = ink;
        KvText::draw(p, QRectF(34, 0, b.width() - 34, b.height()), s, QStringLiteral("SESSIONS"),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = b.textScale()});
        if (b.keyboardFocused()) KvPaint::focusRing(p, QRectF(b.rect()), 2, t.accent);
    });
    return b;
}

// A band with a 2-pixel bottom border in the page's border colour.
class SessionDetailsTopBar : public KvWidget {
public:
    explicit SessionDetailsTopBar(QWidget* parent) : KvWidget(parent) { setObjectName(QStringLiteral("detailsTopBar")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokens().surface);
        p.fillRect(QRect(0, height() - 2, width(), 2), KorvaneTheme::getBorderColor(this));
    }
};

// The side panel holding the information panel: surface, a 2-pixel right border.
class SessionDetailsPanel : public KvWidget {
public:
    explicit SessionDetailsPanel(QWidget* parent) : KvWidget(parent) {
        setObjectName(QStringLiteral("detailsSidePanel"));
        setFixedWidth(280);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokens().surface);
        p.fillRect(QRect(width() - 2, 0, 2, height()), KorvaneTheme::getBorderColor(this));
    }
};

// An icon in a square box with a coloured border.
class SessionDetailsIconBox : public KvWidget {
public:
    SessionDetailsIconBox(KvIcon icon, std::optional<KvColor> border, QWidget* parent)
        : KvWidget(parent), icon_(icon), border_(border) {
        setFixedSize(56, 56);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        // Without a border colour no box is drawn and the icon falls back to muted ink; with one,
        // box and icon share that colour.
        if (border_) KvPaint::box(p, QRectF(rect()), 6, Qt::transparent, t.color(*border_), 2);
        paintKvIcon(p, QRectF(rect()), icon_, 28, border_ ? t.color(*border_) : t.inkMuted);
    }

private:
    KvIcon icon_;
    std::optional<KvColor> border_;
};

// The two tabs: PLAYERS and TEAM ANALYTICS; Left / Right move between them with keyboard focus.
class SessionDetailsTabBar : public FocusRingTabStrip {
public:
    // The callback runs from select(), which handles a choice made on the strip.
    // MacOSSessionDetailsPage::setCurrentTab() goes past it and sets the strip and the stack
    // itself.
    explicit SessionDetailsTabBar(std::function<void(int)> onSelect, QWidget* parent)
        : FocusRingTabStrip(parent), onSelect_(std::move(onSelect)) {
        setObjectName(QStringLiteral("detailsTabs"));
        setFocusPolicy(Qt::StrongFocus);
        setClickable(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return QSize(int(tabRect(1).right()) + 24, 46); }

protected:
    void paintBaseLine(QPainter& p, const KvTokens&) override {
        p.fillRect(QRect(0, height() - 2, width(), 2), KorvaneTheme::getBorderColor(this));
    }
    void paintTab(QPainter& p, const KvTokens& t, int i, const QRectF& r) override {
        TextStyle s = style(i == current_);
        s.color = i == current_ ? detailsAccentText(t) : t.inkMuted;
        KvText::draw(p, r, s, label(i), {.alignment = Qt::AlignCenter, .textScale = textScale()});
        // The marker is one pixel taller than the base line: at height 46 it covers rows 43 to 45
        // and the line covers 44 and 45.
        if (i == current_) p.fillRect(QRectF(r.left(), height() - 3, r.width(), 3), detailsAccent());
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Left and Right name a fixed tab instead of stepping, which is enough for two tabs. A
        // further tab would also need changes in label(), tabCount() and the index check in
        // setCurrentTab().
        if (e->key() == Qt::Key_Left) select(0);
        else if (e->key() == Qt::Key_Right) select(1);
        else FocusRingTabStrip::keyPressEvent(e);
    }

private:
    static QString label(int i) { return i == 0 ? QStringLiteral("PLAYERS") : QStringLiteral("TEAM ANALYTICS"); }
    static TextStyle style(bool selected) {
        return KvTheme::monoStyle({.fontSize = 12, .fontWeight = selected ? 800 : 600, .letterSpacing = 1.2});
    }
    int tabCount() const override { return 2; }
    // Tabs are laid out from x = 24, each as wide as its text plus 40. Widths are measured in the
    // heavier selected style even for the other tab, so nothing shifts when the selection changes.
    // With texts 70 and 120 wide, the tabs span 24 to 134 and 134 to 294, and sizeHint() returns
    // 318.
    QRectF tabRect(int i) const override {
        double x = 24;
        for (int k = 0; k < i; ++k)
            x += KvText::measure(style(true), label(k), KvText::kUnbounded, {.textScale = textScale()}).width() + 40;
        const double w = KvText::measure(style(true), label(i), KvText::kUnbounded, {.textScale = textScale()}).width() + 40;
        return QRectF(x, 0, w, 46);
    }
    // Choosing the current tab again does nothing, so the callback runs only for a real change.
    void select(int i) override {
        if (i == current_) return;
        setCurrent(i);
        if (onSelect_) onSelect_(i);
    }
    std::function<void(int)> onSelect_;
};

// The bordered placeholder of the session-data area while its rows load.
class SessionDetailsLoadingBox : public KvWidget {
public:
    explicit SessionDetailsLoadingBox(QWidget* parent) : KvWidget(parent) {
        setObjectName(QStringLiteral("detailsDataLoading"));
        setFixedHeight(120);
        auto* l = new QVBoxLayout(this);
        auto* spinner = new KvSpinner(22, 2.5, this);
        spinner->setColor(detailsAccent());
        l->addWidget(spinner, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        KvPaint::box(p, QRectF(rect()), 4, tokens().raised, KorvaneTheme::getBorderColor(this));
    }
};

// Builds a centred monospace line for the state views. Its colour is made readable against the
// surface colour because that is what the page's paintEvent() puts behind it.
KvLabel* detailsText(const QString& text, double size, int weight, KvColor color, QWidget* parent, double spacing = 1.2) {
    auto* l = new KvLabel(text, KvTheme::monoStyle({.fontSize = size, .fontWeight = weight, .letterSpacing = spacing}), color, parent);
    l->setReadableOn(KvColor::surface);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Adapts refresh() to the task the pull indicator expects. The task ends as soon as the reload has
// been requested and does not wait for new data. The guarded pointer becomes null if the page is
// destroyed, and the call is then skipped.
QCoro::Task<void> detailsPullRefresh(QPointer<MacOSSessionDetailsPage> page) {
    if (page) page->refresh();
    co_return;
}

} // namespace

// Watches the session record for the whole life of the page, then calls onContextChanged()
// directly so that a first view exists before any change is reported. The root layout must exist
// by then, since showState() adds its widgets there.
MacOSSessionDetailsPage::MacOSSessionDetailsPage(ProviderContainer& container, QString sessionId,
                                                 KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), sessionId_(std::move(sessionId)), navigation_(navigation) {
    setObjectName(QStringLiteral("MacOSSessionDetailsPage"));
    setFocusPolicy(Qt::StrongFocus);
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    contextWatch_ = container_.listen(sessionContextProvider(sessionId_), [this](const AsyncValue<SessionModel>&) { onContextChanged(); });
    onContextChanged();
}

// Both watch callbacks capture this page, so they are closed before its members are destroyed.
MacOSSessionDetailsPage::~MacOSSessionDetailsPage() {
    dataWatch_.close();
    contextWatch_.close();
}

int MacOSSessionDetailsPage::currentTab() const { return tabs_ ? tabs_->currentIndex() : 0; }

// Ignored while there is no content view or when the index is not 0 or 1. The cast holds because
// buildContent() stores a SessionDetailsTabBar in tabBar_, and showState() clears it together with
// tabs_.
void MacOSSessionDetailsPage::setCurrentTab(int index) {
    if (!tabs_ || index < 0 || index > 1) return;
    tabs_->setCurrentIndex(index);
    static_cast<SessionDetailsTabBar*>(tabBar_)->setCurrent(index);
}

// A key that was never toggled counts as expanded. Looking it up does not add an entry.
bool MacOSSessionDetailsPage::isSectionCollapsed(const QString& key) const {
    auto it = collapsed_.find(key);
    return it != collapsed_.end() && it->second;
}

// Target of the sections' collapseToggled signals: the flag in the map changes first, then
// applyCollapsed() passes it on. The page's map therefore decides the state, and a section built
// later reads the same flag.
void MacOSSessionDetailsPage::toggleSection(const QString& key) {
    collapsed_[key] = !isSectionCollapsed(key);
    applyCollapsed();
}

// An empty player id is dropped, since the route is built from both the session id and the player
// id.
void MacOSSessionDetailsPage::openPlayerAnalytics(const QString& playerId) {
    if (playerId.isEmpty()) return;
    navigation_.push(paths::sessionPlayerAnalytics(sessionId_, playerId));
}

void MacOSSessionDetailsPage::refresh() {
    reloadSessionPage(&container_, sessionId_);
}

// Uses isHidden() rather than isVisible(), so the answer reflects the panel's own setting even
// while the page itself is not on screen.
bool MacOSSessionDetailsPage::showsSidePanel() const { return panel_ && !panel_->isHidden(); }

SessionSectionStandIn* MacOSSessionDetailsPage::standIn(const QString& key) const {
    auto it = slotStandIns_.find(key);
    return it == slotStandIns_.end() ? nullptr : it->second;
}

// Any index other than 0 gives the analytics indicator. The result is null once showState() has
// dropped the content view.
AdaptiveRefreshIndicator* MacOSSessionDetailsPage::refreshIndicator(int tab) const {
    return tab == 0 ? playersRefresh_ : analyticsRefresh_;
}

// Maps the record's state to a view. An error is tested first, so it wins even if the state also
// carries a value; no value means loading, and a record without an id means not found. Only a
// record with an id goes on to fillSession().
void MacOSSessionDetailsPage::onContextChanged() {
    const AsyncValue<SessionModel>& state = container_.read(sessionContextProvider(sessionId_));
    if (state.hasError()) return showState(View::error);
    const SessionModel* session = state.valueOrNull();
    if (!session) return showState(View::loading);
    if (!session->id) return showState(View::notFound);
    // The pointer refers to data held by the container. Building the content reads and listens to
    // providers, so a copy is taken first and stays valid whatever happens to that state
    // meanwhile.
    const SessionModel copy = *session;
    showState(View::content);
    fillSession(copy);
}

// Switches between the content view and one of the three state views, so that one of them is in
// place at a time. Content that already exists is kept, which lets a new record for the same
// session leave the tab and scroll position alone.
void MacOSSessionDetailsPage::showState(View view) {
    if (view == View::content) {
        if (stateWidget_) {
            // Hidden at once because deleteLater() waits for the event loop, and a visible
            // leftover would still take space in the layout. The delay matters because a tap on a
            // button inside this widget may have led to this call.
            stateWidget_->hide();
            stateWidget_->deleteLater();
            stateWidget_ = nullptr;
        }
        if (!content_) buildContent();
        content_->show();
        view_ = view;
        viewShown_ = true;
        return;
    }
    // A repeated state keeps its widget. viewShown_ covers the first call, when view_ does not yet
    // describe anything on screen.
    if (viewShown_ && view_ == view) return;
    view_ = view;
    viewShown_ = true;
    // The data watch has to close when the content goes: onDataChanged() writes into dataSlot_,
    // which belongs to that content and is not reset here. The pointers cleared below are what the
    // null checks in the accessors, applyCollapsed() and fillSession() rely on.
    if (content_) {
        // The session left: drop its sections (the tab, scroll and collapsed flags stay with the page).
        dataWatch_.close();
        content_->hide();
        content_->deleteLater();
        content_ = nullptr;
        toolbar_ = nullptr;
        playerList_ = nullptr;
        analytics_ = nullptr;
        structure_ = nullptr;
        events_ = nullptr;
        slotStandIns_.clear();
        tabs_ = nullptr;
        tabBar_ = nullptr;
        panel_ = nullptr;
        playersRefresh_ = analyticsRefresh_ = nullptr;
    }
    if (stateWidget_) {
        stateWidget_->hide();
        stateWidget_->deleteLater();
    }
    // The top bar stays at the top, and equal stretches above and below the message keep it
    // vertically centred in the remaining space.
    auto* body = new QWidget(this);
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(stateTopBar(view == View::loading));
    v->addStretch(1);
    auto* centre = new QVBoxLayout;
    centre->setSpacing(12);
    centre->setAlignment(Qt::AlignHCenter);
    if (view == View::loading) {
        auto* spinner = new KvSpinner(28, 2.5, body);
        spinner->setColor(detailsAccent());
        centre->addWidget(spinner, 0, Qt::AlignHCenter);
        centre->addWidget(detailsText(QStringLiteral("LOADING SESSION..."), 12, 700, KvColor::inkMuted, body));
    } else if (view == View::error) {
        centre->addWidget(new SessionDetailsIconBox(KvIcon::material(0xe000), KvColor::red, body), 0, Qt::AlignHCenter);
        centre->addWidget(detailsText(QStringLiteral("UNABLE TO LOAD SESSION"), 14, 800, KvColor::ink, body));
        centre->addWidget(detailsText(QStringLiteral("PLEASE TRY AGAIN"), 11, 600, KvColor::inkMuted, body));
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        auto* goBack = sessionPageButton(QStringLiteral("GO BACK"), false, detailsAccent(), body);
        goBack->setObjectName(QStringLiteral("detailsGoBack"));
        auto* retry = sessionPageButton(QStringLiteral("RETRY"), true, detailsAccent(), body);
        retry->setObjectName(QStringLiteral("detailsRetry"));
        connect(goBack, &KvButtonBase::tapped, this, [this] { navigation_.backOr(paths::sessions()); });
        connect(retry, &KvButtonBase::tapped, this, [this] { refresh(); });
        buttons->addStretch(1);
        buttons->addWidget(goBack);
        buttons->addWidget(retry);
        buttons->addStretch(1);
        centre->addSpacing(8);
        centre->addLayout(buttons);
    } else {
        centre->addWidget(new SessionDetailsIconBox(KvIcon::material(0xea76), std::nullopt, body), 0, Qt::AlignHCenter);
        centre->addWidget(detailsText(QStringLiteral("SESSION NOT FOUND"), 14, 800, KvColor::ink, body));
        centre->addWidget(detailsText(QStringLiteral("THIS SESSION MAY HAVE BEEN DELETED OR YOU MAY NOT HAVE ACCESS"), 11, 600,
                                      KvColor::inkMuted, body));
        auto* goBack = sessionPageButton(QStringLiteral("GO BACK"), true, detailsAccent(), body);
        goBack->setObjectName(QStringLiteral("detailsGoBack"));
        connect(goBack, &KvButtonBase::tapped, this, [this] { navigation_.backOr(paths::sessions()); });
        centre->addSpacing(8);
        centre->addWidget(goBack, 0, Qt::AlignHCenter);
    }
    v->addLayout(centre);
    v->addStretch(1);
    stateWidget_ = body;
    root_->addWidget(body);
    // A child added to a parent that is already visible has to be shown explicitly. During
    // construction the page is not visible yet, and the child appears together with it.
    if (isVisible()) body->show();
}

QWidget* MacOSSessionDetailsPage::stateTopBar(bool withTitlePlaceholder) {
    auto* bar = new SessionDetailsTopBar(this);
    auto* h = new QHBoxLayout(bar);
    // The bottom margin is 2 larger than the top one to make room for the painted border. With the
    // 40-high back control the bar comes to 10 + 40 + 12 = 62.
    h->setContentsMargins(16, 10, 16, 12);
    h->setSpacing(16);
    auto* back = sessionDetailsBackButton(bar);
    connect(back, &KvButtonBase::tapped, this, [this] { navigation_.go(paths::sessions()); });
    h->addWidget(back);
    if (withTitlePlaceholder) {
        h->addWidget(new KvColorBlock(KvColor::line, QSize(1, 24), bar));
        h->addWidget(new KvColorBlock(KvColor::raised, QSize(220, 20), bar));
    }
    h->addStretch(1);
    return bar;
}

// Wraps an empty column in a scroll area and that in a pull-to-refresh indicator, which is
// returned for the tab stack. Both reference parameters are outputs: the caller fills the column
// afterwards and keeps the indicator for refreshIndicator().
QWidget* MacOSSessionDetailsPage::scrollingTab(AdaptiveRefreshIndicator*& indicator, QVBoxLayout*& column) {
    auto* inner = new QWidget;
    column = new QVBoxLayout(inner);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(12);
    auto* scroll = new KvScrollArea(inner);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    indicator = new AdaptiveRefreshIndicator([this]() { return detailsPullRefresh(QPointer<MacOSSessionDetailsPage>(this)); }, scroll);
    // The search takes the first spinner below the indicator. The column is still empty at this
    // point, so it cannot pick up a spinner that belongs to a section.
    if (auto* spinner = indicator->findChild<KvSpinner*>()) spinner->setColor(detailsAccent());
    return indicator;
}

// Lays out the toolbar slot above a row with the side panel on the left and, on the right, the
// hero slot, tab strip and tab stack. The toolbar, info, hero and structure slots stay empty until
// fillSession() runs; the data slot is filled at the end of this method.
void MacOSSessionDetailsPage::buildContent() {
    content_ = new QWidget(this);
    QVBoxLayout* v = KvFormBuilder::plainColumn(content_);
    toolbarSlot_ = new KvFormSlot(content_);
    v->addWidget(toolbarSlot_);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    panel_ = new SessionDetailsPanel(content_);
    auto* pv = new QVBoxLayout(panel_);
    // The right margin is 16 plus the 2-pixel border the panel paints, which leaves 280 - 16 - 18
    // = 246 for the information panel.
    pv->setContentsMargins(16, 16, 18, 16);
    infoSlot_ = new KvFormSlot(panel_);
    pv->addWidget(infoSlot_, 1);
    row->addWidget(panel_);
    auto* main = new QVBoxLayout;
    main->setSpacing(0);
    heroSlot_ = new KvFormSlot(content_);
    heroSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    main->addWidget(heroSlot_);
    // The callback looks up tabs_ when a tab is chosen, not now, so the strip can be created
    // before the stack.
    auto* tabBar = new SessionDetailsTabBar([this](int i) { tabs_->setCurrentIndex(i); }, content_);
    tabBar_ = tabBar;
    main->addWidget(tabBar);
    tabs_ = new QStackedWidget(content_);

    QVBoxLayout* players = nullptr;
    tabs_->addWidget(scrollingTab(playersRefresh_, players));
    // Created without a parent; adding them to the column's layout gives them one.
    structureSlot_ = new KvFormSlot(nullptr);
    dataSlot_ = new KvFormSlot(nullptr);
    players->addWidget(structureSlot_);
    players->addWidget(dataSlot_);
    playerList_ = new MacOSPlayerListSection(container_, sessionId_, isSectionCollapsed("players"));
    connect(playerList_, &MacOSPlayerListSection::playerOpened, this, [this](const QString& playerId) { openPlayerAnalytics(playerId); });
    connect(playerList_, &MacOSPlayerListSection::collapseToggled, this, [this] { toggleSection(QStringLiteral("players")); });
    players->addWidget(playerList_);
    players->addStretch(1);

    QVBoxLayout* analytics = nullptr;
    tabs_->addWidget(scrollingTab(analyticsRefresh_, analytics));
    // Held by value so that the session pointer stays valid while the section is constructed. A
    // missing user id is passed as an empty string, and this section receives it here only:
    // fillSession() does not hand it later records.
    const AsyncValue<SessionModel> context = container_.read(sessionContextProvider(sessionId_));
    const SessionModel* session = context.valueOrNull();
    analytics_ = new MacOSTeamAnalyticsSection(container_, sessionId_, session ? session->user_id.value_or(QString()) : QString(),
                                               isSectionCollapsed("analytics"));
    connect(analytics_, &MacOSTeamAnalyticsSection::collapseToggled, this, [this] { toggleSection(QStringLiteral("analytics")); });
    connect(analytics_, &MacOSTeamAnalyticsSection::playerOpened, this, [this](const QString& playerId) { openPlayerAnalytics(playerId); });
    events_ = new MacOSSessionEventsSection(container_, sessionId_, isSectionCollapsed("events"));
    connect(events_, &MacOSSessionEventsSection::collapseToggled, this, [this] { toggleSection(QStringLiteral("events")); });
    analytics->addWidget(analytics_);
    analytics->addWidget(events_);
    analytics->addStretch(1);

    main->addWidget(tabs_, 1);
    row->addLayout(main, 1);
    v->addLayout(row, 1);
    root_->addWidget(content_);
    if (isVisible()) content_->show();
    updateSidePanel();

    // The watch starts after the slots exist, because onDataChanged() writes into dataSlot_. The
    // direct call then draws the state the provider already holds.
    dataWatch_ = container_.listen(sessionDataProvider(sessionId_),
                                   [this](const AsyncValue<std::vector<SessionDataModel>>&) { onDataChanged(); });
    onDataChanged();
}

// Runs for every record that has an id, after showState() has made sure the content exists. The
// info panel, hero strip and structure section are replaced each time, so state that must outlast
// a new record cannot live in them.
void MacOSSessionDetailsPage::fillSession(const SessionModel& session) {
    // The toolbar stays across rebuilds (its running actions keep their screen); it takes the new record.
    if (toolbar_) toolbar_->setSession(session);
    else {
        toolbar_ = new MacOSSessionDetailsToolbar(container_, session, sessionId_, navigation_);
        toolbarSlot_->replace(toolbar_);
    }
    infoSlot_->replace(new MacOSSessionInfoPanel(container_, session, sessionId_, navigation_));
    heroSlot_->replace(new MacOSSessionHeroStrip(container_, session));
    structure_ = new MacOSSessionStructureSection(session, isSectionCollapsed("structure"));
    connect(structure_, &MacOSSessionStructureSection::collapseToggled, this, [this] { toggleSection(QStringLiteral("structure")); });
    structureSlot_->replace(structure_);
    // A session without drills and periods shows no structure, nor the space for it.
    structureSlot_->setVisible(!structure_->isEmpty());
}

// Rebuilds the data area from the provider's current state; dataState_ records which of the three
// forms is shown. metricsGrid_ is cleared first, so applyCollapsed() skips the grid while a notice
// or spinner has its place.
void MacOSSessionDetailsPage::onDataChanged() {
    if (!dataSlot_) return;
    const auto& state = container_.read(sessionDataProvider(sessionId_));
    metricsGrid_ = nullptr;
    if (state.hasError()) {
        dataState_ = QStringLiteral("error");
        auto* retry = KvButton::secondary(QStringLiteral("Retry"), {}, true);
        retry->setObjectName(QStringLiteral("detailsDataRetry"));
        // Asks for the session data alone, unlike refresh(), which reloads for the whole page.
        connect(retry, &KvButtonBase::tapped, this, [this] { reloadSessionData(container_, sessionId_); });
        auto* notice = new EmptyState(state.errorText(), {.title = QStringLiteral("Could not load session metrics"),
                                                          .action = retry,
                                                          .tone = EmptyStateTone::warning,
                                                          .compact = true});
        notice->setObjectName(QStringLiteral("detailsDataError"));
        dataSlot_->replace(notice);
    } else if (!state.valueOrNull()) {
        dataState_ = QStringLiteral("loading");
        dataSlot_->replace(new SessionDetailsLoadingBox(nullptr));
    } else {
        dataState_ = QStringLiteral("rows");
        const AsyncValue<SessionModel>& context = container_.read(sessionContextProvider(sessionId_));
        const SessionModel* session = context.valueOrNull();
        // A new grid is made on every change that brings rows, so its collapsed flag is read from
        // the page again and its toggle signal connected anew.
        metricsGrid_ = new MacOSSessionMetricsGrid(container_, sessionId_,
                                                   session ? session->user_id.value_or(QString()) : QString(),
                                                   *state.valueOrNull(), isSectionCollapsed("metrics"));
        connect(metricsGrid_, &MacOSSessionMetricsGrid::collapseToggled, this, [this] { toggleSection(QStringLiteral("metrics")); });
        dataSlot_->replace(metricsGrid_);
    }
}

// Sends the stored flags to whichever sections exist now. Sections that are absent, such as the
// metrics grid while rows load, read their flag when they are built.
void MacOSSessionDetailsPage::applyCollapsed() {
    if (structure_) structure_->setCollapsed(isSectionCollapsed(QStringLiteral("structure")));
    if (metricsGrid_) metricsGrid_->setCollapsed(isSectionCollapsed(QStringLiteral("metrics")));
    if (playerList_) playerList_->setCollapsed(isSectionCollapsed(QStringLiteral("players")));
    if (analytics_) analytics_->setCollapsed(isSectionCollapsed(QStringLiteral("analytics")));
    if (events_) events_->setCollapsed(isSectionCollapsed(QStringLiteral("events")));
}

// The panel shows from kSidePanelWidth upwards, that width included. buildContent() calls this
// too, since a newly built panel would otherwise wait for the next resize or show event to get the
// right visibility.
void MacOSSessionDetailsPage::updateSidePanel() {
    if (panel_) panel_->setVisible(displayWidth(this) >= kSidePanelWidth);
}

void MacOSSessionDetailsPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().surface);
}

void MacOSSessionDetailsPage::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    updateSidePanel();
}

void MacOSSessionDetailsPage::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    updateSidePanel();
}

// Escape leaves for the session list, like the top bar's back control. Other keys go to the base
// class so that their normal handling continues.
void MacOSSessionDetailsPage::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        navigation_.go(paths::sessions());
        return;
    }
    KvWidget::keyPressEvent(e);
}

} // namespace kv
