/*
 * Shows the teams that can still be added to a session and carries out the assignment of the one
 * tapped. The body is thrown away and rebuilt from the teams provider and the busy flag on each
 * change, while the title row and the hint stay. A tap starts a coroutine that checks the team,
 * asks for confirmation, marks the sheet busy, assigns, and then either restores the list with an
 * error or closes the sheet, reports the enrolled count and runs the caller's callback. The sheet
 * can disappear at either wait, so the coroutine holds it through a guarded pointer.
 */
#include "app/pages/sessions/desktop/components/assign_team_sheet.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_divider.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/auth_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/providers/teams/teams_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "app/utils/plural_text.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

namespace {

// Each pair holds the start and end colours of the badge gradient for one theme brightness.
struct TeamSportLook {
    quint32 light[2], dark[2];
    char32_t icon;
};

// Matching ignores case. A missing, empty or unlisted sport gets the grey look at the end, so a
// tile can be drawn for any team.
TeamSportLook assignTeamLook(const std::optional<QString>& sport) {
    const QString s = sport.value_or(QString()).toLower();
    if (s == QLatin1String("rugby")) return {{0xFF4CAF50, 0xFF2E7D32}, {0xFF2E7D32, 0xFF1B5E20}, MaterialIcons::sportsRugby};
    if (s == QLatin1String("soccer") || s == QLatin1String("football"))
        return {{0xFF2196F3, 0xFF1565C0}, {0xFF1565C0, 0xFF0D47A1}, MaterialIcons::sportsSoccer};
    if (s == QLatin1String("cricket")) return {{0xFFFF9800, 0xFFE65100}, {0xFFE65100, 0xFFBF360C}, MaterialIcons::sportsCricket};
    if (s == QLatin1String("hockey")) return {{0xFF9C27B0, 0xFF6A1B9A}, {0xFF6A1B9A, 0xFF4A148C}, MaterialIcons::sportsHockey};
    if (s == QLatin1String("basketball")) return {{0xFFF44336, 0xFFC62828}, {0xFFC62828, 0xFFB71C1C}, MaterialIcons::fitnessCenter};
    if (s == QLatin1String("tennis")) return {{0xFF8BC34A, 0xFF558B2F}, {0xFF558B2F, 0xFF33691E}, MaterialIcons::fitnessCenter};
    if (s == QLatin1String("volleyball")) return {{0xFFFFEB3B, 0xFFF9A825}, {0xFFF9A825, 0xFFF57F17}, MaterialIcons::fitnessCenter};
    if (s == QLatin1String("netball")) return {{0xFFE91E63, 0xFFAD1457}, {0xFFAD1457, 0xFF880E4F}, MaterialIcons::sportsVolleyball};
    return {{0xFF607D8B, 0xFF455A64}, {0xFF455A64, 0xFF37474F}, MaterialIcons::fitnessCenter};
}

QString assignTeamName(const TeamModel& t) {
    return t.name && !t.name->isEmpty() ? *t.name : QStringLiteral("Unnamed Team");
}
QString assignTeamPlayers(int n) { return countOf(n, QStringLiteral("player")); }

// A team: its sport badge, name, player count, sport and an arrow.
KvTileButton* assignTeamTile(const TeamModel& team, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    // tileFor finds a tile by this name, so the prefix must be the same in both places.
    b->setObjectName(QStringLiteral("team-") + team.id.value_or(QString()));
    b->setAccessibleName(assignTeamName(team));
    b->setFixedHeight(68);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setCursor(Qt::PointingHandCursor);
    b->setSizeHint(QSize(420, 68));
    // The painter picks its fill from underMouse(), so the tile has to be repainted whenever the
    // hover state flips.
    QObject::connect(b, &KvTileButton::hoverToggled, b, [b] { b->update(); });
    // The team is captured by value because painting goes on long after the list built in
    // rebuild() is gone.
    b->setPainter([team](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const QColor bg = t.isDark() ? t.raised : t.surface;
        p.setPen(QPen(b.hasFocus() ? t.accent : t.line, b.hasFocus() ? 2 : 1));
        p.setBrush(b.underMouse() ? t.raised2 : bg);
        p.drawRoundedRect(QRectF(b.rect()).adjusted(1, 1, -1, -1), 10, 10);
        const TeamSportLook look = assignTeamLook(team.sport);
        // The badge is 44 high with 12 above and below, which fills the fixed height of 68. The
        // text then starts at 12 + 44 + 12 = 68 from the left.
        const QRectF badge(12, 12, 44, 44);
        QLinearGradient g(badge.topLeft(), badge.bottomRight());
        const quint32* c = t.isDark() ? look.dark : look.light;
        g.setColorAt(0, argb(c[0]));
        g.setColorAt(1, argb(c[1]));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(badge, 10, 10);
        paintKvIcon(p, badge, KvIcon::material(look.icon), 24, Qt::white);
        const double s = b.textScale();
        // Text colours are chosen against the fill in use, hovered or not, so they stay readable
        // in both states.
        const QColor fill = b.underMouse() ? t.raised2 : bg;
        // Keeps 120 free on the right for the sport chip and the arrow: a tile 420 wide leaves 232
        // for the name.
        const double textW = b.width() - 68 - 120;
        KvText::draw(p, QRectF(68, 14, textW, 22), KvTheme::sansStyle({.fontSize = 15, .fontWeight = 700, .color = t.readable(t.ink, fill)}),
                     assignTeamName(team), {.ellipsis = true, .textScale = s});
        paintKvIcon(p, QRectF(68, 38, 16, 16), KvIcon::material(MaterialIcons::people), 16, t.readable(t.inkMuted, fill));
        KvText::draw(p, QRectF(88, 37, textW - 20, 18), KvTheme::sansStyle({.fontSize = 12, .color = t.readable(t.inkMuted, fill)}),
                     assignTeamPlayers(int(team.playerCount.value_or(0))), {.textScale = s});
        if (team.sport && !team.sport->isEmpty()) {
            const TextStyle chip = KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .color = t.readable(t.inkMuted, t.raised2)});
            const QString text = team.sport->toUpper();
            const double w = KvText::measure(chip, text, KvText::kUnbounded, {.textScale = s}).width() + 12;
            // The chip grows leftwards from a fixed right edge, 8 before the arrow's box. Its
            // width includes 6 of padding on each side of the text.
            const QRectF box(b.width() - 44 - w, 23, w, 22);
            p.setPen(Qt::NoPen);
            p.setBrush(t.raised2);
            p.drawRoundedRect(box, 6, 6);
            KvText::draw(p, box, chip, text, {.alignment = Qt::AlignCenter, .textScale = s});
        }
        paintKvIcon(p, QRectF(b.width() - 36, 22, 24, 24), KvIcon::material(MaterialIcons::chevronRight), 24, t.readable(t.inkMuted, fill));
    });
    return b;
}

} // namespace

