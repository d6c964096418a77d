/*
 * Draws the home page's session lists and quick action tiles from provider state. The three cards
 * listen to their providers and, on a change, re-read the current values rather than use the one
 * passed to the callback. A session card hands its list to SessionCardBody::show(), which picks a
 * loading, error, empty or rows page, fills the SessionRowsModel and sets its own height;
 * SessionRowDelegate then paints from that model. Taps leave through the KvNavigator or as
 * planSessionRequested. The container and navigator are held by reference, so both must outlive
 * the cards.
 */
#include "app/pages/home/session_cards.h"

#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/components/kv_status_view.h"
#include "app/config/route_paths.h"
#include "app/controllers/dashboard_controller.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/pages/home/home_card.h"
#include "app/pages/home/session_row_format.h"
#include "app/providers/display_preferences.h"
#include "app/providers/notifications/notifications_provider.h"
#include "app/providers/players_provider.h"
#include "app/providers/teams/teams_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/theme/kv/theme_manager.h"
#include "app/utils/date_text.h"
#include "platform/base/task_guard.h"

#include <QGridLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kv {

// ---- rows ---------------------------------------------------------------------------------

QVariant SessionRowsModel::data(const QModelIndex& index, int role) const {
    // An invalid index or a row past the end yields an empty QVariant, so session() below is
    // reached only with a row that exists.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const CalendarSession& s = session(index.row());
    switch (role) {
    case Qt::DisplayRole: return s.name;
    // The delegate paints the row by hand, so a screen reader gets its text from here: name,
    // sport, match or training, day and time, then player count, joined by commas.
    case Qt::AccessibleTextRole:
        return s.name + QStringLiteral(", ") + sportName(s.sport) + QStringLiteral(", ") + (s.isMatch() ? QStringLiteral("match") : QStringLiteral("training")) +
               QStringLiteral(", ") + sessionDayTimeLabel(s.start()) + QStringLiteral(", ") + playerCountLabel(s.playerCount);
    case Qt::ToolTipRole: return sportName(s.sport);
    case Qt::UserRole: return s.id;
    default: return {};
    }
}

// The first lambda gives a row its identity, the second tells whether two sessions have the same
// content. The id is left out of the second. A field that the delegate starts to paint belongs in
// this comparison too, otherwise two sessions that differ only there compare as equal.
SessionRowsModel::SessionRowsModel(QObject* parent)
    : KvRowsModel<CalendarSession>([](const CalendarSession& s) { return s.id; }, parent, 1, [](const CalendarSession& a, const CalendarSession& b) {
          return a.name == b.name && a.date == b.date && a.startTime == b.startTime && a.activity == b.activity && a.sport == b.sport &&
                 a.sessionStatus == b.sessionStatus && a.expectedDurationMinutes == b.expectedDurationMinutes &&
                 a.templateName == b.templateName && a.playerCount == b.playerCount && a.dataCount == b.dataCount &&
                 a.totalDistanceM == b.totalDistanceM && a.maxSpeedMs == b.maxSpeedMs;
      }) {}

// Units are not part of a session, so comparing sessions can't reveal that they changed. This
// announces the whole row range instead, because the stats text of the rows depends on them.
// Unchanged units emit nothing, which matters as show() calls this each time.
void SessionRowsModel::setUnits(DistanceUnit distance, SpeedUnit speed) {
    if (distance == distance_ && speed == speed_) return;
    distance_ = distance;
    speed_ = speed;
    // With no rows the last index would be index(-1), which is not a valid end for the range.
    if (size() > 0) emit dataChanged(index(0), index(rowCount() - 1));
}

SessionRowDelegate::SessionRowDelegate(Kind kind, QWidget* view) : QStyledItemDelegate(view), kind_(kind), view_(view) {}

// The width follows the view and the height depends on the row kind alone, so neither the
// session's content nor the text scale makes a row taller.
QSize SessionRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), rowHeight(kind_)};
}

