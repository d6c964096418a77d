/*
 * Shows a team's active members as a sortable table, or an empty view with an ADD PLAYER button
 * when there are none. rebuild() filters and sorts the memberships into rows_, and the table's
 * text and paint callbacks read rows_ by row number, so table rows and rows_ must stay in the same
 * order. The table's signals come back as row numbers or a sort key and lead to a details page, a
 * row menu or a new sort. A menu choice runs later, so it carries a copy of its membership and is
 * checked against the current rows before it acts.
 */
#include "app/pages/teams/details/macos_team_players_table.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_desktop.h"
#include "app/components/kv_form_dialog.h"
#include "app/components/kv_label.h"
#include "app/config/route_paths.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/player_model.h"
#include "app/pages/players/desktop/edit_player_dialog.h"
#include "app/pages/sessions/desktop/components/session_row_menu.h"
#include "app/pages/teams/desktop/components/team_screen_components.h"
#include "app/pages/teams/details/team_details_table.h"
#include "app/pages/teams/details/team_details_texts.h"
#include "app/providers/teams/add_player_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/domain_display.h"
#include "app/utils/error_texts.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

#include <QPainter>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <any>
#include <map>

namespace kv {

namespace {

// The values are the column numbers handed to the callbacks, so their order must match the list in
// playersColumns(). The menu column stays last because rowTexts() runs from the player column
// through the joined column.
enum PlayersColumn { roster_playerColumn, roster_positionColumn, roster_ageColumn, roster_roleColumn, roster_joinedColumn, roster_menuColumn };

// Each entry holds a title, a width and, where given, a sort key. AGE and the menu column have no
// key.
std::vector<KvTableColumn> playersColumns() {
    return {{QStringLiteral("PLAYER"), 0, QStringLiteral("name")},
            {QStringLiteral("POS"), 130, QStringLiteral("position")},
            {QStringLiteral("AGE"), 60},
            {QStringLiteral("ROLE"), 110, QStringLiteral("role")},
            {QStringLiteral("JOINED"), 110, QStringLiteral("joined")},
            {QString(), 32}};
}

// Gives the text of one cell, for painting as well as for rowTexts(). Without a player every
// column is empty, including role and joined date, which come from the membership itself.
QString playersCellText(const TeamPlayerModel& m, int column) {
    if (!m.player) return {};
    const PlayerModel& p = *m.player;
    switch (column) {
    case roster_playerColumn: return p.displayName();
    case roster_positionColumn: return p.position.value_or(QString()).toUpper();
    case roster_ageColumn: {
        // An age that cannot be worked out becomes a dash, which the paint callback recognises by
        // its text and draws in a fainter colour.
        const std::optional<int> age = chronologicalAgeYears(p.date_of_birth);
        return age ? QString::number(*age) : QStringLiteral("—");
    }
    case roster_roleColumn: return teamRoleLabel(m.role).toUpper();
    case roster_joinedColumn: return teamJoinedLabel(m.joined_at);
    default: return {};
    }
}

// A label in the accent colour on a 15 % accent fill with an accent border.
void paintAccentBadge(QPainter& p, const KvTokens& t, const QRectF& box, const QString& text, const QColor& background, double scale) {
    TextStyle style = KvTheme::monoStyle({.fontSize = 10, .fontWeight = 800, .letterSpacing = 1.0});
    // The badge is 14 wider than its text but never wider than the cell: text measuring 40 gives
    // 54, and in a cell of 50 the badge is 50 wide and the text is elided.
    const double w = KvText::measure(style, text, KvText::kUnbounded, {.textScale = scale}).width() + 14;
    const QRectF badge(box.left(), box.center().y() - 11, std::min(w, box.width()), 22);
    const QColor fill = mixColor(background, t.accent, 0.15);
    KvPaint::box(p, badge, 4, fill, t.accent);
    // The text colour is adjusted against the mixed fill, not the row background, because the fill
    // is what lies behind it.
    style.color = t.readable(t.accent, fill);
    KvText::draw(p, badge, style, text, {.alignment = Qt::AlignCenter, .ellipsis = true, .textScale = scale});
}

} // namespace

MacOSTeamPlayersTable::MacOSTeamPlayersTable(ProviderContainer& container, TeamModel team, QString teamId, KvNavigator& navigation,
                                             QWidget* parent)
    : KvWidget(parent), container_(container), team_(std::move(team)), teamId_(std::move(teamId)), navigation_(navigation) {
    setObjectName(QStringLiteral("MacOSTeamPlayersTable"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    v->addWidget(stack_);

    // Both callbacks check the row against rows_, so a request for a row past the end gives empty
    // text or draws nothing instead of reading outside the vector.
    auto text = [this](int row, int column) { return row < int(rows_.size()) ? playersCellText(rows_[size_t(row)], column) : QString(); };
    auto paint = [this](QPainter& p, const KvTokens& t, int row, int column, const TeamDetailsTable::Cell& cell) {
        if (row >= int(rows_.size()) || !rows_[size_t(row)].player) return;
        const TeamPlayerModel& m = rows_[size_t(row)];
        const QString value = playersCellText(m, column);
        // Draws left-aligned text that is elided when too long, with its colour adjusted to the
        // background of this particular cell.
        auto draw = [&](TextStyle style, const QColor& color, const QString& s, const QRectF& at) {
            style.color = t.readable(color, cell.background);
            KvText::draw(p, at, style, s, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = cell.textScale});
        };
        const TextStyle mono = KvTheme::monoStyle({.fontSize = 11, .fontWeight = 600, .letterSpacing = 1.0});
        switch (column) {
        case roster_playerColumn: {
            const QRectF square(cell.box.left(), cell.box.center().y() - 14, 28, 28);
            KvPaint::box(p, square, 6, t.raised, t.line);
            TextStyle initials = KvTheme::monoStyle({.fontSize = 11, .fontWeight = 800});
            initials.color = t.readable(t.ink, t.raised);
            KvText::draw(p, square, initials, teamPlayerInitials(value), {.alignment = Qt::AlignCenter, .textScale = cell.textScale});
            // The name starts 40 into the cell: 28 for the initials square and a gap of 12.
            QRectF name = cell.box.adjusted(40, 0, 0, 0);
            const QString jersey = m.jersey_number.value_or(QString());
            TextStyle nameStyle = KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600});
            double chipWidth = 0;
            TextStyle chipStyle = KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700});
            const QString chipText = QStringLiteral("#") + jersey;
            if (!jersey.isEmpty()) chipWidth = KvText::measure(chipStyle, chipText, KvText::kUnbounded, {.textScale = cell.textScale}).width() + 12;
            // Room for the jersey chip is set aside first, so a long name is elided and the chip
            // stays whole. With 260 available and a chip of 32, the name may take 220; a name
            // measuring 100 takes 101 and the chip starts at 109, right behind it. Without a
            // jersey number nothing is set aside.
            const double nameWidth = std::min(name.width() - (chipWidth > 0 ? chipWidth + 8 : 0),
                                              KvText::measure(nameStyle, value, KvText::kUnbounded, {.textScale = cell.textScale}).width() + 1);
            // In a very narrow cell the chip can need more than the available width, which makes
            // nameWidth negative, so it is clamped here for drawing.
            draw(nameStyle, t.ink, value, QRectF(name.left(), name.top(), std::max(0.0, nameWidth), name.height()));
            if (chipWidth > 0) {
                const QRectF chip(name.left() + nameWidth + 8, name.center().y() - 10, chipWidth, 20);
                KvPaint::box(p, chip, 4, t.raised, t.line);
                chipStyle.color = t.readable(t.inkMuted, t.raised);
                KvText::draw(p, chip, chipStyle, chipText, {.alignment = Qt::AlignCenter, .textScale = cell.textScale});
            }
            break;
        }
        case roster_positionColumn: draw(mono, t.inkMuted, value, cell.box); break;
        case roster_ageColumn:
        case roster_joinedColumn: draw(mono, value == QStringLiteral("—") ? t.inkSubtle : column == roster_ageColumn ? t.ink : t.inkMuted, value, cell.box); break;
        case roster_roleColumn:
            // Leadership roles get the accent badge; other roles are plain muted text.
            if (m.isLeadershipRole()) paintAccentBadge(p, t, cell.box, value, cell.background, cell.textScale);
            else draw(mono, t.inkMuted, value, cell.box);
            break;
        case roster_menuColumn:
            // The menu icon appears only while the cell is reported as hovered. It is centred: in
            // a box 32 wide, the 20 wide icon has 6 on either side.
            if (cell.hovered)
                paintKvIcon(p, QRectF(cell.box.left() + (cell.box.width() - 20) / 2, cell.box.center().y() - 10, 20, 20),
                            KvIcon::material(0xe5d3), 20, t.readable(t.inkMuted, cell.background, 3.0));
            break;
        default: break;
        }
    };
    table_ = new TeamDetailsTable(playersColumns(), text, paint, stack_);
    connect(table_, &TeamDetailsTable::activated, this, [this](int row) { openRow(row); });
    connect(table_, &TeamDetailsTable::menuRequested, this, [this](int row, QPoint at) { openMenu(row, at); });
    connect(table_, &TeamDetailsTable::sortRequested, this, [this](const QString& key) { sortBy(key); });
    table_->view()->setAccessibleName(QStringLiteral("Players"));
    stack_->addWidget(table_);
    auto* add = teamPrimaryButton(QStringLiteral("ADD PLAYER"), DesktopIcons::add());
    // The tap is passed on as a signal, so whoever owns the table decides how a player is added.
    connect(add, &KvButtonBase::tapped, this, &MacOSTeamPlayersTable::addPlayerRequested);
    empty_ = teamMessageViewWith(QStringLiteral("teamPlayersEmpty"), KvIcon::material(0xe7fe), false, QStringLiteral("NO PLAYERS YET"),
                             QStringLiteral("Add players to track performance and monitor workload."), {add}, stack_);
    stack_->addWidget(empty_);
    // Must come last, since it fills table_ and switches the stack between table_ and empty_.
    rebuild();
}

