/*
 * Searches players for one team, shows them as painted cards and adds the one picked. Typed text
 * goes to the search notifier of the team; its state comes back through a listener to showState,
 * which fills the model or puts a status view in place of the list. A click on a card runs addRow,
 * which starts the runAdd coroutine; on success that shows a message and goes back. The delegate
 * reads the model only through its roles, so the two must agree on what each role holds. body_
 * records which body is showing and guards addRow and the no-results text.
 */
#include "app/pages/players/add_player_page_unified.h"
#include "app/components/kv_desktop.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/brutalist_back_button.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/components/kv_search_input.h"
#include "app/components/kv_status_view.h"
#include "app/config/route_paths.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/players/widgets/player_sports_selector.h"
#include "app/pages/players/widgets/search_clear_button.h"
#include "app/pages/players/widgets/status_list_stack.h"
#include "app/providers/teams/add_player_provider.h"
#include "app/providers/teams/teams_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/task_guard.h"

#include <QColor>
#include <QFontMetricsF>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kv {

namespace {

constexpr int kCardHeight = 84;
constexpr char32_t kPersonSearch = 0xf106, kPersonAdd = 0xe7fe, kAddCircle = 0xe147;

} // namespace

// ---- model ------------------------------------------------------------------------------------

QString PlayerResultsModel::initialsOf(const QString& name) {
    // Empty parts are skipped, so leading or doubled spaces don't count as words. Only the first
    // two words matter: "Anna Maria Smith" gives AM.
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString out;
    if (words.size() >= 2) out = words[0].left(1) + words[1].left(1);
    else if (words.size() == 1) out = words[0].left(2);
    else out = QStringLiteral("?");
    return out.toUpper();
}

// The position has to come before the sport, because the delegate takes the entries by place. Only
// the first letter of the sport changes: "rugby union" becomes "Rugby union".
QStringList PlayerResultsModel::detailOf(const PlayerModel& p) {
    QStringList out;
    if (p.position && !p.position->isEmpty()) out << *p.position;
    if (p.preferred_sport && !p.preferred_sport->isEmpty()) out << p.preferred_sport->left(1).toUpper() + p.preferred_sport->mid(1);
    return out;
}

// Rows are keyed by player id; players without one all get the same empty key.
PlayerResultsModel::PlayerResultsModel(QObject* parent)
    : KvRowsModel<PlayerModel>([](const PlayerModel& p) { return p.id.value_or(QString()); }, parent) {}

QVariant PlayerResultsModel::data(const QModelIndex& index, int role) const {
    // The upper bound catches an index kept from a longer result list.
    if (!index.isValid() || index.row() >= size()) return {};
    const PlayerModel& p = row(index.row());
    switch (role) {
    case Qt::DisplayRole: return p.displayName();
    case Qt::AccessibleTextRole: return p.displayName() + QStringLiteral(", add to team");
    case Qt::ToolTipRole: return QStringLiteral("Add to team");
    case InitialsRole: return initialsOf(p.displayName());
    case DetailRole: return detailOf(p);
    // 0 means no glyph, and the delegate tests for it. The cast to uint matches the toUInt() it
    // reads the value back with.
    case SportGlyphRole: return uint(p.preferred_sport ? sportGlyph(*p.preferred_sport) : 0);
    case ColorRole: return QVariant::fromValue(QColor::fromRgba(p.getColorForSport()));
    case ManagedRole: return p.is_managed.value_or(false);
    default: return {};
    }
}

// ---- delegate ---------------------------------------------------------------------------------

QSize PlayerResultDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Every row has the same height, which the fixed offsets in paint() rely on.
    return QSize(option.rect.width(), kCardHeight);
}