namespace {

// A small capital chip on a light tint of its colour; returns its width.
double homeChip(QPainter& p, double x, double centreY, const QString& text, const QColor& tone, const KvTokens& t, const QColor& behind,
                double scale) {
    // The text colour is chosen against the tinted fill, not against the row behind it, so the
    // fill has to be computed first.
    TextStyle s = KvTheme::sansStyle({.fontSize = 10, .fontWeight = 800, .letterSpacing = 0.6});
    const QColor fill = mixColor(behind, tone, 0.14);
    s.color = t.readable(tone, fill);
    // Measured without a width limit, plus 6 px of padding on both sides: text 40 px wide gives a
    // 52 px chip. The measuring uses the same scale as the drawing, so the chip grows with the
    // text sideways while its height stays 18.
    const double w = KvText::measure(s, text, KvText::kUnbounded, {.textScale = scale}).width() + 12;
    const QRectF r(x, centreY - 9, w, 18);
    KvPaint::box(p, r, 4, fill);
    KvText::draw(p, r, s, text, {.alignment = Qt::AlignCenter, .textScale = scale});
    return w;
}

void homeSportTile(QPainter& p, const QRectF& r, const CalendarSession& s, const KvTokens& t, const QColor& behind) {
    const QColor fill = mixColor(behind, t.accent, 0.12);
    KvPaint::box(p, r, 6, fill, withOpacity(t.accent, 0.35));
    // The icon takes half the tile: 20 px in the 40 px week tile, 17 px in the 34 px recent one.
    paintKvIcon(p, r, sportIcon(s.sport), r.width() * 0.5, t.readable(t.accent, fill));
}

} // namespace

void SessionRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The unchecked cast requires the view to hold a SessionRowsModel directly, as homeRowsView()
    // sets it up. A proxy model in between would make this undefined behaviour.
    const auto* model = static_cast<const SessionRowsModel*>(index.model());
    const CalendarSession& s = model->session(index.row());
    const KvTokens& t = KvTokens::of(view_);
    // Without a ThemeManager for the view the text is drawn unscaled.
    const double scale = ThemeManager::of(view_) ? ThemeManager::of(view_)->textScaler().factor : 1.0;
    // Taking 3 px off the top and bottom leaves a 6 px gap between neighbouring rows without any
    // spacing in the view.
    const QRectF r = QRectF(option.rect).adjusted(0, 3, 0, -3);
    const bool hover = option.state & QStyle::State_MouseOver;
    // The item state alone is not enough: the ring also needs the view itself to have keyboard
    // focus.
    const bool focused = (option.state & QStyle::State_HasFocus) && view_->hasFocus();
    // The view reuses one painter for many rows, so the render hint set here is undone by the
    // restore() at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QColor fill = hover ? mixColor(t.surface, t.accent, 0.05) : t.raised;
    // The half pixel inset puts a thin outline on pixel centres, where antialiasing doesn't smear
    // it over two pixels.
    KvPaint::box(*p, r.adjusted(0.5, 0.5, -0.5, -0.5), 6, fill, t.line);
    if (focused) KvPaint::focusRing(*p, r, 6, t.accent);

    const bool week = kind_ == Kind::week;
    const double tile = week ? 40 : 34;
    homeSportTile(*p, QRectF(r.left() + 12, r.center().y() - tile / 2, tile, tile), s, t, fill);
    const double x = r.left() + 12 + tile + 12;
    // Keeps 32 px free on the right for the chevron. In a week row 400 px wide starting at 0, x is
    // 12 + 40 + 12 = 64 and w is 400 - 32 - 64 = 304.
    const double w = r.right() - 32 - x;

    TextStyle name = KvTheme::sansStyle({.fontSize = 14, .fontWeight = 700});
    name.color = t.ink;
    KvText::draw(*p, QRectF(x, r.top() + 8, w, 20), name, s.name, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});

    const double midY = r.top() + 38;
    TextStyle muted = KvTheme::sansStyle({.fontSize = 12});
    muted.color = t.readable(t.inkMuted, fill);
    // cx moves right past what has been drawn on this line, while x stays at the text column's
    // left edge.
    double cx = x;
    if (week) {
        cx += homeChip(*p, cx, midY, s.isMatch() ? QStringLiteral("MATCH") : QStringLiteral("TRAINING"), s.isMatch() ? t.red : t.amber, t, fill, scale) + 8;
        TextStyle mono = KvTheme::monoStyle({.fontSize = 11});
        mono.color = muted.color;
        // The time gets what the chip left over: if the chip and its gap took 78 px of 304, this
        // box is 226 px wide.
        KvText::draw(*p, QRectF(cx, midY - 9, w - (cx - x), 18), mono, sessionDayTimeLabel(s.start()),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = scale});
    } else {
        TextStyle mono = KvTheme::monoStyle({.fontSize = 11});
        mono.color = muted.color;
        const QString day = formatDate(s.start(), DateForm::shortWithoutYear);
        KvText::draw(*p, QRectF(cx, midY - 9, 60, 18), mono, day, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = scale});
        // Advances by the measured date width, not by the 60 px box, so the chip sits 8 px after
        // the text whatever its length.
        cx += KvText::measure(mono, day, KvText::kUnbounded, {.textScale = scale}).width() + 8;
        cx += homeChip(*p, cx, midY, s.isMatch() ? QStringLiteral("MATCH") : QStringLiteral("TRAINING"), s.isMatch() ? t.red : t.amber, t, fill, scale) + 6;
        homeChip(*p, cx, midY, s.isCompleted() ? QStringLiteral("COMPLETED") : QStringLiteral("PLANNED"), s.isCompleted() ? t.green : t.inkMuted, t, fill,
                 scale);
    }

    // The player count comes first, followed by what sessionStats() yields for the model's units
    // and this row kind. The line is shortened with an ellipsis when it doesn't fit.
    QStringList stats{QStringLiteral("◉ ") + playerCountLabel(s.playerCount)};
    stats << sessionStats(s, model->distanceUnit(), model->speedUnit(), week);
    KvText::draw(*p, QRectF(x, r.top() + 50, w, 18), muted, stats.join(QStringLiteral(" · ")),
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});

    TextStyle chevron = KvTheme::sansStyle({.fontSize = 18, .fontWeight = 600});
    chevron.color = t.readable(t.inkSubtle, fill);
    KvText::draw(*p, QRectF(r.right() - 28, r.top(), 20, r.height()), chevron, QStringLiteral("›"), {.alignment = Qt::AlignCenter, .textScale = scale});
    p->restore();
}

