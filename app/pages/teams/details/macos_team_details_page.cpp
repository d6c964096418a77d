/*
 * Shows one team on the desktop, or a loading, error or not-found view in its place. The page
 * listens to the team's provider; a change runs rebuild(), which picks the view from the
 * provider's state. The first loaded team builds the team view, and later ones update it in place,
 * so the selected tab and its body outlive a reload. The tab bar merely requests a tab:
 * selectTab() moves the selection and builds the new body. Refreshes and dialogs run as spawned
 * coroutines, while adding a player leaves the page and showEvent() reloads on the return.
 */
#include "app/pages/teams/details/macos_team_details_page.h"

#include "app/components/kv_back_link.h"
#include "app/components/kv_button.h"
#include "app/components/kv_section_card.h"
#include "app/config/route_paths.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/pages/sessions/desktop/components/macos_create_session_dialog.h"
#include "app/pages/teams/desktop/components/team_code.h"
#include "app/pages/teams/desktop/components/team_screen_components.h"
#include "app/pages/teams/details/macos_team_players_table.h"
#include "app/pages/teams/details/macos_team_sessions_table.h"
#include "app/pages/teams/details/team_details_texts.h"
#include "app/pages/teams/edit/macos_edit_team_dialog.h"
#include "app/pages/teams/widgets/analytics/macos_team_analytics_panel.h"
#include "app/providers/teams/teams_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/task_guard.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace kv {

namespace {

constexpr int kBannerPad = 24;
// The height at text scale 1. sizeHint() and paintBody() both multiply it by the scale and have to
// agree, or the tiles would be cut off at the foot.
constexpr int kTileHeight = 58;

TextStyle detailsMono(double size, int weight = 700, double spacing = 1.2) {
    return KvTheme::monoStyle({.fontSize = size, .fontWeight = weight, .letterSpacing = spacing});
}

// A count that is not known shows as a dash, while a known 0 shows as "0". paintBody() compares
// with the same dash to pick the paler colour, so the two must stay alike.
QString detailsCount(const std::optional<int64_t>& count) { return count ? QString::number(*count) : QStringLiteral("—"); }

// The id is taken by value, because the coroutine can outlive the call that started it. The
// container is a plain pointer and has to live until the refresh ends.
QCoro::Task<void> detailsRefreshTeam(ProviderContainer* c, QString id) { co_await c->notifier(teamProvider(id)).refresh(); }
// The guarded pointer turns null if the page is destroyed; the coroutine then ends without a
// dialog. The team is a copy, so a reload meanwhile does not change what the dialog was given.
QCoro::Task<void> detailsEdit(QPointer<QWidget> context, TeamModel team) {
    if (!context) co_return;
    co_await MacOSEditTeamDialog::show(context.data(), std::move(team));
}
// The navigator is held by reference across the suspension, so it has to outlive the dialog.
QCoro::Task<void> detailsNewSession(QPointer<QWidget> context, KvNavigator& navigation, CreateSessionDialogOptions options) {
    if (!context) co_return;
    co_await MacOSCreateSessionDialog::show(context.data(), navigation, std::move(options));
}

// Puts margins round a child that has none of its own. The layout makes the host the child's
// parent; the host's own parent may be null if the caller sets it later, as buildBody() does.
QWidget* detailsInset(QWidget* child, QWidget* parent, QMargins margins = {}) {
    auto* host = new QWidget(parent);
    auto* v = new QVBoxLayout(host);
    v->setContentsMargins(margins);
    v->addWidget(child);
    return host;
}

// The surface of a bar across the page, with the line along its foot.
void paintBarSurface(QPainter& p, const QWidget* bar, const KvTokens& t) {
    p.fillRect(bar->rect(), t.surface);
    // Painted after the surface, which would otherwise cover it: one pixel, on the last row of the
    // bar.
    p.fillRect(QRect(0, bar->height() - 1, bar->width(), 1), t.line);
}

} // namespace

// ---- toolbar --------------------------------------------------------------------------------