// Paints one card from top to bottom: box, avatar, name, detail line, badge for managed players,
// then the add icon and the focus ring. All text and icon colours are worked out against the fill
// beneath them, so the hover fill changes them too.
void PlayerResultDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const KvTokens& t = KvTokens::of(option.widget);
    const bool hover = option.state & QStyle::State_MouseOver;
    // The view uses one painter for its rows, so pen, brush and render hints must be restored at
    // the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The 4 px taken off above and below leave a 76 px card in the 84 px row and an 8 px gap
    // between neighbours.
    const QRectF card = QRectF(option.rect).adjusted(0, 4, 0, -4);
    const QColor fill = hover ? t.raised : t.surface;
    KvPaint::box(*p, card, 8, fill, t.line);
    // Avatar: the initials in the sport's colour on its tint.
    const QColor tone = index.data(PlayerResultsModel::ColorRole).value<QColor>();
    const QColor tint = mixColor(fill, tone, 0.16);
    const QColor sport = t.readable(tone, tint);
    const QRectF avatar(card.left() + 14, card.center().y() - 22, 44, 44);
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawEllipse(avatar);
    p->setPen(sport);
    KvText::draw(*p, avatar, KvTheme::sansStyle({.fontSize = 15, .fontWeight = 700}), index.data(PlayerResultsModel::InitialsRole).toString(),
                 {.alignment = Qt::AlignCenter});
    // Name, the position and sport line, the badge.
    const double left = avatar.right() + 14, right = card.right() - 56;
    const bool managed = index.data(PlayerResultsModel::ManagedRole).toBool();
    // A managed card starts its text higher to fit the badge: 8 + 22 for the name + 18 for the
    // detail line + 3 + 18 for the badge ends at 69 of the 76 px.
    const double top = card.top() + (managed ? 8 : 14);
    p->setPen(t.readable(t.ink, fill));
    KvText::draw(*p, QRectF(left, top, right - left, 22), KvTheme::sansStyle({.fontSize = 15, .fontWeight = 700}),
                 index.data(Qt::DisplayRole).toString(), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true});
    const QStringList detail = index.data(PlayerResultsModel::DetailRole).toStringList();
    const QColor muted = t.readable(t.inkMuted, fill);
    double x = left;
    const TextStyle small = KvTheme::sansStyle({.fontSize = 12});
    const QRectF line(left, top + 22, right - left, 18);
    int part = 0;
    // x is captured by reference, so each call leaves it where the next piece starts. A long first
    // piece can push x past the right edge, hence the width is held at 0 or more.
    auto piece = [&](char32_t glyph, const QString& text) {
        paintKvIcon(*p, QRectF(x, line.top(), 16, line.height()), KvIcon::material(glyph), 14, muted);
        x += 20;
        p->setPen(muted);
        const double w = QFontMetricsF(p->font()).horizontalAdvance(text) + 24;
        KvText::draw(*p, QRectF(x, line.top(), std::max(0.0, right - x), line.height()), small, text,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true});
        x += w;
    };
    const uint glyph = index.data(PlayerResultsModel::SportGlyphRole).toUInt();
    // Two entries are position and sport. A single entry counts as the sport when there is a glyph
    // and as the position when there is none: "Rugby" alone with a glyph skips the person icon and
    // is drawn by the second call, with part still 0.
    const bool hasPosition = detail.size() == 2 || (detail.size() == 1 && glyph == 0);
    if (hasPosition) piece(MaterialIcons::person, detail[part++]);
    if (glyph && part < detail.size()) piece(char32_t(glyph), detail[part]);
    if (managed) {
        const QColor violet = t.readable(t.violet, fill);
        const QString badge = QStringLiteral("Coach-managed");
        const TextStyle badgeStyle = KvTheme::sansStyle({.fontSize = 11, .fontWeight = 600});
        const QRectF b(left, line.bottom() + 3, 104, 18);
        KvPaint::box(*p, b, 4, withOpacity(t.violet, 0.12), withOpacity(violet, 0.5));
        p->setPen(violet);
        KvText::draw(*p, b, badgeStyle, badge, {.alignment = Qt::AlignCenter});
    }
    paintKvIcon(*p, QRectF(card.right() - 48, card.top(), 36, card.height()), KvIcon::material(kAddCircle), 26, t.readable(t.accent, fill));
    // Drawn last so that nothing on the card covers the ring.
    if (option.state & QStyle::State_HasFocus) KvPaint::focusRing(*p, card.adjusted(1, 1, -1, -1), 8, t.accent);
    p->restore();
}

// ---- page -------------------------------------------------------------------------------------