namespace {

// Builds a view with its model and delegate and returns the model through the out parameter. An
// item view doesn't take ownership of either, so both get the view as their parent and are deleted
// with it.
HomeRowsView* homeRowsView(SessionRowDelegate::Kind kind, SessionRowsModel** model, QWidget* parent) {
    auto* view = new HomeRowsView(SessionRowDelegate::rowHeight(kind), parent);
    *model = new SessionRowsModel(view);
    view->setModel(*model);
    view->setItemDelegate(new SessionRowDelegate(kind, view));
    return view;
}

// The plan callback is copied into the connection, so the caller's function object may be a
// temporary. The button's own callback stays empty because the tapped signal does the work.
QWidget* homeEmptyState(const QString& text, const std::function<void()>& plan, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("homeEmptyState"));
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 12, 0, 12);
    v->setSpacing(12);
    auto* label = new KvLabel(text, KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, w);
    label->setReadableOn(KvColor::surface);
    label->setAlignment(Qt::AlignCenter);
    v->addWidget(label);
    auto* button = KvButton::primary(QStringLiteral("+ PLAN A SESSION"), {}, false, w);
    button->setObjectName(QStringLiteral("planSession"));
    QObject::connect(button, &KvButtonBase::tapped, w, [plan] {
        // Calling an empty std::function throws, so a missing callback turns the tap into a no-op.
        if (plan) plan();
    });
    v->addWidget(button, 0, Qt::AlignHCenter);
    return w;
}

// Pressing retry starts a refresh of the dashboard controller and doesn't wait for it. The card
// changes when that provider notifies its listeners. The connection keeps the raw container
// pointer, which must stay valid as long as the view exists.
KvStatusView* homeErrorView(ProviderContainer* c, QWidget* parent) {
    KvStatusView::Options o;
    o.icon = KvIcon::material(MaterialIcons::errorOutline);
    o.message = QStringLiteral("Couldn't load sessions");
    o.error = true;
    o.retry = true;
    auto* view = new KvStatusView(o, parent);
    view->setMinimumHeight(180);
    QObject::connect(view, &KvStatusView::retryPressed, view, [c] { spawn(c->notifier(dashboardControllerProvider).refresh(), "Home.retry"); });
    return view;
}

// Which body a session card shows: loading, a failure with no value, or the rows (empty or not).
SessionCardContent homeContentOf(const AsyncValue<DashboardState>& s, bool empty) {
    // Loading is tested first and wins over a value or error held at the same time. An error that
    // still has a value falls through, so earlier sessions stay visible after a failed reload.
    if (s.isLoading()) return SessionCardContent::loading;
    if (s.hasError() && !s.hasValue()) return SessionCardContent::error;
    return empty ? SessionCardContent::empty : SessionCardContent::rows;
}


} // namespace

