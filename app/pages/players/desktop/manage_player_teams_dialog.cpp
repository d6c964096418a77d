/*
 * Lets a coach see and change which teams a player belongs to. Two providers feed it, the coach's
 * teams and the player's memberships, and refresh() reads both, picks one body for the dialog and,
 * once both have values, hands the filtered teams and the ticked ids to the model, whose roles the
 * delegate paints. A click runs through toggleRow() to the coroutine runToggle(), which asks the
 * toggle provider for the change. The click itself sets no tick: the tick moves when the
 * memberships provider reports and refresh() runs again.
 */
#include "app/pages/players/desktop/manage_player_teams_dialog.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_form_dialog.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_search_input.h"
#include "app/components/kv_status_view.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/players/widgets/search_clear_button.h"
#include "app/pages/players/widgets/status_list_stack.h"
#include "app/providers/teams/manage_player_teams_provider.h"
#include "app/providers/teams/teams_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kv {

namespace {

// The full height of a row, including the 2 px that paint() leaves free above and below the box,
// so the box itself is 56 high.
constexpr int kTeamRowHeight = 60;

// Finishes at once, so that show() has a task to hand back when there is nothing to show.
QCoro::Task<void> manageTeamsNoContainer() { co_return; }

// The key of a row and of its tick. A team without an id gets the empty string.
QString teamIdOf(const TeamModel& t) { return t.id.value_or(QString()); }


} // namespace

// ---- model ------------------------------------------------------------------------------------

QString ManageTeamsModel::titleOf(const TeamModel& team) {
    const QString name = team.name.value_or(QString());
    return name.isEmpty() ? QStringLiteral("UNTITLED") : name.toUpper();
}

QString ManageTeamsModel::subtitleOf(const TeamModel& team) {
    // A missing sport and an empty one both read "Sport".
    const QString sport = team.sport && !team.sport->isEmpty() ? *team.sport : QStringLiteral("Sport");
    // A stored count wins over counting the active players, even when it is 0, because the test is
    // for presence and not for the number.
    const qint64 count = team.playerCount ? *team.playerCount : qint64(team.activePlayers().size());
    // Just the count 1 takes the singular, so an empty team reads "0 players".
    return sport + QStringLiteral(" \u2022 ") + QString::number(count) + (count == 1 ? QStringLiteral(" player") : QStringLiteral(" players"));
}

std::vector<TeamModel> ManageTeamsModel::filter(const std::vector<TeamModel>& teams, const QString& text) {
    if (text.isEmpty()) return teams;
    // The text is lowered once and not trimmed, so a trailing space has to match too.
    const QString needle = text.toLower();
    std::vector<TeamModel> out;
    // A missing name or sport counts as empty and cannot hold the needle, which is not empty at
    // this point. "RUG" becomes "rug" and finds a team by its sport "Rugby" even if it has no
    // name. The order of the teams is kept.
    for (const TeamModel& t : teams)
        if (t.name.value_or(QString()).toLower().contains(needle) || t.sport.value_or(QString()).toLower().contains(needle)) out.push_back(t);
    return out;
}

// Two versions of a team are equal here when both painted texts agree. Ticks are no part of
// TeamModel, so this comparison cannot see them and setTeams() has to announce them itself.
ManageTeamsModel::ManageTeamsModel(QObject* parent)
    : KvRowsModel<TeamModel>(&teamIdOf, parent, 1, [](const TeamModel& a, const TeamModel& b) {
          return titleOf(a) == titleOf(b) && subtitleOf(a) == subtitleOf(b);
      }) {}

void ManageTeamsModel::setTeams(std::vector<TeamModel> teams, QSet<QString> ticked) {
    // The rows go in first because the loop below walks the new rows by size() and row().
    setRows(std::move(teams));
    // The old set is kept for the comparison. Going from {A} to {B} signals the rows of A and B,
    // while a row C that is in neither set stays quiet.
    const QSet<QString> before = std::exchange(ticked_, std::move(ticked));
    for (int i = 0; i < size(); ++i) {
        const QString id = teamIdOf(row(i));
        if (before.contains(id) != ticked_.contains(id)) emit dataChanged(index(i), index(i));
    }
}