AddPlayerPageUnified::AddPlayerPageUnified(ProviderContainer& container, QString teamId, QWidget* parent)
    : KvWidget(parent), container_(container), teamId_(std::move(teamId)) {
    setObjectName(QStringLiteral("AddPlayerPageUnified"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* back = new BrutalistBackButton;
    back->setObjectName(QStringLiteral("pageBack"));
    back->setAccessibleName(QStringLiteral("Back"));
    connect(back, &BrutalistBackButton::tapped, this, [this] {
        if (KvNavigator* n = desktopOf(container_)->navigator(this)) n->back();
    });
    // The text stays empty until the team listener sets it.
    title_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 18, .fontWeight = 700}), KvColor::ink);
    title_->setObjectName(QStringLiteral("addPlayerTitle"));
    bar_ = new AdaptiveAppBar({.title = title_, .leading = back}, this);
    v->addWidget(bar_);

    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    // The list ends above the floating button, so its last card scrolls clear of it.
    column->setContentsMargins(24, 16, 24, 88);
    column->setSpacing(12);
    search_ = new KvSearchInput(QString(), QStringLiteral("Search for existing players..."), std::nullopt, KvSearchVariant::comfortable, content);
    search_->setObjectName(QStringLiteral("addPlayerSearch"));
    // The provider is keyed by team id, so searching, clearing and listening must all use the same
    // teamId_ to reach the same state.
    connect(search_, &KvSearchInput::changed, this, [this](const QString& text) { container_.notifier(playerSearchProvider(teamId_)).search(text); });
    clear_ = addSearchClearButton(search_, [this] { container_.notifier(playerSearchProvider(teamId_)).clearSearch(); });
    column->addWidget(search_);
    rows_ = makeStatusListStack(content, QStringLiteral("addPlayerResults"), QMargins(0, 0, 0, 0));
    model_ = new PlayerResultsModel(this);
    rows_.list->setModel(model_);
    // Qt views take ownership of neither model nor delegate; the page owns the model and the list
    // owns the delegate through their parents.
    rows_.list->setItemDelegate(new PlayerResultDelegate(rows_.list));
    connect(rows_.list, &QListView::clicked, this, [this](const QModelIndex& i) { addRow(i.row()); });
    connect(rows_.list, &QListView::activated, this, [this](const QModelIndex& i) { addRow(i.row()); });
    column->addWidget(rows_.holder, 1);
    v->addWidget(content, 1);

    // Not added to any layout: the button floats over the content, and resizeEvent places it.
    create_ = KvButton::primary(QStringLiteral("Create Player"), KvIcon::material(kPersonAdd), false, this);
    create_->setObjectName(QStringLiteral("addPlayerCreate"));
    connect(create_, &KvButtonBase::tapped, this, [this] { navigateToCreatePlayer(); });

    // The callbacks use title_, bar_, search_, rows_ and model_, so both subscriptions come after
    // these are set up.
    subs_.push_back(container_.listen(
        teamProvider(teamId_),
        [this](const AsyncValue<TeamModel>&) {
            title_->setText(titleText());
            bar_->refresh();
        },
        true));
    subs_.push_back(container_.listen(
        playerSearchProvider(teamId_), [this](const AsyncValue<std::vector<PlayerModel>>& s) { showState(s); }, true));
}

// subs_ is the last member declared and so the first destroyed, ahead of the members its callbacks
// use.
AddPlayerPageUnified::~AddPlayerPageUnified() = default;

QString AddPlayerPageUnified::titleText() const {
    const AsyncValue<TeamModel> team = container_.read(teamProvider(teamId_));
    // An error, a missing value and an empty name all end in "Add Player to Team".
    const TeamModel* t = team.hasError() ? nullptr : team.valueOrNull();
    const QString name = t && t->name ? *t->name : QString();
    return QStringLiteral("Add Player to ") + (name.isEmpty() ? QStringLiteral("Team") : name);
}

QString AddPlayerPageUnified::noResultsText() const {
    // The same wording is built in showState for the status view; change both together.
    return body_ == Body::noResults ? QStringLiteral("No unassigned players match \"") + search_->text() + QStringLiteral("\"") : QString();
}

