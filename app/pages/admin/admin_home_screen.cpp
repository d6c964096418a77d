/*
 * Builds the admin landing page: key figures, an activity feed, health rows, a usage chart and
 * shortcut buttons. The constructor creates the section bodies first and then subscribes to four
 * providers, whose values mostly pass through showState() to become a loading, error or finished
 * body. Errors for the trends are handled apart, to keep the chart's height. arrange() runs at the
 * end of construction and on resize, and rebuilds only when the screen class changes, with
 * shownStats_ supplying the figures again without a new reply. The feed and the chart take plain
 * vectors and are created anew for a reply that has data.
 */
#include "app/pages/admin/admin_home_screen.h"
#include "app/components/kv_desktop.h"

#include "app/components/kv_chip.h"
#include "app/components/kv_chip_row.h"
#include "app/components/kv_color_block.h"
#include "app/components/kv_label.h"
#include "app/components/kv_metric_grid.h"
#include "app/components/kv_metric_tile.h"
#include "app/components/kv_panel.h"
#include "app/components/kv_button.h"
#include "app/components/kv_section.h"
#include "app/config/route_paths.h"
#include "app/design_system/kv_navigator.h"
#include "app/pages/admin/admin_page_parts.h"
#include "app/providers/admin/platform_stats_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"
#include "app/utils/error_texts.h"
#include "app/utils/relative_time.h"
#include "platform/base/clock.h"
#include "platform/base/date_format.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

// ---- the feed -------------------------------------------------------------------------------

ActivityFeedModel::ActivityFeedModel(QObject* parent)
    : KvRowsModel<ActivityItem>([](const ActivityItem& a) { return a.type + QLatin1Char(':') + a.id; }, parent) {}

// Serves the description as both display and accessible text. The delegate does not go through
// here when painting: it reads the whole item, because it also needs the type and the timestamp.
QVariant ActivityFeedModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ActivityItem& a = item(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return a.description;
    return {};
}

void ActivityFeedModel::setItems(std::vector<ActivityItem> items) {
    // Keeps the first ten in the order received, so 14 items lose the last four. Nothing is sorted
    // here, so the newest must already come first if they are to be the ones kept. The cap also
    // bounds the height of the feed, which is sized by its row count.
    if (items.size() > 10) items.resize(10);
    setRows(std::move(items));
}

QString activityGlyph(const QString& type) {
    if (type == QLatin1String("session")) return QStringLiteral("▣");
    if (type == QLatin1String("team")) return QStringLiteral("⌬");
    if (type == QLatin1String("user")) return QStringLiteral("◉");
    if (type == QLatin1String("pod")) return QStringLiteral("⏣");
    return QStringLiteral("·");
}

// The view is both the owner of the delegate and the widget whose theme tokens are used for
// painting. The time comes from a function rather than a stored value, so each repaint works out
// the relative times afresh.
ActivityRowDelegate::ActivityRowDelegate(QWidget* view, std::function<DateTime()> now)
    : QStyledItemDelegate(view), view_(view), now_(std::move(now)) {}

QSize ActivityRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The height must stay kRowHeight for each row, since showActivity() multiplies the same
    // constant by the row count to size the view.
    return {option.rect.width(), kRowHeight};
}

void ActivityRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast is unchecked, so the view has to hold an ActivityFeedModel directly. A proxy model
    // in between would make this cast invalid.
    const auto* model = static_cast<const ActivityFeedModel*>(index.model());
    const ActivityItem& a = model->item(index.row());
    const KvTokens& t = KvTokens::of(view_);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (option.state & QStyle::State_HasFocus) p->fillRect(r, t.raised);
    // The separator sits on the top edge of a row and is skipped for row 0, so lines appear
    // between rows but not above the first or below the last.
    if (index.row() > 0) p->fillRect(QRect(r.left(), r.top(), r.width(), 1), t.line);
    const TextStyle glyphStyle = KvTheme::sansStyle({.fontSize = 14});
    const TextStyle textStyle = KvTheme::sansStyle({.fontSize = 13});
    const TextStyle timeStyle = KvTheme::sansStyle({.fontSize = 11});
    const QFont glyphFont = glyphStyle.font();
    p->setFont(glyphFont);
    p->setPen(t.inkMuted);
    p->drawText(QRect(r.left(), r.top() + 8, 24, 20), Qt::AlignLeft | Qt::AlignVCenter, activityGlyph(a.type));
    const QRect text(r.left() + 24, r.top() + 8, r.width() - 24, 20);
    p->setFont(textStyle.font());
    p->setPen(t.ink);
    p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(textStyle.font()).elidedText(a.description, Qt::ElideRight, text.width()));
    p->setFont(timeStyle.font());
    p->setPen(t.readable(t.inkSubtle, t.surface));
    // QRect::bottom() is top + height - 1. With the text starting 8 below the row's top and 20
    // high, bottom() is 27 and the time line starts at 30, taking up 16 pixels from there. Changes
    // to these offsets have to fit within kRowHeight.
    p->drawText(QRect(text.left(), text.bottom() + 3, text.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                relativeTimePhrase(a.timestamp, now_()));
    p->restore();
}

