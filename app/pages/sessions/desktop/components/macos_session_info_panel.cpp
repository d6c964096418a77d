/*
 * Shows a session's identity, times, teams and quick actions in one scrolling column. Two sources
 * feed it: the header, times and actions are built once from the session passed in, while the
 * teams section is thrown away and rebuilt from the session context provider whenever that reports
 * a change. Because of this, the teams have their own slot in the column and their expanded state
 * is kept outside the section. The actions either push a route or start a coroutine that opens a
 * sheet.
 */
#include "app/pages/sessions/desktop/components/macos_session_info_panel.h"
#include "app/config/route_paths.h"

#include "app/components/kv_chip_row.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_badge.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/team_model.h"
#include "app/pages/sessions/desktop/components/add_players_sheet.h"
#include "app/pages/sessions/desktop/components/assign_team_sheet.h"
#include "app/pages/sessions/desktop/components/brutalist_collapsible_section.h"
#include "app/pages/sessions/desktop/components/brutalist_info_row.h"
#include "app/pages/sessions/desktop/components/brutalist_team_item.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"
#include "app/utils/plural_text.h"
#include "platform/base/exception_text.h"
#include "platform/base/number_format.h"
#include "platform/base/task_guard.h"

#include <QDate>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

constexpr char32_t kInfoIconPlay = 0xe037, kInfoIconPersonAdd = 0xe7fe, kInfoIconCompare = 0xe915;

// "No teams assigned" with a people icon on a raised, bordered box.
class InfoTeamsPlaceholder : public KvWidget {
public:
    explicit InfoTeamsPlaceholder(QWidget* parent) : KvWidget(parent) {
        setObjectName(QStringLiteral("noTeamsPlaceholder"));
        setAccessibleName(QStringLiteral("No teams assigned"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return QSize(220, 44); }
    // With the fixed vertical policy the box stays 44 high; its width may shrink to 160, where the
    // ellipsis in paintBody() takes over.
    QSize minimumSizeHint() const override { return QSize(160, 44); }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        // The half-pixel inset puts the one-pixel border on pixel centres, so it is drawn sharp
        // and stays inside the widget.
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, t.raised, t.line);
        const QColor ink = t.readable(t.inkMuted, t.raised);
        paintKvIcon(p, QRectF(12, (height() - 18) / 2.0, 18, 18), KvIcon::material(MaterialIcons::people), 18, ink);
        // The text begins at 40, which is the icon's left edge 12 plus its width 18 and a gap of
        // 10. Taking 48 off the width leaves 8 free on the right.
        KvText::draw(p, QRectF(40, 0, width() - 48, height()), KvTheme::sansStyle({.fontSize = 12, .fontWeight = 500, .color = ink}),
                     QStringLiteral("No teams assigned"),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
    }
};

QString infoTime(const std::optional<DateTime>& t) {
    return t ? formatTime(*t) : QStringLiteral("Not set");
}

} // namespace

// Matches the whole word regardless of case, without trimming. Unknown and empty activities get
// the general accent.
KvColor MacOSSessionInfoPanel::accentForActivity(const QString& activity) {
    const QString a = activity.toLower();
    if (a == QLatin1String("match")) return KvColor::red;
    if (a == QLatin1String("training")) return KvColor::amber;
    if (a == QLatin1String("recovery")) return KvColor::green;
    if (a == QLatin1String("trial")) return KvColor::blue;
    return KvColor::accent;
}

// Accepts in-progress with an underscore or a hyphen, as statusLabel() does, so both must change
// together. Unknown statuses are muted.
KvColor MacOSSessionInfoPanel::accentForStatus(const QString& status) {
    const QString s = status.toLower();
    if (s == QLatin1String("completed")) return KvColor::green;
    if (s == QLatin1String("in_progress") || s == QLatin1String("in-progress")) return KvColor::amber;
    if (s == QLatin1String("cancelled")) return KvColor::red;
    return KvColor::inkMuted;
}

// Just the two in-progress spellings are rewritten; other statuses are upper-cased as they are, so
// an underscore in one of them would stay visible.
QString MacOSSessionInfoPanel::statusLabel(const QString& status) {
    const QString s = status.toLower();
    if (s == QLatin1String("in_progress") || s == QLatin1String("in-progress")) return QStringLiteral("IN PROGRESS");
    return s.toUpper();
}