// Picks the body in a fixed order: loading, error, then the value, which is dereferenced only once
// the first two are ruled out. An empty result means no match when the field has text, and the
// starting prompt when it has none. The model is refilled only for results, so it keeps its old
// rows behind the other bodies.
void AddPlayerPageUnified::showState(const AsyncValue<std::vector<PlayerModel>>& state) {
    KvStatusView::Options o;
    Body next;
    if (state.isLoading()) {
        next = Body::loading;
        o = KvStatusView::loadingOptions();
    } else if (state.hasError()) {
        next = Body::error;
        o.icon = KvIcon::material(MaterialIcons::errorOutline);
        o.message = QStringLiteral("Error searching players");
        o.detail = QStringLiteral("Please try again");
        o.error = true;
        o.retry = true;
    } else if (!state.valueOrNull()->empty()) {
        next = Body::results;
        model_->setPlayers(*state.valueOrNull());
    } else if (!search_->text().isEmpty()) {
        next = Body::noResults;
        o.icon = KvIcon::material(MaterialIcons::searchOff);
        o.message = QStringLiteral("No players found");
        o.detail = QStringLiteral("No unassigned players match \"") + search_->text() + QStringLiteral("\"");
        o.actionLabel = QStringLiteral("Create New Player");
    } else {
        next = Body::initial;
        o.icon = KvIcon::material(kPersonSearch);
        o.message = QStringLiteral("Search or Create Player");
        o.detail = QStringLiteral("Search for an existing player to add, or create a new player profile.");
        o.actionLabel = QStringLiteral("Create New Player");
    }
    body_ = next;
    if (next == Body::results) {
        rows_.showList();
        return;
    }
    KvStatusView* status = rows_.showStatus(o);
    // Retry sends the text in the field at that moment, not the text of the search that failed.
    connect(status, &KvStatusView::retryPressed, this, [this] { container_.notifier(playerSearchProvider(teamId_)).search(search_->text()); });
    connect(status, &KvStatusView::actionPressed, this, [this] { navigateToCreatePlayer(); });
}

void AddPlayerPageUnified::navigateToCreatePlayer() {
    if (KvNavigator* n = desktopOf(container_)->navigator(this)) n->push(paths::teamCreatePlayer(teamId_));
}

void AddPlayerPageUnified::addRow(int row) {
    // Old rows stay in the model while a status shows, so the row range alone is not enough; the
    // body must be results too.
    if (body_ != Body::results || row < 0 || row >= model_->rowCount()) return;
    // Copied, because a new search can replace the rows while the add is still running.
    const PlayerModel player = model_->player(row);
    // runAdd dereferences the id without a check of its own, so players without one stop here.
    if (!player.id) return;
    spawn(runAdd(QPointer<AddPlayerPageUnified>(this), &container_, player, teamId_), "AddPlayerPageUnified.add");
}

// A static coroutine that takes its arguments by value, so they live in its frame and don't depend
// on the page. The page is held by QPointer because it can be deleted during the wait.
QCoro::Task<void> AddPlayerPageUnified::runAdd(QPointer<AddPlayerPageUnified> self, ProviderContainer* container, PlayerModel player, QString teamId) {
    QCoro::Task<bool> add = container->notifier(addPlayerToTeamProvider).addPlayer(*player.id, teamId);
    const bool ok = co_await std::move(add);
    // With the page gone, the outcome brings neither a message nor a move back.
    if (!self) co_return;
    if (!ok) {
        StandardSnackbarVariants::error(self, QStringLiteral("Failed to add player"));
        co_return;
    }
    // The success message goes on the window, since the page is left right after; a failure keeps
    // the page open and shows its message there.
    QWidget* window = self->window();
    StandardSnackbarVariants::success(window, player.displayName() + QStringLiteral(" added to team"));
    if (KvNavigator* n = navigatorFor(self)) n->back();
}

void AddPlayerPageUnified::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    const QSize s = create_->sizeHint();
    // Keeps the button 24 px from the right and bottom edges: in a 400 x 700 page a 160 x 48
    // button lands at 216, 628. The 88 px bottom margin of the column clears a button up to 64 px
    // high.
    create_->setGeometry(width() - s.width() - 24, height() - s.height() - 24, s.width(), s.height());
    // The button shares its parent with the content widget and has to stay above it to be seen and
    // clicked.
    create_->raise();
}

} // namespace kv