MacOSTeamDetailsToolbar::MacOSTeamDetailsToolbar(const TeamModel& team, QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("MacOSTeamDetailsToolbar"));
    setFixedHeight(48);
    auto* h = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the buttons off the line that paintEvent() draws on the last
    // pixel row.
    h->setContentsMargins(16, 0, 16, 1);
    crumb_ = new KvBackLink(QStringLiteral("TEAMS"), this);
    crumb_->setObjectName(QStringLiteral("pageBack"));
    connect(crumb_, &KvButtonBase::tapped, this, &MacOSTeamDetailsToolbar::backRequested);
    h->addWidget(crumb_, 0, Qt::AlignVCenter);
    h->addStretch(1);
    // Decided once, here: a generic team gets no EDIT button. buildTeamView() reads the old state
    // back from the button's absence and replaces the whole toolbar when it changes.
    if (!team.isGeneric()) {
        edit_ = KvButton::secondary(QStringLiteral("EDIT"), DesktopIcons::edit(), true, this);
        edit_->setObjectName(QStringLiteral("editTeamButton"));
        connect(edit_, &KvButtonBase::tapped, this, &MacOSTeamDetailsToolbar::editRequested);
        h->addWidget(edit_, 0, Qt::AlignVCenter);
    }
}

void MacOSTeamDetailsToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().surface);
    p.fillRect(QRect(0, height() - 1, width(), 1), tokens().line);
}

// ---- banner ---------------------------------------------------------------------------------

MacOSTeamHeroBanner::MacOSTeamHeroBanner(TeamModel team, QWidget* parent) : KvWidget(parent), team_(std::move(team)) {
    setObjectName(QStringLiteral("MacOSTeamHeroBanner"));
    // The height is fixed to sizeHint(), while the width follows the page.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The title is painted and not a label widget, so a screen reader gets it from the accessible
    // name, which setTeam() must renew as well.
    setAccessibleName(titleText());
}

void MacOSTeamHeroBanner::setTeam(TeamModel team) {
    team_ = std::move(team);
    setAccessibleName(titleText());
    updateGeometry();
    update();
}

QString MacOSTeamHeroBanner::codeText() const { return teamCode(team_.name); }
QString MacOSTeamHeroBanner::factsText() const { return teamBannerFacts(team_); }
QString MacOSTeamHeroBanner::titleText() const { return teamBannerTitle(team_); }
QString MacOSTeamHeroBanner::playersText() const { return detailsCount(team_.playerCount); }
QString MacOSTeamHeroBanner::sessionsText() const { return detailsCount(team_.sessionCount); }

// Adds up what paintBody() lays out: padding 24, code tile 64, gap 18, count tiles 58, padding 24,
// which is 188 at scale 1. Only the count tiles grow with the text: at scale 1.5 they take 87 and
// the sum is 217. A change to either method needs the same change in the other.
QSize MacOSTeamHeroBanner::sizeHint() const { return QSize(600, int(std::ceil(kBannerPad * 2 + 64 + 18 + kTileHeight * textScale()))); }