// Closes a row menu that is still open, so that it does not stay up for a table that is going
// away.
MacOSTeamPlayersTable::~MacOSTeamPlayersTable() {
    if (menu_) menu_->close();
}

// Replaces the team and refills the rows. The sort key and direction are kept, so the chosen order
// survives a reload.
void MacOSTeamPlayersTable::setTeam(TeamModel team) {
    team_ = std::move(team);
    rebuild();
}

// Choosing the current key again reverses the order, while a new key starts ascending: "role",
// "role", "name" gives role ascending, role descending, name ascending.
void MacOSTeamPlayersTable::sortBy(const QString& key) {
    if (key == key_) ascending_ = !ascending_;
    else {
        key_ = key;
        ascending_ = true;
    }
    rebuild();
}

bool MacOSTeamPlayersTable::showsEmptyView() const { return stack_->currentWidget() == empty_; }

void MacOSTeamPlayersTable::rebuild() {
    const std::vector<TeamPlayerModel> members = team_.activeTeamPlayers();
    // A membership without a player still counts here, so such a team shows an empty list.
    if (members.empty()) {
        // rows_ is changed before setRows() here and below, so that callbacks triggered by the new
        // row count already see the matching data.
        rows_.clear();
        table_->setRows(0, key_, ascending_);
        stack_->setCurrentWidget(empty_);
        return;
    }
    rows_ = sortTeamPlayers(members, key_, ascending_);
    table_->setRows(int(rows_.size()), key_, ascending_);
    // A row without a player is drawn as nothing.
    for (int i = 0; i < int(rows_.size()); ++i) table_->view()->setRowHidden(i, !rows_[size_t(i)].player);
    stack_->setCurrentWidget(table_);
}