// ---- the chart ------------------------------------------------------------------------------

namespace {

// Stands in for the chart's own legend, which is hidden. The colours passed in must match the pens
// set in restyle(), as nothing links the two.
QWidget* legendEntry(KvColor color, const QString& label) {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(new KvColorBlock(color, QSize(10, 10)), 0, Qt::AlignVCenter);
    auto* l = new KvLabel(label, KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted);
    l->setReadableOn(KvColor::surface);
    h->addWidget(l);
    return w;
}

// A 280-high area for the chart's states.
QWidget* chartArea(QWidget* content) {
    auto* w = new QWidget;
    // The same height as the chart view, so when data arrives the section grows only by the legend
    // and the gap above it.
    w->setFixedHeight(280);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(content, 0, Qt::AlignCenter);
    return w;
}

} // namespace

UsageTrendsChart::UsageTrendsChart(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("usageTrendsChart"));
    chart_ = new QChart;
    chart_->legend()->hide();
    chart_->setBackgroundVisible(false);
    chart_->setMargins(QMargins(4, 4, 8, 4));
    chart_->setBackgroundRoundness(0);
    chart_->setAnimationOptions(QChart::SeriesAnimations);
    chart_->setAnimationDuration(150);
    chart_->setPlotAreaBackgroundVisible(true);
    sessions_ = new QLineSeries;
    sessions_->setName(QStringLiteral("Sessions"));
    coaches_ = new QLineSeries;
    coaches_->setName(QStringLiteral("Active coaches"));
    chart_->addSeries(sessions_);
    chart_->addSeries(coaches_);
    auto* x = new QCategoryAxis;
    // Places each label at its category's end value instead of centred between two values.
    // setPoints() uses the point's index as that value, so a date stands right under its point.
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setGridLineVisible(false);
    auto* y = new QValueAxis;
    y->setLabelFormat(QStringLiteral("%d"));
    y->setMinorGridLineVisible(false);
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y, Qt::AlignLeft);
    for (QLineSeries* s : {sessions_, coaches_}) {
        // Qt Charts can attach an axis only when both the series and the axis already belong to
        // the chart, so the addSeries() and addAxis() calls have to come before this loop.
        s->attachAxis(x);
        s->attachAxis(y);
        s->setPointsVisible(false);
    }
    // The view takes ownership of the chart, and the chart owns its series and axes, so none of
    // them needs deleting here.
    view_ = new QChartView(chart_, this);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setFixedHeight(280);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setStyleSheet(QStringLiteral("background: transparent"));
    view_->setFocusPolicy(Qt::NoFocus);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(view_);
    auto* legend = new QHBoxLayout;
    legend->setSpacing(18);
    legend->addStretch(1);
    legend->addWidget(legendEntry(KvColor::accent, QStringLiteral("Sessions")));
    legend->addWidget(legendEntry(KvColor::blue, QStringLiteral("Active coaches")));
    legend->addStretch(1);
    v->addLayout(legend);
    // Comes last because it colours the series and loops over the chart's axes, which must all
    // exist by then.
    restyle();
}