void MacOSTeamHeroBanner::paintBody(QPainter& p, const KvTokens& t) {
    const double scale = textScale();
    paintBarSurface(p, this, t);
    const QRectF tile(kBannerPad, kBannerPad, 64, 64);
    KvPaint::box(p, tile, 8, t.accent);
    TextStyle code = detailsMono(20, 900, 0.5);
    code.color = t.onFill(t.accent);
    KvText::draw(p, tile, code, codeText(), {.alignment = Qt::AlignCenter, .ellipsis = true, .textScale = scale});

    // The code tile spans 24 to 88, so the text starts at 106.
    const double left = tile.right() + 18;
    // Held at 0 for a banner narrower than 130, where the subtraction would go negative. At a
    // width of 600 it leaves 470.
    const double textWidth = std::max(0.0, width() - left - kBannerPad);
    TextStyle title = KvTheme::sansStyle({.fontSize = 26, .fontWeight = 800});
    title.color = t.readable(t.ink, t.surface);
    // Measured without a width limit, so the height is that of one line; a title too long for the
    // space is cut with an ellipsis when drawn.
    const double titleHeight = KvText::measure(title, titleText(), KvText::kUnbounded, {.textScale = scale}).height();
    const QString facts = factsText();
    TextStyle factsStyle = detailsMono(11, 800, 1.4);
    factsStyle.color = t.readable(t.accent, t.surface);
    const double factsHeight = facts.isEmpty() ? 0 : KvText::measure(factsStyle, facts, KvText::kUnbounded, {.textScale = scale}).height();
    // The gap of 6 counts only when there are facts; without them the title alone is centred.
    const double block = titleHeight + (facts.isEmpty() ? 0 : factsHeight + 6);
    // Centres facts and title together on the middle of the code tile, at 56. With a facts height
    // of 14 and a title height of 32 the block is 52, so the facts start at 30 and the title at
    // 50.
    double y = tile.center().y() - block / 2;
    if (!facts.isEmpty()) {
        KvText::draw(p, QRectF(left, y, textWidth, factsHeight), factsStyle, facts,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
        y += factsHeight + 6;
    }
    KvText::draw(p, QRectF(left, y, textWidth, titleHeight), title, titleText(),
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});

    // The PLAYERS and SESSIONS tiles.
    const double tileTop = tile.bottom() + 18, tileHeight = kTileHeight * scale, tileWidth = 150;
    const struct {
        QString caption, value;
        bool highlighted;
    } tiles[] = {{QStringLiteral("PLAYERS"), playersText(), true}, {QStringLiteral("SESSIONS"), sessionsText(), false}};
    double x = kBannerPad;
    for (const auto& s : tiles) {
        const QRectF box(x, tileTop, tileWidth, tileHeight);
        KvPaint::box(p, box, 6, t.surface, s.highlighted ? t.accent : t.line);
        TextStyle caption = detailsMono(9.5, 800, 1.3);
        caption.color = t.readable(s.highlighted ? t.accent : t.inkSubtle, t.surface);
        // Caption and figure share the box by halves. At scale 1 the caption has 8 to 29 and the
        // figure 23 to 52, each centred in its own part; the small overlap of the two areas draws
        // them closer together.
        KvText::draw(p, box.adjusted(12, 8, -12, -box.height() / 2), caption, s.caption,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = scale});
        TextStyle figure = KvTheme::sansStyle({.fontSize = 20, .fontWeight = 800, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
        // The dash for an unknown count is paler than a real figure.
        figure.color = t.readable(s.value == QStringLiteral("—") ? t.inkSubtle : t.ink, t.surface);
        KvText::draw(p, box.adjusted(12, box.height() / 2 - 6, -12, -6), figure, s.value,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = scale});
        x += tileWidth + 12;
    }
}

// ---- tab bar --------------------------------------------------------------------------------

