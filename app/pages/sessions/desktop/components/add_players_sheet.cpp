/*
 * Shows a modal sheet for picking players and adding them to a session. Provider changes, typing
 * and ticks all funnel into one queued rebuild, which works out the stage from the providers and
 * then replaces the header and body; the search field stays in place throughout. The picks are
 * held as player ids in selection_, apart from the row widgets, so they outlast each rebuild.
 * Adding runs as a static coroutine that guards against the sheet closing meanwhile, then either
 * closes the sheet or reopens it for another try.
 */
#include "app/pages/sessions/desktop/components/add_players_sheet.h"

#include "app/components/brutalist_text_field.h"
#include "app/components/kv_button.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/components/text_controller.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/coach_player_list_item.h"
#include "app/models/session_model.h"
#include "app/models/team_model.h"
#include "app/providers/players_provider.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace kv {

namespace {

constexpr char32_t kAddPlayersPersonAdd = 0xe7fe;

TextStyle addPlayersCaps(double size, int weight = 700) { return KvTheme::monoStyle({.fontSize = size, .fontWeight = weight, .letterSpacing = 0.8}); }

// One candidate: initial (or a tick), name, position, and a check box.
KvTileButton* addPlayersRow(const PlayerModel& player, bool selected, QWidget* parent) {
    // The painter captures name, position and selected by value, so a row never changes its tick
    // by itself; toggling rebuilds the list with new rows.
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    const QString name = player.displayName(), position = player.position.value_or(QString());
    // rowFor() finds rows by this name, so the prefix must match there.
    b->setObjectName(QStringLiteral("player-") + player.id.value_or(QString()));
    b->setAccessibleName(name);
    b->setFixedHeight(56);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setCursor(Qt::PointingHandCursor);
    b->setSelected(selected);
    b->setSizeHint(QSize(440, 56));
    // The painter reads underMouse(), so a hover change needs a repaint to show.
    QObject::connect(b, &KvTileButton::hoverToggled, b, [b] { b->update(); });
    b->setPainter([name, position, selected](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        // Selection wins over hover and focus, so a ticked row keeps its accent fill under the
        // mouse.
        const QColor bg = selected ? t.accentDim : b.underMouse() || b.hasFocus() ? t.raised : t.surface;
        p.fillRect(b.rect(), bg);
        p.setPen(QPen(selected || b.hasFocus() ? t.accent : t.line, selected ? 2 : 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(b.rect()).adjusted(1, 1, -1, -1));
        const QRectF avatar(12, 12, 32, 32);
        p.fillRect(avatar, selected ? t.accent : t.raised2);
        if (selected) {
            paintKvIcon(p, avatar, KvIcon::material(MaterialIcons::check), 20, t.onAccent());
        } else {
            KvText::draw(p, avatar, KvTheme::sansStyle({.fontSize = 14, .fontWeight = 800, .color = t.readable(t.ink, t.raised2)}),
                         name.left(1).toUpper(), {.alignment = Qt::AlignCenter, .textScale = b.textScale()});
        }
        // 56 is the avatar's right edge (12 + 32) plus a gap of 12, and 48 keeps the text clear of
        // the check box. At a width of 440 the text gets 336 and ends at 392, before the box at
        // 404.
        const double textW = b.width() - 56 - 48;
        const QColor ink = t.readable(t.ink, bg);
        // Without a position the 20 high name sits at 18, centred in the 56 high row; with one it
        // moves up to 9 to leave room for the second line at 30.
        KvText::draw(p, QRectF(56, position.isEmpty() ? 18 : 9, textW, 20),
                     KvTheme::sansStyle({.fontSize = 14, .fontWeight = b.underMouse() ? 600 : 500, .color = ink}), name,
                     {.ellipsis = true, .textScale = b.textScale()});
        if (!position.isEmpty())
            KvText::draw(p, QRectF(56, 30, textW, 18), addPlayersCaps(10, 600).copyWith({.color = t.readable(t.inkMuted, bg)}),
                         position.toUpper(), {.ellipsis = true, .textScale = b.textScale()});
        const QRectF box(b.width() - 36, 18, 20, 20);
        p.setPen(QPen(selected ? t.accent : t.lineStrong, 2));
        p.setBrush(selected ? t.accent : Qt::transparent);
        p.drawRect(box);
        if (selected) paintKvIcon(p, box, KvIcon::material(MaterialIcons::check), 16, t.onAccent());
    });
    return b;
}

// Shared by the sort and the search, so both ignore case in the same way.
QString addPlayersLower(const PlayerModel& p) { return p.displayName().toLower(); }

} // namespace

// The container is kept by reference and must outlive the sheet.
AddPlayersSheet::AddPlayersSheet(ProviderContainer& container, QString sessionId, QWidget* parent)
    : KvWidget(parent), container_(container), sessionId_(std::move(sessionId)) {
    setObjectName(QStringLiteral("addPlayersSheet"));
    search_ = new TextController(QString(), this);
    connect(search_, &TextController::textChanged, this, [this](const QString& q) { setQuery(q); });
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(2, 2, 2, 2);
    column_->setSpacing(0);
    // The search field lives in its own host, outside header_ and body_, because rebuild()
    // discards those two. Inside them it would lose focus and cursor on each keystroke.
    searchHost_ = new QWidget(this);
    KvFormBuilder searchRow(searchHost_, QMargins(20, 0, 20, 10), -1);
    searchField_ = new BrutalistTextField(search_, {.hint = QStringLiteral("SEARCH BY NAME...")}, searchHost_);
    searchField_->setObjectName(QStringLiteral("playerSearch"));
    searchRow.add(searchField_);
    column_->addWidget(searchHost_);
    // Both listeners queue a rebuild instead of running it, so a session and a roster that change
    // together cost one rebuild.
    watches_.push_back(container_.listen(sessionContextProvider(sessionId_), [this](const AsyncValue<SessionModel>&) { scheduleRebuild(); }));
    watches_.push_back(container_.listen(coachPlayersProvider, [this](const AsyncValue<std::vector<CoachPlayerListItem>>&) { scheduleRebuild(); }));
    rebuild();
}

AddPlayersSheet::~AddPlayersSheet() = default;

// Falls back to the container found from context and returns without showing anything if there is
// none. The task finishes when the route does.
QCoro::Task<void> AddPlayersSheet::show(const QWidget* context, QString sessionId, ProviderContainer* container) {
    if (!container) container = ProviderContainer::of(context);
    if (!container) co_return;
    RouteStyle s;
    s.kind = RouteStyle::Kind::dialog;
    s.insets = QMargins(24, 24, 24, 24);
    s.fixedWidth = 520;
    s.maxWidth = 520;
    s.maxHeight = 650;
    auto* route = new OverlayRoute(new AddPlayersSheet(*container, std::move(sessionId)), s);
    co_await showRoute<bool>(context, route);
}

int AddPlayersSheet::enrolledCount() const {
    const SessionModel* s = container_.read(sessionContextProvider(sessionId_)).valueOrNull();
    if (!s) return 0;
    // A set, so that a player listed twice counts once: entries a, a, b give 2.
    std::set<QString> ids;
    for (const SessionPlayerModel& sp : s->session_players.value_or(std::vector<SessionPlayerModel>{})) ids.insert(sp.player_id);
    return int(ids.size());
}

// Offers players from the session's teams, or from the coach's roster if the teams yield nobody,
// leaving out those already enrolled. The result is sorted by name and ignores the search.
std::vector<PlayerModel> AddPlayersSheet::candidates() const {
    std::vector<PlayerModel> out;
    const AsyncValue<SessionModel>& sv = container_.read(sessionContextProvider(sessionId_));
    // An error counts as no session here, even if the value still holds earlier data, which agrees
    // with stage().
    const SessionModel* session = sv.hasError() ? nullptr : sv.valueOrNull();
    if (!session) return out;
    std::set<QString> enrolled, taken;
    for (const SessionPlayerModel& sp : session->session_players.value_or(std::vector<SessionPlayerModel>{})) enrolled.insert(sp.player_id);
    // Each candidate leaves here with a non-empty, unique id; other methods dereference p.id
    // without checking because of this. The id tests must come before the dereferences, and
    // insert() reports a repeat, such as a player in two teams.
    const auto offer = [&](const PlayerModel& p) {
        if (!p.id || p.id->isEmpty() || enrolled.count(*p.id) || !taken.insert(*p.id).second) return;
        out.push_back(p);
    };
    for (const SessionTeamModel& st : session->session_teams.value_or(std::vector<SessionTeamModel>{}))
        if (st.team)
            for (const TeamPlayerModel& m : st.team->teamPlayers.value_or(std::vector<TeamPlayerModel>{}))
                if (m.player) offer(*m.player);
    // This tests what is left after filtering, not whether teams exist: a team whose players are
    // all enrolled also leads to the roster.
    if (out.empty()) {
        const AsyncValue<std::vector<CoachPlayerListItem>>& roster = container_.read(coachPlayersProvider);
        if (const auto* list = roster.hasError() ? nullptr : roster.valueOrNull())
            for (const CoachPlayerListItem& item : *list) offer(item.player);
    }
    // Stable, so players with equal names keep their source order and do not swap places between
    // rebuilds.
    std::stable_sort(out.begin(), out.end(), [](const PlayerModel& a, const PlayerModel& b) { return addPlayersLower(a) < addPlayersLower(b); });
    return out;
}

// Matches the query anywhere in the name, so "an" finds both "Andy" and "Dan". The query is not
// trimmed, so a trailing space has to match too.
std::vector<PlayerModel> AddPlayersSheet::shownPlayers() const {
    std::vector<PlayerModel> out = candidates();
    if (query_.isEmpty()) return out;
    const QString q = query_.toLower();
    out.erase(std::remove_if(out.begin(), out.end(), [&](const PlayerModel& p) { return !addPlayersLower(p).contains(q); }), out.end());
    return out;
}

// Decides what the sheet shows; the order of the tests matters. An error wins over any value, and
// a session that is loading again counts as loading even when it has a value. The error text is
// written in the error stage alone.
AddPlayersSheet::Stage AddPlayersSheet::stage(QString* error) const {
    const AsyncValue<SessionModel>& sv = container_.read(sessionContextProvider(sessionId_));
    if (sv.hasError()) {
        if (error) *error = sv.errorText();
        return Stage::error;
    }
    if (!sv.valueOrNull() || sv.isLoading()) return Stage::loading;
    if (!candidates().empty()) return Stage::content;
    // The roster is asked only when the session's teams offer nobody.
    const AsyncValue<std::vector<CoachPlayerListItem>>& roster = container_.read(coachPlayersProvider);
    // A roster that failed to load does not hold the sheet in loading; it gives the empty stage.
    if (roster.isLoading() && !roster.hasError()) return Stage::loading;
    return Stage::empty;
}

void AddPlayersSheet::toggle(const QString& playerId) {
    if (playerId.isEmpty()) return;
    if (selection_.contains(playerId)) selection_.removeAll(playerId);
    else selection_ << playerId;
    scheduleRebuild();
}

// Adds the players that pass the current search to the picks. Earlier picks stay, including those
// the search hides.
void AddPlayersSheet::selectAllShown() {
    for (const PlayerModel& p : shownPlayers())
        if (!selection_.contains(*p.id)) selection_ << *p.id;
    scheduleRebuild();
}

void AddPlayersSheet::clearSelection() {
    selection_.clear();
    scheduleRebuild();
}

// Field and query_ update each other. Storing query_ before setText() is what ends the loop: the
// change signal calls back in here and returns at the first test.
void AddPlayersSheet::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    if (search_->text() != query) search_->setText(query);
    scheduleRebuild();
}