// ---- quick actions ------------------------------------------------------------------------

namespace {
// push decides how the route is opened: true pushes it on the navigator, false goes to it.
struct QuickActionCardData {
    QString glyph, label, caption, route;
    bool push = false;
};
// The order of this table is a contract. values_ and cards_ use the same indices, and refresh()
// writes sessions, teams, players and alerts to the fixed slots 0 to 3, so reordering or adding an
// entry means changing refresh() and arrange() as well.
const std::vector<QuickActionCardData>& homeQuickActions() {
    static const std::vector<QuickActionCardData> cards = {
        {QStringLiteral("▣"), QStringLiteral("SESSIONS"), QStringLiteral("THIS WEEK"), paths::sessions(), false},
        {QStringLiteral("⌬"), QStringLiteral("TEAMS"), QStringLiteral("ACTIVE"), paths::teams(), false},
        {QStringLiteral("◉"), QStringLiteral("PLAYERS"), QStringLiteral("SQUAD"), paths::players(), false},
        {QStringLiteral("◬"), QStringLiteral("ALERTS"), QStringLiteral("UNREAD"), paths::notifications(), true},
    };
    return cards;
}

void paintQuickAction(QPainter& p, const QRectF& r, const KvTokens& t, double hover, const QuickActionCardData& d, const QString& value,
                      double scale) {
    // hover scales the tint: at 0 the fill is the plain surface, at 0.5 it has 2.5% accent and at
    // 1 it has 5%.
    const QColor fill = mixColor(t.surface, t.accent, 0.05 * hover);
    KvPaint::box(p, r, 8, fill, t.line);
    // The accent bar stops 4 px short of the top and bottom, which keeps its square ends away from
    // the card's rounded corners.
    p.fillRect(QRectF(r.left(), r.top() + 4, 3, r.height() - 8), t.accent);
    const QRectF glyph(r.left() + 16, r.top() + 14, 30, 30);
    KvPaint::box(p, glyph, 6, Qt::transparent, withOpacity(t.accent, 0.5));
    paintKvIcon(p, glyph, KvIcon::text(d.glyph), 15, t.readable(t.accent, fill));
    // Tabular figures give digits the same width, so the right-aligned number doesn't shift as its
    // digits change.
    TextStyle big = KvTheme::sansStyle({.fontSize = 28, .fontWeight = 800, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
    big.color = t.ink;
    KvText::draw(p, QRectF(r.left(), r.top() + 8, r.width() - 16, 34), big, value, {.alignment = Qt::AlignRight | Qt::AlignVCenter, .textScale = scale});
    TextStyle caption = KvTheme::sansStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.8});
    caption.color = t.readable(t.inkSubtle, fill);
    KvText::draw(p, QRectF(r.left(), r.top() + 42, r.width() - 16, 16), caption, d.caption,
                 {.alignment = Qt::AlignRight | Qt::AlignVCenter, .textScale = scale});
    TextStyle label = KvTheme::sansStyle({.fontSize = 12, .fontWeight = 800, .letterSpacing = 1.0});
    label.color = t.ink;
    // Placed from the bottom edge, unlike the number and caption, so a taller card puts its extra
    // height between the two groups.
    KvText::draw(p, QRectF(r.left() + 16, r.bottom() - 30, r.width() - 48, 20), label, d.label,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = scale});
    TextStyle arrow = KvTheme::sansStyle({.fontSize = 15, .fontWeight = 700});
    arrow.color = t.readable(t.accent, fill);
    KvText::draw(p, QRectF(r.right() - 34, r.bottom() - 30, 20, 20), arrow, QStringLiteral("→"), {.alignment = Qt::AlignCenter, .textScale = scale});
}
} // namespace