// Gives the row's texts from player to joined date, or an empty list for a row out of range. The
// jersey number is added to the name here because it is drawn as a separate chip and is not part
// of the cell text: "Sam Lee" with number 7 becomes "Sam Lee #7".
QStringList MacOSTeamPlayersTable::rowTexts(int row) const {
    QStringList out;
    if (row < 0 || row >= int(rows_.size())) return out;
    for (int c = roster_playerColumn; c <= roster_joinedColumn; ++c) out << playersCellText(rows_[size_t(row)], c);
    if (const QString jersey = rows_[size_t(row)].jersey_number.value_or(QString()); !jersey.isEmpty() && !out.isEmpty())
        out[0] += QStringLiteral(" #") + jersey;
    return out;
}

// Tells whether a delayed action still has its target. The membership must be in the current rows
// with both the same id and the same player, and the table must be visible, which it is not when
// it or a parent is hidden.
bool MacOSTeamPlayersTable::stillShown(const TeamPlayerModel& membership) const {
    if (!isVisible()) return false;
    for (const TeamPlayerModel& m : rows_)
        if (m.id == membership.id && m.player_id == membership.player_id) return true;
    return false;
}

// Pushes the player's page, with the player and the membership as extra data under "player" and
// "teamPlayer". A player without an id is ignored, since the path is built from it.
void MacOSTeamPlayersTable::openRow(int row) {
    if (row < 0 || row >= int(rows_.size())) return;
    const TeamPlayerModel& m = rows_[size_t(row)];
    if (!m.player || !m.player->id) return;
    std::map<QString, std::any> extra{{QStringLiteral("player"), *m.player}, {QStringLiteral("teamPlayer"), m}};
    navigation_.pushWith(paths::playerDetails(*m.player->id), std::move(extra));
}

SessionRowMenu* MacOSTeamPlayersTable::menu() const { return menu_.data(); }