// Finds rows that are currently built, so a player hidden by the search gives nullptr, as does any
// stage without a list.
QWidget* AddPlayersSheet::rowFor(const QString& playerId) const {
    return body_ ? body_->findChild<QWidget*>(QStringLiteral("player-") + playerId) : nullptr;
}

// Merges several requests into one rebuild on the next pass of the event loop. The delay also lets
// a row's or button's tap handler finish before that widget is replaced. Passing this as the
// timer's context drops the call if the sheet is destroyed first.
void AddPlayersSheet::scheduleRebuild() {
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuilding, so that a request made during the rebuild queues another
        // instead of being lost.
        rebuildQueued_ = false;
        rebuild();
    });
}

void AddPlayersSheet::rebuild() {
    QString error;
    const Stage st = stage(&error);
    const std::vector<PlayerModel> all = st == Stage::content ? candidates() : std::vector<PlayerModel>{};
    const std::vector<PlayerModel> shown = st == Stage::content ? shownPlayers() : std::vector<PlayerModel>{};
    // Hidden at once so that old and new parts never show together, but deleted later because one
    // of their widgets may still be handling an event. Both pointers are null on the first run.
    for (QWidget* w : {header_, body_})
        if (w) {
            w->hide();
            w->deleteLater();
        }

    // Header.
    header_ = new QWidget(this);
    KvFormBuilder h(KvFormBuilder::rowLayout(header_, QMargins(20, 16, 12, 12), 12));
    h.add(new KvIconView(KvIcon::material(st == Stage::error ? MaterialIcons::warning : kAddPlayersPersonAdd), 24, KvColor::accent, header_),
                 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new KvLabel(st == Stage::error ? QStringLiteral("ADD PLAYERS") : QStringLiteral("ADD PLAYERS TO SESSION"),
                                  addPlayersCaps(14, 800), KvColor::ink, header_));
    // The count covers all candidates, not just those matching the search.
    if (st != Stage::loading && st != Stage::error) {
        auto* count = new KvLabel(QString::number(all.size()) + QStringLiteral(" players available to add"), AppTypography::small(this),
                                  KvColor::inkMuted, header_);
        count->setObjectName(QStringLiteral("availableCount"));
        titles->addWidget(count);
    }
    h.add(titles, 1);
    auto* close = new KvIconButton(KvIcon::material(MaterialIcons::close), QStringLiteral("Close"), 20, KvColor::inkMuted, header_);
    close->setObjectName(QStringLiteral("closeAddPlayers"));
    connect(close, &KvButtonBase::tapped, this, [this] { closeRouteOf(this); });
    h.add(close, 0, Qt::AlignTop);
    // Index 0 puts the header above the lasting search host; the body is appended after it, which
    // restores the order of header, search, body.
    column_->insertWidget(0, header_);

    body_ = new QWidget(this);
    KvFormBuilder v(body_, QMargins(20, 0, 20, 16), 10);
    // Equal stretches above and below keep the icon and texts in the middle of the body.
    const auto centred = [&](char32_t icon, const QString& title, const QString& text) {
        v.stretch(1);
        v.add(new KvIconView(KvIcon::material(icon), 40, KvColor::inkMuted, body_), 0, Qt::AlignHCenter);
        auto* t = new KvLabel(title, addPlayersCaps(13, 800), KvColor::ink, body_);
        t->setObjectName(QStringLiteral("stateTitle"));
        v.add(t, 0, Qt::AlignHCenter);
        if (!text.isEmpty()) {
            auto* l = KvLabel::wrapping(text, AppTypography::small(this), KvColor::inkMuted, body_);
            l->setAlignment(Qt::AlignHCenter);
            v.add(l);
        }
        v.stretch(1);
    };
    int footerCount = enrolledCount();
    switch (st) {
    case Stage::loading: centred(MaterialIcons::hourglassEmpty, QStringLiteral("LOADING PLAYERS..."), QString()); break;
    case Stage::error:
        centred(MaterialIcons::warning, QStringLiteral("UNABLE TO LOAD PLAYERS"), error);
        // enrolledCount() does not look at the error state, so the footer is set to zero here
        // explicitly.
        footerCount = 0;
        break;
    case Stage::empty:
        centred(MaterialIcons::checkCircle, QStringLiteral("NO PLAYERS AVAILABLE"), QStringLiteral("Add players to your teams first"));
        break;
    case Stage::content: {
        // The bar also stays when the search matches nobody but picks exist, so they can still be
        // cleared or added.
        if (!selection_.isEmpty() || !shown.empty()) {
            auto* bar = new QHBoxLayout;
            bar->setSpacing(8);
            if (!selection_.isEmpty()) {
                auto* tag = new KvLabel(QString::number(selection_.size()) + QStringLiteral(" SELECTED"), addPlayersCaps(11), KvColor::accent, body_);
                tag->setObjectName(QStringLiteral("selectedCount"));
                bar->addWidget(tag);
                auto* clear = new KvButton(QStringLiteral("CLEAR"), KvButtonVariant::ghost);
                clear->setObjectName(QStringLiteral("clearSelection"));
                connect(clear, &KvButtonBase::tapped, this, [this] { clearSelection(); });
                bar->addWidget(clear);
            } else {
                auto* all = new KvButton(QStringLiteral("SELECT ALL"), KvButtonVariant::ghost, KvIcon::material(MaterialIcons::checkBoxOutlineBlank));
                all->setObjectName(QStringLiteral("selectAll"));
                all->setActive(!shown.empty());
                connect(all, &KvButtonBase::tapped, this, [this] { selectAllShown(); });
                bar->addWidget(all);
            }
            bar->addStretch(1);
            auto* add = new KvButton(selection_.isEmpty() ? QStringLiteral("ADD") : QStringLiteral("ADD ") + QString::number(selection_.size()),
                                     selection_.isEmpty() ? KvButtonVariant::ghost : KvButtonVariant::primary,
                                     KvIcon::material(adding_ ? MaterialIcons::hourglassEmpty : 0xe145));
            add->setObjectName(QStringLiteral("addSelected"));
            // Inactive while an add is running, so a second tap cannot send the same players
            // again.
            add->setActive(!selection_.isEmpty() && !adding_);
            // The coroutine can outlast the sheet, so it gets a guarded pointer in place of this.
            QPointer<AddPlayersSheet> self(this);
            connect(add, &KvButtonBase::tapped, this, [self] { spawn(addSelectedPlayers(self), "AddPlayersSheet.add"); });
            bar->addWidget(add);
            v.add(bar);
        }
        // Candidates exist in this stage, so an empty list here means that the search excluded
        // them all.
        if (shown.empty()) {
            centred(MaterialIcons::searchOff, QStringLiteral("NO PLAYERS FOUND"), QStringLiteral("Try a different search term"));
        } else {
            auto* list = new QWidget;
            KvFormBuilder rows(list, {}, 6);
            for (const PlayerModel& p : shown) {
                auto* row = addPlayersRow(p, selection_.contains(*p.id), list);
                // The id is copied because shown is gone by the time of the tap.
                connect(row, &KvButtonBase::tapped, this, [this, id = *p.id] { toggle(id); });
                rows.add(row);
            }
            // Takes up the spare height, so a few rows stay at the top instead of spreading out.
            rows.stretch(1);
            auto* scroll = new KvScrollArea(list, Qt::Vertical, body_);
            scroll->setMinimumHeight(200);
            v.add(scroll, 1);
        }
        break;
    }
    }
    // Footer.
    auto* enrolled = new KvLabel(QString::number(footerCount) + QStringLiteral(" ALREADY ENROLLED"), addPlayersCaps(10, 600), KvColor::inkMuted, body_);
    enrolled->setObjectName(QStringLiteral("enrolledCount"));
    auto* cancel = new KvButton(QStringLiteral("CANCEL"), KvButtonVariant::ghost);
    cancel->setObjectName(QStringLiteral("cancelAddPlayers"));
    connect(cancel, &KvButtonBase::tapped, this, [this] { closeRouteOf(this); });
    v.row(8, [&](KvFormBuilder& foot) {
        foot.add(new KvIconView(KvIcon::material(MaterialIcons::infoOutline), 16, KvColor::inkMuted, body_))
            .add(enrolled, 1)
            .add(cancel);
    });
    column_->addWidget(body_, 1);
    // Searching makes sense only with candidates to filter. The field is hidden, not deleted, so
    // its text is still there when content returns.
    searchHost_->setVisible(st == Stage::content);
}