void UsageTrendsChart::setPoints(const std::vector<UsageTrendPoint>& points) {
    QList<QPointF> s, c;
    // Starting at 1 keeps the vertical range from collapsing to 0..0 when there are no points or
    // all the counts are zero.
    double top = 1;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The horizontal position is the index, not the date. Points are drawn evenly spaced in
        // the order given, so a missing day leaves no gap.
        s.append(QPointF(double(i), double(points[i].sessions)));
        c.append(QPointF(double(i), double(points[i].activeCoaches)));
        top = std::max({top, double(points[i].sessions), double(points[i].activeCoaches)});
    }
    sessions_->replace(s);
    coaches_->replace(c);
    // The constructor adds exactly one axis per direction, a category axis at the bottom and a
    // value axis on the left. The unchecked casts here and below depend on that.
    auto* x = static_cast<QCategoryAxis*>(chart_->axes(Qt::Horizontal).front());
    // Old categories must go first: append() ignores a label that already exists, or an end value
    // not above the last one, and the new set starts again at 0. The loop runs over a copy of the
    // label list, so removing entries does not disturb it.
    for (const QString& l : x->categoriesLabels()) x->remove(l);
    labels_.clear();
    const int n = int(points.size());
    // Thins the dates to at most eight labels. 30 points give 30 / 8.0 = 3.75, rounded up to a
    // step of 4, so indexes 0, 4, 8 and so on to 28 are labelled. Up to 8 points give a step of 1.
    // The lower bound also keeps the step from being 0 when there are no points.
    const int step = std::max(1, int(std::ceil(n / 8.0)));
    for (int i = 0; i < n; i += step) {
        const QString label = formatDate(points[size_t(i)].date, DateForm::shortWithoutYear);
        x->append(label, i);
        labels_ << label;
    }
    x->setStartValue(0);
    // The last index is n - 1, so 30 points span 0 to 29. A single point would give 0 to 0, hence
    // the minimum of 1.
    x->setRange(0, std::max(1, n - 1));
    auto* y = static_cast<QValueAxis*>(chart_->axes(Qt::Vertical).front());
    const int ceiling = int(std::ceil(top));
    y->setRange(0, ceiling);
    // Up to a ceiling of 5 there is one tick per whole number plus one for zero: a ceiling of 3
    // gives 4 ticks at 0, 1, 2 and 3. Above that the count stays at 6, so a ceiling of 20 gives
    // steps of 4.
    y->setTickCount(std::min(ceiling, 5) + 1);
}

void UsageTrendsChart::themeChanged() { restyle(); }

// The chart objects hold copies of the colours rather than looking them up when painting, so
// everything has to be assigned again whenever the theme changes.
void UsageTrendsChart::restyle() {
    const KvTokens& t = tokens();
    QPen sessionsPen(t.accent, 2);
    QPen coachesPen(t.blue, 2);
    sessions_->setPen(sessionsPen);
    coaches_->setPen(coachesPen);
    chart_->setPlotAreaBackgroundBrush(Qt::transparent);
    chart_->setPlotAreaBackgroundPen(QPen(t.line, 1));
    const QFont labelFont = KvTheme::sansStyle({.fontSize = 11}).font();
    for (QAbstractAxis* a : chart_->axes()) {
        a->setLabelsColor(t.readable(t.inkMuted, t.surface));
        a->setLabelsFont(labelFont);
        a->setLinePen(QPen(t.line, 1));
        a->setGridLinePen(QPen(t.line, 1));
    }
}

// ---- the page -------------------------------------------------------------------------------