MacOSTeamTabBar::MacOSTeamTabBar(std::vector<Tab> tabs, int selected, QWidget* parent)
    : KvTapWidget(parent), tabs_(std::move(tabs)), selected_(selected), slide_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("MacOSTeamTabBar"));
    setClickable(false); // the hand over the tabs only (mouseMoveEvent)
    // The part number comes from partAt() and is the tab's index. The bar passes it on as a
    // request and leaves its own selection alone until setSelected() is called.
    connect(this, &KvButtonBase::partTapped, this, &MacOSTeamTabBar::tabRequested);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is held, and neither the hover
    // colour nor the cursor would follow the mouse.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Team tabs"));
    slide_->setDuration(120);
    // Each step of the slide only asks for a repaint; paintBody() reads the current rectangle from
    // the animation.
    connect(slide_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// No tab positions are stored, so new labels or counts need just a repaint: tabRect() measures
// them afresh. The selected index stays as it is.
void MacOSTeamTabBar::setTabs(std::vector<Tab> tabs) {
    tabs_ = std::move(tabs);
    update();
}

// Moves the selection and starts the slide of the line. It emits nothing, so the page can call it
// from its own handler without a loop; the index already selected starts no slide.
void MacOSTeamTabBar::setSelected(int index) {
    if (index == selected_) return;
    // Read before selected_ changes, as it is where the line starts from.
    const QRect from = tabRect(selected_);
    selected_ = index;
    slide_->stop();
    slide_->setStartValue(QRectF(from));
    slide_->setEndValue(QRectF(tabRect(index)));
    slide_->start();
    update();
}

QStringList MacOSTeamTabBar::tabTexts() const {
    QStringList out;
    for (const Tab& tab : tabs_) out << (tab.count ? tab.label.toUpper() + QLatin1Char(' ') + QString::number(*tab.count) : tab.label.toUpper());
    return out;
}

QSize MacOSTeamTabBar::sizeHint() const { return QSize(360, int(std::ceil(44 * textScale()))); }

// Adds up the tabs from the left, starting at 16, with 4 between them. With a label of 60.4 and a
// count of 14.2, the content is 60.4 + 8 + 14.2 = 83 and the tab 107 wide, so the next starts at
// 127. Painting, hover and clicks all rely on this, so the text style must match the one in
// paintBody().
QRect MacOSTeamTabBar::tabRect(int index) const {
    const TextStyle label = detailsMono(11, 800, 1.2);
    double x = 16;
    for (int i = 0; i < int(tabs_.size()); ++i) {
        double w = KvText::measure(label, tabs_[size_t(i)].label.toUpper(), KvText::kUnbounded, {.textScale = textScale()}).width();
        if (tabs_[size_t(i)].count)
            w += 8 + KvText::measure(label, QString::number(*tabs_[size_t(i)].count), KvText::kUnbounded, {.textScale = textScale()}).width();
        // The 24 is the 12 on either side that paintBody() takes off again before it draws.
        const QRect r(int(x), 0, int(std::ceil(w)) + 24, height());
        if (i == index) return r;
        x += r.width() + 4;
    }
    // An index outside the tabs gives an empty rectangle, which holds no point and draws no line.
    return {};
}

void MacOSTeamTabBar::paintBody(QPainter& p, const KvTokens& t) {
    const double scale = textScale();
    paintBarSurface(p, this, t);
    for (int i = 0; i < int(tabs_.size()); ++i) {
        const Tab& tab = tabs_[size_t(i)];
        const QRect r = tabRect(i);
        const bool on = i == selected_;
        TextStyle label = detailsMono(11, 800, 1.2);
        label.color = t.readable(on || hovered_ == i ? t.ink : t.inkSubtle, t.surface);
        const QString text = tab.label.toUpper();
        const double w = KvText::measure(label, text, KvText::kUnbounded, {.textScale = scale}).width();
        const QRectF inner = QRectF(r).adjusted(12, 0, -12, 0);
        // One pixel more than measured, as room for rounding.
        KvText::draw(p, QRectF(inner.left(), inner.top(), w + 1, inner.height()), label, text,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = scale});
        if (tab.count) {
            TextStyle count = label;
            count.color = t.readable(on ? t.accent : t.inkSubtle, t.surface);
            // The count starts 8 after the label, the same gap that tabRect() allows for.
            KvText::draw(p, QRectF(inner.left() + w + 8, inner.top(), inner.width() - w - 8, inner.height()), count,
                         QString::number(*tab.count), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = scale});
        }
        // The bar is a single stop for Tab and the arrow keys step from the selected tab, so the
        // ring goes round that tab.
        if (hasFocus() && on) KvPaint::focusRing(p, QRectF(r).adjusted(2, 6, -2, -6), 4, t.ink);
    }
    // At rest the line follows the selected tab's present rectangle, so it also adapts when a
    // reload changes the width of a count. The animated rectangle counts only while the slide
    // runs.
    QRectF line = QRectF(tabRect(selected_));
    if (slide_->state() == QAbstractAnimation::Running) line = slide_->currentValue().toRectF();
    p.fillRect(QRectF(line.left(), height() - 2, line.width(), 2), t.accent);
}