// Static with a guarded pointer, so that it can go on after the sheet is destroyed. An empty
// selection or an add already in progress ends it at once.
QCoro::Task<void> AddPlayersSheet::addSelectedPlayers(QPointer<AddPlayersSheet> self) {
    if (!self || self->selection_.isEmpty() || self->adding_) co_return;
    self->adding_ = true;
    self->scheduleRebuild();
    // What is needed during and after the wait is copied out first: the user can change the picks
    // meanwhile, and the sheet may be gone.
    std::vector<QString> ids(self->selection_.begin(), self->selection_.end());
    const int n = int(ids.size());
    ProviderContainer* container = &self->container_;
    const QString sessionId = self->sessionId_;
    std::optional<QString> failure;
    try {
        co_await addPlayersToSession(container, sessionId, std::move(ids));
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    // The sheet may have been closed during the wait; from here on its members are used again.
    // Such a closed sheet reports neither success nor failure.
    if (!self) co_return;
    if (failure) {
        // Makes the button usable again. The selection is left as it was, so the user can retry
        // without picking again. On success the flag stays set because the sheet closes.
        self->adding_ = false;
        self->scheduleRebuild();
        StandardSnackbarVariants::error(self, QStringLiteral("Failed to add players: ") + *failure);
        co_return;
    }
    // The window is fetched before closing, since the message must appear on something that
    // outlives the sheet. The pointer is guarded in case the window goes too.
    QPointer<QWidget> anchor = self->window();
    closeRouteOf(self);
    if (anchor)
        StandardSnackbarVariants::success(anchor, QString::number(n) + QStringLiteral(" player") + (n == 1 ? QString() : QStringLiteral("s")) +
                                                      QStringLiteral(" added to session"));
}

QSize AddPlayersSheet::sizeHint() const { return QSize(520, 620); }

void AddPlayersSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), t.surface);
    p.setPen(QPen(t.lineStrong, 2));
    // Moved in by 1, half the pen's width, so the 2 wide border falls fully inside the widget; the
    // column's margins of 2 keep children off it.
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void AddPlayersSheet::keyPressEvent(QKeyEvent* e) {
    // Escape closes the sheet without adding anything; other keys go to the base class.
    if (e->key() == Qt::Key_Escape) {
        closeRouteOf(this);
        return;
    }
    KvWidget::keyPressEvent(e);
}

} // namespace kv