AssignTeamSheet::AssignTeamSheet(ProviderContainer& container, QString sessionId, std::optional<QString> sessionSport,
                                 QStringList existingTeamIds, std::function<void()> onAssigned, QWidget* parent)
    : KvWidget(parent), container_(container), sessionId_(std::move(sessionId)), sport_(std::move(sessionSport)),
      linked_(std::move(existingTeamIds)), onAssigned_(std::move(onAssigned)) {
    setObjectName(QStringLiteral("assignTeamSheet"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(20, 16, 20, 20);
    column_->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new KvIconView(KvIcon::material(MaterialIcons::groups), 24, KvColor::accent, this));
    header->addWidget(new KvLabel(QStringLiteral("Assign Team"), KvTheme::sansStyle({.fontSize = 18, .fontWeight = 800}), KvColor::ink, this), 1);
    auto* close = new KvIconButton(KvIcon::material(MaterialIcons::close), QStringLiteral("Close"), 20, KvColor::inkMuted, this);
    close->setObjectName(QStringLiteral("closeAssignTeam"));
    connect(close, &KvButtonBase::tapped, this, [this] { closeRouteOf(this); });
    header->addWidget(close);
    column_->addLayout(header);
    auto* info = new QHBoxLayout;
    info->setSpacing(8);
    info->addWidget(new KvIconView(KvIcon::material(MaterialIcons::infoOutline), 18, KvColor::blue, this));
    info->addWidget(KvLabel::wrapping(QStringLiteral("All team players will be automatically enrolled in this session"), AppTypography::small(this),
                                      KvColor::inkMuted, this),
                    1);
    column_->addLayout(info);
    column_->addWidget(new KvDivider(this));
    // The rebuild waits for the next turn of the event loop, so widgets are not replaced in the
    // middle of the provider's notification. With the sheet as the timer's context, the call is
    // dropped if the sheet is destroyed first. The value passed in is ignored because rebuild()
    // reads the provider again.
    watch_ = container_.listen(teamsProvider, [this](const AsyncValue<std::vector<TeamModel>>&) {
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    rebuild();
}

AssignTeamSheet::~AssignTeamSheet() = default;

// A team without a sport compares as an empty string. For the sport "Rugby", a "rugby" team and a
// generic one stay, while a "Tennis" team and a non-generic one with no sport are left out. The
// order of the input is kept.
std::vector<TeamModel> AssignTeamSheet::filterTeamsBySport(const std::vector<TeamModel>& teams, const std::optional<QString>& sport) {
    if (!sport) return teams;
    std::vector<TeamModel> out;
    for (const TeamModel& t : teams)
        if (t.isGeneric() || t.sport.value_or(QString()).toLower() == sport->toLower()) out.push_back(t);
    return out;
}

// A generic team may be assigned with no players, since they can be added one by one later;
// assignTeam stops other teams whose count is zero.
bool AssignTeamSheet::shouldGateOnEmptyRoster(const TeamModel& team) { return !team.isGeneric(); }

QString AssignTeamSheet::buildConfirmationContent(const TeamModel& team, int playerCount) {
    if (team.isGeneric()) return QStringLiteral("Assign the Generic Team to this session? You can add players individually.");
    return QStringLiteral("This will add the team and enroll all ") + assignTeamPlayers(playerCount) + QLatin1Char('.');
}

// An error or a list not yet loaded gives an empty result, so callers that must tell these from
// having no teams have to look at the provider, as rebuild() does.
std::vector<TeamModel> AssignTeamSheet::offeredTeams() const {
    const AsyncValue<std::vector<TeamModel>>& teams = container_.read(teamsProvider);
    const std::vector<TeamModel>* list = teams.hasError() ? nullptr : teams.valueOrNull();
    if (!list) return {};
    std::vector<TeamModel> out;
    // A team with no id cannot be matched to a linked one, so it stays on offer even if the linked
    // list holds an empty string; assignTeam refuses it when tapped.
    for (const TeamModel& t : filterTeamsBySport(*list, sport_))
        if (!linked_.contains(t.id.value_or(QString())) || !t.id) out.push_back(t);
    return out;
}

QWidget* AssignTeamSheet::tileFor(const QString& teamId) const {
    // Searches only the current body. A replaced body may still be a child of the sheet until it
    // is deleted, and its tiles must not be found.
    return body_ ? body_->findChild<QWidget*>(QStringLiteral("team-") + teamId) : nullptr;
}

// Replaces the whole body with a notice or the list of tiles. Callers change the state first and
// then call this.
void AssignTeamSheet::rebuild() {
    if (body_) {
        body_->hide();
        // Deletion is put off until control is back in the event loop, so a widget in the old body
        // whose signal is still being handled is not destroyed under it. Hiding it first takes it
        // out of view and out of the layout's space at once.
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    KvFormBuilder v(body_, {}, 8);
    // Centres an icon and a line of text between two equal stretches.
    const auto notice = [&](char32_t icon, KvColor tone, const QString& text) {
        v.stretch(1);
        v.add(new KvIconView(KvIcon::material(icon), 40, tone, body_), 0, Qt::AlignHCenter);
        auto* l = new KvLabel(text, KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600}), KvColor::inkMuted, body_);
        l->setObjectName(QStringLiteral("assignTeamNotice"));
        v.add(l, 0, Qt::AlignHCenter);
        v.stretch(1);
    };
    const AsyncValue<std::vector<TeamModel>>& teams = container_.read(teamsProvider);
    // The order of these cases matters. An error wins even if an older list is held, and a reload
    // that still has a value falls through, so the tiles do not give way to the loading notice on
    // a refresh.
    if (teams.hasError()) {
        notice(MaterialIcons::errorOutline, KvColor::red, QStringLiteral("Failed to load teams"));
    } else if (!teams.valueOrNull() || (teams.isLoading() && !teams.hasValue())) {
        notice(MaterialIcons::hourglassEmpty, KvColor::inkMuted, QStringLiteral("Loading teams..."));
    } else if (busy_) {
        // While an assignment runs there are no tiles in the body to tap; the busy check at the
        // top of assignTeam backs this up.
        notice(MaterialIcons::hourglassEmpty, KvColor::accent, QStringLiteral("Assigning team..."));
    } else {
        const std::vector<TeamModel> offered = offeredTeams();
        if (offered.empty()) {
            notice(MaterialIcons::groups, KvColor::inkMuted,
                   sport_ ? QStringLiteral("No ") + *sport_ + QStringLiteral(" teams available") : QStringLiteral("All teams are already assigned"));
        } else {
            auto* list = new QWidget;
            KvFormBuilder rows(list, {}, 8);
            // The coroutine started by a tap can outlive both the tile and the sheet, so it gets a
            // guarded pointer and its own copy of the team.
            QPointer<AssignTeamSheet> self(this);
            for (const TeamModel& t : offered) {
                auto* tile = assignTeamTile(t, list);
                connect(tile, &KvButtonBase::tapped, this, [self, t] { spawn(assignTeam(self, t), "AssignTeamSheet.assign"); });
                rows.add(tile);
            }
            // Takes up the spare height, so a short list stays at the top.
            rows.stretch(1);
            v.add(new KvScrollArea(list, Qt::Vertical, body_), 1);
        }
    }
    column_->addWidget(body_, 1);
}

// Static, with the sheet passed as a guarded pointer, because a member coroutine would be left
// with a dangling this if the sheet were destroyed during a wait. After each co_await the pointer
// is tested before the sheet is touched again.
QCoro::Task<void> AssignTeamSheet::assignTeam(QPointer<AssignTeamSheet> self, TeamModel team) {
    if (!self || self->busy_) co_return;
    if (!team.id || team.id->isEmpty()) {
        StandardSnackbarVariants::error(self, QStringLiteral("Invalid team"));
        co_return;
    }
    // A missing player count is treated as zero, so a non-generic team without one stops here with
    // a warning.
    const int count = int(team.playerCount.value_or(0));
    if (count == 0 && shouldGateOnEmptyRoster(team)) {
        StandardSnackbarVariants::warning(self, QStringLiteral("This team has no players to enroll"));
        co_return;
    }
    const QString name = assignTeamName(team);
    auto* text = KvLabel::wrapping(buildConfirmationContent(team, count), KvTheme::sansStyle({.fontSize = 14, .height = 1.45}), KvColor::inkMuted);
    auto* dialog = new KvDialog(QStringLiteral("Assign ") + name + QLatin1Char('?'), KvDialog::body(text),
                                {.width = 420, .primary = KvDialogAction{QStringLiteral("Assign Team")}, .secondary = KvDialogAction{QStringLiteral("Cancel")}});
    dialog->setObjectName(QStringLiteral("assignTeamConfirm"));
    dialog->answerWithButtons();
    QCoro::Task<std::optional<bool>> asked = dialog->show<bool>(self.data());
    const std::optional<bool> confirmed = co_await std::move(asked);
    // Only an explicit yes goes on. Cancelling and closing the dialog without an answer, which
    // leaves the optional empty, both end here with nothing changed.
    if (!self || !confirmed.value_or(false)) co_return;

    // Set only after the confirmation, so a cancelled question leaves the tiles as they were. The
    // rebuild then swaps them for the progress notice.
    self->busy_ = true;
    self->rebuild();
    ProviderContainer* container = &self->container_;
    const std::optional<UserModel> user = container->read(userStateProvider);
    // Named, not a ?: temporary inside the co_await: GCC 12 destroys that temporary twice.
    const std::optional<QString> addedBy = user ? user->id : std::nullopt;
    std::exception_ptr failure;
    int enrolled = 0;
    try {
        enrolled = co_await assignTeamToSession(container, self->sessionId_, *team.id, addedBy);
    } catch (...) {
        // The exception is kept rather than handled in place, so the test for a vanished sheet
        // comes first and serves both outcomes. If the sheet is gone, neither a message nor the
        // callback follows.
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        // Clearing the flag before the rebuild brings the tiles back, so the coach can try again.
        // On success the flag stays set, since the sheet is closing.
        self->busy_ = false;
        self->rebuild();
        StandardSnackbarVariants::error(self, friendlyMessage(failure, QStringLiteral("Failed to assign team. Please try again.")));
        co_return;
    }
    // The count is of the players the assignment enrolled, not the team's listed count.
    QPointer<QWidget> anchor = self->window();
    // The callback and the window are taken out before the route closes, because closing may
    // destroy the sheet that holds them. The message is then anchored to the window, which can
    // outlast the sheet, and the callback runs last.
    const std::function<void()> done = self->onAssigned_;
    closeRouteOf(self);
    if (anchor) StandardSnackbar::show(anchor, name + QStringLiteral(" assigned with ") + assignTeamPlayers(enrolled), SnackbarType::success);
    if (done) done();
}

QSize AssignTeamSheet::sizeHint() const { return QSize(480, 520); }

void AssignTeamSheet::paintBody(QPainter& p, const KvTokens& t) {
    p.setPen(QPen(t.lineStrong, 1));
    // The half-pixel inset below puts the one-pixel border on whole pixels and keeps it inside the
    // widget.
    p.setBrush(t.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// Escape is used up here and closes the sheet, even during an assignment; other keys go on to the
// base class.
void AssignTeamSheet::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        closeRouteOf(this);
        return;
    }
    KvWidget::keyPressEvent(e);
}

} // namespace kv