void MacOSTeamTabBar::mouseMoveEvent(QMouseEvent* e) {
    // Stays -1 in the gaps and to the right of the last tab, which brings back the plain arrow
    // cursor.
    int over = -1;
    for (int i = 0; i < int(tabs_.size()); ++i)
        if (tabRect(i).contains(e->position().toPoint())) over = i;
    setCursor(over >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Repaints only when another tab is reached, not at each movement of the mouse.
    if (over != hovered_) {
        hovered_ = over;
        update();
    }
}

void MacOSTeamTabBar::leaveEvent(QEvent*) {
    // No more move events come once the mouse has left, so without this the last tab would keep
    // its hover colour.
    hovered_ = -1;
    update();
}

// Uses the rectangles that are painted, so a click hits what is seen; a press beside the tabs
// gives -1.
int MacOSTeamTabBar::partAt(const QPoint& pos) const {
    for (int i = 0; i < int(tabs_.size()); ++i)
        if (tabRect(i).contains(pos)) return i;
    return -1;
}

void MacOSTeamTabBar::keyPressEvent(QKeyEvent* e) {
    const int n = int(tabs_.size());
    if ((e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) && n > 0) {
        // Wraps at both ends. With three tabs, Left from 0 gives (0 + 2) % 3 = 2 and Right from 2
        // gives 3 % 3 = 0. Adding n - 1 avoids the negative remainder that subtracting 1 would
        // give, and n > 0 above rules out a division by zero.
        const int next = (selected_ + (e->key() == Qt::Key_Left ? n - 1 : 1)) % n;
        emit tabRequested(next);
        return;
    }
    KvTapWidget::keyPressEvent(e);
}

// ---- page -----------------------------------------------------------------------------------

MacOSTeamDetailsPage::MacOSTeamDetailsPage(ProviderContainer& container, QString teamId, KvNavigator& navigation,
                                           QWidget* parent)
    : KvWidget(parent), container_(container), teamId_(std::move(teamId)), navigation_(navigation) {
    setObjectName(QStringLiteral("MacOSTeamDetailsPage"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    // While there is no team to show, the toolbar holds the crumb alone.
    TeamModel none;
    // This flag alone keeps EDIT out of the toolbar.
    none.is_generic = true;
    stateBar_ = new MacOSTeamDetailsToolbar(none, this);
    connect(stateBar_, &MacOSTeamDetailsToolbar::backRequested, this, [this] { navigation_.backOr(paths::teams()); });
    v->addWidget(stateBar_);
    stack_ = new QStackedWidget(this);
    v->addWidget(stack_);
    loading_ = teamLoadingView(QStringLiteral("teamLoading"), QStringLiteral("LOADING TEAM…"), stack_);
    auto* back = KvButton::secondary(QStringLiteral("GO BACK"));
    connect(back, &KvButtonBase::tapped, this, [this] { navigation_.backOr(paths::teams()); });
    auto* retryButton = teamPrimaryButton(QStringLiteral("RETRY"), KvIcon::material(MaterialIcons::refresh));
    connect(retryButton, &KvButtonBase::tapped, this, [this] { retry(); });
    error_ = teamMessageViewWith(QStringLiteral("teamError"), KvIcon::material(MaterialIcons::error), true, QStringLiteral("UNABLE TO LOAD TEAM"),
                             QStringLiteral("Please try again."), {back, retryButton}, stack_);
    auto* leave = teamPrimaryButton(QStringLiteral("GO BACK"), DesktopIcons::chevronLeft());
    connect(leave, &KvButtonBase::tapped, this, [this] { navigation_.backOr(paths::teams()); });
    notFound_ = teamMessageViewWith(QStringLiteral("teamNotFound"), KvIcon::material(MaterialIcons::searchOff), false,
                                QStringLiteral("TEAM NOT FOUND"), QStringLiteral("This team may have been deleted or you may not have access."),
                                {leave}, stack_, 280);
    // showState() switches by pointer, so each view has to be in the stack before the first
    // rebuild(). The team view joins later, once there is a team.
    for (QWidget* w : {loading_, error_, notFound_}) stack_->addWidget(w);
    // Comes after the views are made, because the callback touches the stack and the bar.
    watch_ = container_.listen(teamProvider(teamId_), [this](const auto&) { rebuild(); });
    // Shows the state the provider has now; the listener is there for the changes that follow.
    rebuild();
}

// The callback holds this page, so the watch is closed before the members and child widgets go.
MacOSTeamDetailsPage::~MacOSTeamDetailsPage() { watch_.close(); }

QWidget* MacOSTeamDetailsPage::stateView() const { return stack_->currentWidget(); }

void MacOSTeamDetailsPage::rebuild() {
    showState();
    // The team view brings its own toolbar, so this one shows only in the other states.
    // showState() must run first, as it sets shown_.
    stateBar_->setVisible(shown_ != Shown::team);
}

// The order decides: an error wins even if an older team is still held, and a reload in progress
// shows the loading view over that team. The team view is kept in the stack meanwhile and is
// reused afterwards.
void MacOSTeamDetailsPage::showState() {
    const AsyncValue<TeamModel>& state = container_.read(teamProvider(teamId_));
    if (state.hasError()) {
        shown_ = Shown::error;
        stack_->setCurrentWidget(error_);
        return;
    }
    const TeamModel* team = state.valueOrNull();
    if (!team || state.isLoading()) {
        shown_ = Shown::loading;
        stack_->setCurrentWidget(loading_);
        return;
    }
    // A load that succeeded but gave a team without an id means that the team was not found.
    if (!team->id) {
        shown_ = Shown::notFound;
        stack_->setCurrentWidget(notFound_);
        return;
    }
    // Copied, since the pointer leads into the provider's state, while the views and the later
    // dialogs work from team_.
    team_ = *team;
    shown_ = Shown::team;
    buildTeamView();
    stack_->setCurrentWidget(teamView_);
}

std::vector<MacOSTeamTabBar::Tab> MacOSTeamDetailsPage::tabsFor(const TeamModel& team) {
    // Analytics has no number, and a tab without a count is drawn as its label alone.
    return {{QStringLiteral("Players"), cardCount(team.playerCount)},
            {QStringLiteral("Sessions"), cardCount(team.sessionCount)},
            {QStringLiteral("Analytics"), std::nullopt}};
}

void MacOSTeamDetailsPage::buildTeamView() {
    if (teamView_) {
        // A reload: the same views with the new team; the selected tab and its body stay.
        const bool genericChanged = (toolbar_->editButton() == nullptr) != team_.isGeneric();
        banner_->setTeam(team_);
        tabs_->setTabs(tabsFor(team_));
        // buildBody() clears the pointers of the tabs that are not open, so at most one of the two
        // tables is there to update.
        if (players_) players_->setTeam(team_);
        if (sessions_) sessions_->setTeam(team_);
        // The cards are reached by object name because body_ is kept as a plain widget; the names
        // must match those given in buildBody().
        for (KvSectionCard* card : bodyHost_->findChildren<KvSectionCard*>()) {
            if (card->objectName() == QLatin1String("teamPlayersCard")) card->setCount(int(cardCount(team_.playerCount)));
            if (card->objectName() == QLatin1String("teamSessionsCard")) card->setCount(int(cardCount(team_.sessionCount)));
        }
        if (!genericChanged) return;
        auto* toolbar = new MacOSTeamDetailsToolbar(team_, teamView_);
        connect(toolbar, &MacOSTeamDetailsToolbar::backRequested, this, [this] { navigation_.backOr(paths::teams()); });
        connect(toolbar, &MacOSTeamDetailsToolbar::editRequested, this, [this] { openEdit(); });
        // Puts the new toolbar in the old one's place at the top; adding it to the layout would
        // place it under the body. Its signals are connected above, as the old connections go with
        // the old toolbar.
        teamView_->layout()->replaceWidget(toolbar_, toolbar);
        toolbar_->deleteLater();
        toolbar_ = toolbar;
        return;
    }
    teamView_ = new QWidget(stack_);
    teamView_->setObjectName(QStringLiteral("teamView"));
    auto* v = new QVBoxLayout(teamView_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    toolbar_ = new MacOSTeamDetailsToolbar(team_, teamView_);
    connect(toolbar_, &MacOSTeamDetailsToolbar::backRequested, this, [this] { navigation_.backOr(paths::teams()); });
    connect(toolbar_, &MacOSTeamDetailsToolbar::editRequested, this, [this] { openEdit(); });
    v->addWidget(toolbar_);
    banner_ = new MacOSTeamHeroBanner(team_, teamView_);
    v->addWidget(banner_);
    // Starts at the tab the page holds, so bar and body agree from the beginning.
    tabs_ = new MacOSTeamTabBar(tabsFor(team_), tab_, teamView_);
    connect(tabs_, &MacOSTeamTabBar::tabRequested, this, [this](int index) { selectTab(index); });
    v->addWidget(tabs_);
    bodyHost_ = new QWidget(teamView_);
    bodyHost_->setObjectName(QStringLiteral("teamTabBody"));
    auto* b = new QVBoxLayout(bodyHost_);
    b->setContentsMargins(0, 0, 0, 0);
    // The body takes the remaining height, since the bars above it have fixed heights.
    v->addWidget(bodyHost_, 1);
    stack_->addWidget(teamView_);
    // A generic team has no EDIT button, so Tab then goes from the crumb straight to the tabs. The
    // cast gives both branches one pointer type.
    setTabOrder(toolbar_->crumb(), toolbar_->editButton() ? static_cast<QWidget*>(toolbar_->editButton()) : tabs_);
    // Last, because the body needs its host and also the tab bar, behind which it is placed in the
    // focus order.
    buildBody();
}

void MacOSTeamDetailsPage::selectTab(int index) {
    // Choosing the open tab again keeps its body, with whatever state that holds, instead of
    // building a new one.
    if (index == tab_) return;
    // Set before buildBody(), which reads it to decide what to build.
    tab_ = index;
    if (tabs_) tabs_->setSelected(index);
    buildBody();
}

void MacOSTeamDetailsPage::buildBody() {
    // Before the first team there is no host; the chosen tab is remembered in tab_ and used when
    // the team view is built.
    if (!bodyHost_) return;
    // The tab left is dropped with its holders' watches.
    if (body_) {
        bodyHost_->layout()->removeWidget(body_);
        // deleteLater() leaves the old body alive until the event loop runs again, so it is hidden
        // at once.
        body_->hide();
        body_->deleteLater();
    }
    body_ = nullptr;
    // These pointed into the body that is going away. buildTeamView() tests them for null before
    // it passes a new team on, so a stale one would be used after deletion.
    players_ = nullptr;
    sessions_ = nullptr;
    analytics_ = nullptr;
    switch (tab_) {
    case playersTab: {
        auto* add = teamPrimaryButton(QStringLiteral("ADD PLAYER"), KvIcon::material(0xe7fe));
        connect(add, &KvButtonBase::tapped, this, [this] { openAddPlayer(); });
        players_ = new MacOSTeamPlayersTable(container_, team_, teamId_, navigation_);
        // The table can ask for a new player itself; it takes the same way as the button on the
        // card.
        connect(players_, &MacOSTeamPlayersTable::addPlayerRequested, this, [this] { openAddPlayer(); });
        auto* card = new KvSectionCard(QStringLiteral("Players"), int(cardCount(team_.playerCount)), add, players_);
        card->setObjectName(QStringLiteral("teamPlayersCard"));
        body_ = card;
        break;
    }
    case sessionsTab: {
        auto* add = teamPrimaryButton(QStringLiteral("NEW SESSION"), DesktopIcons::add());
        connect(add, &KvButtonBase::tapped, this, [this] { openNewSession(); });
        sessions_ = new MacOSTeamSessionsTable(container_, team_, teamId_, navigation_);
        auto* card = new KvSectionCard(QStringLiteral("Sessions"), int(cardCount(team_.sessionCount)), add, sessions_);
        card->setObjectName(QStringLiteral("teamSessionsCard"));
        body_ = card;
        break;
    }
    case analyticsTab:
        analytics_ = new MacOSTeamAnalyticsPanel(container_, teamId_, navigation_);
        // The panel stands without a card, so the margins come from the host. That has no parent
        // yet; it gets one below like the other bodies.
        body_ = detailsInset(analytics_, nullptr, QMargins(18, 14, 18, 18));
        break;
    // An index without a case still gives a widget, as the lines below use body_ without a null
    // check.
    default: body_ = new QWidget; break;
    }
    body_->setParent(bodyHost_);
    bodyHost_->layout()->addWidget(body_);
    // Qt hides a widget when its parent changes, so it has to be shown explicitly.
    body_->show();
    // Repeated for each new body, since the focus order set for the last one went with it.
    setTabOrder(tabs_, body_);
}

// Returns at once. The result arrives through the provider, whose watch calls rebuild().
void MacOSTeamDetailsPage::retry() { spawn(detailsRefreshTeam(&container_, teamId_), "MacOSTeamDetailsPage.retry"); }

void MacOSTeamDetailsPage::openEdit() {
    // Outside the team state team_ may be empty or out of date. The second test keeps generic
    // teams out however the method is reached, though their toolbar has no EDIT button anyway.
    if (shown_ != Shown::team || team_.isGeneric()) return;
    spawn(detailsEdit(QPointer<QWidget>(this), team_), "MacOSTeamDetailsPage.editTeam");
}

void MacOSTeamDetailsPage::openNewSession() {
    CreateSessionDialogOptions options;
    // The id comes from the page and the sport from the last loaded team, so the dialog starts
    // with both set.
    options.teamId = teamId_;
    options.sport = team_.sport;
    spawn(detailsNewSession(QPointer<QWidget>(this), navigation_, options), "MacOSTeamDetailsPage.newSession");
}

void MacOSTeamDetailsPage::openAddPlayer() {
    // Set before the push, so that it is in place whenever the page is shown again.
    reloadOnShow_ = true;
    navigation_.push(paths::teamAddPlayer(teamId_));
}

void MacOSTeamDetailsPage::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    // Back from the add-player page: the team again, without waiting.
    if (reloadOnShow_) {
        // Cleared before the refresh, so one trip to the add-player page causes one reload. The
        // first show finds the flag unset and leaves the loading to the provider.
        reloadOnShow_ = false;
        retry();
    }
}

void MacOSTeamDetailsPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

} // namespace kv