namespace {

QString plain(int64_t n) { return QString::number(n); }

// Builds a fresh grid for one screen class. Both the column count and the compact form of the
// tiles are fixed at creation, which is why arrange() replaces the grid instead of adjusting it.
QWidget* statsGrid(const PlatformStats& s, ScreenType screen) {
    const bool mobile = screen == ScreenType::mobile;
    auto tile = [mobile](const QString& label, int64_t value, std::optional<QString> note) -> QWidget* {
        KvMetricTile::Options o;
        o.note = std::move(note);
        o.compact = mobile;
        return new KvMetricTile(label, plain(value), o);
    };
    QList<QWidget*> tiles = {
        tile(QStringLiteral("Total Coaches"), s.totalCoaches, QStringLiteral("+%1 this week").arg(s.newCoachesThisWeek)),
        tile(QStringLiteral("Total Teams"), s.totalTeams, QStringLiteral("+%1 this week").arg(s.newTeamsThisWeek)),
        tile(QStringLiteral("Total Players"), s.totalPlayers, std::nullopt),
        tile(QStringLiteral("Total Sessions"), s.totalSessions, QStringLiteral("%1 today").arg(s.sessionsToday)),
        tile(QStringLiteral("Active Pods"), s.totalPods, std::nullopt),
        tile(QStringLiteral("Active Today"), s.activeCoachesToday, QStringLiteral("coaches online")),
        tile(QStringLiteral("This Week"), s.sessionsThisWeek, QStringLiteral("sessions")),
        tile(QStringLiteral("This Month"), s.sessionsThisMonth, QStringLiteral("sessions")),
    };
    // The eight tiles make two rows of four on desktop, three rows on tablet with the last one
    // short by a tile, and four rows of two on mobile.
    const int columns = screen == ScreenType::desktop ? 4 : screen == ScreenType::tablet ? 3 : 2;
    auto* grid = new KvMetricGrid(columns, tiles, 12);
    grid->setObjectName(QStringLiteral("adminStatsGrid"));
    return grid;
}

// Matches the exact lower-case status, so it must be given the raw value and not the upper-cased
// text shown on the chip. An unknown status gets the default tone.
KvChipTone toneOf(const QString& status) {
    if (status == QLatin1String("healthy")) return KvChipTone::green;
    if (status == QLatin1String("degraded")) return KvChipTone::amber;
    if (status == QLatin1String("down")) return KvChipTone::red;
    return KvChipTone::defaultTone;
}

QWidget* healthRows(const std::vector<SystemHealth>& entries) {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    for (const SystemHealth& e : entries) {
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new KvLabel(QStringLiteral("GraphQL API"), KvTheme::sansStyle({.fontSize = 14, .fontWeight = 700}), KvColor::ink);
        title->setReadableOn(KvColor::surface);
        auto* message = KvLabel::wrapping(e.message, KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted);
        message->setObjectName(QStringLiteral("healthMessage"));
        message->setReadableOn(KvColor::surface);
        texts->addWidget(title);
        texts->addWidget(message);
        row->addLayout(texts, 1);
        auto* chip = new KvChip(e.status.toUpper(), toneOf(e.status));
        chip->setObjectName(QStringLiteral("healthChip"));
        row->addWidget(chip, 0, Qt::AlignVCenter);
        v->addLayout(row);
    }
    return w;
}

// Shows the holder's state in the body: the loading body only before anything was shown, so a
// reload keeps the previous content (or error) until its reply.
template <typename T, typename Build>
void showState(AdminSectionBody* body, const AsyncValue<T>& v, Build build, QWidget* (*loading)() = &adminLoadingBody) {
    if (v.isLoading()) {
        // Both tests matter: a second loading state before the first reply finds a child already
        // there and does not build another, and after a reply the body counts as settled and is
        // left alone.
        if (!body->settled() && !body->child()) body->setChild(loading());
        return;
    }
    body->markSettled();
    if (v.hasError()) {
        body->setChild(adminErrorBody(friendlyGraphQLError(v.error())));
        return;
    }
    // The dereference relies on a value being present once loading and error have been ruled out
    // above.
    body->setChild(build(*v.valueOrNull()));
}

// A plain function because showState() takes a function pointer for its loading body. It gives the
// trends section the chart's height from the start.
QWidget* chartLoading() { return chartArea(adminLoadingBody()); }

} // namespace

// The order here is the order of the buttons. The list is built on the first call and lives until
// the program ends, so the returned reference stays valid.
const std::vector<std::pair<QString, QString>>& AdminHomeScreen::quickActionRoutes() {
    static const std::vector<std::pair<QString, QString>> routes = {
        {QStringLiteral("MANAGE USERS"), paths::adminUsers()},
        {QStringLiteral("CREATE USER"), paths::adminCreateUser()},
        {QStringLiteral("ACCOUNTS"), paths::adminAccounts()},
        {QStringLiteral("POD FLEET"), paths::adminPods()},
        {QStringLiteral("EMAIL"), paths::adminEmail()},
        {QStringLiteral("TEAMS & SESSIONS"), paths::adminOversight()},
        {QStringLiteral("PLATFORM"), paths::adminPlatformSettings()},
        {QStringLiteral("BENCHMARKS"), paths::adminBenchmarks()},
        {QStringLiteral("SETTINGS"), paths::adminSettings()},
    };
    return routes;
}