QVariant ManageTeamsModel::data(const QModelIndex& index, int role) const {
    // An invalid index or a row past the end gets an empty variant rather than a read outside the
    // rows.
    if (!index.isValid() || index.row() >= size()) return {};
    const TeamModel& t = row(index.row());
    switch (role) {
    case Qt::DisplayRole: return titleOf(t);
    case Qt::AccessibleTextRole: return titleOf(t) + QStringLiteral(", ") + subtitleOf(t);
    case SubtitleRole: return subtitleOf(t);
    case TickedRole: return ticked_.contains(teamIdOf(t));
    case TeamIdRole: return teamIdOf(t);
    // The same tick as TickedRole, offered under Qt's standard role; the delegate reads
    // TickedRole.
    case Qt::CheckStateRole: return ticked_.contains(teamIdOf(t)) ? Qt::Checked : Qt::Unchecked;
    default: return {};
    }
}

// ---- delegate ---------------------------------------------------------------------------------

QSize ManageTeamsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The height does not depend on the index, so a long name is cut with an ellipsis in paint()
    // instead of making the row taller.
    return QSize(option.rect.width(), kTeamRowHeight);
}

void ManageTeamsDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const KvTokens& t = KvTokens::of(option.widget);
    const bool ticked = index.data(ManageTeamsModel::TickedRole).toBool();
    const bool hover = option.state & QStyle::State_MouseOver;
    const bool focus = option.state & QStyle::State_HasFocus;
    // The view uses one painter for many rows, so the pen and the render hint set here are undone
    // by restore() at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Taking 2 px off the top and the bottom leaves a 4 px gap between two neighbouring boxes.
    const QRectF r = QRectF(option.rect).adjusted(0, 2, 0, -2);
    QColor fill = t.surface;
    if (ticked) fill = mixColor(t.surface, t.accent, 0.08);
    // Hover is mixed over the fill chosen so far, so a ticked row under the mouse shows both
    // tints.
    if (hover) fill = mixColor(fill, t.ink, 0.05);
    KvPaint::box(*p, r, 6, fill, ticked ? t.lineStrong : t.line);
    // The tick box is 20 px square and centred on the row, hence the 10 taken off the centre.
    const QRectF box(r.left() + 14, r.center().y() - 10, 20, 20);
    KvPaint::box(*p, box, 3, ticked ? t.accent : Qt::transparent, ticked ? t.accent : t.lineStrong);
    if (ticked) paintKvIcon(*p, box, KvIcon::material(MaterialIcons::check), 16, t.onAccent());
    // The text starts at 48, which is the 14 px margin, the 20 px box and 14 px of space. The 62
    // taken off the width is that 48 plus 14 on the right. Of the 56 px box 40 remain in height,
    // 20 for each of the two lines.
    const QRectF text(r.left() + 48, r.top() + 8, r.width() - 62, r.height() - 16);
    // The pen is chosen against the fill after the tick and hover tints, so it has to be set after
    // them.
    p->setPen(t.readable(t.ink, fill));
    KvText::draw(*p, QRectF(text.left(), text.top(), text.width(), text.height() / 2), KvTheme::sansStyle({.fontSize = 14, .fontWeight = 700}),
                 index.data(Qt::DisplayRole).toString(), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true});
    p->setPen(t.readable(t.inkMuted, fill));
    KvText::draw(*p, QRectF(text.left(), text.center().y(), text.width(), text.height() / 2), KvTheme::sansStyle({.fontSize = 12}),
                 index.data(ManageTeamsModel::SubtitleRole).toString(), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true});
    if (focus) KvPaint::focusRing(*p, r.adjusted(1, 1, -1, -1), 6, t.accent);
    p->restore();
}

// ---- dialog -----------------------------------------------------------------------------------

QCoro::Task<void> ManagePlayerTeamsDialog::show(const QWidget* context, QString playerId) {
    ProviderContainer* container = ProviderContainer::of(context);
    // Without a container there are no providers to read, so the caller gets a finished task and
    // no dialog opens.
    if (!container) return manageTeamsNoContainer();
    auto* body = new ManagePlayerTeamsDialog(*container, std::move(playerId));
    // Drops the dialog's result, since each toggle has already been sent by the time it closes.
    // The task comes in as a parameter and not as a capture: a coroutine keeps its parameters in
    // its own frame, while captures would die with this local lambda when show() returns.
    auto run = [](QCoro::Task<std::optional<bool>> shown) -> QCoro::Task<void> { co_await std::move(shown); };
    return run(showRoute<bool>(context, formDialogRoute(body->frame(), true)));
}