QuickActionCards::QuickActionCards(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation) {
    setObjectName(QStringLiteral("QuickActionCards"));
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(12);
    // Gives values_ its full size before refresh() assigns by index.
    values_.assign(homeQuickActions().size(), QStringLiteral("—"));
    for (size_t i = 0; i < homeQuickActions().size(); ++i) {
        const QuickActionCardData& d = homeQuickActions()[i];
        // Created without a painter; the refresh() at the end of the constructor installs the
        // first one.
        auto* card = homeTapTarget({}, QSize(160, 96), this);
        card->setObjectName(QStringLiteral("quickAction_") + d.label);
        // The lambda holds its own copy of the card data, so it doesn't depend on the loop's
        // reference.
        connect(card, &KvButtonBase::tapped, this, [this, d] {
            if (d.push) navigation_.push(d.route);
            else navigation_.go(d.route);
        });
        cards_.push_back(card);
    }
    // Puts the cards in the grid for the first time and sets oneRow_, which resizeEvent() compares
    // against. It has to follow the loop, as it places what is in cards_.
    arrange(true);
    // The parameter is generic because the five providers deliver different types. The value is
    // ignored, and refresh() reads what it needs.
    auto again = [this](const auto&) { refresh(); };
    watches_.push_back(container_.listen(dashboardFilteredSessionsProvider, again));
    watches_.push_back(container_.listen(dashboardControllerProvider, again));
    watches_.push_back(container_.listen(browseableTeamsProvider, again));
    watches_.push_back(container_.listen(browseablePlayersProvider, again));
    watches_.push_back(container_.listen(notificationsProvider, again));
    refresh();
}

QuickActionCards::~QuickActionCards() {
    for (auto& w : watches_) w.close();
}

// Looks a card's text up by its exact label. An unknown label gives a null string, which differs
// from the dash of a card whose data isn't there.
QString QuickActionCards::value(const QString& label) const {
    for (size_t i = 0; i < cards_.size(); ++i)
        if (homeQuickActions()[i].label == label) return values_[i];
    return {};
}

KvTileButton* QuickActionCards::card(const QString& label) const {
    for (size_t i = 0; i < cards_.size(); ++i)
        if (homeQuickActions()[i].label == label) return cards_[i];
    return nullptr;
}

// Recomputes the four texts, then gives each card a new accessible name and painter. Sessions show
// 0 while the dashboard loads; the other three show a dash while loading, on an error or without a
// value, so there a 0 is a real count.
void QuickActionCards::refresh() {
    const bool loading = container_.read(dashboardControllerProvider).isLoading();
    values_[0] = loading ? QStringLiteral("0") : QString::number(container_.read(dashboardFilteredSessionsProvider).size());
    const auto& teams = container_.read(browseableTeamsProvider);
    values_[1] = !teams.isLoading() && !teams.hasError() && teams.valueOrNull() ? QString::number(teams.valueOrNull()->size()) : QStringLiteral("—");
    const auto& players = container_.read(browseablePlayersProvider);
    // Uses squadPlayerCount() rather than the list size, so the number need not equal the length
    // of the player list.
    values_[2] = !players.isLoading() && !players.hasError() && players.valueOrNull() ? QString::number(squadPlayerCount(*players.valueOrNull())) : QStringLiteral("—");
    const auto& notes = container_.read(notificationsProvider);
    values_[3] = !notes.isLoading() && !notes.hasError() && notes.valueOrNull() ? QString::number(unreadCount(*notes.valueOrNull())) : QStringLiteral("—");
    for (size_t i = 0; i < cards_.size(); ++i) {
        const QuickActionCardData d = homeQuickActions()[i];
        const QString value = values_[i];
        KvTileButton* card = cards_[i];
        card->setAccessibleName(d.label + QStringLiteral(", ") + value + QLatin1Char(' ') + d.caption.toLower());
        // The painter captures the value as a copy, so a new number appears only because a new
        // painter is installed here. The text scale is read from the card when it paints.
        setHomePainter(card, [d, value, card](QPainter& p, const QRectF& r, const KvTokens& t, double hover) {
            paintQuickAction(p, r, t, hover, d, value, card->textScale());
        });
    }
}

void QuickActionCards::arrange(bool oneRow) {
    oneRow_ = oneRow;
    // The cards are taken out before being added at new positions, since adding a widget that is
    // already in a grid would leave its old cell entry behind.
    for (KvTileButton* card : cards_) grid_->removeWidget(card);
    for (int i = 0; i < int(cards_.size()); ++i) {
        // One row uses columns 0 to 3. Otherwise the cards form two columns, where index 3 lands
        // at row 3 / 2 = 1 and column 3 % 2 = 1.
        if (oneRow) grid_->addWidget(cards_[size_t(i)], 0, i);
        else grid_->addWidget(cards_[size_t(i)], i / 2, i % 2);
    }
    // A grid remembers the stretch of a column even when it is empty. Without the reset to 0,
    // columns 2 and 3 would go on claiming half the width in the two-column layout.
    for (int i = 0; i < 4; ++i) grid_->setColumnStretch(i, oneRow || i < 2 ? 1 : 0);
}