AdminHomeScreen::AdminHomeScreen(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {
    setObjectName(QStringLiteral("AdminHomeScreen"));
    refresh_ = KvButton::secondary(QStringLiteral("REFRESH"), {}, true);
    refresh_->setObjectName(QStringLiteral("adminRefresh"));
    ProviderContainer* c = &container_;
    // Reading the provider yields a function, and the second pair of parentheses runs it. The
    // container is held by pointer, so it must outlive this screen.
    connect(refresh_, &KvButtonBase::tapped, this, [c] { c->read(dashboardRefreshProvider)(); });
    stats_ = new AdminSectionBody;
    activity_ = new AdminSectionBody;
    health_ = new AdminSectionBody;
    trends_ = new AdminSectionBody;
    quick_ = new QWidget;
    quick_->setObjectName(QStringLiteral("adminQuickActions"));
    // arrange() picks sections by these indexes: 0 activity, 1 health, 2 trends, 3 quick actions.
    // Slot 4 holds their shared container, not a section.
    sections_[0] = new KvSection(QStringLiteral("Recent activity"), activity_);
    sections_[1] = new KvSection(QStringLiteral("System health"), health_);
    sections_[2] = new KvSection(QStringLiteral("Usage trends — last 30 days"), trends_);
    sections_[3] = new KvSection(QStringLiteral("Quick actions"), quick_);
    auto* glance = new KvSection(QStringLiteral("At a glance"), stats_, refresh_);
    auto* lower = new QWidget;
    lower->setObjectName(QStringLiteral("adminLowerSections"));
    for (int i = 0; i < 4; ++i) sections_[i]->setParent(lower);
    sections_[4] = lower;
    auto* panel = new KvPanel(QStringLiteral("Platform Overview"), QStringLiteral("Everything across every account."), {glance, lower}, this);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(panel);

    // The subscriptions follow the creation of the section bodies because the callbacks write
    // straight into them.
    statsWatch_ = container_.listen(platformStatsProvider, [this](const AsyncValue<std::optional<PlatformStats>>& v) { showStats(v); }, true);
    activityWatch_ = container_.listen(adminRecentActivityProvider, [this](const AsyncValue<std::vector<ActivityItem>>& v) { showActivity(v); }, true);
    healthWatch_ = container_.listen(systemHealthProvider, [this](const AsyncValue<std::vector<SystemHealth>>& v) { showHealth(v); }, true);
    // The 30 has to agree with the "last 30 days" in the section heading, which is separate text.
    trendsWatch_ = container_.listen(usageTrendsProvider(30), [this](const AsyncValue<std::vector<UsageTrendPoint>>& v) { showTrends(v); }, true);
    arrange();
}

AdminHomeScreen::~AdminHomeScreen() = default;

void AdminHomeScreen::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    arrange();
}

void AdminHomeScreen::arrange() {
    const ScreenType screen = ResponsiveHelper::getScreenType(this);
    // Resize events arrive in quick succession, so nothing is rebuilt while the screen class stays
    // the same.
    if (int(screen) == screen_) return;
    screen_ = int(screen);
    QWidget* lower = sections_[4];
    // A widget can have only one layout, so the old one must go before a new one is created.
    // Deleting it also removes its nested column layouts but not the sections, which are children
    // of the container widget.
    delete lower->layout();
    if (screen == ScreenType::desktop) {
        auto* row = new QHBoxLayout(lower);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        auto* left = new QVBoxLayout;
        left->setSpacing(16);
        left->addWidget(sections_[0]);
        left->addWidget(sections_[1]);
        left->addStretch(1);
        auto* right = new QVBoxLayout;
        right->setSpacing(16);
        right->addWidget(sections_[2]);
        right->addWidget(sections_[3]);
        right->addStretch(1);
        // The stretch factors share the width 2 to 3: with 1000 pixels left after the spacing,
        // about 400 go to activity and health and 600 to the chart and quick actions, provided
        // minimum sizes allow it.
        row->addLayout(left, 2);
        row->addLayout(right, 3);
    } else {
        auto* col = new QVBoxLayout(lower);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(16);
        // In a single column the chart moves to the top, followed by activity, health and the
        // quick actions.
        for (int i : {2, 0, 1, 3}) col->addWidget(sections_[i]);
    }
    buildQuickActions();
    // The last figures are laid out again for the new screen class. Without stored figures the
    // body keeps its loading, empty or error content.
    if (shownStats_) stats_->setChild(statsGrid(*shownStats_, screen));
}