ManagePlayerTeamsDialog::ManagePlayerTeamsDialog(ProviderContainer& container, QString playerId, QWidget* parent)
    : KvWidget(parent), container_(container), playerId_(std::move(playerId)) {
    setObjectName(QStringLiteral("ManagePlayerTeamsDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    search_ = new KvSearchInput(QString(), QStringLiteral("SEARCH TEAMS..."), std::nullopt, KvSearchVariant::comfortable, this);
    search_->setObjectName(QStringLiteral("manageTeamsSearch"));
    clear_ = addSearchClearButton(search_, [this] { setSearch(QString()); });
    connect(search_, &KvSearchInput::changed, this, &ManagePlayerTeamsDialog::setSearch);
    column->addWidget(search_);

    rows_ = makeStatusListStack(this, QStringLiteral("manageTeamsList"), QMargins(0, 24, 0, 24));
    // Without its own background the viewport lets what lies behind it show in the gaps between
    // the row boxes.
    rows_.list->viewport()->setAutoFillBackground(false);
    model_ = new ManageTeamsModel(this);
    rows_.list->setModel(model_);
    rows_.list->setItemDelegate(new ManageTeamsDelegate(rows_.list));
    connect(rows_.list, &QListView::clicked, this, [this](const QModelIndex& i) { toggleRow(i.row()); });
    connect(rows_.list, &QListView::activated, this, [this](const QModelIndex& i) { toggleRow(i.row()); });
    rows_.holder->setMinimumHeight(220);
    rows_.holder->setMaximumHeight(520);
    column->addWidget(rows_.holder, 1);

    // Either provider can report first, and refresh() reads both again each time, so the order
    // does not matter. subs_ is the last member declared and is therefore destroyed before the
    // other members that refresh() uses.
    subs_.push_back(container_.listen(browseableTeamsProvider, [this](const AsyncValue<std::vector<TeamModel>>&) { refresh(); }));
    subs_.push_back(container_.listen(playerTeamIdsProvider(playerId_), [this](const AsyncValue<std::vector<Json>>&) { refresh(); }));
    // Puts up the state the providers have now, without waiting for a change.
    refresh();
}

ManagePlayerTeamsDialog::~ManagePlayerTeamsDialog() = default;

KvDialog* ManagePlayerTeamsDialog::frame() {
    // The frame is built on the first call and the same one is returned afterwards, so its signals
    // are connected once.
    if (frame_) return frame_;
    KvDialog::Options options;
    options.width = 560;
    options.primary = KvDialogAction{.label = QStringLiteral("DONE")};
    frame_ = new KvDialog(QStringLiteral("Manage Teams"), KvDialog::body(this), options);
    frame_->setObjectName(QStringLiteral("manageTeamsDialog"));
    frame_->setMaximumHeight(700);
    connect(frame_, &KvDialog::primaryPressed, this, [this] { closeRouteOf(frame_, true); });
    return frame_;
}

// Null while the rows are up, so a caller can tell from it whether a status is showing.
KvStatusView* ManagePlayerTeamsDialog::statusView() const { return body_ == Body::rows ? nullptr : rows_.status; }

QString ManagePlayerTeamsDialog::emptyText() const {
    return searchText_.isEmpty() ? QStringLiteral("NO TEAMS YET") : QStringLiteral("NO TEAMS MATCH \"") + searchText_ + QStringLiteral("\"");
}

void ManagePlayerTeamsDialog::setSearch(const QString& text) {
    // The search filters the teams already loaded; it asks the backend for nothing.
    searchText_ = text;
    refresh();
}

void ManagePlayerTeamsDialog::refresh() {
    const AsyncValue<std::vector<TeamModel>> teams = container_.read(browseableTeamsProvider);
    const AsyncValue<std::vector<Json>> memberships = container_.read(playerTeamIdsProvider(playerId_));
    Body next;
    KvStatusView::Options o;
    std::vector<TeamModel> shown;
    // An error counts here only when there is no value, so a failed reload leaves the teams that
    // were loaded before on screen.
    if (teams.hasError() && !teams.valueOrNull()) {
        next = Body::teamsError;
        o.icon = KvIcon::material(MaterialIcons::errorOutline);
        o.message = QStringLiteral("FAILED TO LOAD TEAMS");
        o.error = true;
        o.retry = true;
    } else if (!teams.valueOrNull()) {
        next = Body::teamsLoading;
        o = KvStatusView::loadingOptions();
    } else if ((shown = ManageTeamsModel::filter(*teams.valueOrNull(), searchText_)).empty()) {
        next = Body::empty;
        o.icon = KvIcon::material(searchText_.isEmpty() ? MaterialIcons::groups : MaterialIcons::searchOff);
        o.message = emptyText();
    } else if (memberships.hasError() && !memberships.valueOrNull()) {
        next = Body::membershipsError;
        o.icon = KvIcon::material(MaterialIcons::errorOutline);
        o.message = QStringLiteral("FAILED TO LOAD PLAYER TEAMS");
        o.error = true;
        o.retry = true;
    } else if (!memberships.valueOrNull()) {
        next = Body::membershipsLoading;
        o = KvStatusView::loadingOptions();
    } else {
        next = Body::rows;
        // Kept so that a click sends the same memberships that the ticks on screen were made from.
        memberships_ = *memberships.valueOrNull();
        QSet<QString> ticked;
        // An entry without a textual team_id gives no tick but stays in memberships_.
        for (const Json& m : memberships_)
            if (m.contains("team_id") && m["team_id"].is_string()) ticked.insert(QString::fromStdString(m["team_id"].get<std::string>()));
        model_->setTeams(std::move(shown), std::move(ticked));
    }
    body_ = next;
    if (next == Body::rows) {
        rows_.showList();
        return;
    }
    // The state is captured by value, so a retry reloads the thing that failed. The retry option
    // is set in the two error branches alone, which is why the other case here means the
    // memberships.
    connect(rows_.showStatus(o), &KvStatusView::retryPressed, this, [this, next] {
        if (next == Body::teamsError) spawn(container_.notifier(teamsProvider).reloadData(), "ManagePlayerTeamsDialog.retry");
        else reloadPlayerTeamIds(container_, playerId_);
    });
}

void ManagePlayerTeamsDialog::toggleRow(int row) {
    // The model keeps its last rows while a status covers the list, so a valid row number is not
    // enough and body_ is checked as well.
    if (body_ != Body::rows || row < 0 || row >= model_->rowCount()) return;
    // The selection-click haptic of touch devices has no desktop counterpart.
    const QString teamId = model_->team(row).id.value_or(QString());
    // All that the coroutine needs is handed over as a copy or a pointer, because the dialog may
    // close before the answer comes.
    spawn(runToggle(QPointer<ManagePlayerTeamsDialog>(this), &container_, memberships_, playerId_, teamId), "ManagePlayerTeamsDialog.toggle");
}

QCoro::Task<void> ManagePlayerTeamsDialog::runToggle(QPointer<ManagePlayerTeamsDialog> self, ProviderContainer* container,
                                                     std::vector<Json> memberships, QString playerId, QString teamId) {
    QCoro::Task<bool> toggle = container->notifier(togglePlayerTeamProvider).toggle(std::move(memberships), playerId, teamId);
    const bool ok = co_await std::move(toggle);
    // The holder reloads the teams and the memberships itself; the players' lists and the
    // sessions' squads that read them are the dialog's to refresh (the root container outlives it).
    if (ok) invalidateMembershipReaders(*container);
    // Success shows no message, as the tick is the feedback. After a failure nothing has to be
    // rolled back, since the click changed no tick.
    if (!self || ok) co_return;
    if (QWidget* window = self->window())
        SnackbarMessenger::of(window)->show(
            new KvSnackBar(QStringLiteral("Failed to update team membership"), SnackbarType::error, std::chrono::seconds(4), window));
}

} // namespace kv