void QuickActionCards::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    // 720 px still gives one row, 719 px gives two columns. The layout is rebuilt only when this
    // answer changes, not on each resize step.
    const bool wide = width() >= 720;
    if (wide != oneRow_) arrange(wide);
}

// ---- the session cards --------------------------------------------------------------------

SessionCardBody::SessionCardBody(ProviderContainer& container, SessionRowDelegate::Kind kind, int placeholders, const QString& emptyText,
                                 KvNavigator& navigation, QWidget* parent)
    : QStackedWidget(parent), container_(container) {
    // Builds the four pages once; show() later only switches between them. The order of adding
    // them doesn't matter, because show() selects by widget pointer.
    skeleton_ = homeSkeleton(placeholders, 64, this);
    error_ = homeErrorView(&container_, this);
    empty_ = homeEmptyState(emptyText, [this] { emit planSessionRequested(); }, this);
    view_ = homeRowsView(kind, &model_, this);
    // The braced list needs one common element type, hence the casts for the two pages with a more
    // specific pointer type.
    for (QWidget* w : {skeleton_, static_cast<QWidget*>(error_), empty_, static_cast<QWidget*>(view_)}) addWidget(w);
    connect(view_, &HomeRowsView::rowActivated, this, [this, &navigation](int row) {
        // Guards session(row) against an activation that doesn't match the current rows. A session
        // without an id has no details route, so it is ignored as well.
        if (row < 0 || row >= model_->rowCount()) return;
        const QString id = model_->session(row).id;
        if (!id.isEmpty()) navigation.push(paths::sessionDetails(id));
    });
}

void SessionCardBody::show(std::vector<CalendarSession> sessions) {
    // The emptiness is read before the vector is moved into the model below; afterwards its
    // content could not be relied on.
    content_ = homeContentOf(container_.read(dashboardControllerProvider), sessions.empty());
    // Units are copied into the model here, so a unit change reaches the rows only when the card
    // calls show() again. That is why both session cards listen to the unit providers.
    model_->setUnits(container_.read(distanceUnitProvider), container_.read(speedUnitProvider));
    model_->setSessions(std::move(sessions));
    // Has to come after setSessions(), since the view is fitted to the rows it now holds.
    view_->fitRows();
    // Indexed by the numeric value of SessionCardContent, so this order must match the enum:
    // loading, error, empty, rows.
    QWidget* shown[] = {skeleton_, error_, empty_, view_};
    setCurrentWidget(shown[int(content_)]);
    // A stacked widget normally asks for room for its largest page. Fixing the height to the
    // current page lets the card shrink, for example from a long list to the empty text, and works
    // only once the page has been switched.
    setFixedHeight(currentWidget()->sizeHint().height());
}

namespace {
// The card frame that fills a session card.
HomeCard* homeSessionCardFrame(QWidget* owner) {
    // The constructor argument installs the layout on owner, which must not have a layout yet.
    // Zero margins let the card cover the whole widget.
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new HomeCard(owner);
    outer->addWidget(card);
    return card;
}
} // namespace

// The labels and body must exist before the final refresh(), which writes to them. That call does
// the first fill, so the card doesn't depend on a provider changing first.
SessionListCard::SessionListCard(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container) {
    setObjectName(QStringLiteral("SessionListCard"));
    HomeCard* card = homeSessionCardFrame(this);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    title_ = new KvLabel(QStringLiteral("THIS WEEK"), KvTheme::sansStyle({.fontSize = 13, .fontWeight = 800, .letterSpacing = 1.0}), KvColor::ink, card);
    count_ = new KvLabel(QStringLiteral("0"), KvTheme::monoStyle({.fontSize = 13, .fontWeight = 700}), KvColor::accent, card);
    count_->setReadableOn(KvColor::surface);
    header->addWidget(title_);
    header->addWidget(count_);
    header->addStretch(1);
    card->column()->addLayout(header);
    body_ = new SessionCardBody(container_, SessionRowDelegate::Kind::week, 3, QStringLiteral("No sessions scheduled."), navigation, card);
    // Passes the empty page's button press on as this card's own signal, leaving the planning to
    // whoever is connected.
    connect(body_, &SessionCardBody::planSessionRequested, this, &SessionListCard::planSessionRequested);
    body_->rows()->setAccessibleName(QStringLiteral("Sessions"));
    card->column()->addWidget(body_);
    auto again = [this](const auto&) { refresh(); };
    watches_.push_back(container_.listen(dashboardControllerProvider, again));
    watches_.push_back(container_.listen(dashboardFilteredSessionsProvider, again));
    watches_.push_back(container_.listen(dashboardSelectedDayProvider, again));
    watches_.push_back(container_.listen(distanceUnitProvider, again));
    watches_.push_back(container_.listen(speedUnitProvider, again));
    refresh();
}