// The first source that is present wins, even when it says zero: a playerCount of 0 beside a list
// of three players gives 0. The lists are a fallback for teams loaded without a count, and 0 is
// the answer when nothing is known.
int64_t MacOSSessionInfoPanel::teamPlayerCount(const TeamModel& team) {
    if (team.playerCount) return *team.playerCount;
    if (team.teamPlayers) return int64_t(team.teamPlayers->size());
    if (team.players) return int64_t(team.players->size());
    return 0;
}

MacOSSessionInfoPanel::MacOSSessionInfoPanel(ProviderContainer& container, SessionModel session, QString sessionId,
                                             KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), session_(std::move(session)), sessionId_(std::move(sessionId)),
      navigation_(navigation) {
    setObjectName(QStringLiteral("sessionInfoPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("sessionInfoColumn"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    header_ = buildSessionHeader();
    column->addWidget(header_);
    column->addWidget(buildDateTimeSection());
    // A fixed place between the times and the actions. rebuildTeams() swaps the section inside it,
    // so the order of the column is not disturbed.
    auto* teamsHost = new QWidget(content);
    teamsSlot_ = new QVBoxLayout(teamsHost);
    teamsSlot_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(teamsHost);
    column->addWidget(buildQuickActions());
    column->addStretch(1);
    outer->addWidget(new KvScrollArea(content));

    // The callback ignores its argument because rebuildTeams() reads the provider itself. The
    // direct call below fills the slot from the current state without waiting for a change, and
    // needs teamsSlot_ to exist already.
    contextWatch_ = container_.listen(sessionContextProvider(sessionId_), [this](const AsyncValue<SessionModel>&) { rebuildTeams(); });
    rebuildTeams();
}

QWidget* MacOSSessionInfoPanel::buildSessionHeader() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("sessionInfoHeader"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    const QString activity = session_.activity.value_or(QString()).toLower();
    // Trimmed, so a sport made of spaces gives no chip.
    const QString sport = session_.sport.value_or(QString()).trimmed();
    const QString status = session_.session_status.toLower();
    QList<QWidget*> chips;
    // The identity chips: tinted with the activity's and the status's colour; the sport neutral.
    const auto identityChip = [](const QString& text, std::optional<KvColor> color) {
        auto* chip = new KvBadge(text, KvBadgeTone::neutral, KvBadgeSize::regular, true);
        chip->setObjectName(QStringLiteral("identityChip:") + text);
        chip->setRole(color);
        return chip;
    };
    if (!activity.isEmpty()) chips << identityChip(activity.toUpper(), accentForActivity(activity));
    if (!sport.isEmpty()) chips << identityChip(sport.toUpper(), std::nullopt);
    if (!status.isEmpty()) chips << identityChip(statusLabel(status), accentForStatus(status));
    // Without chips no row is added; an empty one would still cost the column's spacing above the
    // name.
    if (!chips.isEmpty()) {
        auto* row = new QWidget(box);
        row->setObjectName(QStringLiteral("sessionInfoChips"));
        auto* flow = new KvFlowLayout(row, 6, 6);
        flow->setStartAligned(true);
        flow->setContentsMargins(0, 0, 0, 0);
        for (QWidget* chip : chips) flow->addWidget(chip);
        v->addWidget(row);
    }
    const QString name = session_.name.value_or(QString());
    name_ = new KvLabel(name.isEmpty() ? QStringLiteral("Untitled Session") : name, KvTheme::sansStyle({.fontSize = 20, .fontWeight = 800}),
                        KvColor::ink, box);
    name_->setObjectName(QStringLiteral("sessionInfoName"));
    name_->setMaxLines(2);
    name_->setEllipsis(true);
    v->addWidget(name_);
    const std::vector<SessionTeamModel> teams = session_.session_teams.value_or(std::vector<SessionTeamModel>{});
    // Shows just the first linked team. The order of the tests matters: front() needs a non-empty
    // list, and the team must be present before its name is read. A non-empty result also proves
    // that the name is set, which the next line relies on.
    if (!teams.empty() && teams.front().team && !teams.front().team->name.value_or(QString()).isEmpty()) {
        team_ = new KvLabel(teams.front().team->name->toUpper(), KvTheme::monoStyle({.fontSize = 11, .fontWeight = 600, .letterSpacing = 1.0}),
                            KvColor::inkMuted, box);
        team_->setObjectName(QStringLiteral("sessionInfoTeam"));
        team_->setReadableOn(KvColor::surface);
        team_->setEllipsis(true);
        v->addWidget(team_);
    }
    return box;
}

// Date and start time keep their rows and read "Not set" when missing, while end time and expected
// duration leave their rows out. A session without any of the four therefore still shows two rows.
QWidget* MacOSSessionInfoPanel::buildDateTimeSection() {
    QList<QWidget*> rows;
    const QString date = session_.date ? formatDate(*session_.date, DateForm::longForm) : QStringLiteral("Not set");
    rows << new BrutalistInfoRow(QStringLiteral("DATE"), date);
    rows << new BrutalistInfoRow(QStringLiteral("START TIME"), infoTime(session_.start_time));
    if (session_.end_time) rows << new BrutalistInfoRow(QStringLiteral("END TIME"), infoTime(session_.end_time));
    // The planned length, which the recorded times may not match: the label says which it is.
    if (session_.expected_duration_minutes)
        rows << new BrutalistInfoRow(QStringLiteral("EXPECTED DURATION"),
                                     numToString(static_cast<long long>(*session_.expected_duration_minutes)) + QStringLiteral(" min"));
    dateTime_ = new BrutalistCollapsibleSection(QStringLiteral("DATE & TIME"), rows);
    return dateTime_;
}

namespace {

constexpr double kQuickActionIcon = 16;

TextStyle quickActionLabelStyle() { return KvTheme::monoStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 1.0}); }

// A quick action of the panel. Primary: filled with the accent, icon and label centred.
// Secondary: icon, label and "→", outlined, turning accent while the pointer is over it.
KvTileButton* quickActionButton(KvIcon icon, const QString& label, bool primary) {
    auto* b = new KvTileButton(KvTileLooks::bare());
    // The two colour animators are created once per button and captured by the painter, because
    // they must carry their value from one paint to the next for the hover change to be gradual.
    auto* fillAnim = new KvColorAnim(b, 120);
    auto* inkAnim = new KvColorAnim(b, 120);
    b->setObjectName(QStringLiteral("quickAction:") + label);
    b->setAccessibleName(label);
    b->setTitle(label);
    b->setProperty("primary", primary);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Adds up the secondary layout: 14 on the left, the icon's 16, a gap of 10, the label and 30
    // for the arrow side. A label 100 wide asks for 170 by 40. The width is measured with the
    // button's own text scale, so larger text asks for more room.
    const auto hint = [](const KvTileButton& b) {
        const double w = KvText::measure(quickActionLabelStyle(), b.title(), KvText::kUnbounded, {.textScale = b.textScale()}).width();
        return QSize(int(std::ceil(14 + kQuickActionIcon + 10 + w + 30)), 40);
    };
    b->setSizeHint(hint);
    b->setMinimumSizeHint(hint);
    b->setPainter([icon, primary, fillAnim, inkAnim](QPainter& p, const KvTileButton& b) {
        if (!b.isEnabled()) p.setOpacity(0.45);
        const KvTokens& t = b.tokens();
        const QString& label = b.title();
        const QRectF r = QRectF(b.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double scale = b.textScale();
        // Rounded up with one pixel to spare, because the primary label is drawn without an
        // ellipsis in a box of exactly this width: 83.2 becomes 85.
        const double labelWidth = std::ceil(KvText::measure(quickActionLabelStyle(), label, KvText::kUnbounded, {.textScale = scale}).width()) + 1;
        const double width = b.width(), height = b.height();
        if (primary) {
            const QColor fill = fillAnim->value(withOpacity(t.accent, b.hovered() ? 0.9 : 1.0));
            KvPaint::box(p, r, 4, fill, Qt::transparent, 0);
            const QColor ink = t.onFill(t.accent);
            const double contentWidth = kQuickActionIcon + 8 + labelWidth;
            // Icon, gap and label are centred as one block. In a button 200 wide with a label of
            // 85 the block is 16 + 8 + 85 = 109, so it starts at 45.5.
            const double x = (width - contentWidth) / 2;
            paintKvIcon(p, QRectF(x, (height - kQuickActionIcon) / 2, kQuickActionIcon, kQuickActionIcon), icon, kQuickActionIcon, ink);
            KvText::draw(p, QRectF(x + kQuickActionIcon + 8, 0, labelWidth, height), quickActionLabelStyle().copyWith({.color = ink}), label,
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = scale});
            if (b.keyboardFocused()) KvPaint::focusRing(p, QRectF(b.rect()), 4, ink);
            return;
        }
        const QColor fill = fillAnim->value(b.hovered() ? t.raised : t.background);
        const QColor border = b.hovered() ? t.accent : t.line;
        KvPaint::box(p, r, 4, fill, border);
        // The ink is matched to the fill of the same state, so the label is adjusted for the
        // raised colour while hovered and for the background otherwise.
        const QColor ink = inkAnim->value(b.hovered() ? t.readable(t.accent, t.raised) : t.readable(t.inkMuted, t.background));
        paintKvIcon(p, QRectF(14, (height - kQuickActionIcon) / 2, kQuickActionIcon, kQuickActionIcon), icon, kQuickActionIcon, ink);
        const double labelLeft = 14 + kQuickActionIcon + 10;
        // The label ends 30 before the right edge and the arrow's tail starts at 26, so a
        // shortened label keeps 4 pixels clear of it.
        KvText::draw(p, QRectF(labelLeft, 0, width - labelLeft - 30, height), quickActionLabelStyle().copyWith({.color = ink}), label,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
        // The arrow is a mark, not a text to read: drawn as a line with its head.
        const QColor arrow = b.hovered() ? withOpacity(ink, 0.6) : ink;
        p.setPen(QPen(arrow, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double ax = width - 16, ay = height / 2.0;
        p.drawLine(QPointF(ax - 10, ay), QPointF(ax, ay));
        p.drawLine(QPointF(ax - 4, ay - 4), QPointF(ax, ay));
        p.drawLine(QPointF(ax - 4, ay + 4), QPointF(ax, ay));
        if (b.keyboardFocused()) KvPaint::focusRing(p, QRectF(b.rect()), 4, t.accent);
    });
    return b;
}

} // namespace

// The order here is the order on screen. The button to start or view the session appears when it
// has at least one drill or match period; adding players and comparing are offered in each case.
QWidget* MacOSSessionInfoPanel::buildQuickActions() {
    QList<QWidget*> buttons;
    const bool hasStructure = !session_.session_drills.value_or(std::vector<SessionDrillModel>{}).empty() ||
                              !session_.session_match_periods.value_or(std::vector<SessionMatchPeriodModel>{}).empty();
    if (hasStructure) {
        const bool completed = session_.session_status == QLatin1String("completed");
        const QString label = completed ? QStringLiteral("VIEW SUMMARY") : QStringLiteral("START TRACKING");
        auto* start = quickActionButton(KvIcon::material(kInfoIconPlay), label, true);
        // Both open this session's details once more, on top of the current page.
        connect(start, &KvButtonBase::tapped, this, [this] { navigation_.push(paths::sessionDetails(sessionId_)); });
        buttons << start;
    }
    auto* add = quickActionButton(KvIcon::material(kInfoIconPersonAdd), QStringLiteral("ADD PLAYERS"), false);
    // A tap handler cannot await, so the sheet's task is handed to spawn() under a name of its
    // own.
    connect(add, &KvButtonBase::tapped, this, [this] { spawn(showAddPlayersSheet(), "SessionInfoPanel.addPlayers"); });
    buttons << add;
    auto* compare = quickActionButton(KvIcon::material(kInfoIconCompare), QStringLiteral("COMPARE SESSIONS"), false);
    connect(compare, &KvButtonBase::tapped, this,
            [this] { navigation_.push(paths::sessionCompare(sessionId_)); });
    buttons << compare;
    quick_ = new BrutalistCollapsibleSection(QStringLiteral("QUICK ACTIONS"), buttons);
    return quick_;
}

// Replaces the teams section according to the provider's state and records that state in
// teamsState_. It may run many times, and each run starts by removing the section of the one
// before.
void MacOSSessionInfoPanel::rebuildTeams() {
    if (teams_) {
        // Deletion is deferred because the old section may still be handling one of its own
        // events. Until it is deleted it would share the slot with the new one, so it is hidden at
        // once.
        teams_->hide();
        teams_->deleteLater();
        teams_ = nullptr;
    }
    const AsyncValue<SessionModel>& state = container_.read(sessionContextProvider(sessionId_));
    // Checked before the value, so an error removes the section even when an older session is
    // still held. teams_ stays null and the slot stays empty until the next change.
    if (state.hasError()) {
        teamsState_ = QStringLiteral("error");
        return;
    }
    const SessionModel* loaded = state.valueOrNull();
    // A reload counts as loading even when the earlier value is still available, so the spinner
    // replaces the list for that time.
    if (!loaded || state.isLoading()) {
        teamsState_ = QStringLiteral("loading");
        auto* spinner = new KvSpinner(18, 2); // in the accent token
        teams_ = new BrutalistCollapsibleSection(QStringLiteral("TEAMS"), {spinner});
    } else {
        teamsState_ = QStringLiteral("teams");
        const std::vector<SessionTeamModel> rows = loaded->session_teams.value_or(std::vector<SessionTeamModel>{});
        QList<QWidget*> children;
        int64_t total = 0;
        for (const SessionTeamModel& row : rows) {
            // A link whose team is not present adds neither an item nor players to the total.
            if (!row.team) continue;
            const int64_t count = teamPlayerCount(*row.team);
            // The sum uses the same counts as the items, so the total below agrees with the list:
            // teams of 12 and 8 give 20.
            total += count;
            const QString name = row.team->name.value_or(QString());
            children << new BrutalistTeamItem(name.isEmpty() ? QStringLiteral("Unnamed Team") : name, count);
        }
        if (!rows.empty()) {
            auto* sum = new KvLabel(numToString(static_cast<long long>(total)) + QStringLiteral(" TOTAL ") + nounFor(qint64(total), QStringLiteral("PLAYER")),
                                    KvTheme::monoStyle({.fontSize = 10, .fontWeight = 600, .letterSpacing = 1.0}), KvColor::inkSubtle);
            sum->setObjectName(QStringLiteral("teamsTotal"));
            sum->setReadableOn(KvColor::surface);
            children << sum;
        } else {
            children << new InfoTeamsPlaceholder(nullptr);
        }
        teams_ = new BrutalistCollapsibleSection(QStringLiteral("TEAMS"), children, int(rows.size()), QStringLiteral("ASSIGN"),
                                                 [this] { spawn(showAssignTeamSheet(), "SessionInfoPanel.assignTeam"); });
    }
    // The new section takes over the expanded state of the one before. This is done before
    // connecting, so restoring the state does not run the handler that stores it.
    teams_->setExpanded(teamsExpanded_);
    connect(teams_, &BrutalistCollapsibleSection::expandedChanged, this, [this](bool expanded) { teamsExpanded_ = expanded; });
    teamsSlot_->addWidget(teams_);
}

QList<KvBadge*> MacOSSessionInfoPanel::chips() const { return header_->findChildren<KvBadge*>(); }

// The TEAMS pointer changes with each rebuild and is null after an error, so callers should ask
// again instead of keeping it. An unknown title also gives null.
BrutalistCollapsibleSection* MacOSSessionInfoPanel::section(const QString& title) const {
    if (title == QLatin1String("DATE & TIME")) return dateTime_;
    if (title == QLatin1String("QUICK ACTIONS")) return quick_;
    if (title == QLatin1String("TEAMS")) return teams_;
    return nullptr;
}

QList<KvTileButton*> MacOSSessionInfoPanel::quickActions() const {
    QList<KvTileButton*> out;
    for (KvTileButton* b : quick_->findChildren<KvTileButton*>())
        if (b->objectName().startsWith(QLatin1String("quickAction:"))) out << b;
    return out;
}

// Reads the linked teams first and then opens the sheet with their ids. The panel may be destroyed
// during either wait, so what is needed later is copied up front and the panel is reached through
// a QPointer that turns null when it goes.
QCoro::Task<void> MacOSSessionInfoPanel::showAssignTeamSheet() {
    QPointer<MacOSSessionInfoPanel> self(this);
    const QString sessionId = sessionId_;
    const std::optional<QString> sport = session_.sport;
    // Keeps the message until after the try block, where the panel is checked again; if it is gone
    // by then, nothing is shown.
    std::optional<QString> failure;
    try {
        const std::vector<SessionTeamModel> rows = co_await readSessionTeams(&self->container_, sessionId);
        QStringList linked;
        // Links without a team id are dropped, so the sheet does not receive empty ids.
        for (const SessionTeamModel& row : rows)
            if (!row.team_id.isEmpty()) linked << row.team_id;
        if (self) {
            // The sheet refreshes the session's context itself after an assignment.
            ProviderContainer* container = &self->container_;
            QCoro::Task<std::optional<bool>> shown = AdaptiveSheet::show<bool>(
                self, [container, sessionId, sport, linked] { return new AssignTeamSheet(*container, sessionId, sport, linked, [] {}); });
            // Awaited inside the try block, so an exception from showing the sheet is reported the
            // same way as one from reading the teams.
            co_await std::move(shown);
        }
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    if (failure && self) StandardSnackbar::show(self, QStringLiteral("Failed to load team data: ") + *failure, SnackbarType::error);
}

// Hands back the sheet's own task without being a coroutine itself, so unlike
// showAssignTeamSheet() it has no wait of its own after which the panel would need checking.
QCoro::Task<void> MacOSSessionInfoPanel::showAddPlayersSheet() { return AddPlayersSheet::show(this, sessionId_, &container_); }

} // namespace kv