void AdminHomeScreen::buildQuickActions() {
    // Deferred deletion keeps a button alive until control is back in the event loop, in case one
    // of its own signals is still being handled. Only direct children are listed, as anything
    // inside a button goes with it.
    for (QWidget* old : quick_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) old->deleteLater();
    delete quick_->layout();
    const bool mobile = ScreenType(screen_) == ScreenType::mobile;
    QLayout* layout;
    if (mobile) {
        auto* v = new QVBoxLayout(quick_);
        v->setSpacing(8);
        layout = v;
    } else {
        auto* flow = new KvFlowLayout(quick_, 10, 10);
        flow->setStartAligned(true);
        layout = flow;
    }
    layout->setContentsMargins(0, 0, 0, 0);
    for (const auto& [label, route] : quickActionRoutes()) {
        // The two branches yield different pointer types, so both are cast to the common base for
        // the conditional expression to compile.
        KvButtonBase* button = mobile ? static_cast<KvButtonBase*>(adminMenuRow(label))
                                      : static_cast<KvButtonBase*>(KvButton::secondary(label));
        button->setObjectName(QStringLiteral("quickAction"));
        const QString to = route;
        connect(button, &KvButtonBase::tapped, this, [this, to] {
            // The navigator is looked up at the time of the tap, not when the button is built. If
            // there is none, the tap does nothing.
            if (KvNavigator* nav = desktopOf(container_)->navigator(this)) nav->go(to);
        });
        layout->addWidget(button);
    }
}

void AdminHomeScreen::showStats(const AsyncValue<std::optional<PlatformStats>>& v) {
    showState(stats_, v, [this](const std::optional<PlatformStats>& s) -> QWidget* {
        // Remembered for arrange(). This runs only for a finished value, so while a reload is
        // pending the earlier figures remain available for a change of layout.
        shownStats_ = s;
        if (!s) return adminEmptyBody(QStringLiteral("No data available"));
        // Asks for the screen class directly instead of using screen_, so the result does not
        // depend on arrange() having run before the first value arrives.
        return statsGrid(*s, ResponsiveHelper::getScreenType(this));
    });
    // Without this, a later change of screen class would make arrange() replace the error body
    // with the old figures.
    if (v.hasError()) shownStats_.reset();
}

void AdminHomeScreen::showActivity(const AsyncValue<std::vector<ActivityItem>>& v) {
    showState(activity_, v, [this](const std::vector<ActivityItem>& items) -> QWidget* {
        if (items.empty()) return adminEmptyBody(QStringLiteral("No recent activity"));
        auto* view = new QListView;
        view->setObjectName(QStringLiteral("adminActivityFeed"));
        // The model and the delegate are children of the view, so they go away with it when the
        // next reply replaces the feed.
        auto* model = new ActivityFeedModel(view);
        model->setItems(items);
        view->setModel(model);
        view->setItemDelegate(new ActivityRowDelegate(view, [] { return Clock::instance().now(); }));
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        // With both scroll bars off, the view has to be tall enough for all its rows. The model
        // must be filled before this point, as the height comes from its row count.
        view->setFixedHeight(model->rowCount() * ActivityRowDelegate::kRowHeight);
        (void)this;
        return view;
    });
}

void AdminHomeScreen::showHealth(const AsyncValue<std::vector<SystemHealth>>& v) {
    showState(health_, v, [](const std::vector<SystemHealth>& entries) -> QWidget* {
        if (entries.empty()) return adminEmptyBody(QStringLiteral("No health data available"));
        return healthRows(entries);
    });
}

void AdminHomeScreen::showTrends(const AsyncValue<std::vector<UsageTrendPoint>>& v) {
    // Errors are handled here because showState() would show them without the chart-high area. A
    // state that is still loading is excluded even if it carries an error, so a reload falls
    // through to showState() and keeps what is on screen.
    if (v.hasError() && !v.isLoading()) {
        trends_->markSettled();
        trends_->setChild(chartArea(adminErrorBody(friendlyGraphQLError(v.error()))));
        return;
    }
    showState(trends_, v, [](const std::vector<UsageTrendPoint>& points) -> QWidget* {
        if (points.empty()) return chartArea(adminEmptyBody(QStringLiteral("No trend data available")));
        auto* chart = new UsageTrendsChart;
        chart->setPoints(points);
        return chart;
    }, &chartLoading);
}

} // namespace kv