SessionListCard::~SessionListCard() {
    for (auto& w : watches_) w.close();
}

QString SessionListCard::title() const { return title_->text(); }
QString SessionListCard::countText() const { return count_->text(); }

// A selected day replaces the THIS WEEK title with its long date; the list itself arrives already
// filtered from the provider.
void SessionListCard::refresh() {
    const std::optional<DateTime> day = container_.read(dashboardSelectedDayProvider);
    title_->setText(day ? formatDate(*day, DateForm::longForm)
                        : QStringLiteral("THIS WEEK"));
    std::vector<CalendarSession> sessions = container_.read(dashboardFilteredSessionsProvider);
    // Counted before the move on the next line hands the vector over.
    count_->setText(QString::number(sessions.size()));
    body_->show(std::move(sessions));
}

// Differs from the weekly card in having no count, using the compact row kind and ending in a link
// to the sessions page.
RecentSessionsCard::RecentSessionsCard(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation) {
    setObjectName(QStringLiteral("RecentSessionsCard"));
    HomeCard* card = homeSessionCardFrame(this);
    card->column()->addWidget(
        new KvLabel(QStringLiteral("RECENT SESSIONS"), KvTheme::sansStyle({.fontSize = 13, .fontWeight = 800, .letterSpacing = 1.0}), KvColor::ink, card));
    body_ = new SessionCardBody(container_, SessionRowDelegate::Kind::recent, 5, QStringLiteral("No recent sessions yet."), navigation_, card);
    connect(body_, &SessionCardBody::planSessionRequested, this, &RecentSessionsCard::planSessionRequested);
    body_->rows()->setAccessibleName(QStringLiteral("Recent sessions"));
    card->column()->addWidget(body_);

    // This painter stays installed for the card's lifetime and reads textScale() on each paint, so
    // it needs no renewal, unlike the quick action painters.
    footer_ = homeTapTarget(
        [this](QPainter& p, const QRectF& r, const KvTokens& t, double hover) {
            KvPaint::hline(p, r.left(), r.right(), r.top(), t.line);
            TextStyle s = KvTheme::sansStyle({.fontSize = 12, .fontWeight = 700, .letterSpacing = 0.4});
            // The text colour flips once hover passes 0.5 instead of blending, so it is chosen for
            // contrast in either state.
            s.color = t.readable(hover > 0.5 ? t.accent : t.inkMuted, t.surface);
            // The top inset of 1 px keeps the text box clear of the divider line drawn above it.
            KvText::draw(p, r.adjusted(4, 1, -4, 0), s, QStringLiteral("See all sessions"), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
            s.color = t.readable(t.accent, t.surface);
            KvText::draw(p, r.adjusted(4, 1, -4, 0), s, QStringLiteral("→"), {.alignment = Qt::AlignRight | Qt::AlignVCenter, .textScale = textScale()});
        },
        QSize(200, 40), card);
    footer_->setObjectName(QStringLiteral("seeAllSessions"));
    footer_->setAccessibleName(QStringLiteral("See all sessions"));
    connect(footer_, &KvButtonBase::tapped, this, [this] { navigation_.push(paths::sessions()); });
    card->column()->addWidget(footer_);

    // Whichever provider fires, the recent list is read afresh, so a change of loading state or
    // units also redraws the body.
    auto again = [this](const auto&) { body_->show(container_.read(dashboardRecentSessionsProvider)); };
    watches_.push_back(container_.listen(dashboardControllerProvider, again));
    watches_.push_back(container_.listen(dashboardRecentSessionsProvider, again));
    watches_.push_back(container_.listen(distanceUnitProvider, again));
    watches_.push_back(container_.listen(speedUnitProvider, again));
    body_->show(container_.read(dashboardRecentSessionsProvider));
}

RecentSessionsCard::~RecentSessionsCard() {
    for (auto& w : watches_) w.close();
}

} // namespace kv