// Opens the menu for a row and returns it, or returns null when the row is out of range or has no
// player. A menu that is already open is closed first, so menu_ refers to the latest one.
SessionRowMenu* MacOSTeamPlayersTable::openMenu(int row, QPoint globalPosition) {
    if (row < 0 || row >= int(rows_.size()) || !rows_[size_t(row)].player) return nullptr;
    if (menu_) menu_->close();
    std::vector<SessionRowMenu::Entry> entries{
        {QStringLiteral("view"), QStringLiteral("VIEW DETAILS"), DesktopIcons::eye()},
        {QStringLiteral("edit"), QStringLiteral("EDIT PLAYER"), DesktopIcons::edit()},
        {{}, {}, {}, false, true},
        {QStringLiteral("remove"), QStringLiteral("REMOVE FROM TEAM"), KvIcon::material(0xe510), true},
    };
    QPointer<MacOSTeamPlayersTable> self(this);
    // The membership is copied instead of keeping the row number, because a sort or reload while
    // the menu is open can put another player in that row.
    const TeamPlayerModel chosen = rows_[size_t(row)];
    auto* menu = new SessionRowMenu(std::move(entries), [self, chosen](const QString& value) {
        // A choice that arrives after the row has gone is dropped.
        if (self && self->stillShown(chosen)) self->runChoice(value, chosen);
    }, this);
    menu->setObjectName(QStringLiteral("teamPlayerMenu"));
    menu_ = menu;
    menu->popupAt(globalPosition);
    return menu;
}

void MacOSTeamPlayersTable::runChoice(const QString& value, const TeamPlayerModel& membership) {
    if (value == QLatin1String("view")) {
        // The row is looked up again by membership id, as its position may have changed since the
        // menu was opened.
        for (int i = 0; i < int(rows_.size()); ++i)
            if (rows_[size_t(i)].id == membership.id) openRow(i);
    } else if (value == QLatin1String("edit")) {
        spawn(editPlayer(membership), "MacOSTeamPlayersTable.editPlayer");
    } else if (value == QLatin1String("remove")) {
        spawn(confirmRemove(membership), "MacOSTeamPlayersTable.confirmRemove");
    }
}

// Takes the membership by value, as do the two coroutines below: the copy lives in the coroutine,
// while the caller's object may be gone once it suspends.
QCoro::Task<void> MacOSTeamPlayersTable::editPlayer(TeamPlayerModel membership) {
    if (!membership.player) co_return;
    EditPlayerInput input{*membership.player, membership, teamId_, team_.sport};
    // The dialog refreshes the team after a save.
    co_await EditPlayerDialog::show(this, std::move(input));
}

QCoro::Task<void> MacOSTeamPlayersTable::confirmRemove(TeamPlayerModel membership) {
    QPointer<MacOSTeamPlayersTable> self(this);
    const QString name = membership.player ? membership.player->displayName() : QStringLiteral("this player");
    KvConfirmQuestion question{.title = QStringLiteral("Remove Player?"),
                               .text = QStringLiteral("Remove ") + name + QStringLiteral(" from the team? This will not delete the player profile."),
                               .confirm = QStringLiteral("REMOVE"),
                               .objectName = QStringLiteral("confirmRemovePlayer")};
    // The shared pointer is held in a local so that the desktop object stays alive while the
    // question is open.
    const std::shared_ptr<KvDesktop> desktop = desktopOf(container_);
    const bool confirmed = co_await desktop->confirm(this, std::move(question));
    // The table may have been destroyed or given a new team while the question was open. self is
    // tested first because stillShown() reads the table's members.
    if (!self || !confirmed || !membership.id || !self->stillShown(membership)) co_return;
    co_await self->removeMembership(std::move(membership));
}

// Asks the provider to remove the membership and then reports the outcome. It leaves rows_ alone;
// the row disappears when setTeam() brings a team without it.
QCoro::Task<void> MacOSTeamPlayersTable::removeMembership(TeamPlayerModel membership) {
    if (!membership.id) co_return;
    QPointer<MacOSTeamPlayersTable> self(this);
    // The message is shown on the window, which is looked up before the wait and guarded
    // separately from the table.
    QPointer<QWidget> host = window();
    ProviderContainer* c = &container_;
    const QString name = membership.player ? membership.player->displayName() : QStringLiteral("Player");
    std::optional<QString> failure;
    try {
        // For a team without membership rows this id is the player's: the service finds no
        // membership under it and fails, so nothing is reported as removed.
        co_await c->notifier(removePlayerFromTeamProvider).removePlayer(*membership.id, teamId_);
    } catch (const std::exception& e) {
        failure = userErrorText(e);
    }
    // If the table or its window went away during the request, the outcome is not shown, whether
    // it succeeded or failed.
    if (!self || !host) co_return;
    if (failure) StandardSnackbarVariants::error(host.data(), QStringLiteral("Failed to remove player: ") + *failure);
    else StandardSnackbarVariants::success(host.data(), name + QStringLiteral(" removed from team"));
}

} // namespace kv
